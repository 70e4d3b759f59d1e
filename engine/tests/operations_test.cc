// One table of operation cases over the fixture file (fixture.h): each case
// is a sequence of calls on one or two position blocks of the same file,
// each with the status it must give and the record it must land on.
// Every failing call is also checked to leave the data buffer, the data
// length and the key buffer exactly as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "engine_caller.h"
#include "fixture.h"
#include "src/operation.h"
#include "src/status.h"

namespace engine_test {
namespace {

using namespace engine;  // operation and status names

constexpr const char* kUnchanged = "";  // no record expected (a failing step)

struct Step {
  uint16_t operation;
  int16_t key_number;
  std::string value;  // reads: the key value to look up; Insert and Update: the record
  Status status;
  std::string code = kUnchanged;  // the record's code in the data buffer afterwards
  int block = 0;                  // which of two position blocks
  int64_t data_length = -1;       // when not the record length
  uint8_t key_length = 255;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};
void PrintTo(const Case& test, std::ostream* out) { *out << test.name; }

const std::string kNewBB = Record("A006", "BB", "X1", "new");

const Case kCases[] = {
    {"GetEqualFindsUniqueAndFirstDuplicate",
     {{kOpGetEqual, 0, "A003", kOk, "A003"},
      {kOpGetEqual, 1, "BB", kOk, "A001"},
      {kOpGetEqual, 2, "X2", kOk, "A002"}}},
    {"GetEqualMissingIsNotFoundAndKeepsPosition",
     {{kOpGetEqual, 0, "A002", kOk, "A002"},
      {kOpGetEqual, 0, "A009", kKeyNotFound},
      {kOpGetNext, 0, "", kOk, "A003"}}},
    {"NextWalksDuplicatesInInsertionOrderThenEnds",
     {{kOpGetEqual, 1, "BB", kOk, "A001"},
      {kOpGetNext, 1, "", kOk, "A003"},
      {kOpGetNext, 1, "", kOk, "A005"},
      {kOpGetNext, 1, "", kOk, "A004"},
      {kOpGetNext, 1, "", kEndOfFile},
      {kOpGetPrevious, 1, "", kOk, "A005"}}},
    {"PreviousWalksBackAcrossDuplicates",
     {{kOpGetLast, 2, "", kOk, "A005"},
      {kOpGetPrevious, 2, "", kOk, "A004"},
      {kOpGetPrevious, 2, "", kOk, "A002"},
      {kOpGetPrevious, 2, "", kOk, "A003"},
      {kOpGetPrevious, 2, "", kOk, "A001"},
      {kOpGetPrevious, 2, "", kEndOfFile},
      {kOpGetNext, 2, "", kOk, "A003"}}},
    {"FirstAndLastOfEachKey",
     {{kOpGetFirst, 0, "", kOk, "A001"},
      {kOpGetLast, 0, "", kOk, "A005"},
      {kOpGetFirst, 1, "", kOk, "A002"},
      {kOpGetLast, 1, "", kOk, "A004"},
      {kOpGetFirst, 2, "", kOk, "A001"},
      {kOpGetLast, 2, "", kOk, "A005"}}},
    {"GreaterSkipsTheWholeRunOfDuplicates",
     {{kOpGetGreater, 1, "AA", kOk, "A001"},
      {kOpGetGreater, 1, "BB", kOk, "A004"},
      {kOpGetGreater, 1, "B ", kOk, "A001"}}},
    {"GreaterOrEqualLandsOnFirstDuplicate",
     {{kOpGetGreaterOrEqual, 1, "BB", kOk, "A001"},
      {kOpGetGreaterOrEqual, 1, "BA", kOk, "A001"},
      {kOpGetGreaterOrEqual, 0, "A0035", kOk, "A003"}}},
    {"LessAndLessOrEqualLandOnLastDuplicate",
     {{kOpGetLessOrEqual, 1, "BB", kOk, "A005"},
      {kOpGetLess, 1, "CC", kOk, "A005"},
      {kOpGetLess, 1, "BB", kOk, "A002"},
      {kOpGetLessOrEqual, 2, "X2", kOk, "A004"}}},
    {"FailedGreaterOrEqualPositionsWhereTheValueWouldStand",
     {{kOpGetFirst, 1, "", kOk, "A002"},
      {kOpGetGreaterOrEqual, 1, "ZZ", kEndOfFile},
      {kOpGetNext, 1, "", kEndOfFile},
      {kOpGetPrevious, 1, "", kOk, "A004"}}},
    {"FailedGreaterPositionsAfterTheValue",
     {{kOpGetGreater, 1, "CC", kEndOfFile},
      {kOpGetPrevious, 1, "", kOk, "A004"}}},
    {"FailedLessPositionsBeforeTheValue",
     {{kOpGetLess, 1, "AA", kEndOfFile},
      {kOpGetPrevious, 1, "", kEndOfFile},
      {kOpGetNext, 1, "", kOk, "A002"},
      {kOpGetLessOrEqual, 2, "X0", kEndOfFile},
      {kOpGetNext, 2, "", kOk, "A001"}}},
    {"FailedSeekLeavesNoCurrentRecord",
     {{kOpGetEqual, 0, "A001", kOk, "A001"},
      {kOpGetGreaterOrEqual, 0, "Z", kEndOfFile},
      {kOpUpdate, 0, Record("A001", "BB", "X1", "chg"), kInvalidPositioning},
      {kOpDelete, 0, "", kInvalidPositioning}}},
    {"FailedMoveStaysOnItsRecord",
     {{kOpGetFirst, 0, "", kOk, "A001"},
      {kOpGetPrevious, 0, "", kEndOfFile},
      {kOpGetNext, 0, "", kOk, "A002"},
      {kOpGetLast, 0, "", kOk, "A005"},
      {kOpGetNext, 0, "", kEndOfFile},
      {kOpGetPrevious, 0, "", kOk, "A004"}}},
    {"NoPositionRightAfterOpen",
     {{kOpGetNext, 0, "", kInvalidPositioning},
      {kOpGetPrevious, 1, "", kInvalidPositioning},
      {kOpUpdate, 0, Record("A001", "BB", "X1"), kInvalidPositioning},
      {kOpDelete, 0, "", kInvalidPositioning}}},
    {"MoveWithAnotherKeyNumber",
     {{kOpGetFirst, 0, "", kOk, "A001"},
      {kOpGetNext, 1, "", kDifferentKeyNumber},
      {kOpGetNext, 0, "", kOk, "A002"}}},
    {"KeyNumberOutsideTheFile",
     {{kOpGetFirst, 3, "", kInvalidKeyNumber},
      {kOpGetEqual, -1, "A001", kInvalidKeyNumber},
      {kOpInsert, 3, kNewBB, kInvalidKeyNumber},
      {kOpGetEqual, 0, "A006", kKeyNotFound}}},
    {"DataLengthTooSmallForRead",
     {{kOpGetFirst, 0, "", kDataLengthWrong, kUnchanged, 0, kRecordLength - 1},
      {kOpVersion, 0, "", kDataLengthWrong, kUnchanged, 0, 4}}},
    {"InsertGoesAfterDuplicatesAndBecomesCurrent",
     {{kOpInsert, 1, kNewBB, kOk},
      {kOpGetPrevious, 1, "", kOk, "A005"},
      {kOpGetNext, 1, "", kOk, "A006"},
      {kOpGetNext, 1, "", kOk, "A004"}}},
    {"InsertThenUpdateActsOnTheNewRecord",
     {{kOpInsert, 0, kNewBB, kOk},
      {kOpUpdate, 0, Record("A006", "BB", "X1", "two"), kOk},
      {kOpGetEqual, 0, "A006", kOk, "A006"}}},
    {"InsertRefusesDuplicateInUniqueKey",
     {{kOpInsert, 0, Record("A001", "ZZ", "ZZ"), kDuplicateKey},
      {kOpGetEqual, 1, "ZZ", kKeyNotFound},
      {kOpGetEqual, 2, "ZZ", kKeyNotFound}}},
    {"InsertWithWrongDataLength",
     {{kOpInsert, 0, kNewBB, kDataLengthWrong, kUnchanged, 0, kRecordLength - 1},
      {kOpInsert, 0, kNewBB, kDataLengthWrong, kUnchanged, 0, kRecordLength + 1},
      {kOpGetEqual, 0, "A006", kKeyNotFound}}},
    {"UpdateKeepingKeyValueKeepsPlaceAmongDuplicates",
     {{kOpGetEqual, 1, "BB", kOk, "A001"},
      {kOpUpdate, 0, Record("A001", "BB", "X1", "chg"), kOk},
      {kOpGetNext, 1, "", kOk, "A003"},
      {kOpGetEqual, 1, "BB", kOk, "A001"}}},
    {"UpdateChangingBrowsedKeyMovesPositionWithRecord",
     {{kOpGetEqual, 1, "BB", kOk, "A001"},
      {kOpUpdate, 0, Record("A001", "AA", "X1"), kOk},
      {kOpGetPrevious, 1, "", kOk, "A002"},
      {kOpGetNext, 1, "", kOk, "A001"},
      {kOpGetNext, 1, "", kOk, "A003"}}},
    {"UpdateChangingOtherKeyGoesAfterItsDuplicates",
     {{kOpGetEqual, 0, "A001", kOk, "A001"},
      {kOpUpdate, 0, Record("A001", "BB", "X2"), kOk},
      {kOpGetEqual, 2, "X2", kOk, "A002"},
      {kOpGetNext, 2, "", kOk, "A004"},
      {kOpGetNext, 2, "", kOk, "A001"},
      {kOpGetEqual, 2, "X1", kOk, "A003"}}},
    {"UpdateMayChangeTheUniqueKey",
     {{kOpGetEqual, 0, "A003", kOk, "A003"},
      {kOpUpdate, 0, Record("A000", "BB", "X1"), kOk},
      {kOpGetFirst, 0, "", kOk, "A000"},
      {kOpGetEqual, 0, "A003", kKeyNotFound}}},
    {"UpdateToValuePresentInUniqueKeyChangesNothing",
     {{kOpGetEqual, 0, "A001", kOk, "A001"},
      {kOpUpdate, 0, Record("A002", "ZZ", "ZZ"), kDuplicateKey},
      {kOpGetEqual, 1, "ZZ", kKeyNotFound},
      {kOpGetEqual, 0, "A001", kOk, "A001"},
      {kOpGetNext, 0, "", kOk, "A002"}}},
    {"UpdateWithWrongDataLength",
     {{kOpGetEqual, 0, "A001", kOk, "A001"},
      {kOpUpdate, 0, Record("A001", "ZZ", "X1"), kDataLengthWrong, kUnchanged, 0, kRecordLength - 1},
      {kOpGetEqual, 1, "ZZ", kKeyNotFound}}},
    {"DeleteThenBrowsingGoesOnFromWhereItStood",
     {{kOpGetEqual, 1, "BB", kOk, "A001"},
      {kOpGetNext, 1, "", kOk, "A003"},
      {kOpDelete, 0, "", kOk},
      {kOpGetNext, 1, "", kOk, "A005"},
      {kOpGetPrevious, 1, "", kOk, "A001"},
      {kOpGetEqual, 0, "A003", kKeyNotFound}}},
    {"DeleteLeavesNoCurrentRecord",
     {{kOpGetEqual, 0, "A002", kOk, "A002"},
      {kOpDelete, 0, "", kOk},
      {kOpDelete, 0, "", kInvalidPositioning},
      {kOpUpdate, 0, Record("A002", "AA", "X2"), kInvalidPositioning},
      {kOpGetPrevious, 0, "", kOk, "A001"}}},
    {"PositionBlocksAreSeparateCursors",
     {{kOpGetFirst, 0, "", kOk, "A001", 0},
      {kOpGetLast, 0, "", kOk, "A005", 1},
      {kOpGetNext, 0, "", kOk, "A002", 0},
      {kOpGetPrevious, 0, "", kOk, "A004", 1}}},
    {"UpdateOfRecordAnotherBlockChangedIsAConflict",
     {{kOpGetEqual, 0, "A001", kOk, "A001", 0},
      {kOpGetEqual, 0, "A001", kOk, "A001", 1},
      {kOpUpdate, 0, Record("A001", "BB", "X1", "one"), kOk, kUnchanged, 1},
      {kOpUpdate, 0, Record("A001", "BB", "X1", "zero"), kConflict, kUnchanged, 0},
      {kOpDelete, 0, "", kConflict, kUnchanged, 0},
      {kOpGetEqual, 0, "A001", kOk, "A001", 0},
      {kOpUpdate, 0, Record("A001", "BB", "X1", "zero"), kOk, kUnchanged, 0}}},
    {"UpdateOfRecordAnotherBlockDeletedIsAConflict",
     {{kOpGetEqual, 0, "A004", kOk, "A004", 0},
      {kOpGetEqual, 0, "A004", kOk, "A004", 1},
      {kOpDelete, 0, "", kOk, kUnchanged, 1},
      {kOpUpdate, 0, Record("A004", "CC", "X2"), kConflict, kUnchanged, 0},
      {kOpGetEqual, 0, "A004", kKeyNotFound, kUnchanged, 0}}},
    {"NewDuplicateWhereTheDeletedLastOneStoodIsNotSkipped",
     {{kOpGetEqual, 1, "BB", kOk, "A001", 0},
      {kOpGetNext, 1, "", kOk, "A003", 0},
      {kOpGetNext, 1, "", kOk, "A005", 0},
      {kOpGetEqual, 0, "A005", kOk, "A005", 1},
      {kOpDelete, 0, "", kOk, kUnchanged, 1},
      {kOpInsert, 0, kNewBB, kOk, "A006", 1},
      {kOpGetNext, 1, "", kOk, "A006", 0},
      {kOpGetNext, 1, "", kOk, "A004", 0}}},
    {"DuplicateMovedByUpdateGoesAfterOnesDeletedBefore",
     {{kOpGetLast, 0, "", kOk, "A005", 1},
      {kOpGetEqual, 1, "BB", kOk, "A001", 0},
      {kOpGetNext, 1, "", kOk, "A003", 0},
      {kOpGetNext, 1, "", kOk, "A005", 0},
      {kOpDelete, 0, "", kOk, kUnchanged, 1},
      {kOpGetEqual, 0, "A002", kOk, "A002", 1},
      {kOpUpdate, 0, Record("A002", "BB", "X2"), kOk, "A002", 1},
      {kOpGetNext, 1, "", kOk, "A002", 0}}},
    {"UnknownOperations",
     {{14, 0, "", kInvalidOperation}, {24, 0, "", kInvalidOperation}, {99, 0, "", kInvalidOperation}}},
    {"KeyLengthSmallerThanTheKey",
     {{kOpGetEqual, 0, "A001", kKeyBufferTooShort, kUnchanged, 0, -1, 3},
      {kOpGetFirst, 1, "", kKeyBufferTooShort, kUnchanged, 0, -1, 3},
      {kOpGetFirst, 1, "", kOk, "A002", 0, -1, 4}}},
};

class Operations : public ::testing::TestWithParam<Case> {};

// What a failing call must leave alone.
struct Snapshot {
  explicit Snapshot(const Caller& caller)
      : data(caller.data, caller.data + sizeof caller.data),
        key(caller.key, caller.key + sizeof caller.key),
        length(caller.length) {}
  std::vector<unsigned char> data, key;
  uint32_t length;
  bool operator==(const Snapshot&) const = default;
};

TEST_P(Operations, Run) {
  const Case& test = GetParam();
  for (const Step& step : test.steps)
    if (step.key_length != 255 && ThroughInterface()) GTEST_SKIP() << "the interface passes key length 255";
  const std::string path = ScratchFolder(test.name) + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  Caller callers[2];
  for (Caller& caller : callers) ASSERT_EQ(caller.Open(path), kOk);

  for (size_t i = 0; i < test.steps.size(); ++i) {
    const Step& step = test.steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1) + ", operation " + std::to_string(step.operation));
    Caller& caller = callers[step.block];
    const bool writes = step.operation == kOpInsert || step.operation == kOpUpdate;
    // As a program does: the record length before an insert, an update or
    // a lookup; moves pass the data length as the last call left it.
    if (writes) {
      std::memcpy(caller.data, step.value.data(), step.value.size());
      caller.length = kRecordLength;
    } else if (!step.value.empty()) {
      std::memset(caller.key, ' ', sizeof caller.key);
      std::memcpy(caller.key, step.value.data(), step.value.size());
      caller.length = kRecordLength;
    }
    if (step.data_length >= 0) caller.length = static_cast<uint32_t>(step.data_length);
    const Snapshot before(caller);

    EXPECT_EQ(caller.Call(step.operation, step.key_number, step.key_length), step.status);

    if (step.status != kOk) {
      EXPECT_TRUE(Snapshot(caller) == before) << "a failing call changed the caller's buffers";
      continue;
    }
    if (!step.code.empty()) {
      EXPECT_EQ(caller.Code(), step.code);
      EXPECT_EQ(caller.length, kRecordLength);
      // The key value of the key used starts the key buffer.
      const size_t offset = static_cast<size_t>(step.key_number) * 4;
      EXPECT_EQ(std::memcmp(caller.key, caller.data + offset, 4), 0);
      EXPECT_EQ(caller.data[kRecordLength], 0) << "written beyond the record";
    }
  }
  for (Caller& caller : callers) EXPECT_EQ(caller.Close(), kOk);
}

INSTANTIATE_TEST_SUITE_P(Fixture, Operations, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine_test
