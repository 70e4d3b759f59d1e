// Typed keys through the engine's calls: for each type a table of values in
// the order the key must give (equal values grouped), inserted in random
// order and read back by Get First/Next and Get Last/Previous, duplicates in
// insertion order, descending too; a key of two segments; values a type
// cannot hold refused with 93, nothing written or read. Records are the
// fixture's 16 bytes: a 4-byte code (key 0), then the typed fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/client_api.h"
#include "engine_caller.h"
#include "fixture.h"

namespace engine_test {
namespace {

using engine::KeyType;

// Takes the low `bytes` bytes of the value, one per shift of eight bits, so `bytes` must not
// exceed 8. The cast to unsigned keeps the two's complement pattern: -1 in two bytes is FF FF. 300
// is 0x012C, so it gives 01 2C in big-endian order and 2C 01 on a little-endian machine.
std::string Integer(int64_t value, uint32_t bytes, bool big_endian) {
  std::string out(bytes, '\0');
  // On a big-endian machine the native order already puts the high byte first, so the flag then
  // makes no difference.
  const bool high_first = big_endian || std::endian::native == std::endian::big;
  for (uint32_t i = 0; i < bytes; ++i)
    out[high_first ? bytes - 1 - i : i] = static_cast<char>(static_cast<uint64_t>(value) >> (8 * i));
  return out;
}

// Reads two digits per byte: "00012C" becomes the bytes 00 01 2C. An odd last digit is dropped
// without notice, and a pair that does not start with a hex digit makes std::stoi throw.
std::string Hex(const std::string& digits) {
  std::string out;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// Numbers stay distinct up to 999. From 1000 on, the resize cuts the last digit ("C1000" becomes
// "C100"), which would collide in key 0, where duplicates are not allowed.
std::string Code(size_t number) {
  std::string code = "C" + std::to_string(number);
  code.resize(4, ' ');
  return code;
}

// A record: its code, then `value` at offset 4, spaces elsewhere.
std::string RecordWith(const std::string& code, const std::string& value) {
  std::string record(kRecordLength, ' ');
  record.replace(0, 4, code);
  // The value may take at most 12 bytes, what is left after the code; a longer one would make the
  // record longer than kRecordLength.
  record.replace(4, value.size(), value);
  return record;
}

// A file of the fixture's record length: key 0 the code, key 1 `segments`
// (duplicates allowed).
void MakeTypedFile(const std::string& path, std::vector<engine::KeySegment> segments) {
  // The key definition holds the first segment in its own fields and the rest in `more`, so
  // `segments` must have at least one element. A key of one segment leaves `more` empty.
  engine::FileDefinition definition;
  definition.record_length = kRecordLength;
  engine::KeyDefinition typed;
  typed.offset = segments[0].offset;
  typed.length = segments[0].length;
  typed.type = segments[0].type;
  typed.descending = segments[0].descending;
  typed.case_insensitive = segments[0].case_insensitive;
  typed.duplicates = true;
  typed.more.assign(segments.begin() + 1, segments.end());
  definition.keys = {{0, 4, false}, typed};
  MakeFileOf(path, definition);
}

struct OrderTable {
  const char* name;
  KeyType type;
  // Must equal the size of each value in `groups`: the test cuts this many bytes out of the record
  // to check the key buffer and to build its Get Equal keys.
  uint32_t length;
  bool case_insensitive;
  std::vector<std::vector<std::string>> groups;  // ascending; one group: equal values
};
// GoogleTest finds this by argument-dependent lookup and prints the table's name for the
// parameter, in place of a dump of its bytes.
void PrintTo(const OrderTable& table, std::ostream* out) { *out << table.name; }

// Puts each number in a group of its own, so the list must be strictly ascending in the order of
// the key's type, not of int64_t. The unsigned 8-byte table therefore ends with INT64_MIN and -1,
// whose bits read as 2^63 and 2^64-1.
std::vector<std::vector<std::string>> Integers(std::vector<int64_t> values, uint32_t bytes, bool big_endian) {
  std::vector<std::vector<std::string>> groups;
  for (int64_t value : values) groups.push_back({Integer(value, bytes, big_endian)});
  return groups;
}

// The values sit where a plain byte comparison would go wrong. "[" (0x5B) lies between "Y" and
// "y", so its place after "yama" shows folding to upper case. 0x61 directly after 0x82 is not
// folded, but after 0xB1 it is. In packed values a last half byte of B or D is negative and A, C,
// E or F positive, so 00100B equals 00100D. In zoned values the last character carries digit and
// sign: "000J" and "000q" are both -1, "000A" is +1. Zeros of either sign are equal.
std::vector<OrderTable> Tables() {
  return {
      {"Bytes", KeyType::kBytes, 3, false, {{"AAA"}, {"AAB"}, {"ZZZ"}, {"aaa"}, {"\xb1\xb1\xb1"}}},
      {"CaseInsensitive", KeyType::kBytes, 4, true,
       {{"ABC ", "abc ", "aBc "}, {"YAMA", "yama"}, {"[[[["}, {"\x82\x41" "ab", "\x82\x41" "AB"},
        {"\x82\x61" "ab"}, {"\xb1" "abc", "\xb1" "ABC"}}},
      {"SignedNative1", KeyType::kSignedNative, 1, false, Integers({-128, -1, 0, 1, 127}, 1, false)},
      {"SignedNative2", KeyType::kSignedNative, 2, false,
       Integers({-32768, -256, -1, 0, 1, 2, 255, 256, 32767}, 2, false)},
      {"SignedNative4", KeyType::kSignedNative, 4, false,
       Integers({INT32_MIN, -65536, -1, 0, 1, 256, 65536, INT32_MAX}, 4, false)},
      {"SignedNative8", KeyType::kSignedNative, 8, false,
       Integers({INT64_MIN, -(int64_t{1} << 40), -1, 0, 1, 256, int64_t{1} << 40, INT64_MAX}, 8, false)},
      {"UnsignedNative2", KeyType::kUnsignedNative, 2, false, Integers({0, 1, 255, 256, 65535}, 2, false)},
      {"UnsignedNative4", KeyType::kUnsignedNative, 4, false,
       Integers({0, 1, 256, 65536, int64_t{1} << 31, 0xFFFFFFFF}, 4, false)},
      {"SignedBigEndian4", KeyType::kSignedBigEndian, 4, false,
       Integers({INT32_MIN, -256, -1, 0, 1, 256, INT32_MAX}, 4, true)},
      {"UnsignedBigEndian2", KeyType::kUnsignedBigEndian, 2, false, Integers({0, 1, 255, 256, 65535}, 2, true)},
      {"UnsignedBigEndian8", KeyType::kUnsignedBigEndian, 8, false,
       Integers({0, 1, 256, INT64_MAX, INT64_MIN, -1}, 8, true)},
      {"Packed", KeyType::kPacked, 3, false,
       {{Hex("99999D")}, {Hex("00100D"), Hex("00100B")}, {Hex("00099D")}, {Hex("00001D")},
        {Hex("00000C"), Hex("00000F"), Hex("00000D")}, {Hex("00001C"), Hex("00001F"), Hex("00001A")},
        {Hex("00099C")}, {Hex("00100E")}, {Hex("99999C")}}},
      {"Zoned", KeyType::kZoned, 4, false,
       {{"999R", "999y"}, {"010}", "010p"}, {"009R"}, {"000J", "000q"}, {"0000", "000{", "000}", "000p"},
        {"0001", "000A"}, {"0099", "009I"}, {"9999"}}},
  };
}

class TypedKeyOrder : public testing::TestWithParam<std::tuple<OrderTable, bool>> {};

// Each item remembers its group, so the expected order comes from the table alone and not from
// decoding the bytes. The file is then read forward, backward and by value against that one list.
TEST_P(TypedKeyOrder, BrowsesInTheTypesOrderWithDuplicatesInInsertionOrder) {
  const OrderTable& table = std::get<0>(GetParam());
  const bool descending = std::get<1>(GetParam());
  const std::string path = ScratchFolder(std::string("TypedKeyOrder") + table.name + (descending ? "Desc" : "")) + "/t.dat";
  MakeTypedFile(path, {{4, table.length, table.type, descending, table.case_insensitive}});
  struct Item {
    size_t group;
    std::string record;
  };
  std::vector<Item> items;
  // The item's index becomes its code, given before the shuffle. Codes are thus unique, as key 0
  // needs, and bear no relation to insertion order, so duplicates returned in code order would be
  // noticed.
  for (size_t g = 0; g < table.groups.size(); ++g)
    for (const std::string& value : table.groups[g]) items.push_back({g, RecordWith(Code(items.size()), value)});
  // The fixed seed repeats the same insertion order from run to run, so a failure can be
  // reproduced.
  std::shuffle(items.begin(), items.end(), std::mt19937(11));
  Caller caller;
  ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
  for (const Item& item : items) ASSERT_EQ(caller.Insert(item.record), ENGINE_STATUS_SUCCESS);
  // The key's order: groups ascending (descending), each group's values as inserted.
  std::vector<Item> expected = items;
  // The sort must be stable: it keeps insertion order inside a group in both directions. Sorting
  // ascending and reversing the result would also turn the duplicates round, which a descending
  // key must not do.
  std::stable_sort(expected.begin(), expected.end(), [&](const Item& a, const Item& b) {
    return descending ? a.group > b.group : a.group < b.group;
  });
  auto expect_read = [&](const Item& item) {
    EXPECT_EQ(std::string(reinterpret_cast<char*>(caller.data), kRecordLength), item.record);
    // The key buffer receives the record's own bytes, never the sort key.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(caller.key), table.length), item.record.substr(4, table.length));
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("forward " + std::to_string(i));
    ASSERT_EQ(caller.Get(i == 0 ? ENGINE_OP_GET_FIRST : ENGINE_OP_GET_NEXT, 1), ENGINE_STATUS_SUCCESS);
    expect_read(expected[i]);
  }
  EXPECT_EQ(caller.Get(ENGINE_OP_GET_NEXT, 1), ENGINE_STATUS_END_OF_FILE);
  // The decrement inside the condition lets the unsigned index reach 0 without wrapping: with
  // three items it runs 2, 1, 0.
  for (size_t i = expected.size(); i-- > 0;) {
    SCOPED_TRACE("backward " + std::to_string(i));
    ASSERT_EQ(caller.Get(i + 1 == expected.size() ? ENGINE_OP_GET_LAST : ENGINE_OP_GET_PREVIOUS, 1),
              ENGINE_STATUS_SUCCESS);
    expect_read(expected[i]);
  }
  EXPECT_EQ(caller.Get(ENGINE_OP_GET_PREVIOUS, 1), ENGINE_STATUS_END_OF_FILE);
  // Get Equal with any value of a group lands on the group's first record.
  for (const Item& item : items) {
    // The key may be spelled differently from the record it finds. Searching with 00100B may land
    // on a record holding 00100D, and expect_read then wants that record's bytes in the key
    // buffer, not the ones searched with.
    ASSERT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 1, item.record.substr(4, table.length)), ENGINE_STATUS_SUCCESS);
    // The sorted list keeps a group together in insertion order, so the first match is the group's
    // earliest insert.
    const auto first = std::find_if(expected.begin(), expected.end(), [&](const Item& e) { return e.group == item.group; });
    expect_read(*first);
  }
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
  std::vector<std::string> problems;
  EXPECT_EQ(whole_file::Check(path, &problems), ENGINE_STATUS_SUCCESS) << testing::PrintToString(problems);
}

// Runs each table twice, ascending and descending. GoogleTest needs parameter names that are
// unique and made of letters and digits, so a new table's name must follow that too.
INSTANTIATE_TEST_SUITE_P(EachType, TypedKeyOrder, testing::Combine(testing::ValuesIn(Tables()), testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Descending" : "Ascending");
                         });

// Key 1: a packed branch (bytes 12-13, three digits) then a signed 2-byte
// number in machine order (bytes 4-5): not adjacent, the later one first.
class SegmentedKey : public testing::Test {
 protected:
  // Three digits and a sign make two bytes: 12 gives "012C", bytes 01 2C. The branch must lie in 0
  // to 999; with 1000 the text has five characters and Hex would drop the sign. The flag is
  // separate because an int cannot express -0, which is "000D".
  static std::string Branch(int branch, bool negative = false) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d%c", branch, negative ? 'D' : 'C');
    return Hex(digits);
  }
  static std::string Rec(const std::string& code, int branch, int16_t number) {
    std::string record(kRecordLength, ' ');
    record.replace(0, code.size(), code);
    record.replace(4, 2, Integer(number, 2, false));
    record.replace(12, 2, Branch(branch));
    return record;
  }
  // A key value lists the segments in key order, so the branch comes first although it lies later
  // in the record.
  static std::string KeyOf(int branch, int16_t number) { return Branch(branch) + Integer(number, 2, false); }
  void SetUp() override {
    path_ = ScratchFolder(std::string("SegmentedKey") + testing::UnitTest::GetInstance()->current_test_info()->name()) + "/s.dat";
    MakeTypedFile(path_, {{12, 2, KeyType::kPacked}, {4, 2, KeyType::kSignedNative}});
    ASSERT_EQ(caller_.Open(path_), ENGINE_STATUS_SUCCESS);
    // E1, E4 and E8 share branch 12 and number 300, with other records inserted between them, so
    // they are true duplicates of the whole key. Branches 7 and 12 also repeat with different
    // numbers, which makes the second segment decide.
    for (const std::string& record : {Rec("E1", 12, 300), Rec("E2", 7, -5), Rec("E3", 12, -1), Rec("E4", 12, 300),
                                      Rec("E5", 99, 1), Rec("E6", 7, 256), Rec("E7", 12, 2), Rec("E8", 12, 300)})
      ASSERT_EQ(caller_.Insert(record), ENGINE_STATUS_SUCCESS);
  }
  // Closed after each test: on Windows an open file cannot be removed.
  void TearDown() override { EXPECT_EQ(caller_.Close(), ENGINE_STATUS_SUCCESS); }
  // Inside the fixture this hides the file's Code(size_t). It cuts the padded four-byte code to
  // the two characters the tests compare.
  std::string Code() const { return caller_.Code().substr(0, 2); }
  std::string path_;
  Caller caller_;
};

TEST_F(SegmentedKey, OrdersByEachSegmentInTurnWithDuplicatesInInsertionOrder) {
  std::vector<std::string> codes;
  // The loop ends at the first status other than success, so a read that fails early shows up as a
  // short list in the comparison below.
  for (uint16_t op = ENGINE_OP_GET_FIRST; caller_.Get(op, 1) == ENGINE_STATUS_SUCCESS; op = ENGINE_OP_GET_NEXT) {
    codes.push_back(Code());
    // The key buffer must hold the segments joined in key order: record bytes 12-13, then 4-5.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(caller_.key), 4),
              std::string(reinterpret_cast<char*>(caller_.data) + 12, 2) +
                  std::string(reinterpret_cast<char*>(caller_.data) + 4, 2));
  }
  // Branch 7 gives -5 and 256 (E2, E6), branch 12 gives -1, 2 and the three 300s (E3, E7, E1, E4,
  // E8), then branch 99 (E5). Compared as raw little-endian bytes, 256 (00 01) would come before
  // -5 (FB FF).
  EXPECT_EQ(codes, (std::vector<std::string>{"E2", "E6", "E3", "E7", "E1", "E4", "E8", "E5"}));
}

TEST_F(SegmentedKey, FindsWholeAndPartialValues) {
  EXPECT_EQ(caller_.Get(ENGINE_OP_GET_EQUAL, 1, KeyOf(12, 300)), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Code(), "E1");
  EXPECT_EQ(caller_.Get(ENGINE_OP_GET_NEXT, 1), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Code(), "E4");
  EXPECT_EQ(caller_.Get(ENGINE_OP_GET_EQUAL, 1, KeyOf(12, 299)), ENGINE_STATUS_KEY_NOT_FOUND);
  // "Branch 12, any number": the later segment at its type's lowest value.
  EXPECT_EQ(caller_.Get(ENGINE_OP_GET_GREATER_OR_EQUAL, 1, KeyOf(12, INT16_MIN)), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Code(), "E3");
  // 100 in the number lands after -1 and 2, before 300.
  EXPECT_EQ(caller_.Get(ENGINE_OP_GET_GREATER_OR_EQUAL, 1, KeyOf(12, 100)), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Code(), "E1");
  // Nothing in branch 12 can be below the type's lowest number, so this steps back to the last
  // record of branch 7, number 256.
  EXPECT_EQ(caller_.Get(ENGINE_OP_GET_LESS, 1, KeyOf(12, INT16_MIN)), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Code(), "E6");
  // Branch -0 is branch 0: below 7.
  EXPECT_EQ(caller_.Get(ENGINE_OP_GET_GREATER, 1, Branch(0, true) + Integer(0, 2, false)), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Code(), "E2");
}

// Bad packed and zoned values: 93, and nothing written, read or moved.
TEST(InvalidKeyValue, RefusedOnInsertUpdateAndReads) {
  const std::string path = ScratchFolder("InvalidKeyValue") + "/v.dat";
  {
    engine::FileDefinition definition;
    definition.record_length = kRecordLength;
    engine::KeyDefinition packed{4, 3, true, true, KeyType::kPacked};
    engine::KeyDefinition zoned{8, 4, true, true, KeyType::kZoned};
    definition.keys = {{0, 4, false}, packed, zoned};
    ASSERT_NO_FATAL_FAILURE(MakeFileOf(path, definition));
  }
  // The parts add up to the record's 16 bytes: code at 0, packed at 4, a space at 7, zoned at 8,
  // four spaces at 12. The lengths of the arguments must stay 4, 6 hex digits and 4 for the keys
  // to line up.
  auto rec = [](const std::string& code, const std::string& packed, const std::string& zoned) {
    return code + Hex(packed) + " " + zoned + "    ";
  };
  Caller caller;
  ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Insert(rec("G001", "00012C", "001{")), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Insert(rec("G002", "00013D", "002}")), ENGINE_STATUS_SUCCESS);
  // Each record breaks just one key, so the refusal can only come from that one: a half byte A
  // among the digits, a last half byte 1 that is no sign, a space between zoned digits, and a last
  // character S that stands for no signed digit.
  for (const std::string& bad : {rec("G003", "0A012C", "0012"), rec("G003", "000121", "0012"),
                                 rec("G003", "00012C", "0 12"), rec("G003", "00012C", "001S")}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(caller.Insert(bad), ENGINE_STATUS_INVALID_KEY_VALUE);
    // Key 0's value was valid, so finding no G003 there shows that the refused insert left nothing
    // behind under the other keys either.
    EXPECT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 0, "G003"), ENGINE_STATUS_KEY_NOT_FOUND);
    ASSERT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 0, "G001"), ENGINE_STATUS_SUCCESS);
    // The code stays G001, so the typed fields are the only change. The Get Equal before it makes
    // G001 the current record for the Update.
    EXPECT_EQ(caller.Update("G001" + bad.substr(4)), ENGINE_STATUS_INVALID_KEY_VALUE);
    ASSERT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 0, "G001"), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(caller.data), kRecordLength), rec("G001", "00012C", "001{"));
  }
  // A read with a bad value: 93, buffers and position as they were.
  ASSERT_EQ(caller.Get(ENGINE_OP_GET_FIRST, 1), ENGINE_STATUS_SUCCESS);  // G002: -13
  // Copies the whole buffer and not just the record's 16 bytes, so a write past the record would
  // show too.
  const std::string data_before(reinterpret_cast<char*>(caller.data), sizeof caller.data);
  for (const auto& [key, value] : {std::pair{1, Hex("0A012C")}, {1, Hex("000121")}, {2, std::string("0 12")},
                                   {2, std::string("001S")}}) {
    for (uint16_t op : {ENGINE_OP_GET_EQUAL, ENGINE_OP_GET_GREATER, ENGINE_OP_GET_LESS_OR_EQUAL}) {
      // Spaces clear what the last call left, and the copy taken after the value is put in covers
      // the whole key buffer, so a change anywhere in it is seen.
      std::memset(caller.key, ' ', sizeof caller.key);
      std::memcpy(caller.key, value.data(), value.size());
      const std::string key_before(reinterpret_cast<char*>(caller.key), sizeof caller.key);
      EXPECT_EQ(caller.Call(op, static_cast<int16_t>(key)), ENGINE_STATUS_INVALID_KEY_VALUE);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(caller.data), sizeof caller.data), data_before);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(caller.key), sizeof caller.key), key_before);
    }
  }
  // The position is still on G002 (-13) after the refused reads, so the next record is G001 (+12)
  // and then the end. Had one of them moved or dropped the position, this would not follow.
  ASSERT_EQ(caller.Get(ENGINE_OP_GET_NEXT, 1), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Code(), "G001");
  EXPECT_EQ(caller.Get(ENGINE_OP_GET_NEXT, 1), ENGINE_STATUS_END_OF_FILE);
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
}

// A case-insensitive key finds either case; an Update that changes only the
// case keeps the record's place among its duplicates.
TEST(CaseInsensitiveKey, MatchesEitherCaseAndKeepsPlaceOnCaseChange) {
  const std::string path = ScratchFolder("CaseInsensitiveKey") + "/c.dat";
  MakeTypedFile(path, {{4, 6, KeyType::kBytes, false, true}});
  Caller caller;
  ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
  // N1, N2 and N4 differ only in case and so are duplicates of one value. "ueda  " is padded to
  // the key's six bytes.
  for (const auto& [code, name] : {std::pair{"N1", "yamada"}, {"N2", "Yamada"}, {"N3", "ueda  "}, {"N4", "YAMADA"}})
    ASSERT_EQ(caller.Insert(RecordWith(std::string(code) + "  ", name)), ENGINE_STATUS_SUCCESS);
  // Lands on N1, the first inserted, although N4 holds exactly these bytes; the key buffer then
  // shows N1's own lower-case spelling.
  ASSERT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 1, "YAMADA"), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Code(), "N1  ");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(caller.key), 6), "yamada");
  ASSERT_EQ(caller.Get(ENGINE_OP_GET_NEXT, 1), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Code(), "N2  ");
  // Changes N2, the record the Get Next just read. If the engine took the new spelling for a new
  // key value and inserted its entry afresh, N2 would move behind N4 and the order would end N1,
  // N4, N2.
  ASSERT_EQ(caller.Update(RecordWith("N2  ", "YaMaDa")), ENGINE_STATUS_SUCCESS);
  std::vector<std::string> codes;
  for (uint16_t op = ENGINE_OP_GET_FIRST; caller.Get(op, 1) == ENGINE_STATUS_SUCCESS; op = ENGINE_OP_GET_NEXT)
    codes.push_back(caller.Code().substr(0, 2));
  EXPECT_EQ(codes, (std::vector<std::string>{"N3", "N1", "N2", "N4"}));
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
}

}  // namespace
}  // namespace engine_test
