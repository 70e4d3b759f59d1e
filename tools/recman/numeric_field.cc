/*
 * Turns decimal text into the bytes of integer, packed and zoned fields and back. Both directions
 * meet in Value, a sign and a string of digits already at the field's scale: Parse and Format deal
 * with the text, the Encode and Decode functions with the bytes. DecimalToField is Parse and then
 * one encoder. FieldToDecimal is one decoder and then Format, after which it runs DecimalToField
 * on its own result to see whether the very same bytes come back.
 */
#include "numeric_field.h"

#include <bit>
#include <cstdint>

namespace recman {

namespace {

// A value: its sign and the digits of the whole integer it is at the
// field's scale, without leading zeros ("0" for zero).
struct Value {
  bool negative = false;
  std::string digits;
};

bool IsBinaryInteger(FieldType type) {
  return type == FieldType::kInt || type == FieldType::kUint || type == FieldType::kIntBe ||
         type == FieldType::kUintBe;
}

bool IsSigned(const Field& field) {
  switch (field.type) {
    case FieldType::kInt:
    case FieldType::kIntBe: return true;
    case FieldType::kPacked:
    case FieldType::kZoned: return !field.is_unsigned;
    default: return false;
  }
}

// The decimal digits a packed or zoned field holds.
size_t DecimalPlaces(const Field& field) {
  // Each byte of a packed field has two nibbles and the last nibble is the sign: 3 bytes hold 5
  // digits. A zoned field has one digit a byte.
  return field.type == FieldType::kPacked ? 2 * size_t{field.width} - 1 : field.width;
}

// The largest magnitude a binary integer field holds, positive and negative
// (a signed one holds one more below zero than above).
uint64_t HighestMagnitude(const Field& field, bool negative) {
  // The width must be 1 to 8 bytes. Two signed bytes give 32767 above zero and 32768 below. The
  // unsigned 64-bit case stands apart because a shift by the full 64 bits is undefined.
  const unsigned bits = 8 * field.width;
  if (IsSigned(field)) return (uint64_t{1} << (bits - 1)) - (negative ? 0 : 1);
  return bits == 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
}

void StripLeadingZeros(std::string* digits) {
  const size_t first = digits->find_first_not_of('0');
  // With nothing but zeros one is left standing: of 000 two are erased. An empty string comes out
  // as 0 as well.
  digits->erase(0, first == std::string::npos ? digits->size() - 1 : first);
  if (digits->empty()) *digits = "0";
}

// `value` as text: the point before the last `scale` digits.
std::string Format(const Value& value, uint32_t scale) {
  std::string digits = value.digits;
  // Pads so that a digit stands before the point: 5 at scale 2 becomes 005, then 0.05.
  if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
  if (scale) digits.insert(digits.size() - scale, ".");
  return (value.negative ? "-" : "") + digits;
}

bool Parse(std::string_view text, uint32_t scale, Value* value, std::string* error) {
  size_t i = 0;
  value->negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) value->negative = text[i++] == '-';
  const size_t point = text.find('.', i);
  const std::string_view whole = text.substr(i, point == std::string_view::npos ? point : point - i);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  auto all_digits = [](std::string_view part) { return part.find_first_not_of("0123456789") == std::string_view::npos; };
  // Digits are needed on both sides of a point, so .5 and 5. are refused, as are blanks, an empty
  // text and a second point.
  if (whole.empty() || !all_digits(whole) || (point != std::string_view::npos && (fraction.empty() || !all_digits(fraction)))) {
    *error = "'" + std::string(text) + "' is not a decimal number";
    return false;
  }
  if (fraction.size() > scale) {
    *error = "'" + std::string(text) + "' has " + std::to_string(fraction.size()) + " decimals, the field " +
             (scale ? "takes " + std::to_string(scale) : std::string("takes whole numbers only"));
    return false;
  }
  value->digits = std::string(whole) + std::string(fraction) + std::string(scale - fraction.size(), '0');
  StripLeadingZeros(&value->digits);
  // So no text yields a negative zero, and FieldToDecimal refuses stored ones because they come
  // back without their sign.
  if (value->digits == "0") value->negative = false;
  return true;
}

std::string Range(const Field& field) {
  const Value low{IsSigned(field), IsSigned(field) ? std::to_string(HighestMagnitude(field, true)) : "0"};
  const Value high{false, std::to_string(HighestMagnitude(field, false))};
  return Format(low, field.scale) + " to " + Format(high, field.scale);
}

bool EncodeBinary(const Field& field, const Value& value, std::string* bytes, std::string* error) {
  uint64_t magnitude = 0;
  bool fits = value.digits.size() <= 20 && (!value.negative || IsSigned(field));
  for (size_t i = 0; fits && i < value.digits.size(); ++i) {
    const auto digit = static_cast<uint64_t>(value.digits[i] - '0');
    // Tested before the multiplication, since an unsigned overflow would wrap round to a smaller
    // number that might seem to fit.
    fits = magnitude <= (UINT64_MAX - digit) / 10;
    magnitude = magnitude * 10 + digit;
  }
  if (!fits || magnitude > HighestMagnitude(field, value.negative)) {
    *error = Format(value, field.scale) + " does not fit the field (" + Range(field) + ")";
    return false;
  }
  // For -50 the low 16 bits are 0xFFCE, which a 2-byte field stores as CE FF when the low-order
  // byte goes first. The range check above is what lets the loop drop the higher bytes.
  const uint64_t bits = value.negative ? ~magnitude + 1 : magnitude;  // two's complement
  bytes->clear();
  for (uint32_t i = 0; i < field.width; ++i) bytes->push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
  // Built low-order byte first: turned round for high-order first.
  const bool big_endian = field.type == FieldType::kIntBe || field.type == FieldType::kUintBe ||
                          std::endian::native == std::endian::big;
  if (big_endian) bytes->assign(bytes->rbegin(), bytes->rend());
  return true;
}

bool EncodeDecimal(const Field& field, const Value& value, std::string* bytes, std::string* error) {
  const size_t places = DecimalPlaces(field);
  if (value.negative && field.is_unsigned) {
    *error = Format(value, field.scale) + " is negative, the field is unsigned";
    return false;
  }
  if (value.digits.size() > places) {
    *error = Format(value, field.scale) + " has more digits than the field's " + std::to_string(places);
    return false;
  }
  const std::string digits = std::string(places - value.digits.size(), '0') + value.digits;
  bytes->clear();
  if (field.type == FieldType::kPacked) {
    const int sign = field.is_unsigned ? 0xF : value.negative ? 0xD : 0xC;
    // places is odd, so the last round has one digit left and pairs it with the sign nibble: -50
    // in 2 bytes is 050, giving 05 0D.
    for (size_t i = 0; i < places; i += 2) {
      const int high = digits[i] - '0';
      const int low = i + 1 < places ? digits[i + 1] - '0' : sign;
      bytes->push_back(static_cast<char>(high << 4 | low));
    }
    return true;
  }
  *bytes = digits;
  if (value.negative) bytes->back() = static_cast<char>(bytes->back() + 0x40);  // 'p' to 'y'
  return true;
}

// Undoes EncodeBinary. Any pattern of bits is some number, hence no false; the caller has matched
// the length of bytes to the width.
bool DecodeBinary(const Field& field, std::string_view bytes, Value* value) {
  uint64_t bits = 0;
  const bool big_endian = field.type == FieldType::kIntBe || field.type == FieldType::kUintBe ||
                          std::endian::native == std::endian::big;
  for (uint32_t i = 0; i < field.width; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[big_endian ? i : field.width - 1 - i]);
    bits = bits << 8 | byte;
  }
  const unsigned width_bits = 8 * field.width;
  value->negative = IsSigned(field) && (bits >> (width_bits - 1)) & 1;
  uint64_t magnitude = bits;
  // The distance from 2 to the power of the bit width: the byte 0xCE is 206, and 256 - 206 gives
  // 50. At 64 bits that power does not fit, and 0 - bits wraps to the same result.
  if (value->negative) magnitude = (width_bits == 64 ? 0 : uint64_t{1} << width_bits) - bits;
  value->digits = std::to_string(magnitude);
  return true;
}

// Packed: digit nibbles, then the sign nibble (A, C, E, F positive; B, D
// negative). Zoned: digits, the last one carrying the sign as either
// convention writes it ('0'-'9', '{', 'A'-'I' positive; 'p'-'y', '}',
// 'J'-'R' negative).
bool DecodeDecimal(const Field& field, std::string_view bytes, Value* value) {
  value->digits.clear();
  value->negative = false;
  if (field.type == FieldType::kPacked) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      const unsigned high = byte >> 4, low = byte & 0xF;
      if (high > 9) return false;
      value->digits.push_back(static_cast<char>('0' + high));
      if (i + 1 < bytes.size()) {
        if (low > 9) return false;
        value->digits.push_back(static_cast<char>('0' + low));
      } else {
        if (low < 0xA) return false;
        value->negative = low == 0xB || low == 0xD;
      }
    }
  } else {
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
      if (bytes[i] < '0' || bytes[i] > '9') return false;
      value->digits.push_back(bytes[i]);
    }
    const char last = bytes.back();
    char digit;
    if (last >= '0' && last <= '9') digit = last;
    else if (last == '{') digit = '0';
    else if (last >= 'A' && last <= 'I') digit = static_cast<char>('1' + (last - 'A'));
    else if (last == '}') digit = '0', value->negative = true;
    else if (last >= 'J' && last <= 'R') digit = static_cast<char>('1' + (last - 'J')), value->negative = true;
    else if (last >= 'p' && last <= 'y') digit = static_cast<char>('0' + (last - 'p')), value->negative = true;
    else return false;
    value->digits.push_back(digit);
  }
  StripLeadingZeros(&value->digits);  // a negative zero stays negative: it does not load back alike
  return true;
}

}  // namespace

std::string FieldShapeProblem(const Field& field) {
  const std::string type = FieldTypeWord(field.type);
  if (field.type == FieldType::kText || field.type == FieldType::kBinary) {
    if (field.is_unsigned || field.scale) return "a " + type + " field has no sign or scale";
    return "";
  }
  if (IsBinaryInteger(field.type)) {
    // HighestMagnitude shifts by the width, so this test has to come before the call below.
    if (field.width != 1 && field.width != 2 && field.width != 4 && field.width != 8)
      return "an " + type + " field is 1, 2, 4 or 8 bytes wide, not " + std::to_string(field.width);
    if (field.is_unsigned) return "\"unsigned\" goes with packed and zoned (use uint or uint-be)";
    // Two signed bytes reach 32767, which is five digits, so a scale up to 5 passes.
    if (field.scale > std::to_string(HighestMagnitude(field, false)).size())
      return "a scale of " + std::to_string(field.scale) + " is more digits than the field holds";
    return "";
  }
  if (field.scale > DecimalPlaces(field))
    return "a scale of " + std::to_string(field.scale) + " is more than the field's " +
           std::to_string(DecimalPlaces(field)) + " digits";
  return "";
}

bool DecimalToField(const Field& field, std::string_view text, std::string* bytes, std::string* error) {
  Value value;
  if (!Parse(text, field.scale, &value, error)) return false;
  // Whatever is not a binary integer is encoded as packed or zoned, so a text or binary field does
  // not belong here.
  return IsBinaryInteger(field.type) ? EncodeBinary(field, value, bytes, error)
                                     : EncodeDecimal(field, value, bytes, error);
}

bool FieldToDecimal(const Field& field, std::string_view bytes, std::string* text, std::string* error) {
  Value value;
  const bool binary = IsBinaryInteger(field.type);
  if (bytes.size() != field.width || !(binary ? DecodeBinary(field, bytes, &value) : DecodeDecimal(field, bytes, &value))) {
    *error = std::string("holds bytes that are no ") + FieldTypeWord(field.type) + " value";
    return false;
  }
  *text = Format(value, field.scale);
  std::string back, ignored;
  // The packed bytes 05 0F in a signed field read as 50 but encode as 05 0C, so they are refused.
  // An encoder that fails counts the same, as for a negative sign in an unsigned field; its
  // message is dropped for the one below. text is already set by then.
  if (!DecimalToField(field, *text, &back, &ignored) || back != bytes) {
    *error = "holds " + *text + " in a form that would load back as other bytes";
    return false;
  }
  return true;
}

}  // namespace recman
