/*
 * Converts fixed-width records to tab-separated lines and back, and reads the field list that
 * describes the records. The plain pair, RecordToLine and LineToRecord, refuses a record whose
 * text would not load back as the same bytes. The escaped pair, RecordToEscapedLine and
 * EscapedLineToRecord, writes such bytes as backslash escapes instead. In both directions fields
 * are handled strictly in layout order, because a field's place in the record is just the sum of
 * the widths before it. Text travels as UTF-8 in lines and as CP932 in records.
 */
#include "layout.h"

#include <utility>

#include "codepage.h"
#include "numeric_field.h"
#include "options.h"

namespace recman {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Read in both directions, by FieldTypeOfWord and FieldTypeWord, so each word and each type should
// appear once. kFieldTypeList repeats the words for messages and has to be changed along with it.
constexpr std::pair<const char*, FieldType> kFieldTypeWords[] = {
    {"text", FieldType::kText},     {"binary", FieldType::kBinary}, {"int", FieldType::kInt},
    {"uint", FieldType::kUint},     {"int-be", FieldType::kIntBe},  {"uint-be", FieldType::kUintBe},
    {"packed", FieldType::kPacked}, {"zoned", FieldType::kZoned},
};
constexpr const char* kFieldTypeList = "text, binary, int, uint, int-be, uint-be, packed, zoned";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The digit of a `\xhh` escape: lowercase only, as the escaped form writes it.
int EscapeHexValue(char c) { return c >= 'A' && c <= 'F' ? -1 : HexValue(c); }

void AppendHex(unsigned char byte, std::string* text) {
  text->push_back(kHexDigits[byte >> 4]);
  text->push_back(kHexDigits[byte & 0xf]);
}

bool HexToBytes(std::string_view hex, uint32_t width, std::string* bytes, std::string* error,
                size_t field) {
  // `field` counts from 0, while messages count from 1.
  const std::string which = "field " + std::to_string(field + 1);
  // With the exact length known, hex[i + 1] below exists for each pair. A field of width 3 takes 6
  // digits.
  if (hex.size() != 2 * size_t{width}) {
    *error = which + " is binary: " + std::to_string(width * 2) + " hex digits expected, not " +
             std::to_string(hex.size());
    return false;
  }
  bytes->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = HexValue(hex[i]), low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0) {
      *error = which + " is binary and holds a character that is not a hex digit";
      return false;
    }
    bytes->push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

// The fields of a tab-separated line; false with `error` set for a wrong count.
bool SplitFields(const Layout& layout, std::string_view line, std::vector<std::string_view>* fields,
                 std::string* error) {
  // The pieces are views into `line`, so that text must outlive them.
  fields->clear();
  size_t start = 0;
  // Two tabs give three fields, and an empty line gives one empty field. Splitting comes before
  // unescaping, so a tab written as an escape inside a field does not split it.
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields->push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (fields->size() == layout.fields.size()) return true;
  *error = std::to_string(fields->size()) + " fields, the layout has " + std::to_string(layout.fields.size());
  return false;
}

// A text field's CP932 bytes into the record, padded with spaces to its width.
bool PutText(const Layout& layout, size_t field, std::string bytes, std::string* record, std::string* error) {
  // The width is checked before padding, since resize would otherwise cut the text short without a
  // word.
  const uint32_t width = layout.fields[field].width;
  if (bytes.size() > width) {
    *error = "field " + std::to_string(field + 1) + " is " + std::to_string(bytes.size()) +
             " bytes in CP932, wider than its " + std::to_string(width);
    return false;
  }
  bytes.resize(width, ' ');
  record->append(bytes);
  return true;
}

// A binary field's hex digits into the record.
bool PutBinary(const Layout& layout, size_t field, std::string_view hex, std::string* record, std::string* error) {
  std::string bytes;
  if (!HexToBytes(hex, layout.fields[field].width, &bytes, error, field)) return false;
  record->append(bytes);
  return true;
}

// Each field's bytes: text fields with their trailing blanks removed, binary
// fields whole.
std::vector<std::string_view> FieldBytes(const Layout& layout, std::string_view record) {
  // The record is taken to hold at least layout.Total() bytes: substr throws once a field starts
  // beyond the end. The views point into `record`.
  std::vector<std::string_view> fields;
  size_t at = 0;
  for (const Field& shape : layout.fields) {
    std::string_view bytes = record.substr(at, shape.width);
    at += shape.width;
    // Only text loses its blanks. In a number or a binary field the byte 0x20 is data, and
    // dropping it would change the value and the width.
    if (shape.type == FieldType::kText) {
      size_t end = bytes.find_last_not_of(' ');
      // A field of blanks only finds no other character and becomes the empty text; loading pads
      // it with spaces again.
      bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(0, end + 1);
    }
    fields.push_back(bytes);
  }
  return fields;
}

void AppendHexField(std::string_view bytes, std::string* line) {
  for (unsigned char byte : bytes) AppendHex(byte, line);
}

// A plain byte search is enough in CP932: the second byte of a double-byte character is 0x40 or
// higher, so none of these three can be half of one.
bool HasLineBreakOrTab(std::string_view bytes) { return bytes.find_first_of("\t\n\r") != std::string_view::npos; }

// The UTF-8 text of `bytes` if it converts back to the very same bytes.
bool RoundTrips(std::string_view bytes, std::string* text) {
  // Needed because CP932 has more than one code for some characters: both convert to the same
  // UTF-8, but only one comes back. *text may be set even when the result is false.
  std::string back;
  return Cp932ToUtf8(bytes, text) && Utf8ToCp932(*text, &back) && back == bytes;
}

// The length of the CP932 character at the start of `bytes`: 2 for a lead
// byte followed by a trail byte, else 1.
size_t CharacterLength(std::string_view bytes) {
  // `bytes` must not be empty. The gap between the two lead ranges, 0xA0 to 0xDF, holds the
  // single-byte half-width katakana.
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (bytes.size() < 2 || !((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC))) return 1;
  const auto trail = static_cast<unsigned char>(bytes[1]);
  // A lead byte without a valid trail byte counts as one character, so the next byte is looked at
  // on its own.
  return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC) ? 2 : 1;
}

void AppendEscaped(std::string_view bytes, std::string* line) {
  std::string text;
  // The search for a backslash may also hit the second byte of a double-byte character, for
  // example 0x83 0x5C. That only sends the field through the slower loop, which tells the two
  // apart.
  if (!HasLineBreakOrTab(bytes) && bytes.find('\\') == std::string_view::npos && RoundTrips(bytes, &text)) {
    line->append(text);  // the usual case: the whole field as it is
    return;
  }
  // Goes by whole characters, not bytes. Taken byte by byte, the 0x5C in 0x83 0x5C would be
  // escaped as a backslash and the character torn in two.
  while (!bytes.empty()) {
    const size_t length = CharacterLength(bytes);
    const std::string_view character = bytes.substr(0, length);
    bytes.remove_prefix(length);
    switch (character[0]) {
      case '\t': line->append("\\t"); continue;
      case '\n': line->append("\\n"); continue;
      case '\r': line->append("\\r"); continue;
      case '\\': line->append("\\\\"); continue;
      default: break;
    }
    if (RoundTrips(character, &text)) {
      line->append(text);
      continue;
    }
    // Both bytes of a double-byte character are written when it does not convert back, and a lone
    // byte gives one escape, for example \xff.
    for (char byte : character) {
      line->append("\\x");
      AppendHex(static_cast<unsigned char>(byte), line);
    }
  }
}

// A text field in the escaped form to its CP932 bytes.
bool UnescapeText(std::string_view text, const std::string& which, std::string* bytes, std::string* error) {
  // Text between escapes is collected as a run and converted in one go, while escapes add their
  // bytes directly. So \xhh can bring back bytes that have no text form.
  bytes->clear();
  std::string converted;
  size_t plain = 0;  // start of the text not yet converted
  // Runs one step past the end so that the last run is converted too. Searching byte by byte is
  // sound in UTF-8, where no multi-byte character contains a backslash byte.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\\') continue;
    if (!Utf8ToCp932(text.substr(plain, i - plain), &converted)) {
      *error = which + " holds text that has no CP932 form";
      return false;
    }
    *bytes += converted;
    if (i == text.size()) break;
    // A backslash at the very end gets the kind '\0', which matches no escape and ends in the
    // error below.
    const char kind = i + 1 < text.size() ? text[i + 1] : '\0';
    if (kind == 't' || kind == 'n' || kind == 'r' || kind == '\\') {
      bytes->push_back(kind == 't' ? '\t' : kind == 'n' ? '\n' : kind == 'r' ? '\r' : '\\');
      // Skips the letter; the loop's own step skips the backslash. In a\tb the backslash is at 1,
      // i becomes 2 and the next run starts at 3, with the b.
      i += 1;
    } else if (kind == 'x' && i + 3 < text.size() && EscapeHexValue(text[i + 2]) >= 0 &&
               EscapeHexValue(text[i + 3]) >= 0) {
      bytes->push_back(static_cast<char>(EscapeHexValue(text[i + 2]) * 16 + EscapeHexValue(text[i + 3])));
      i += 3;
    } else {
      *error = which + " holds an unknown escape \"" + std::string(text.substr(i, 2)) +
               "\" (known: \\t \\n \\r \\\\ \\xhh)";
      return false;
    }
    plain = i + 1;
  }
  return true;
}

std::string Which(size_t field) { return "field " + std::to_string(field + 1); }

// A numeric field's decimal into the record.
bool PutNumber(const Layout& layout, size_t field, std::string_view text, std::string* record, std::string* error) {
  std::string bytes;
  if (!DecimalToField(layout.fields[field], text, &bytes, error)) {
    *error = Which(field) + ": " + *error;
    return false;
  }
  record->append(bytes);
  return true;
}

// A numeric field in the escaped form: its decimal, or `\xhh` for each of
// its bytes.
bool PutEscapedNumber(const Layout& layout, size_t field, std::string_view text, std::string* record,
                      std::string* error) {
  // The first two characters decide the form of the whole field: a decimal does not start with a
  // backslash, and the two forms cannot be mixed.
  if (text.substr(0, 2) != "\\x") return PutNumber(layout, field, text, record, error);
  const uint32_t width = layout.fields[field].width;
  // Each byte takes four characters, so a field of width 2 needs exactly 8, as in \x20\x20.
  // Checking this first keeps text[i + 3] in range.
  bool ok = text.size() == 4 * size_t{width};
  std::string bytes;
  for (size_t i = 0; ok && i < text.size(); i += 4) {
    ok = text.substr(i, 2) == "\\x" && EscapeHexValue(text[i + 2]) >= 0 && EscapeHexValue(text[i + 3]) >= 0;
    if (ok) bytes.push_back(static_cast<char>(EscapeHexValue(text[i + 2]) * 16 + EscapeHexValue(text[i + 3])));
  }
  if (!ok) {
    *error = Which(field) + " is escaped: each of its " + std::to_string(width) + " bytes as \\xhh expected";
    return false;
  }
  record->append(bytes);
  return true;
}

// Bytes that FieldToDecimal refuses, because they are no valid number for the field, are written
// one by one in the form PutEscapedNumber reads. The record can still be saved and loaded
// unchanged.
void AppendEscapedNumber(const Field& shape, std::string_view bytes, std::string* line) {
  std::string text, ignored;
  if (FieldToDecimal(shape, bytes, &text, &ignored)) {
    line->append(text);
    return;
  }
  for (unsigned char byte : bytes) {
    line->append("\\x");
    AppendHex(byte, line);
  }
}

}  // namespace

const char* FieldTypeWord(FieldType type) {
  for (const auto& [word, each] : kFieldTypeWords)
    if (each == type) return word;
  return "text";
}

bool FieldTypeOfWord(std::string_view word, FieldType* type) {
  for (const auto& [name, each] : kFieldTypeWords) {
    if (word == name) {
      *type = each;
      return true;
    }
  }
  return false;
}

// Takes the words in a fixed order, each optional one moving `at` forward: packed, unsigned, 2
// sets the type, the flag and a scale of 2. A word left over at the end is an error.
bool ParseFieldType(const std::vector<std::string>& words, Field* field, std::string* error) {
  // Reset first, so that nothing from an earlier use of *field survives when a word is absent.
  field->type = FieldType::kText;
  field->is_unsigned = false;
  field->scale = 0;
  if (words.empty() || !FieldTypeOfWord(words[0], &field->type)) {
    *error = "unknown field type \"" + (words.empty() ? std::string() : words[0]) + "\" (" + kFieldTypeList + ")";
    return false;
  }
  size_t at = 1;
  if (at < words.size() && words[at] == "unsigned") {
    field->is_unsigned = true;
    ++at;
  }
  int64_t scale = 0;
  if (at < words.size()) {
    if (!ParseNumber(words[at], 0, 255, &scale)) {
      *error = "\"" + words[at] + "\" is not a scale (the digits after the point, 0 to 255)";
      return false;
    }
    field->scale = static_cast<uint32_t>(scale);
    ++at;
  }
  if (at < words.size()) {
    *error = "\"" + words[at] + "\" after the field's type (TYPE [unsigned] [SCALE])";
    return false;
  }
  *error = FieldShapeProblem(*field);
  // FieldShapeProblem judges the whole field, and an empty text from it means no problem. The
  // width is not set in this function; ParseLayout fills it in before calling.
  return error->empty();
}

uint32_t Layout::Total() const {
  uint32_t total = 0;
  for (const Field& field : fields) total += field.width;
  return total;
}

bool ParseLayout(const std::string& text, Layout* layout, std::string* error) {
  layout->fields.clear();
  for (const std::string& part : SplitCommas(text)) {
    // W, xW or W:TYPE[:unsigned][:SCALE]
    std::vector<std::string> words;
    // 8:packed:2 gives the words 8, packed and 2. An empty piece between two colons stays as an
    // empty word, which the parsing below then refuses.
    for (size_t at = 0;;) {
      const size_t colon = part.find(':', at);
      words.push_back(part.substr(at, colon == std::string::npos ? colon : colon - at));
      if (colon == std::string::npos) break;
      at = colon + 1;
    }
    Field field;
    // The x form stands alone: in x4:packed there are two words, so x4 is read as a number and
    // refused.
    const bool binary = words.size() == 1 && !part.empty() && part[0] == 'x';
    int64_t width;
    if (!ParseNumber(binary ? words[0].substr(1) : words[0], 1, 65535, &width)) {
      *error = "--fields: '" + part + "' is not a field width (1 to 65535, xN for binary, N:TYPE for a typed field)";
      return false;
    }
    field.width = static_cast<uint32_t>(width);
    if (binary) field.type = FieldType::kBinary;
    // Without type words the field keeps the default type of Field, or binary for the x form.
    if (words.size() > 1 && !ParseFieldType({words.begin() + 1, words.end()}, &field, error)) {
      *error = "--fields: '" + part + "': " + *error;
      return false;
    }
    layout->fields.push_back(field);
  }
  return true;
}

// Each field is appended at its full width, which keeps the following ones at their right offsets.
// After a failure *record holds the fields done so far, so a caller must not use it.
bool LineToRecord(const Layout& layout, std::string_view line, std::string* record, std::string* error) {
  record->clear();
  std::vector<std::string_view> fields;
  if (!SplitFields(layout, line, &fields, error)) return false;
  for (size_t field = 0; field < fields.size(); ++field) {
    if (layout.fields[field].type == FieldType::kBinary) {
      if (!PutBinary(layout, field, fields[field], record, error)) return false;
      continue;
    }
    if (layout.fields[field].Numeric()) {
      if (!PutNumber(layout, field, fields[field], record, error)) return false;
      continue;
    }
    std::string bytes;
    if (!Utf8ToCp932(fields[field], &bytes)) {
      *error = "field " + std::to_string(field + 1) + " holds text that has no CP932 form";
      return false;
    }
    if (!PutText(layout, field, std::move(bytes), record, error)) return false;
  }
  return true;
}

// The strict direction: it would rather fail than write a line that LineToRecord reads back as
// something else. After a failure *line may hold the first fields.
bool RecordToLine(const Layout& layout, std::string_view record, std::string* line, std::string* error) {
  line->clear();
  const std::vector<std::string_view> fields = FieldBytes(layout, record);
  for (size_t field = 0; field < fields.size(); ++field) {
    if (field) line->push_back('\t');
    if (layout.fields[field].type == FieldType::kBinary) {
      AppendHexField(fields[field], line);
      continue;
    }
    const std::string which = Which(field);
    if (layout.fields[field].Numeric()) {
      std::string text;
      if (!FieldToDecimal(layout.fields[field], fields[field], &text, error)) {
        *error = which + " " + *error;
        return false;
      }
      line->append(text);
      continue;
    }
    std::string text;
    // Checked before the conversion, since a tab or line end would pass as valid text but break
    // the line into wrong fields or lines.
    if (HasLineBreakOrTab(fields[field])) {
      *error = which + " holds a tab or a line end";
      return false;
    }
    // RoundTrips below converts as well; this separate call is there to tell text that is not
    // CP932 from text that is but loads back as other bytes.
    if (!Cp932ToUtf8(fields[field], &text)) {
      *error = which + " is not CP932 text";
      return false;
    }
    if (!RoundTrips(fields[field], &text)) {
      *error = which + " holds a character that would load back as other bytes";
      return false;
    }
    line->append(text);
  }
  return true;
}

// Has no failure to report: bytes that do not convert are written as escapes, and binary fields
// are hex as in the plain form.
std::string RecordToEscapedLine(const Layout& layout, std::string_view record) {
  std::string line;
  const std::vector<std::string_view> fields = FieldBytes(layout, record);
  for (size_t field = 0; field < fields.size(); ++field) {
    if (field) line.push_back('\t');
    const Field& shape = layout.fields[field];
    if (shape.type == FieldType::kBinary) AppendHexField(fields[field], &line);
    else if (shape.Numeric()) AppendEscapedNumber(shape, fields[field], &line);
    else AppendEscaped(fields[field], &line);
  }
  return line;
}

// Differs from LineToRecord in its number and text fields, which may hold escapes. The width is
// checked after unescaping, so an escape such as \x20 counts as one byte, not four.
bool EscapedLineToRecord(const Layout& layout, std::string_view line, std::string* record, std::string* error) {
  record->clear();
  std::vector<std::string_view> fields;
  if (!SplitFields(layout, line, &fields, error)) return false;
  for (size_t field = 0; field < fields.size(); ++field) {
    if (layout.fields[field].type == FieldType::kBinary) {
      if (!PutBinary(layout, field, fields[field], record, error)) return false;
      continue;
    }
    if (layout.fields[field].Numeric()) {
      if (!PutEscapedNumber(layout, field, fields[field], record, error)) return false;
      continue;
    }
    std::string bytes;
    if (!UnescapeText(fields[field], "field " + std::to_string(field + 1), &bytes, error)) return false;
    if (!PutText(layout, field, std::move(bytes), record, error)) return false;
  }
  return true;
}

}  // namespace recman
