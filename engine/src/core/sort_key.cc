/*
 * Turns key values into byte strings whose plain byte comparison gives the key's order, whatever
 * the segment types. SortKeyMaker calls AppendSortKey for each segment in turn; that picks an
 * encoder by type, then inverts the new bytes if the segment is descending. The pieces are joined
 * without separators, which works because a segment's encoded width depends on its definition and
 * not on its value. FromRecord and FromKeyValue differ only in where they find the segments, so a
 * record and a key buffer with the same value give the same sort key.
 */
#include "core/sort_key.h"

#include <bit>
#include <utility>

namespace engine {

namespace {

bool LengthIsOneOf(uint32_t length, std::initializer_list<uint32_t> allowed) {
  for (uint32_t each : allowed)
    if (length == each) return true;
  return false;
}

// Integers: the bytes high-order first, the sign bit flipped for signed ones,
// so that memcmp orders them as numbers.
void AppendInteger(std::string_view value, bool big_endian, bool is_signed, std::string* out) {
  // Earlier segments may already be in the string, so the sign byte is found from here and not
  // from index 0.
  const size_t start = out->size();
  if (big_endian)
    out->append(value);
  else
    out->append(value.rbegin(), value.rend());
  // As two bytes, -1 is FF FF and becomes 7F FF, while 1 is 00 01 and becomes 80 01, so -1 sorts
  // first.
  if (is_signed) (*out)[start] = static_cast<char>(static_cast<unsigned char>((*out)[start]) ^ 0x80);
}

// Decimals: a sign nibble (0 negative, 1 zero or positive), then one nibble a
// digit, a negative's digits complemented (9 - d) so that a greater magnitude
// sorts lower; a last half byte stays 0. `digits` holds 0 to 9 each.
void AppendDecimal(const std::string& digits, bool negative, std::string* out) {
  bool zero = true;
  for (char d : digits) zero = zero && d == 0;
  negative = negative && !zero;  // -0 and +0 are one value
  const size_t start = out->size();
  // The sign and n digits take n + 1 nibbles, rounded up to whole bytes: 3 digits need 2 bytes, 4
  // digits need 3. The bytes start at zero because put only ORs nibbles in.
  out->append((digits.size() + 2) / 2, '\0');
  auto put = [&](size_t nibble, unsigned value) {
    auto& byte = reinterpret_cast<unsigned char&>((*out)[start + nibble / 2]);
    byte = static_cast<unsigned char>(byte | (nibble % 2 ? value : value << 4));
  };
  // For example, +123 gives 11 23, -123 gives 08 76 and -124 gives 08 75, so they sort -124, -123,
  // +123.
  put(0, negative ? 0 : 1);
  for (size_t i = 0; i < digits.size(); ++i)
    put(i + 1, negative ? 9u - static_cast<unsigned>(digits[i]) : static_cast<unsigned>(digits[i]));
}

// Packed decimal: two digit nibbles a byte, the last byte's low nibble the
// sign: C, F, A or E positive, D or B negative.
bool AppendPacked(std::string_view value, std::string* out) {
  std::string digits;
  digits.reserve(value.size() * 2);
  for (size_t i = 0; i < value.size(); ++i) {
    const auto byte = static_cast<unsigned char>(value[i]);
    const unsigned high = byte >> 4, low = byte & 0x0F;
    if (high > 9) return false;
    digits.push_back(static_cast<char>(high));
    // The bytes 12 3D give the digits 1, 2, 3 and a negative sign. Nothing reaches the output
    // before the last byte has passed its checks.
    if (i + 1 < value.size()) {
      if (low > 9) return false;
      digits.push_back(static_cast<char>(low));
    } else {
      if (low < 0x0A) return false;
      AppendDecimal(digits, low == 0x0B || low == 0x0D, out);
    }
  }
  return true;
}

// The last byte of a zoned decimal: its digit and sign. Positive: '0'-'9',
// '{' (0) and 'A'-'I' (1-9); negative: '}' (0), 'J'-'R' (1-9), and 'p'-'y'
// (the digit with 0x40 added).
bool ZonedLast(unsigned char byte, char* digit, bool* negative) {
  *negative = false;
  if (byte >= '0' && byte <= '9') {
    *digit = static_cast<char>(byte - '0');
  } else if (byte == '{') {
    *digit = 0;
  } else if (byte >= 'A' && byte <= 'I') {
    *digit = static_cast<char>(byte - 'A' + 1);
  } else if (byte == '}') {
    *digit = 0, *negative = true;
  } else if (byte >= 'J' && byte <= 'R') {
    *digit = static_cast<char>(byte - 'J' + 1), *negative = true;
  } else if (byte >= 'p' && byte <= 'y') {
    *digit = static_cast<char>(byte - 'p'), *negative = true;
  } else {
    return false;
  }
  return true;
}

// Takes one digit a byte, with the sign folded into the last: "12L" is -123 and encodes exactly as
// packed 12 3D does. The value must not be empty, because its last byte is read unconditionally;
// SegmentProblem refuses length 0.
bool AppendZoned(std::string_view value, std::string* out) {
  std::string digits;
  digits.reserve(value.size());
  for (size_t i = 0; i + 1 < value.size(); ++i) {
    const auto byte = static_cast<unsigned char>(value[i]);
    if (byte < '0' || byte > '9') return false;
    digits.push_back(static_cast<char>(byte - '0'));
  }
  char last;
  bool negative;
  if (!ZonedLast(static_cast<unsigned char>(value.back()), &last, &negative)) return false;
  digits.push_back(last);
  AppendDecimal(digits, negative, out);
  return true;
}

// Single-byte a-z to A-Z. A CP932 lead byte (0x81-0x9F, 0xE0-0xFC) and the
// byte after it are kept as they are: trail bytes 0x40-0x7E include the
// letters. Half-width katakana (0xA1-0xDF) are single bytes and unchanged.
void AppendFolded(std::string_view value, std::string* out) {
  const size_t start = out->size();
  out->append(value);
  for (size_t i = start; i < out->size(); ++i) {
    const auto byte = static_cast<unsigned char>((*out)[i]);
    // Skipping the trail byte keeps 83 61 from turning into 83 41, another character. A lead byte
    // at the very end just ends the loop.
    if ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC))
      ++i;
    else if (byte >= 'a' && byte <= 'z')
      (*out)[i] = static_cast<char>(byte - 'a' + 'A');
  }
}

}  // namespace

// Returns an empty string when the segment is usable, otherwise the reason. The encoders and
// SortKeyWidth do not repeat these length checks.
std::string SegmentProblem(const KeySegment& segment) {
  const uint32_t length = segment.length;
  bool length_ok = false;
  const char* allowed = "";
  switch (segment.type) {
    case KeyType::kBytes:
    case KeyType::kPacked:
    case KeyType::kZoned:
      length_ok = length >= 1 && length <= 255;
      allowed = "1 to 255";
      break;
    case KeyType::kSignedNative:
    case KeyType::kUnsignedNative:
      length_ok = LengthIsOneOf(length, {1, 2, 4, 8});
      allowed = "1, 2, 4 or 8";
      break;
    case KeyType::kSignedBigEndian:
    case KeyType::kUnsignedBigEndian:
    case KeyType::kAutoIncrement:
      length_ok = LengthIsOneOf(length, {2, 4, 8});
      allowed = "2, 4 or 8";
      break;
    default:
      return "type " + std::to_string(static_cast<unsigned>(segment.type)) + " is not a key type";
  }
  if (!length_ok)
    return "length " + std::to_string(length) + " does not suit type " +
           std::to_string(static_cast<unsigned>(segment.type)) + " (" + allowed + " bytes)";
  // AppendSortKey looks at the flag for kBytes alone, so on another type it would have no effect.
  if (segment.case_insensitive && segment.type != KeyType::kBytes)
    return "only a type 0 segment can be case-insensitive";
  return {};
}

uint32_t SortKeyWidth(const KeySegment& segment) {
  switch (segment.type) {
    case KeyType::kPacked: return segment.length;  // 2L-1 digits and the sign: 2L nibbles
    // One nibble a digit and one for the sign, rounded up as in AppendDecimal: 4 zoned bytes give
    // 3.
    case KeyType::kZoned: return (segment.length + 2) / 2;
    default: return segment.length;
  }
}

bool AppendSortKey(const KeySegment& segment, std::string_view value, std::string* sort_key) {
  const size_t start = sort_key->size();
  bool ok = true;
  switch (segment.type) {
    case KeyType::kBytes:
      if (segment.case_insensitive)
        AppendFolded(value, sort_key);
      else
        sort_key->append(value);
      break;
    case KeyType::kSignedNative:
    case KeyType::kUnsignedNative:
    case KeyType::kAutoIncrement:
      // An auto-increment value is encoded as a signed integer in machine order.
      AppendInteger(value, std::endian::native == std::endian::big,
                    segment.type != KeyType::kUnsignedNative, sort_key);
      break;
    case KeyType::kSignedBigEndian:
    case KeyType::kUnsignedBigEndian:
      AppendInteger(value, true, segment.type == KeyType::kSignedBigEndian, sort_key);
      break;
    case KeyType::kPacked: ok = AppendPacked(value, sort_key); break;
    case KeyType::kZoned: ok = AppendZoned(value, sort_key); break;
    default: ok = false; break;
  }
  if (!ok) {
    // Cuts back to the earlier segments, so a refused value leaves the string as it came in.
    sort_key->resize(start);
    return false;
  }
  // Complementing reverses the order of equally long strings: 10 and 20 become EF and DF. Starting
  // at `start` leaves earlier segments in their own direction.
  if (segment.descending)
    for (size_t i = start; i < sort_key->size(); ++i) (*sort_key)[i] = static_cast<char>(~(*sort_key)[i]);
  return true;
}

SortKeyMaker::SortKeyMaker(std::vector<KeySegment> segments) : segments_(std::move(segments)) {
  // Reads segments_, since the parameter has been moved from by now.
  for (const KeySegment& segment : segments_) {
    key_length_ += segment.length;
    width_ += SortKeyWidth(segment);
  }
  // A single ascending, case-sensitive byte segment is its own sort key, so the methods below can
  // copy or compare it directly.
  plain_ = segments_.size() == 1 && segments_[0].type == KeyType::kBytes &&
           !segments_[0].descending && !segments_[0].case_insensitive;
}

// The record must reach to the end of each segment, as substr would shorten one that runs past it.
// After a false the string may hold the segments done so far and is not a usable key.
bool SortKeyMaker::FromRecord(std::string_view record, std::string* sort_key) const {
  sort_key->clear();
  if (plain_) {
    sort_key->assign(record.substr(segments_[0].offset, segments_[0].length));
    return true;
  }
  sort_key->reserve(width_);
  for (const KeySegment& segment : segments_)
    if (!AppendSortKey(segment, record.substr(segment.offset, segment.length), sort_key)) return false;
  return true;
}

bool SortKeyMaker::FromKeyValue(std::string_view key, std::string* sort_key) const {
  sort_key->clear();
  if (plain_) {
    sort_key->assign(key.substr(0, key_length_));
    return true;
  }
  sort_key->reserve(width_);
  // In a key value the segments lie back to back, whatever their offsets in the record: lengths 4
  // and 2 are read at 0 and 4.
  size_t at = 0;
  for (const KeySegment& segment : segments_) {
    if (!AppendSortKey(segment, key.substr(at, segment.length), sort_key)) return false;
    at += segment.length;
  }
  return true;
}

bool SortKeyMaker::Matches(std::string_view record, std::string_view sort_key) const {
  if (plain_) return record.substr(segments_[0].offset, segments_[0].length) == sort_key;
  std::string own;
  // A record whose value its type refuses matches nothing.
  return FromRecord(record, &own) && own == sort_key;
}

// Copies the record's raw bytes, in the layout FromKeyValue reads. The sort key could not supply
// them, since folding case and merging -0 with +0 lose the original.
void SortKeyMaker::KeyValueOf(std::string_view record, std::string* key) const {
  key->clear();
  key->reserve(key_length_);
  for (const KeySegment& segment : segments_) key->append(record.substr(segment.offset, segment.length));
}

}  // namespace engine
