/*
 * Checks file definitions and compares them, with the first fault or difference returned as text
 * and an empty string meaning none. A key keeps its first segment in its own fields and the rest
 * in a list, so Segments flattens both into one sequence that the checks and the comparison walk.
 * DefinitionProblem covers record length and keys; NewDefinitionStatus runs the same checks, turns
 * them into status codes and also refuses two keys that KeyDifference finds alike.
 */
#include "core/definition.h"

#include "core/sort_key.h"
#include "core/status.h"

namespace engine {

// The key's own fields come first and the list follows in its order, so index 0 is always the
// first segment.
std::vector<KeySegment> Segments(const KeyDefinition& key) {
  std::vector<KeySegment> segments;
  segments.reserve(1 + key.more.size());
  segments.push_back({key.offset, key.length, key.type, key.descending, key.case_insensitive});
  segments.insert(segments.end(), key.more.begin(), key.more.end());
  return segments;
}

uint32_t KeyLength(const KeyDefinition& key) {
  uint32_t length = key.length;
  for (const KeySegment& segment : key.more) length += segment.length;
  return length;
}

// Joins the segments' bytes in key order, which need not be record order: segments at offset 4
// length 2 and offset 0 length 1 turn "abcdef" into "efa". A record that ends inside a segment
// gives a shorter value, and one that ends before a segment's offset makes substr throw
// std::out_of_range.
std::string KeyValue(const KeyDefinition& key, std::string_view record) {
  std::string value(record.substr(key.offset, key.length));
  for (const KeySegment& segment : key.more) value.append(record.substr(segment.offset, segment.length));
  return value;
}

namespace {

std::string RecordLengthProblem(const FileDefinition& definition) {
  if (definition.record_length == 0 || definition.record_length > kMaxRecordLength)
    return "record length must be 1 to " + std::to_string(kMaxRecordLength);
  return {};
}

// Stops at the first fault. Messages count keys from 0 but segments from 1, and name the segment
// only when the key has several.
std::string KeysProblem(const FileDefinition& definition) {
  if (definition.keys.empty()) return "a file needs at least one key";
  if (definition.keys.size() > kMaxKeys) return "at most " + std::to_string(kMaxKeys) + " keys";
  for (size_t i = 0; i < definition.keys.size(); ++i) {
    const KeyDefinition& key = definition.keys[i];
    const std::string which = "key " + std::to_string(i);
    if (1 + key.more.size() > kMaxKeySegments)
      return which + ": at most " + std::to_string(kMaxKeySegments) + " segments";
    const std::vector<KeySegment> segments = Segments(key);
    for (size_t j = 0; j < segments.size(); ++j) {
      const KeySegment& segment = segments[j];
      const std::string where = segments.size() == 1 ? which : which + " segment " + std::to_string(j + 1);
      if (segment.length == 0) return where + ": length must be at least 1";
      if (segment.length > kMaxKeyLength)
        return where + ": length " + std::to_string(segment.length) + " is longer than " +
               std::to_string(kMaxKeyLength) + " bytes";
      // The sum is taken in 64 bits so that a huge offset cannot wrap round and pass. In a
      // 100-byte record, offset 96 with length 4 ends at 100 and fits; offset 97 gives 101 and is
      // reported as bytes 97 to 100.
      if (uint64_t{segment.offset} + segment.length > definition.record_length)
        return where + ": bytes " + std::to_string(segment.offset) + " to " +
               std::to_string(uint64_t{segment.offset} + segment.length - 1) + " lie outside the " +
               std::to_string(definition.record_length) + "-byte record";
      if (std::string problem = SegmentProblem(segment); !problem.empty()) return where + ": " + problem;
    }
    // Segments that each keep within the limit can still exceed it together, so the total needs
    // its own check.
    if (KeyLength(key) > kMaxKeyLength)
      return which + ": its segments take " + std::to_string(KeyLength(key)) + " bytes, more than " +
             std::to_string(kMaxKeyLength);
  }
  return {};
}

}  // namespace

std::string DefinitionProblem(const FileDefinition& definition) {
  std::string problem = RecordLengthProblem(definition);
  return problem.empty() ? KeysProblem(definition) : problem;
}

// The caller must pass a valid problem pointer, since it is written on every path; it ends up
// empty exactly when the result is kOk.
Status NewDefinitionStatus(const FileDefinition& definition, std::string* problem) {
  if (*problem = RecordLengthProblem(definition); !problem->empty()) return kInvalidRecordLength;
  if (*problem = KeysProblem(definition); !problem->empty()) return kInvalidKeyDefinition;
  // Files made before this rule may hold such keys; they keep opening.
  for (size_t i = 0; i < definition.keys.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (KeyDifference(definition.keys[i], definition.keys[j]).empty()) {
        // The text gives only the first segment's offset and length, though the keys matched in
        // every segment.
        const KeyDefinition& key = definition.keys[i];
        *problem = "keys " + std::to_string(j) + " and " + std::to_string(i) +
                   " are defined alike (offset " + std::to_string(key.offset) + ", length " +
                   std::to_string(key.length) + (key.duplicates ? ", duplicates)" : ", unique)");
        return kInvalidKeyDefinition;
      }
  return kOk;
}

namespace {

std::string Against(uint64_t a, uint64_t b) { return std::to_string(a) + " against " + std::to_string(b); }
const char* Direction(bool descending) { return descending ? "descending" : "ascending"; }
const char* Case(bool insensitive) { return insensitive ? "any case" : "exact case"; }

}  // namespace

// Flags of the whole key are compared before the segments, and the first mismatch ends the search.
// Two keys over the same bytes, one unique and one with duplicates, therefore count as different.
std::string KeyDifference(const KeyDefinition& a, const KeyDefinition& b) {
  if (a.duplicates != b.duplicates)
    return a.duplicates ? "duplicates against unique" : "unique against duplicates";
  if (a.modifiable != b.modifiable) return a.modifiable ? "modifiable against fixed" : "fixed against modifiable";
  const std::vector<KeySegment> first = Segments(a), second = Segments(b);
  // Equal counts are settled here, so the loop below can index both lists with one counter.
  if (first.size() != second.size()) return "segments " + Against(first.size(), second.size());
  for (size_t j = 0; j < first.size(); ++j) {
    const KeySegment &x = first[j], &y = second[j];
    const std::string where = "segment " + std::to_string(j + 1) + ": ";
    if (x.offset != y.offset) return where + "offset " + Against(x.offset, y.offset);
    if (x.length != y.length) return where + "length " + Against(x.length, y.length);
    if (x.type != y.type)
      return where + "type " + Against(static_cast<uint64_t>(x.type), static_cast<uint64_t>(y.type));
    if (x.descending != y.descending)
      return where + Direction(x.descending) + " against " + Direction(y.descending);
    if (x.case_insensitive != y.case_insensitive)
      return where + Case(x.case_insensitive) + " against " + Case(y.case_insensitive);
  }
  return {};
}

std::string DefinitionDifference(const FileDefinition& a, const FileDefinition& b) {
  if (a.record_length != b.record_length) return "record length " + Against(a.record_length, b.record_length);
  if (a.keys.size() != b.keys.size()) return "keys " + Against(a.keys.size(), b.keys.size());
  // Keys are matched by number, so the same keys in another order are a difference.
  for (size_t i = 0; i < a.keys.size(); ++i)
    if (std::string difference = KeyDifference(a.keys[i], b.keys[i]); !difference.empty())
      return "key " + std::to_string(i) + ": " + difference;
  return {};
}

std::string NewDefinitionProblem(const FileDefinition& definition) {
  std::string problem;
  NewDefinitionStatus(definition, &problem);
  return problem;
}

}  // namespace engine
