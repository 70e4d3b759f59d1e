/*
 * Converts key values between what a person types and the bytes of a key buffer, and back to
 * readable text for messages. KeyValueFromTexts splits the work by segment; for each one a form is
 * chosen from the segment's type and the layout, and the text goes either to the numeric field
 * conversion or to KeyValueFromText. The segments' bytes are then joined in key order.
 * KeyValueForMessage uses the same choice of forms in the other direction and falls back to hex.
 * Nothing is kept between calls; failures come back as false with an error text.
 */
#include "key_value.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "codepage.h"
#include "numeric_field.h"

namespace recman {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "-123" to its sign and digits (leading zeros dropped, "0" kept); false
// for anything but an optional sign and decimal digits.
bool SplitNumber(const std::string& text, bool* negative, std::string* digits) {
  // Also accepts a plus sign, which leaves no trace in the result.
  size_t i = 0;
  *negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    *negative = text[0] == '-';
    i = 1;
  }
  // Refuses the empty text and a lone sign. The trimming below needs this too: with no digits,
  // size() - 1 would wrap round.
  if (i == text.size()) return false;
  for (size_t j = i; j < text.size(); ++j)
    if (text[j] < '0' || text[j] > '9') return false;
  *digits = text.substr(i);
  // Stops one short of the end so that a digit is left: "007" loses two characters and gives "7",
  // while "000" finds no other digit and loses size() - 1 = 2, giving "0".
  digits->erase(0, std::min(digits->find_first_not_of('0'), digits->size() - 1));
  // "-0" becomes plain zero, so an unsigned key accepts it and packed decimal gets the positive
  // sign nibble.
  if (*digits == "0") *negative = false;
  return true;
}

// A whole number as a binary integer of `length` bytes, high-order first
// when `big_endian`, else in this machine's order.
bool BinaryInteger(const std::string& text, uint32_t length, bool is_signed, bool big_endian, std::string* value,
                   std::string* error) {
  const unsigned bits = 8 * length;
  // For 2 bytes this is 32768 signed (the size of the lowest value) and 65535 unsigned. Eight
  // unsigned bytes are a case of their own because shifting a 64-bit value by 64 is undefined. The
  // length must be 1 to 8.
  const uint64_t max_magnitude = is_signed ? uint64_t{1} << (bits - 1) : bits == 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
  const std::string range = is_signed ? "from -" + std::to_string(max_magnitude) + " to " + std::to_string(max_magnitude - 1)
                                      : "from 0 to " + std::to_string(max_magnitude);
  bool negative;
  std::string digits;
  // UINT64_MAX has 20 digits, so a longer number cannot fit and is refused before the loop.
  bool ok = SplitNumber(text, &negative, &digits) && digits.size() <= 20 && (is_signed || !negative);
  uint64_t magnitude = 0;
  for (size_t i = 0; ok && i < digits.size(); ++i) {
    const uint64_t digit = static_cast<uint64_t>(digits[i] - '0');
    // Tested before the multiplication, which would wrap silently. After 1844674407370955161 a
    // digit 5 still fits and gives UINT64_MAX; a 6 does not.
    ok = magnitude <= (UINT64_MAX - digit) / 10;
    magnitude = magnitude * 10 + digit;
  }
  // A signed range reaches one further below zero than above: in 2 bytes -32768 passes, and 32768
  // fails the last test.
  ok = ok && magnitude <= max_magnitude && (negative || !is_signed || magnitude < max_magnitude);
  if (!ok) {
    *error = "give a whole number " + range;
    return false;
  }
  // For -2 this gives ...FFFE, whose low two bytes FE FF are the 2-byte value, low-order byte
  // first. Cutting off the high bytes loses nothing, since the range was checked.
  const uint64_t bits_of = negative ? ~magnitude + 1 : magnitude;  // two's complement
  value->clear();
  for (uint32_t i = 0; i < length; ++i) value->push_back(static_cast<char>((bits_of >> (8 * i)) & 0xff));
  // Built low-order byte first: turned round for high-order first, here or by the machine's order.
  if (big_endian || std::endian::native == std::endian::big) value->assign(value->rbegin(), value->rend());
  return true;
}

// A whole number as packed (digits, then the sign nibble) or zoned decimal
// (the sign of a negative one on its last digit) of `length` bytes.
bool Decimal(const std::string& text, uint32_t length, bool packed, std::string* value, std::string* error) {
  // One nibble of a packed value is the sign, so 3 bytes hold 5 digits; zoned holds one digit a
  // byte.
  const size_t places = packed ? 2 * size_t{length} - 1 : length;
  bool negative;
  std::string digits;
  if (!SplitNumber(text, &negative, &digits) || digits.size() > places) {
    *error = "give a whole number of at most " + std::to_string(places) + " digits";
    return false;
  }
  // The zeros on the left fill the value and make the nibble count even, which the pairing below
  // relies on. -42 in 2 packed bytes becomes the digits 042, then the nibbles 0 4 2 D, then the
  // bytes 04 2D.
  digits.insert(0, places - digits.size(), '0');
  value->clear();
  if (packed) {
    std::vector<int> nibbles;
    for (char digit : digits) nibbles.push_back(digit - '0');
    nibbles.push_back(negative ? 0xD : 0xC);  // the sign, after the digits
    for (size_t i = 0; i < nibbles.size(); i += 2) value->push_back(static_cast<char>(nibbles[i] << 4 | nibbles[i + 1]));
  } else {
    *value = digits;
    // Adding 0x40 turns '3' (0x33) into 's' (0x73), so -123 in 3 bytes is "12s".
    if (negative) value->back() = static_cast<char>(value->back() + 0x40);  // p to y
  }
  return true;
}

// The layout field that is exactly this segment's bytes, or null.
const Field* WholeField(const engine::KeySegment& segment, const Layout* layout) {
  // Fields carry widths but no offsets, so the start is summed up on the way. With widths 4, 10
  // and 2, a segment at offset 4 of length 10 is the second field; one of length 9 matches none.
  // The pointer returned points into *layout.
  if (!layout) return nullptr;
  uint32_t start = 0;
  for (const Field& field : layout->fields) {
    if (start == segment.offset && field.width == segment.length) return &field;
    start += field.width;
  }
  return nullptr;
}

// A key of this one segment, with `more` empty, so that FormOfKey does not take it for a key of
// several segments. The direction is left out, as neither the form nor the conversion here reads
// it.
engine::KeyDefinition Alone(const engine::KeySegment& segment) {
  engine::KeyDefinition alone{segment.offset, segment.length};
  alone.type = segment.type;
  alone.case_insensitive = segment.case_insensitive;
  return alone;
}

// One segment's value as a person types it.
bool SegmentValue(const engine::KeySegment& segment, const Layout* layout, const std::string& text,
                  std::string* value, std::string* error) {
  const KeyValueForm form = FormOfSegment(segment, layout);
  // WholeField cannot return null here: FormOfSegment answers kField only after finding that same
  // field.
  if (form == KeyValueForm::kField) return DecimalToField(*WholeField(segment, layout), text, value, error);
  return KeyValueFromText(Alone(segment), form, text, value, error);
}

}  // namespace

bool KeyValueFromTexts(const engine::KeyDefinition& key, const Layout* layout, const std::vector<std::string>& texts,
                       std::string* value, std::string* error) {
  const std::vector<engine::KeySegment> segments = engine::Segments(key);
  // One text for several segments can only be the whole key, so it is read as hex before the
  // counts are compared. For a key of one segment, a single text takes that segment's form
  // instead.
  if (texts.size() == 1 && segments.size() > 1)
    return KeyValueFromText(key, KeyValueForm::kHex, texts[0], value, error);
  if (texts.size() != segments.size()) {
    *error = "give one value for each of the key's " + std::to_string(segments.size()) +
             " segments, or the whole key in hex";
    return false;
  }
  // The parts are joined in segment order without separators: segments of 2 and 4 bytes give a
  // 6-byte value. After a failure *value may hold the segments done so far.
  value->clear();
  for (size_t i = 0; i < segments.size(); ++i) {
    std::string part;
    if (!SegmentValue(segments[i], layout, texts[i], &part, error)) {
      if (segments.size() > 1) *error = "segment " + std::to_string(i + 1) + ": " + *error;
      return false;
    }
    *value += part;
  }
  return true;
}

KeyValueForm FormOfSegment(const engine::KeySegment& segment, const Layout* layout) {
  const Field* field = WholeField(segment, layout);
  // The field is asked before the segment's own type, so a whole numeric field is typed as the
  // layout describes it even when the key calls those bytes something else.
  if (field && field->Numeric()) return KeyValueForm::kField;
  return FormOfKey(Alone(segment), layout);
}

KeyValueForm FormOfKey(const engine::KeyDefinition& key, const Layout* layout) {
  if (!key.more.empty()) return KeyValueForm::kHex;
  if (key.type != engine::KeyType::kBytes) return KeyValueForm::kNumber;
  if (!layout) return KeyValueForm::kHex;
  // Both ranges exclude their end. A key at offset 4 of length 6 ends at 10: a binary field
  // starting at 10 does not touch it, but one covering 9 to 11 does and turns the form to hex.
  const uint32_t end = key.offset + key.length;
  uint32_t field_start = 0;
  for (const Field& field : layout->fields) {
    const uint32_t field_end = field_start + field.width;
    if (field.type != FieldType::kText && field_start < end && key.offset < field_end) return KeyValueForm::kHex;
    field_start = field_end;
  }
  return KeyValueForm::kText;
}

bool KeyValueFromText(const engine::KeyDefinition& key, KeyValueForm form, const std::string& text,
                      std::string* value, std::string* error) {
  const uint32_t length = engine::KeyLength(key);
  switch (form) {
    case KeyValueForm::kText:
      if (!Utf8ToCp932(text, value)) {
        *error = "'" + text + "' holds text that has no CP932 form";
        return false;
      }
      // Measured after conversion, since a character may take more bytes in UTF-8 than in CP932.
      if (value->size() > length) {
        *error = "'" + text + "' is " + std::to_string(value->size()) + " bytes in CP932, longer than the key's " +
                 std::to_string(length);
        return false;
      }
      // Text fields are padded with spaces in the record too, so a short value needs the same
      // padding to match.
      value->resize(length, ' ');
      return true;
    case KeyValueForm::kNumber:
      switch (key.type) {
        case engine::KeyType::kSignedNative: return BinaryInteger(text, length, true, false, value, error);
        case engine::KeyType::kUnsignedNative: return BinaryInteger(text, length, false, false, value, error);
        case engine::KeyType::kSignedBigEndian: return BinaryInteger(text, length, true, true, value, error);
        case engine::KeyType::kUnsignedBigEndian: return BinaryInteger(text, length, false, true, value, error);
        case engine::KeyType::kPacked: return Decimal(text, length, true, value, error);
        case engine::KeyType::kZoned: return Decimal(text, length, false, value, error);
        case engine::KeyType::kBytes: break;
      }
      *error = "the key has no numeric type";
      return false;
    case KeyValueForm::kHex: break;
    case KeyValueForm::kField:
      *error = "no field form here";
      return false;
  }
  value->clear();
  // The length is checked first, so text[i + 1] exists for each pair. A 3-byte key takes exactly 6
  // digits.
  bool ok = text.size() == 2 * size_t{length};
  for (size_t i = 0; ok && i < text.size(); i += 2) {
    const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    ok = high >= 0 && low >= 0;
    value->push_back(static_cast<char>(high * 16 + low));
  }
  if (ok) return true;
  *error = "give the value as " + std::to_string(2 * length) + " hex digits, two a byte";
  return false;
}

// Tries the readable forms first. A value that cannot be converted, such as bytes that are no
// valid number or no CP932 text, falls through to hex, so a message can still show it.
std::string KeyValueForMessage(const engine::KeyDefinition& key, const Layout* layout, std::string_view value) {
  std::string text, ignored;
  if (key.more.empty() && FormOfSegment(engine::Segments(key)[0], layout) == KeyValueForm::kField &&
      FieldToDecimal(*WholeField(engine::Segments(key)[0], layout), value, &text, &ignored))
    return text;
  if (FormOfKey(key, layout) == KeyValueForm::kText && Cp932ToUtf8(value, &text)) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return "'" + text + "'";
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (char byte : value) {
    // The cast matters: where char is signed, a byte above 0x7F would otherwise give a negative
    // index.
    hex.push_back(kDigits[static_cast<unsigned char>(byte) >> 4]);
    hex.push_back(kDigits[static_cast<unsigned char>(byte) & 15]);
  }
  return hex;
}

}  // namespace recman
