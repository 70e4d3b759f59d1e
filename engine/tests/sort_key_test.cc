// Sort keys: for each key type, a table of values in the order the key must
// give them, equal values grouped; shuffled, sorted by sort key, and compared
// with the table, ascending and descending. Then the values a type cannot
// hold, the definitions a segment cannot have, and keys of several segments.
#include "core/sort_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace engine {
namespace {

// `bytes` bytes of `value` in the machine's order or high-order first.
std::string Integer(int64_t value, uint32_t bytes, bool big_endian) {
  std::string out(bytes, '\0');
  for (uint32_t i = 0; i < bytes; ++i) {
    const char byte = static_cast<char>(static_cast<uint64_t>(value) >> (8 * i));
    const bool high_first = big_endian || std::endian::native == std::endian::big;
    out[high_first ? bytes - 1 - i : i] = byte;
  }
  return out;
}

std::string Hex(const std::string& digits) {
  std::string out;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

struct OrderTable {
  const char* name;
  KeySegment segment;
  std::vector<std::vector<std::string>> groups;  // ascending; values in one group are equal
};
void PrintTo(const OrderTable& table, std::ostream* out) { *out << table.name; }

std::vector<std::vector<std::string>> Integers(const std::vector<int64_t>& values, uint32_t bytes,
                                               bool big_endian) {
  std::vector<std::vector<std::string>> groups;
  for (int64_t value : values) groups.push_back({Integer(value, bytes, big_endian)});
  return groups;
}

const std::vector<int64_t> kSigned1 = {-128, -1, 0, 1, 127};
const std::vector<int64_t> kUnsigned1 = {0, 1, 127, 128, 255};
const std::vector<int64_t> kSigned2 = {-32768, -256, -255, -1, 0, 1, 255, 256, 32767};
const std::vector<int64_t> kUnsigned2 = {0, 1, 255, 256, 32767, 32768, 65535};
const std::vector<int64_t> kSigned4 = {INT32_MIN, -65536, -256, -1, 0, 1, 2, 256, 65536, INT32_MAX};
const std::vector<int64_t> kUnsigned4 = {0, 1, 256, 65536, INT32_MAX, int64_t{1} << 31, 0xFFFFFFFF};
const std::vector<int64_t> kSigned8 = {INT64_MIN, -(int64_t{1} << 40), -256, -1, 0, 1, 256,
                                       int64_t{1} << 40, INT64_MAX};
const std::vector<int64_t> kUnsigned8 = {0, 1, 256, int64_t{1} << 40, INT64_MAX, INT64_MIN, -1};

KeySegment Of(KeyType type, uint32_t length, bool case_insensitive = false) {
  return KeySegment{0, length, type, false, case_insensitive};
}

std::vector<OrderTable> Tables() {
  using T = KeyType;
  std::vector<OrderTable> tables = {
      {"Bytes", Of(T::kBytes, 3),
       {{std::string(3, '\0')}, {"AAA"}, {"AAB"}, {"ZZZ"}, {"aaa"}, {"\xb1\xb1\xb1"}, {"\xff\xff\xff"}}},
      // Case pairs, and "[[[" (between 'Z' and 'a') above both cases; the
      // byte after a CP932 lead byte (0x82, 0xE0) is never folded;
      // half-width katakana (0xB1) stay as they are.
      {"CaseInsensitive", Of(T::kBytes, 3, true),
       {{"AAA", "aaa"},
        {"ABC", "abc", "aBc"},
        {"ABD", "abd"},
        {"ZZZ", "zzz"},
        {"[[["},
        {"\x82\x41" "A", "\x82\x41" "a"},
        {"\x82\x61" "A", "\x82\x61" "a"},
        {"\xb1" "ab", "\xb1" "AB"},
        {"\xe0\x61" "b", "\xe0\x61" "B"},
        {"\xe0\x7a" "z"}}},
      {"SignedNative1", Of(T::kSignedNative, 1), Integers(kSigned1, 1, false)},
      {"SignedNative2", Of(T::kSignedNative, 2), Integers(kSigned2, 2, false)},
      {"SignedNative4", Of(T::kSignedNative, 4), Integers(kSigned4, 4, false)},
      {"SignedNative8", Of(T::kSignedNative, 8), Integers(kSigned8, 8, false)},
      {"UnsignedNative1", Of(T::kUnsignedNative, 1), Integers(kUnsigned1, 1, false)},
      {"UnsignedNative2", Of(T::kUnsignedNative, 2), Integers(kUnsigned2, 2, false)},
      {"UnsignedNative4", Of(T::kUnsignedNative, 4), Integers(kUnsigned4, 4, false)},
      {"UnsignedNative8", Of(T::kUnsignedNative, 8), Integers(kUnsigned8, 8, false)},
      {"SignedBigEndian2", Of(T::kSignedBigEndian, 2), Integers(kSigned2, 2, true)},
      {"SignedBigEndian4", Of(T::kSignedBigEndian, 4), Integers(kSigned4, 4, true)},
      {"SignedBigEndian8", Of(T::kSignedBigEndian, 8), Integers(kSigned8, 8, true)},
      {"UnsignedBigEndian2", Of(T::kUnsignedBigEndian, 2), Integers(kUnsigned2, 2, true)},
      {"UnsignedBigEndian4", Of(T::kUnsignedBigEndian, 4), Integers(kUnsigned4, 4, true)},
      {"UnsignedBigEndian8", Of(T::kUnsignedBigEndian, 8), Integers(kUnsigned8, 8, true)},
      // Five digits and the sign; C, F, A, E positive, D, B negative; -0 is 0.
      {"Packed",
       Of(T::kPacked, 3),
       {{Hex("99999D")},
        {Hex("10000D"), Hex("10000B")},
        {Hex("00100D")},
        {Hex("00099D")},
        {Hex("00001D"), Hex("00001B")},
        {Hex("00000C"), Hex("00000F"), Hex("00000A"), Hex("00000E"), Hex("00000D"), Hex("00000B")},
        {Hex("00001C"), Hex("00001F"), Hex("00001A"), Hex("00001E")},
        {Hex("00099F")},
        {Hex("00100C")},
        {Hex("10000C")},
        {Hex("99999C"), Hex("99999F")}}},
      {"PackedOneByte", Of(T::kPacked, 1),
       {{Hex("9D")}, {Hex("1B")}, {Hex("0C"), Hex("0D")}, {Hex("1C")}, {Hex("9F")}}},
      // Four digits, the sign on the last: '{', 'A'-'I' / '}', 'J'-'R', or
      // a plain digit / 'p'-'y'.
      {"Zoned",
       Of(T::kZoned, 4),
       {{"999R", "999y"},
        {"010}", "010p"},
        {"009R", "009y"},
        {"000J", "000q"},
        {"0000", "000{", "000}", "000p"},
        {"0001", "000A"},
        {"0010", "001{"},
        {"0099", "009I"},
        {"9999", "999I"}}},
      {"ZonedOneDigit", Of(T::kZoned, 1), {{"R", "y"}, {"J", "q"}, {"0", "{", "}", "p"}, {"A", "1"}, {"I", "9"}}},
  };
  return tables;
}

std::string SortKeyOf(const KeySegment& segment, const std::string& value) {
  std::string out;
  EXPECT_TRUE(AppendSortKey(segment, value, &out)) << testing::PrintToString(value);
  EXPECT_EQ(out.size(), SortKeyWidth(segment));
  return out;
}

// Shuffled, sorted by sort key: the groups come back in the table's order
// (reversed when descending), and two values give equal sort keys exactly
// when they are in one group.
void ExpectOrder(const KeySegment& segment, const std::vector<std::vector<std::string>>& groups) {
  ASSERT_TRUE(SegmentProblem(segment).empty()) << SegmentProblem(segment);
  struct Item {
    size_t group;
    std::string value, sort_key;
  };
  std::vector<Item> items;
  for (size_t g = 0; g < groups.size(); ++g)
    for (const std::string& value : groups[g])
      items.push_back({g, value, SortKeyOf(segment, value)});
  std::mt19937 random(13);
  std::shuffle(items.begin(), items.end(), random);
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.sort_key < b.sort_key; });
  for (size_t i = 1; i < items.size(); ++i) {
    const Item& a = items[i - 1];
    const Item& b = items[i];
    SCOPED_TRACE(testing::PrintToString(a.value) + " then " + testing::PrintToString(b.value));
    if (segment.descending)
      EXPECT_GE(a.group, b.group);
    else
      EXPECT_LE(a.group, b.group);
    EXPECT_EQ(a.group == b.group, a.sort_key == b.sort_key);
  }
}

class SortKeyOrder : public testing::TestWithParam<OrderTable> {};

TEST_P(SortKeyOrder, GivesTheTablesOrderAscendingAndDescending) {
  OrderTable table = GetParam();
  {
    SCOPED_TRACE("ascending");
    ExpectOrder(table.segment, table.groups);
  }
  SCOPED_TRACE("descending");
  table.segment.descending = true;
  ExpectOrder(table.segment, table.groups);
}

INSTANTIATE_TEST_SUITE_P(EachType, SortKeyOrder, testing::ValuesIn(Tables()),
                         [](const auto& info) { return std::string(info.param.name); });

// Values a type cannot hold: refused, and the sort key so far kept as it was.
TEST(SortKey, RefusesValuesTheTypeCannotHold) {
  struct Bad {
    KeySegment segment;
    std::string value;
  } const kBad[] = {
      {Of(KeyType::kPacked, 3), Hex("0A001C")},  // a digit nibble above 9
      {Of(KeyType::kPacked, 3), Hex("0010A0")},   // ... in the last byte
      {Of(KeyType::kPacked, 3), Hex("000011")},  // a digit where the sign goes
      {Of(KeyType::kPacked, 3), Hex("000019")},
      {Of(KeyType::kPacked, 1), Hex("C0")},
      {Of(KeyType::kPacked, 3), std::string(3, ' ')},
      {Of(KeyType::kZoned, 4), "    "},
      {Of(KeyType::kZoned, 4), " 123"},
      {Of(KeyType::kZoned, 4), "0A12"},  // an overpunch before the last digit
      {Of(KeyType::kZoned, 4), "012S"},
      {Of(KeyType::kZoned, 4), "012z"},
      {Of(KeyType::kZoned, 4), "012o"},
      {Of(KeyType::kZoned, 4), "012@"},
      {Of(KeyType::kZoned, 4), "012|"},
      {Of(KeyType::kZoned, 4), "012 "},
      {Of(KeyType::kZoned, 4), std::string("01\x002", 4)},
      {Of(KeyType::kZoned, 1), "-"},
  };
  for (const Bad& bad : kBad) {
    SCOPED_TRACE(testing::PrintToString(bad.value));
    std::string sort_key = "so far";
    EXPECT_FALSE(AppendSortKey(bad.segment, bad.value, &sort_key));
    EXPECT_EQ(sort_key, "so far");
    KeySegment descending = bad.segment;
    descending.descending = true;
    EXPECT_FALSE(AppendSortKey(descending, bad.value, &sort_key));
    EXPECT_EQ(sort_key, "so far");
  }
}

TEST(SortKey, SegmentDefinitionsEachTypeAllows) {
  using T = KeyType;
  struct Row {
    KeySegment segment;
    bool usable;
  } const kRows[] = {
      {Of(T::kBytes, 1), true},          {Of(T::kBytes, 255), true},
      {Of(T::kBytes, 0), false},         {Of(T::kBytes, 256), false},
      {Of(T::kBytes, 10, true), true},   {Of(T::kSignedNative, 1), true},
      {Of(T::kSignedNative, 2), true},   {Of(T::kSignedNative, 4), true},
      {Of(T::kSignedNative, 8), true},   {Of(T::kSignedNative, 3), false},
      {Of(T::kSignedNative, 16), false}, {Of(T::kUnsignedNative, 1), true},
      {Of(T::kUnsignedNative, 6), false}, {Of(T::kSignedBigEndian, 2), true},
      {Of(T::kSignedBigEndian, 8), true}, {Of(T::kSignedBigEndian, 1), false},
      {Of(T::kUnsignedBigEndian, 4), true}, {Of(T::kUnsignedBigEndian, 1), false},
      {Of(T::kUnsignedBigEndian, 5), false}, {Of(T::kPacked, 1), true},
      {Of(T::kPacked, 10), true},        {Of(T::kPacked, 0), false},
      {Of(T::kZoned, 18), true},         {Of(T::kZoned, 0), false},
      {Of(T::kSignedNative, 4, true), false}, {Of(T::kPacked, 3, true), false},
      {Of(T::kZoned, 3, true), false},   {Of(T::kAutoIncrement, 2), true},
      {Of(T::kAutoIncrement, 4), true},  {Of(T::kAutoIncrement, 8), true},
      {Of(T::kAutoIncrement, 1), false}, {Of(T::kAutoIncrement, 3), false},
      {Of(T::kAutoIncrement, 4, true), false}, {Of(static_cast<T>(8), 4), false},
      {Of(static_cast<T>(255), 4), false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE("type " + std::to_string(static_cast<int>(row.segment.type)) + ", length " +
                 std::to_string(row.segment.length) + (row.segment.case_insensitive ? ", nocase" : ""));
    EXPECT_EQ(SegmentProblem(row.segment).empty(), row.usable) << SegmentProblem(row.segment);
  }
}

// An untyped ascending key is its own sort key, whatever its bytes, so
// today's files read as before; of several such segments, too.
TEST(SortKeyMaker, UntypedAscendingKeyIsItsOwnBytes) {
  std::mt19937 random(7);
  const SortKeyMaker one({{2, 5}});
  const SortKeyMaker two({{6, 2}, {0, 3}});
  EXPECT_TRUE(one.plain());
  EXPECT_FALSE(two.plain());
  for (int i = 0; i < 200; ++i) {
    std::string record(8, '\0');
    for (char& byte : record) byte = static_cast<char>(random());
    std::string sort_key, key;
    ASSERT_TRUE(one.FromRecord(record, &sort_key));
    EXPECT_EQ(sort_key, record.substr(2, 5));
    ASSERT_TRUE(two.FromRecord(record, &sort_key));
    EXPECT_EQ(sort_key, record.substr(6, 2) + record.substr(0, 3));
    two.KeyValueOf(record, &key);
    EXPECT_EQ(key, record.substr(6, 2) + record.substr(0, 3));
  }
}

// Two segments that are not next to each other, of different types, the
// later one first in the record: a record and the key buffer's value of the
// same key give one sort key; order is by the first segment, then the second.
TEST(SortKeyMaker, SegmentsCompareInTurnAtFixedWidths) {
  // bytes 0-3: a signed integer (machine order) compared second, descending;
  // bytes 6-8: a packed branch number compared first.
  const SortKeyMaker maker({{6, 3, KeyType::kPacked}, {0, 4, KeyType::kSignedNative, true}});
  EXPECT_EQ(maker.key_length(), 7u);
  EXPECT_EQ(maker.width(), 7u);
  auto record = [](const std::string& branch, int64_t number) {
    return Integer(number, 4, false) + "--" + Hex(branch) + "#";
  };
  const std::vector<std::string> expected = {
      record("00012D", 5),  record("00012D", -3), record("00007C", 70000),
      record("00007C", 1),  record("00007F", 0),  record("00007C", -1),
      record("00012C", 2),  record("00012C", -2), record("99999C", INT32_MIN)};
  std::vector<std::pair<std::string, std::string>> sorted;  // sort key, record
  for (const std::string& each : expected) {
    std::string from_record, from_key, key;
    ASSERT_TRUE(maker.FromRecord(each, &from_record));
    maker.KeyValueOf(each, &key);
    EXPECT_EQ(key, each.substr(6, 3) + each.substr(0, 4));
    ASSERT_TRUE(maker.FromKeyValue(key, &from_key));
    EXPECT_EQ(from_record, from_key);
    EXPECT_EQ(from_record.size(), maker.width());
    sorted.emplace_back(from_record, each);
  }
  std::shuffle(sorted.begin(), sorted.end(), std::mt19937(3));
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(sorted[i].second, expected[i]) << i;
  // A bad value in either segment refuses the whole key.
  std::string sort_key;
  EXPECT_FALSE(maker.FromRecord(record("0001A1", 0), &sort_key));
  EXPECT_TRUE(maker.FromKeyValue(Hex("00001A") + Integer(1, 4, false), &sort_key));
  EXPECT_FALSE(maker.FromKeyValue(Hex("000011") + Integer(1, 4, false), &sort_key));
}

}  // namespace
}  // namespace engine
