/*
 * Translates between key definitions and their words, with one table serving both directions.
 * ApplyKeyWord changes a key or a segment word by word, AddSegment then stores the finished
 * segment in the key, and SegmentWords turns a segment back into words.
 */
#include "key_words.h"

namespace recman {

namespace {

struct TypeWord {
  const char* word;
  engine::KeyType type;
  bool case_insensitive;
};
// Words are found by name and names by the pair of type and case flag, so both must stay unique in
// the table.
constexpr TypeWord kTypeWords[] = {
    {"bytes", engine::KeyType::kBytes, false},
    {"nocase", engine::KeyType::kBytes, true},
    {"int", engine::KeyType::kSignedNative, false},
    {"uint", engine::KeyType::kUnsignedNative, false},
    {"int-be", engine::KeyType::kSignedBigEndian, false},
    {"uint-be", engine::KeyType::kUnsignedBigEndian, false},
    {"packed", engine::KeyType::kPacked, false},
    {"zoned", engine::KeyType::kZoned, false},
};

}  // namespace

// Relies on the starting values of the key: `dup` expects duplicates to be false and `fixed`
// expects modifiable to be true.
bool ApplyKeyWord(const std::string& word, engine::KeyDefinition* key, engine::KeySegment* segment) {
  // Each word of the whole key at most once.
  if (word == "dup") {
    if (key->duplicates) return false;
    key->duplicates = true;
    return true;
  }
  if (word == "fixed") {
    if (!key->modifiable) return false;
    key->modifiable = false;
    return true;
  }
  // Unlike dup and fixed, desc may be repeated without an error.
  if (word == "desc") {
    segment->descending = true;
    return true;
  }
  for (const TypeWord& each : kTypeWords) {
    if (word == each.word) {
      if (segment->type != engine::KeyType::kBytes || segment->case_insensitive) return false;  // one type
      segment->type = each.type;
      segment->case_insensitive = each.case_insensitive;
      return true;
    }
  }
  return false;
}

bool IsKeyTypeWord(const std::string& word) {
  for (const TypeWord& each : kTypeWords)
    if (word == each.word) return true;
  return false;
}

std::string SegmentWords(const engine::KeySegment& segment) {
  std::string words;
  if (segment.type != engine::KeyType::kBytes || segment.case_insensitive) {
    const char* name = nullptr;
    for (const TypeWord& each : kTypeWords)
      if (each.type == segment.type && each.case_insensitive == segment.case_insensitive) name = each.word;
    // A type without a word in the table, such as kAutoIncrement, is shown by its number.
    words += name ? std::string(" ") + name : " type" + std::to_string(static_cast<int>(segment.type));
  }
  if (segment.descending) words += " desc";
  return words;
}

// Leaves duplicates and modifiable alone, since ApplyKeyWord sets those on the key directly.
void AddSegment(const engine::KeySegment& segment, bool first, engine::KeyDefinition* key) {
  if (!first) {
    key->more.push_back(segment);
    return;
  }
  key->offset = segment.offset;
  key->length = segment.length;
  key->type = segment.type;
  key->descending = segment.descending;
  key->case_insensitive = segment.case_insensitive;
}

}  // namespace recman
