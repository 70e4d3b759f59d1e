/*
 * Turns the text of a layout file into a record definition, and normalizes such text for storage.
 * ParseLayoutFile goes through the lines once, splits each into words and keeps running state: the
 * bytes used so far, the fields by name, and whether the record line has come. That state fixes
 * the order record, fields, keys, since offsets add up field by field and a key can name just a
 * field already placed. The first problem ends the parse with a message that carries the line
 * number.
 */
#include "layout_file.h"

#include <map>

#include "key_words.h"
#include "options.h"

namespace recman {

namespace {

// A run of spaces and tabs counts as one separator, and a line of nothing else gives an empty
// list, which the parser skips.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) return words;
    size_t end = line.find_first_of(" \t", at);
    words.emplace_back(line.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) return words;
    at = end;
  }
}

// Setting bit 0x20 folds case: 'F' (0x46) becomes 'f' (0x66). The length test comes first, so the
// loop never reads past the name.
bool IsFiller(const std::string& name) {
  if (name.size() != 6) return false;
  for (size_t i = 0; i < 6; ++i)
    if ((name[i] | 0x20) != "filler"[i]) return false;
  return true;
}

// The key type a segment on a whole field of this type takes unless its
// key line gives one: a 1-byte binary integer compares alike in either byte
// order, and the engine takes it as int or uint.
engine::KeyType KeyTypeOfField(const Field& field) {
  switch (field.type) {
    case FieldType::kInt: return engine::KeyType::kSignedNative;
    case FieldType::kUint: return engine::KeyType::kUnsignedNative;
    case FieldType::kIntBe:
      return field.width == 1 ? engine::KeyType::kSignedNative : engine::KeyType::kSignedBigEndian;
    case FieldType::kUintBe:
      return field.width == 1 ? engine::KeyType::kUnsignedNative : engine::KeyType::kUnsignedBigEndian;
    case FieldType::kPacked: return engine::KeyType::kPacked;
    case FieldType::kZoned: return engine::KeyType::kZoned;
    // Text and binary fields are compared as plain bytes.
    default: return engine::KeyType::kBytes;
  }
}

// With bit 0x20 set, both cases of a letter land in a to z while the neighbours '@' and '[' fall
// just outside. Bytes beyond ASCII fail too.
bool IsName(const std::string& name) {
  if (name.empty() || !((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z')) return false;
  for (char c : name)
    if (!((c | 0x20) >= 'a' && (c | 0x20) <= 'z') && !(c >= '0' && c <= '9') && c != '-' && c != '_')
      return false;
  return true;
}

}  // namespace

// `file` is cleared first and filled as lines are read, so after a false return it may hold the
// part before the error.
bool ParseLayoutFile(std::string_view text, const std::string& source, LayoutFile* file,
                     std::string* error) {
  *file = {};
  struct Placed {
    uint32_t offset;
    Field shape;
  };
  std::map<std::string, Placed> fields;  // by name
  // Both the offset of the next field and, at the end, the sum to compare with the record length.
  uint32_t used = 0;
  bool have_record = false;
  // 0 stands for the file as a whole: `fail` then leaves the line number out.
  size_t number = 0;
  auto fail = [&](const std::string& message) {
    *error = source + ":" + (number ? std::to_string(number) + ":" : "") + " " + message;
    return false;
  };
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    ++number;
    // The comment goes first. A carriage return behind it is cut along with it; without a comment
    // it is the last character and the next line removes it, as Words would otherwise keep it as
    // part of the last word.
    line = line.substr(0, line.find('#'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    int64_t value;
    if (words[0] == "record") {
      if (words.size() != 2 || !ParseNumber(words[1], 1, engine::kMaxRecordLength, &value))
        return fail("expected: record LENGTH (1 to " + std::to_string(engine::kMaxRecordLength) + ")");
      if (have_record) return fail("a second record line");
      if (!file->names.empty()) return fail("the record line comes before the fields");
      file->definition.record_length = static_cast<uint32_t>(value);
      have_record = true;
    } else if (words[0] == "field") {
      if (words.size() < 4 || words.size() > 6 || !ParseNumber(words[2], 1, engine::kMaxRecordLength, &value))
        return fail("expected: field NAME WIDTH TYPE [unsigned] [SCALE]");
      const std::string& name = words[1];
      if (!IsName(name))
        return fail("\"" + name + "\" is not a field name (a letter, then letters, digits, - or _)");
      Field shape;
      shape.width = static_cast<uint32_t>(value);
      std::string problem;
      if (!ParseFieldType({words.begin() + 3, words.end()}, &shape, &problem)) return fail(name + ": " + problem);
      if (!have_record) return fail("the record line comes before the fields");
      if (!file->definition.keys.empty()) return fail("the fields come before the keys");
      // A filler is not entered in the map, so it may repeat, yet its width still counts below.
      // With A of 4 bytes, FILLER of 2 and B of 4, B is placed at offset 6 and `used` ends at 10.
      if (!IsFiller(name) && !fields.emplace(name, Placed{used, shape}).second)
        return fail("a second field named " + name);
      used += shape.width;
      if (used > file->definition.record_length)
        return fail("the fields take more than the " + std::to_string(file->definition.record_length) +
                    "-byte record");
      file->layout.fields.push_back(shape);
      file->names.push_back(name);
    } else if (words[0] == "key") {
      // key FIELD [WORD...] [+ FIELD [WORD...]]...: one segment a field.
      if (words.size() < 2) return fail("expected: key FIELD [dup] [fixed] [desc] [TYPE] [+ FIELD [desc] [TYPE]]...");
      engine::KeyDefinition key;
      engine::KeySegment segment;
      engine::KeyType field_type = engine::KeyType::kBytes;  // the segment's unless a word gives one
      bool typed_by_word = false;
      size_t segments = 0;
      // Runs one step past the last word, so that the end of the line closes a segment just as "+"
      // does. In "key A desc + B", i = 3 closes A and i = 5, the word count, closes B.
      for (size_t i = 1; i <= words.size(); ++i) {
        const bool field_next = i == 1 || (i < words.size() && words[i - 1] == "+");
        if (i == words.size() || words[i] == "+") {
          // "key + A" or "A + + B": a + with no field before it would repeat a segment.
          if (field_next) return fail("a field before +");
          // The type is settled when the segment closes, because the words that may override the
          // field's type come after the field name.
          if (!typed_by_word) segment.type = field_type;
          AddSegment(segment, segments++ == 0, &key);
          if (i + 1 == words.size()) return fail("a field after +");
          continue;
        }
        if (field_next) {
          if (IsFiller(words[i])) return fail("a key cannot be a filler");
          auto field = fields.find(words[i]);
          if (field == fields.end()) return fail("no field named " + words[i]);
          // A whole new segment is assigned, so a direction or type given for the segment before
          // does not carry over.
          segment = {field->second.offset, field->second.shape.width};
          field_type = KeyTypeOfField(field->second.shape);
          typed_by_word = false;
          continue;
        }
        // Once set it stays set until the next field, so a word such as desc after the type does
        // not undo it.
        typed_by_word = typed_by_word || IsKeyTypeWord(words[i]);
        // These two belong to the whole key. `key` is made anew on each key line, so a repeat is
        // caught across the segments of one key but not between keys.
        if (words[i] == "dup" && key.duplicates) return fail("dup twice");
        if (words[i] == "fixed" && !key.modifiable) return fail("fixed twice");
        if (!ApplyKeyWord(words[i], &key, &segment))
          return fail("unknown word \"" + words[i] + "\" on a key line (" + kKeyWordList + ")");
      }
      file->definition.keys.push_back(key);
    } else {
      return fail("unknown line \"" + words[0] + "\" (record, field or key)");
    }
  }
  number = 0;
  if (!have_record) return fail("no record line");
  if (file->names.empty()) return fail("no fields");
  // Too many bytes were refused field by field above, so here the fields can just fall short.
  if (used != file->definition.record_length)
    return fail("the fields take " + std::to_string(used) + " bytes of a " +
                std::to_string(file->definition.record_length) + "-byte record");
  if (file->definition.keys.empty()) return fail("no keys");
  return true;
}

std::string StoredLayoutText(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string stored;
  stored.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size(); ++i) {
    // A carriage return goes when a line feed or the end of the text follows; one in the middle of
    // a line is kept.
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')) continue;
    stored.push_back(text[i]);
  }
  // An empty text stays empty and gets no line end.
  if (!stored.empty() && stored.back() != '\n') stored.push_back('\n');
  return stored;
}

}  // namespace recman
