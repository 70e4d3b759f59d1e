// Auto-numbered keys through the engine's calls, on the fixture's 16-byte
// records: a 4-byte autoinc key 0 (machine order) at offset 0, then a
// 4-byte name (key 1, duplicates). Each Insert of 0 takes the counter's
// next number and finds it in its own data buffer; values given are stored
// as given and raise the counter; a number is never given twice, after a
// delete, an abort or a refusal neither.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/client_api.h"
#include "engine_caller.h"
#include "fixture.h"

namespace engine_test {
namespace {

using engine::KeyType;

// A record of `number` in machine order of `width` bytes, then the name.
std::string Numbered(int64_t number, const std::string& name, uint32_t width = 4) {
  std::string record(kRecordLength, ' ');
  std::memcpy(record.data(), &number, width);  // little-endian: the low-order bytes first
  record.replace(width, name.size(), name);
  return record;
}

int64_t NumberOf(const Caller& caller, uint32_t width = 4) {
  int64_t number = 0;
  std::memcpy(&number, caller.data, width);
  if (width < 8 && (number >> (8 * width - 1)) & 1) number -= int64_t{1} << (8 * width);  // sign
  return number;
}

engine::FileDefinition Counted(uint32_t width) {
  engine::FileDefinition definition;
  definition.record_length = kRecordLength;
  engine::KeyDefinition number{0, width, false};
  number.type = KeyType::kAutoIncrement;
  definition.keys = {number, {width, 4, true}};
  return definition;
}

TEST(AutoNumber, ZeroTakesTheNextNumberAndGivenValuesRaiseTheCounter) {
  const std::string path = ScratchFolder("AutoNumberGiven") + "/orders.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFileOf(path, Counted(4)));
  Caller caller;
  ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
  const struct {
    int64_t given;
    uint16_t status;
    int64_t stored;  // what the data buffer holds after the call
  } steps[] = {
      {0, ENGINE_STATUS_SUCCESS, 1},
      {0, ENGINE_STATUS_SUCCESS, 2},
      {10, ENGINE_STATUS_SUCCESS, 10},  // above the counter: raises it
      {0, ENGINE_STATUS_SUCCESS, 11},
      {5, ENGINE_STATUS_SUCCESS, 5},    // below it and free: stored as given
      {10, ENGINE_STATUS_DUPLICATE_KEY, 10},
      {-3, ENGINE_STATUS_SUCCESS, -3},  // negative: stored as given, the counter stays
      {0, ENGINE_STATUS_SUCCESS, 12},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.given);
    EXPECT_EQ(caller.Insert(Numbered(step.given, "N")), step.status);
    EXPECT_EQ(NumberOf(caller), step.stored);
  }
  // The key buffer holds the number given, as after any insert.
  int32_t in_key = 0;
  std::memcpy(&in_key, caller.key, sizeof in_key);
  EXPECT_EQ(in_key, 12);
  // The key sorts as a signed integer: the negative value first.
  ASSERT_EQ(caller.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(NumberOf(caller), -3);
  ASSERT_EQ(caller.Get(ENGINE_OP_GET_NEXT, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(NumberOf(caller), 1);

  // An Update may not ask for a number; one above the counter raises it.
  ASSERT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 0, Numbered(12, "").substr(0, 4)), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Update(Numbered(0, "U")), ENGINE_STATUS_INVALID_KEY_VALUE);
  EXPECT_EQ(caller.Update(Numbered(40, "U")), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Insert(Numbered(0, "N")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(NumberOf(caller), 41);
  // The highest record deleted: its number is not given again.
  ASSERT_EQ(caller.Delete(), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Insert(Numbered(0, "N")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(NumberOf(caller), 42);
  caller.Close();
  std::vector<std::string> problems;
  EXPECT_EQ(whole_file::Check(path, &problems), ENGINE_STATUS_SUCCESS);
  EXPECT_TRUE(problems.empty());
}

// A transaction's numbers stay given when it is aborted; a change refused
// on another key gives none away that a caller saw.
TEST(AutoNumber, AnAbortLeavesAGap) {
  const std::string path = ScratchFolder("AutoNumberAbort") + "/orders.dat";
  engine::FileDefinition definition = Counted(4);
  definition.keys[1].duplicates = false;
  ASSERT_NO_FATAL_FAILURE(MakeFileOf(path, definition));
  Caller caller;
  ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Insert(Numbered(0, "A")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(NumberOf(caller), 1);
  ASSERT_EQ(caller.Call(ENGINE_OP_BEGIN_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Insert(Numbered(0, "B")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(NumberOf(caller), 2);
  ASSERT_EQ(caller.Insert(Numbered(0, "C")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(NumberOf(caller), 3);
  ASSERT_EQ(caller.Call(ENGINE_OP_ABORT_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Insert(Numbered(0, "A")), ENGINE_STATUS_DUPLICATE_KEY);  // the name is taken
  ASSERT_EQ(caller.Insert(Numbered(0, "D")), ENGINE_STATUS_SUCCESS);
  EXPECT_GE(NumberOf(caller), 4);
  ASSERT_EQ(caller.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(NumberOf(caller), 1);
  ASSERT_EQ(caller.Get(ENGINE_OP_GET_NEXT, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_GE(NumberOf(caller), 4);
  EXPECT_EQ(caller.Get(ENGINE_OP_GET_NEXT, 0), ENGINE_STATUS_END_OF_FILE);
  caller.Close();
}

// Create over the file (replace in place) empties it and keeps its
// counter: no number the old file gave is given again.
TEST(AutoNumber, ReplacingTheFileKeepsItsCounter) {
  const std::string path = ScratchFolder("AutoNumberReplace") + "/orders.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFileOf(path, Counted(4)));
  {
    Caller caller;
    ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(caller.Insert(Numbered(0, "A")), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(caller.Insert(Numbered(0, "B")), ENGINE_STATUS_SUCCESS);
    caller.Close();
  }
  std::string error;
  ASSERT_EQ(whole_file::Replace(path, Counted(4), &error), ENGINE_STATUS_SUCCESS) << error;
  Caller caller;
  ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Insert(Numbered(0, "C")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(NumberOf(caller), 3);
  caller.Close();
}

// The counter of a 2-byte key runs out at 32767: 93, nothing stored.
TEST(AutoNumber, ACounterThatHasRunOutAnswersInvalidKeyValue) {
  const std::string path = ScratchFolder("AutoNumberRunOut") + "/orders.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFileOf(path, Counted(2)));
  Caller caller;
  ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Insert(Numbered(32766, "A", 2)), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Insert(Numbered(0, "B", 2)), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(NumberOf(caller, 2), 32767);
  EXPECT_EQ(caller.Insert(Numbered(0, "C", 2)), ENGINE_STATUS_INVALID_KEY_VALUE);
  EXPECT_EQ(NumberOf(caller, 2), 0);  // the caller's record as it was
  EXPECT_EQ(caller.Insert(Numbered(-1, "D", 2)), ENGINE_STATUS_SUCCESS);  // given values still go in
  ASSERT_EQ(caller.Get(ENGINE_OP_GET_LAST, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(NumberOf(caller, 2), 32767);
  caller.Close();
}

// An autoinc key is one segment of 2, 4 or 8 bytes, unique, the file's only one.
TEST(AutoNumber, DefinitionsAutoincCannotHave) {
  auto with = [](auto change) {
    engine::FileDefinition definition = Counted(4);
    change(definition);
    return definition;
  };
  const struct {
    const char* what;
    engine::FileDefinition definition;
    uint16_t status;
  } cases[] = {
      {"4 bytes", Counted(4), ENGINE_STATUS_SUCCESS},
      {"8 bytes", Counted(8), ENGINE_STATUS_SUCCESS},
      {"descending", with([](auto& d) { d.keys[0].descending = true; }), ENGINE_STATUS_SUCCESS},
      {"1 byte", Counted(1), ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"3 bytes", Counted(3), ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"dup", with([](auto& d) { d.keys[0].duplicates = true; }), ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"a second segment", with([](auto& d) { d.keys[0].more.push_back({8, 2}); }),
       ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"a later segment",
       with([](auto& d) { d.keys[1].more.push_back({8, 4, KeyType::kAutoIncrement}); }),
       ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"two autoinc keys",
       with([](auto& d) {
         engine::KeyDefinition second{8, 4, false};
         second.type = KeyType::kAutoIncrement;
         d.keys.push_back(second);
       }),
       ENGINE_STATUS_INVALID_KEY_DEFINITION},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    std::string problem;
    EXPECT_EQ(whole_file::DefinitionStatus(test.definition, &problem), test.status) << problem;
  }
}

}  // namespace
}  // namespace engine_test
