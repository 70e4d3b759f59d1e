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
#include "engine/client_api.h"
#include "engine/status.h"

namespace engine_test {
namespace {

using engine::Status;

// Fills the code place of a step that must still name the members after it. In a lookup refused
// for its data length, such as Get First with kRecordLength - 1, it stands between the expected
// status and the block number, so that the length lands in data_length and not in code.
constexpr const char* kUnchanged = "";  // no record expected (a failing step)

// One call with its inputs and its expected result. The steps in kCases are brace lists matched to
// the members by position, so the order of declaration matters and a new member belongs at the end
// with a default. For example {ENGINE_OP_GET_DIRECT, 1, Position(1),
// ENGINE_STATUS_KEY_BUFFER_TOO_SHORT, kUnchanged, 0, -1, 3} means block 0, a data length left
// alone and a key length of 3.
struct Step {
  // Passed to the engine as it stands, so a case can also send numbers that must be refused, such
  // as 99 or ENGINE_OP_GET_FIRST + 100. On success it also selects which buffers Run compares.
  uint16_t operation;
  // Signed, so that a case can pass -1 or -2 and see it refused. A successful keyed read that
  // names an expected code needs 0, 1 or 2 here, because Run works out the key's place in the
  // record from it. Steps by position take a number such as 7 without complaint.
  int16_t key_number;
  // Reads: the key value to look up; Insert and Update: the record; Get
  // Direct: the position in the data buffer (empty: as the last call left it).
  std::string value;
  // Besides being compared with the engine's answer, this decides the checks that follow: with any
  // status but success, Run wants the buffers untouched and looks at nothing else.
  Status status;
  // The record's code in the data buffer afterwards; for a key-only read the
  // value in the key buffer; for Get Position the 4 bytes it wrote.
  std::string code = kUnchanged;
  // Index into the two callers that Run opens on the same path, so 0 or 1. Cases use block 1 to
  // change or look at the file behind the back of block 0, or to show that a transaction begun
  // through one block covers the other.
  int block = 0;                  // which of two position blocks
  // Wider than the engine's 32-bit length so that -1 can mean "not given" while the full range
  // stays usable: one case really passes 0xFFFFFFFF. With -1 the length is the one Run sets for a
  // value, or else what the block's last call left.
  int64_t data_length = -1;       // when not the record length
  // The room the engine is told the key buffer has. The keys take 4 bytes, so cases pass 3 to be
  // refused and 4 to be served. A value other than 255 anywhere in a case makes Run skip the whole
  // case when calls go through the interface.
  uint8_t key_length = 255;
};

// A named sequence on a new fixture file of its own. Steps share state within the case, that is
// cursors, buffers and an open transaction, so taking one out or moving it can change what the
// later ones should expect. Nothing carries over from one case to the next.
struct Case {
  // Serves as the scratch folder's name and as the last part of the test's name. GoogleTest takes
  // letters, digits and underscores there and wants the names within a suite to be unique, so a
  // space or a repeated name stops the test program at start.
  const char* name;
  // Run in this order. What a step did to the cursor is mostly shown by the next one: after a Get
  // Equal that finds nothing, a Get Next that lands on A003 proves that the position was still on
  // A002.
  std::vector<Step> steps;
  // Last and with a default, so that most cases leave it out. A case that needs it writes the
  // number after its list of steps, as the 1 that closes UpdateThatChangesAFixedKeyWritesNothing.
  // It goes unchanged to MakeFixtureFile.
  int fixed_key = -1;  // the fixture's key that is not modifiable, if any
};
// GoogleTest finds this function by the namespace of its argument, so it has to stay in the same
// namespace as Case. Without it a failure would show the parameter as a dump of raw bytes.
void PrintTo(const Case& test, std::ostream* out) { *out << test.name; }

// The record most cases insert. A006 is free in the unique key 0, BB joins the duplicates A001,
// A003 and A005 in key 1, and X1 joins A001 and A003 in key 2, so it should land behind them in
// both. It has to be defined above kCases: both are built at run time, in the order they stand in
// the file, and the cases copy it.
const std::string kNewBB = Record("A006", "BB", "X1", "new");

// A position as Get Position writes it and Get Direct reads it. The fixture's
// records have positions 1 (A001) to 5 (A005), in the order they were inserted.
std::string Position(uint32_t id) {
  // The number is copied in the machine's own byte order, 4 bytes wide. The length is given to the
  // string explicitly because a small number contains zero bytes: on a little-endian machine
  // Position(3) is 03 00 00 00, and a string made from a plain char pointer would end at the first
  // zero.
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &id, 4);
  return bytes;
}

// Adding two small integers gives an int, hence the cast back. It lets the result stand in the
// brace list of a Step, whose operation is 16 bits wide, and constexpr keeps it usable as a
// constant.
constexpr uint16_t KeyOnly(uint16_t read) { return static_cast<uint16_t>(read + ENGINE_OP_KEY_ONLY_BIAS); }

// Tells Run that a successful call should have filled the key buffer and left the data buffer
// alone.
bool IsKeyOnly(uint16_t operation) {
  // A test by range: it holds as long as Get Equal has the lowest number among the keyed reads,
  // Get Last the highest, and no other kind of operation lies between them. Both ends are
  // included.
  return operation >= KeyOnly(ENGINE_OP_GET_EQUAL) && operation <= KeyOnly(ENGINE_OP_GET_LAST);
}

// Picks out the reads that go by position and use no key, for which Run expects an untouched key
// buffer where a keyed read would have written its value.
bool IsStep(uint16_t operation) {
  // The operations are compared one by one, so nothing depends on their numbers being neighbours.
  // A step with a bias added does not match; the cases that send one expect a refusal, which Run
  // handles before it asks this.
  return operation == ENGINE_OP_STEP_FIRST || operation == ENGINE_OP_STEP_NEXT ||
         operation == ENGINE_OP_STEP_LAST || operation == ENGINE_OP_STEP_PREVIOUS;
}

// The expected codes rest on the five records of the fixture. Key 0 orders them A001 to A005. Key
// 1 gives A002 (AA), then A001, A003, A005 (BB), then A004 (CC). Key 2 gives A001, A003 (X1), then
// A002, A004 (X2), then A005 (X3). Duplicates stand in the order in which they got their value. So
// Get Greater than BB in key 1 passes three records and lands on A004, and Get Less than CC lands
// on A005, the last BB. A change to the fixture's records changes these answers.
const Case kCases[] = {
    {"GetEqualFindsUniqueAndFirstDuplicate",
     {{ENGINE_OP_GET_EQUAL, 0, "A003", ENGINE_STATUS_SUCCESS, "A003"},
      {ENGINE_OP_GET_EQUAL, 1, "BB", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_GET_EQUAL, 2, "X2", ENGINE_STATUS_SUCCESS, "A002"}}},
    {"GetEqualMissingIsNotFoundAndKeepsPosition",
     {{ENGINE_OP_GET_EQUAL, 0, "A002", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_GET_EQUAL, 0, "A009", ENGINE_STATUS_KEY_NOT_FOUND},
      {ENGINE_OP_GET_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A003"}}},
    {"NextWalksDuplicatesInInsertionOrderThenEnds",
     {{ENGINE_OP_GET_EQUAL, 1, "BB", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A003"},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A005"},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A004"},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_END_OF_FILE},
      {ENGINE_OP_GET_PREVIOUS, 1, "", ENGINE_STATUS_SUCCESS, "A005"}}},
    {"PreviousWalksBackAcrossDuplicates",
     {{ENGINE_OP_GET_LAST, 2, "", ENGINE_STATUS_SUCCESS, "A005"},
      {ENGINE_OP_GET_PREVIOUS, 2, "", ENGINE_STATUS_SUCCESS, "A004"},
      {ENGINE_OP_GET_PREVIOUS, 2, "", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_GET_PREVIOUS, 2, "", ENGINE_STATUS_SUCCESS, "A003"},
      {ENGINE_OP_GET_PREVIOUS, 2, "", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_GET_PREVIOUS, 2, "", ENGINE_STATUS_END_OF_FILE},
      {ENGINE_OP_GET_NEXT, 2, "", ENGINE_STATUS_SUCCESS, "A003"}}},
    {"FirstAndLastOfEachKey",
     {{ENGINE_OP_GET_FIRST, 0, "", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_GET_LAST, 0, "", ENGINE_STATUS_SUCCESS, "A005"},
      {ENGINE_OP_GET_FIRST, 1, "", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_GET_LAST, 1, "", ENGINE_STATUS_SUCCESS, "A004"},
      {ENGINE_OP_GET_FIRST, 2, "", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_GET_LAST, 2, "", ENGINE_STATUS_SUCCESS, "A005"}}},
    {"GreaterSkipsTheWholeRunOfDuplicates",
     {{ENGINE_OP_GET_GREATER, 1, "AA", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_GET_GREATER, 1, "BB", ENGINE_STATUS_SUCCESS, "A004"},
      {ENGINE_OP_GET_GREATER, 1, "B ", ENGINE_STATUS_SUCCESS, "A001"}}},
    {"GreaterOrEqualLandsOnFirstDuplicate",
     {{ENGINE_OP_GET_GREATER_OR_EQUAL, 1, "BB", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_GET_GREATER_OR_EQUAL, 1, "BA", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_GET_GREATER_OR_EQUAL, 0, "A0035", ENGINE_STATUS_SUCCESS, "A003"}}},
    {"LessAndLessOrEqualLandOnLastDuplicate",
     {{ENGINE_OP_GET_LESS_OR_EQUAL, 1, "BB", ENGINE_STATUS_SUCCESS, "A005"},
      {ENGINE_OP_GET_LESS, 1, "CC", ENGINE_STATUS_SUCCESS, "A005"},
      {ENGINE_OP_GET_LESS, 1, "BB", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_GET_LESS_OR_EQUAL, 2, "X2", ENGINE_STATUS_SUCCESS, "A004"}}},
    {"FailedGreaterOrEqualPositionsWhereTheValueWouldStand",
     {{ENGINE_OP_GET_FIRST, 1, "", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_GET_GREATER_OR_EQUAL, 1, "ZZ", ENGINE_STATUS_END_OF_FILE},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_END_OF_FILE},
      {ENGINE_OP_GET_PREVIOUS, 1, "", ENGINE_STATUS_SUCCESS, "A004"}}},
    {"FailedGreaterPositionsAfterTheValue",
     {{ENGINE_OP_GET_GREATER, 1, "CC", ENGINE_STATUS_END_OF_FILE},
      {ENGINE_OP_GET_PREVIOUS, 1, "", ENGINE_STATUS_SUCCESS, "A004"}}},
    {"FailedLessPositionsBeforeTheValue",
     {{ENGINE_OP_GET_LESS, 1, "AA", ENGINE_STATUS_END_OF_FILE},
      {ENGINE_OP_GET_PREVIOUS, 1, "", ENGINE_STATUS_END_OF_FILE},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_GET_LESS_OR_EQUAL, 2, "X0", ENGINE_STATUS_END_OF_FILE},
      {ENGINE_OP_GET_NEXT, 2, "", ENGINE_STATUS_SUCCESS, "A001"}}},
    {"FailedSeekLeavesNoCurrentRecord",
     {{ENGINE_OP_GET_EQUAL, 0, "A001", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_GET_GREATER_OR_EQUAL, 0, "Z", ENGINE_STATUS_END_OF_FILE},
      {ENGINE_OP_UPDATE, 0, Record("A001", "BB", "X1", "chg"), ENGINE_STATUS_INVALID_POSITIONING},
      {ENGINE_OP_DELETE, 0, "", ENGINE_STATUS_INVALID_POSITIONING}}},
    {"FailedMoveStaysOnItsRecord",
     {{ENGINE_OP_GET_FIRST, 0, "", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_GET_PREVIOUS, 0, "", ENGINE_STATUS_END_OF_FILE},
      {ENGINE_OP_GET_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_GET_LAST, 0, "", ENGINE_STATUS_SUCCESS, "A005"},
      {ENGINE_OP_GET_NEXT, 0, "", ENGINE_STATUS_END_OF_FILE},
      {ENGINE_OP_GET_PREVIOUS, 0, "", ENGINE_STATUS_SUCCESS, "A004"}}},
    {"NoPositionRightAfterOpen",
     {{ENGINE_OP_GET_NEXT, 0, "", ENGINE_STATUS_INVALID_POSITIONING},
      {ENGINE_OP_GET_PREVIOUS, 1, "", ENGINE_STATUS_INVALID_POSITIONING},
      {ENGINE_OP_UPDATE, 0, Record("A001", "BB", "X1"), ENGINE_STATUS_INVALID_POSITIONING},
      {ENGINE_OP_DELETE, 0, "", ENGINE_STATUS_INVALID_POSITIONING}}},
    {"MoveWithAnotherKeyNumber",
     {{ENGINE_OP_GET_FIRST, 0, "", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_DIFFERENT_KEY_NUMBER},
      {ENGINE_OP_GET_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A002"}}},
    {"KeyNumberOutsideTheFile",
     {{ENGINE_OP_GET_FIRST, 3, "", ENGINE_STATUS_INVALID_KEY_NUMBER},
      {ENGINE_OP_GET_EQUAL, -1, "A001", ENGINE_STATUS_INVALID_KEY_NUMBER},
      {ENGINE_OP_INSERT, 3, kNewBB, ENGINE_STATUS_INVALID_KEY_NUMBER},
      {ENGINE_OP_GET_EQUAL, 0, "A006", ENGINE_STATUS_KEY_NOT_FOUND}}},
    {"DataLengthTooSmallForRead",
     {{ENGINE_OP_GET_FIRST, 0, "", ENGINE_STATUS_DATA_LENGTH_WRONG, kUnchanged, 0, kRecordLength - 1},
      {ENGINE_OP_VERSION, 0, "", ENGINE_STATUS_DATA_LENGTH_WRONG, kUnchanged, 0, 4}}},
    {"InsertGoesAfterDuplicatesAndBecomesCurrent",
     {{ENGINE_OP_INSERT, 1, kNewBB, ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_PREVIOUS, 1, "", ENGINE_STATUS_SUCCESS, "A005"},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A006"},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A004"}}},
    {"InsertThenUpdateActsOnTheNewRecord",
     {{ENGINE_OP_INSERT, 0, kNewBB, ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_UPDATE, 0, Record("A006", "BB", "X1", "two"), ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_EQUAL, 0, "A006", ENGINE_STATUS_SUCCESS, "A006"}}},
    {"InsertRefusesDuplicateInUniqueKey",
     {{ENGINE_OP_INSERT, 0, Record("A001", "ZZ", "ZZ"), ENGINE_STATUS_DUPLICATE_KEY},
      {ENGINE_OP_GET_EQUAL, 1, "ZZ", ENGINE_STATUS_KEY_NOT_FOUND},
      {ENGINE_OP_GET_EQUAL, 2, "ZZ", ENGINE_STATUS_KEY_NOT_FOUND}}},
    {"InsertWithWrongDataLength",
     {{ENGINE_OP_INSERT, 0, kNewBB, ENGINE_STATUS_DATA_LENGTH_WRONG, kUnchanged, 0, kRecordLength - 1},
      {ENGINE_OP_INSERT, 0, kNewBB, ENGINE_STATUS_DATA_LENGTH_WRONG, kUnchanged, 0, kRecordLength + 1},
      {ENGINE_OP_GET_EQUAL, 0, "A006", ENGINE_STATUS_KEY_NOT_FOUND}}},
    {"UpdateKeepingKeyValueKeepsPlaceAmongDuplicates",
     {{ENGINE_OP_GET_EQUAL, 1, "BB", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_UPDATE, 0, Record("A001", "BB", "X1", "chg"), ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A003"},
      {ENGINE_OP_GET_EQUAL, 1, "BB", ENGINE_STATUS_SUCCESS, "A001"}}},
    {"UpdateChangingBrowsedKeyMovesPositionWithRecord",
     {{ENGINE_OP_GET_EQUAL, 1, "BB", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_UPDATE, 0, Record("A001", "AA", "X1"), ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_PREVIOUS, 1, "", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A003"}}},
    {"UpdateChangingOtherKeyGoesAfterItsDuplicates",
     {{ENGINE_OP_GET_EQUAL, 0, "A001", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_UPDATE, 0, Record("A001", "BB", "X2"), ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_EQUAL, 2, "X2", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_GET_NEXT, 2, "", ENGINE_STATUS_SUCCESS, "A004"},
      {ENGINE_OP_GET_NEXT, 2, "", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_GET_EQUAL, 2, "X1", ENGINE_STATUS_SUCCESS, "A003"}}},
    {"UpdateMayChangeTheUniqueKey",
     {{ENGINE_OP_GET_EQUAL, 0, "A003", ENGINE_STATUS_SUCCESS, "A003"},
      {ENGINE_OP_UPDATE, 0, Record("A000", "BB", "X1"), ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_FIRST, 0, "", ENGINE_STATUS_SUCCESS, "A000"},
      {ENGINE_OP_GET_EQUAL, 0, "A003", ENGINE_STATUS_KEY_NOT_FOUND}}},
    {"UpdateToValuePresentInUniqueKeyChangesNothing",
     {{ENGINE_OP_GET_EQUAL, 0, "A001", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_UPDATE, 0, Record("A002", "ZZ", "ZZ"), ENGINE_STATUS_DUPLICATE_KEY},
      {ENGINE_OP_GET_EQUAL, 1, "ZZ", ENGINE_STATUS_KEY_NOT_FOUND},
      {ENGINE_OP_GET_EQUAL, 0, "A001", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_GET_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A002"}}},
    {"UpdateWithWrongDataLength",
     {{ENGINE_OP_GET_EQUAL, 0, "A001", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_UPDATE, 0, Record("A001", "ZZ", "X1"), ENGINE_STATUS_DATA_LENGTH_WRONG, kUnchanged, 0, kRecordLength - 1},
      {ENGINE_OP_GET_EQUAL, 1, "ZZ", ENGINE_STATUS_KEY_NOT_FOUND}}},
    {"DeleteThenBrowsingGoesOnFromWhereItStood",
     {{ENGINE_OP_GET_EQUAL, 1, "BB", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A003"},
      {ENGINE_OP_DELETE, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A005"},
      {ENGINE_OP_GET_PREVIOUS, 1, "", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_GET_EQUAL, 0, "A003", ENGINE_STATUS_KEY_NOT_FOUND}}},
    {"DeleteLeavesNoCurrentRecord",
     {{ENGINE_OP_GET_EQUAL, 0, "A002", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_DELETE, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_DELETE, 0, "", ENGINE_STATUS_INVALID_POSITIONING},
      {ENGINE_OP_UPDATE, 0, Record("A002", "AA", "X2"), ENGINE_STATUS_INVALID_POSITIONING},
      {ENGINE_OP_GET_PREVIOUS, 0, "", ENGINE_STATUS_SUCCESS, "A001"}}},
    {"PositionBlocksAreSeparateCursors",
     {{ENGINE_OP_GET_FIRST, 0, "", ENGINE_STATUS_SUCCESS, "A001", 0},
      {ENGINE_OP_GET_LAST, 0, "", ENGINE_STATUS_SUCCESS, "A005", 1},
      {ENGINE_OP_GET_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A002", 0},
      {ENGINE_OP_GET_PREVIOUS, 0, "", ENGINE_STATUS_SUCCESS, "A004", 1}}},
    {"UpdateOfRecordAnotherBlockChangedIsAConflict",
     {{ENGINE_OP_GET_EQUAL, 0, "A001", ENGINE_STATUS_SUCCESS, "A001", 0},
      {ENGINE_OP_GET_EQUAL, 0, "A001", ENGINE_STATUS_SUCCESS, "A001", 1},
      {ENGINE_OP_UPDATE, 0, Record("A001", "BB", "X1", "one"), ENGINE_STATUS_SUCCESS, kUnchanged, 1},
      {ENGINE_OP_UPDATE, 0, Record("A001", "BB", "X1", "zero"), ENGINE_STATUS_CONFLICT, kUnchanged, 0},
      {ENGINE_OP_DELETE, 0, "", ENGINE_STATUS_CONFLICT, kUnchanged, 0},
      {ENGINE_OP_GET_EQUAL, 0, "A001", ENGINE_STATUS_SUCCESS, "A001", 0},
      {ENGINE_OP_UPDATE, 0, Record("A001", "BB", "X1", "zero"), ENGINE_STATUS_SUCCESS, kUnchanged, 0}}},
    {"UpdateOfRecordAnotherBlockDeletedIsAConflict",
     {{ENGINE_OP_GET_EQUAL, 0, "A004", ENGINE_STATUS_SUCCESS, "A004", 0},
      {ENGINE_OP_GET_EQUAL, 0, "A004", ENGINE_STATUS_SUCCESS, "A004", 1},
      {ENGINE_OP_DELETE, 0, "", ENGINE_STATUS_SUCCESS, kUnchanged, 1},
      {ENGINE_OP_UPDATE, 0, Record("A004", "CC", "X2"), ENGINE_STATUS_CONFLICT, kUnchanged, 0},
      {ENGINE_OP_GET_EQUAL, 0, "A004", ENGINE_STATUS_KEY_NOT_FOUND, kUnchanged, 0}}},
    {"NewDuplicateWhereTheDeletedLastOneStoodIsNotSkipped",
     {{ENGINE_OP_GET_EQUAL, 1, "BB", ENGINE_STATUS_SUCCESS, "A001", 0},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A003", 0},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A005", 0},
      {ENGINE_OP_GET_EQUAL, 0, "A005", ENGINE_STATUS_SUCCESS, "A005", 1},
      {ENGINE_OP_DELETE, 0, "", ENGINE_STATUS_SUCCESS, kUnchanged, 1},
      {ENGINE_OP_INSERT, 0, kNewBB, ENGINE_STATUS_SUCCESS, "A006", 1},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A006", 0},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A004", 0}}},
    {"DuplicateMovedByUpdateGoesAfterOnesDeletedBefore",
     {{ENGINE_OP_GET_LAST, 0, "", ENGINE_STATUS_SUCCESS, "A005", 1},
      {ENGINE_OP_GET_EQUAL, 1, "BB", ENGINE_STATUS_SUCCESS, "A001", 0},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A003", 0},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A005", 0},
      {ENGINE_OP_DELETE, 0, "", ENGINE_STATUS_SUCCESS, kUnchanged, 1},
      {ENGINE_OP_GET_EQUAL, 0, "A002", ENGINE_STATUS_SUCCESS, "A002", 1},
      {ENGINE_OP_UPDATE, 0, Record("A002", "BB", "X2"), ENGINE_STATUS_SUCCESS, "A002", 1},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A002", 0}}},
    // Transactions: one client, two blocks on the one file.
    {"TransactionCommitsItsChangesAtEnd",
     {{ENGINE_OP_BEGIN_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_INSERT, 0, kNewBB, ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_EQUAL, 0, "A002", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_DELETE, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_END_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_EQUAL, 0, "A006", ENGINE_STATUS_SUCCESS, "A006", 1},
      {ENGINE_OP_GET_EQUAL, 0, "A002", ENGINE_STATUS_KEY_NOT_FOUND, kUnchanged, 1}}},
    {"TransactionsOwnReadsSeeItsChangesThroughEveryBlock",
     {{ENGINE_OP_BEGIN_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_INSERT, 0, kNewBB, ENGINE_STATUS_SUCCESS, kUnchanged, 0},
      {ENGINE_OP_GET_EQUAL, 0, "A006", ENGINE_STATUS_SUCCESS, "A006", 1},
      {ENGINE_OP_UPDATE, 0, Record("A006", "CC", "X1", "two"), ENGINE_STATUS_SUCCESS, kUnchanged, 1},
      {ENGINE_OP_GET_LAST, 1, "", ENGINE_STATUS_SUCCESS, "A006", 0},
      {ENGINE_OP_ABORT_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_EQUAL, 0, "A006", ENGINE_STATUS_KEY_NOT_FOUND, kUnchanged, 1},
      {ENGINE_OP_GET_LAST, 1, "", ENGINE_STATUS_SUCCESS, "A004", 0}}},
    {"AbortUndoesEveryChange",
     {{ENGINE_OP_BEGIN_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_INSERT, 0, kNewBB, ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_EQUAL, 0, "A002", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_DELETE, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_EQUAL, 0, "A003", ENGINE_STATUS_SUCCESS, "A003"},
      {ENGINE_OP_UPDATE, 0, Record("A003", "ZZ", "X1"), ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_ABORT_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_EQUAL, 0, "A006", ENGINE_STATUS_KEY_NOT_FOUND, kUnchanged, 1},
      {ENGINE_OP_GET_EQUAL, 0, "A002", ENGINE_STATUS_SUCCESS, "A002", 1},
      {ENGINE_OP_GET_EQUAL, 1, "ZZ", ENGINE_STATUS_KEY_NOT_FOUND, kUnchanged, 1},
      {ENGINE_OP_GET_LAST, 1, "", ENGINE_STATUS_SUCCESS, "A004", 1}}},
    {"BeginTwiceAndEndOrAbortWithoutBegin",
     {{ENGINE_OP_END_TRANSACTION, 0, "", ENGINE_STATUS_NO_TRANSACTION},
      {ENGINE_OP_ABORT_TRANSACTION, 0, "", ENGINE_STATUS_NO_TRANSACTION},
      {ENGINE_OP_BEGIN_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_BEGIN_TRANSACTION, 0, "", ENGINE_STATUS_TRANSACTION_ACTIVE, kUnchanged, 1},
      {ENGINE_OP_INSERT, 0, kNewBB, ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_END_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_END_TRANSACTION, 0, "", ENGINE_STATUS_NO_TRANSACTION},
      {ENGINE_OP_ABORT_TRANSACTION, 0, "", ENGINE_STATUS_NO_TRANSACTION},
      {ENGINE_OP_GET_EQUAL, 0, "A006", ENGINE_STATUS_SUCCESS, "A006", 1}}},
    {"TransactionWithoutChangesEnds",
     {{ENGINE_OP_BEGIN_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_FIRST, 0, "", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_END_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_BEGIN_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_ABORT_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A002"}}},
    {"RefusedChangeInATransactionUndoesOnlyItself",
     {{ENGINE_OP_BEGIN_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_INSERT, 0, Record("A001", "ZZ", "ZZ"), ENGINE_STATUS_DUPLICATE_KEY},
      {ENGINE_OP_INSERT, 0, kNewBB, ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_EQUAL, 0, "A001", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_UPDATE, 0, Record("A002", "ZZ", "ZZ"), ENGINE_STATUS_DUPLICATE_KEY},
      {ENGINE_OP_END_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_EQUAL, 1, "ZZ", ENGINE_STATUS_KEY_NOT_FOUND, kUnchanged, 1},
      {ENGINE_OP_GET_EQUAL, 2, "ZZ", ENGINE_STATUS_KEY_NOT_FOUND, kUnchanged, 1},
      {ENGINE_OP_GET_EQUAL, 0, "A006", ENGINE_STATUS_SUCCESS, "A006", 1},
      {ENGINE_OP_GET_EQUAL, 0, "A001", ENGINE_STATUS_SUCCESS, "A001", 1},
      {ENGINE_OP_STEP_LAST, 0, "", ENGINE_STATUS_SUCCESS, "A006", 1}}},
    {"CloseOfTheChangedFileIsRefusedAndItStaysOpen",
     {{ENGINE_OP_BEGIN_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_CLOSE, 0, "", ENGINE_STATUS_SUCCESS, kUnchanged, 1},  // nothing changed yet
      {ENGINE_OP_OPEN, 0, "", ENGINE_STATUS_SUCCESS, kUnchanged, 1},
      {ENGINE_OP_GET_EQUAL, 0, "A001", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_UPDATE, 0, Record("A001", "BB", "X1", "chg"), ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_CLOSE, 0, "", ENGINE_STATUS_NOT_ALLOWED_IN_TRANSACTION},
      {ENGINE_OP_CLOSE, 0, "", ENGINE_STATUS_NOT_ALLOWED_IN_TRANSACTION, kUnchanged, 1},
      {ENGINE_OP_GET_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_GET_FIRST, 0, "", ENGINE_STATUS_SUCCESS, "A001", 1},
      {ENGINE_OP_END_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_CLOSE, 0, "", ENGINE_STATUS_SUCCESS, kUnchanged, 1},
      {ENGINE_OP_OPEN, 0, "", ENGINE_STATUS_SUCCESS, kUnchanged, 1}}},
    {"AfterAbortARecordTheTransactionInsertedIsNotCurrent",
     {{ENGINE_OP_BEGIN_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_INSERT, 1, kNewBB, ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_ABORT_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_UPDATE, 0, kNewBB, ENGINE_STATUS_INVALID_POSITIONING},
      {ENGINE_OP_DELETE, 0, "", ENGINE_STATUS_INVALID_POSITIONING},
      {ENGINE_OP_GET_POSITION, 0, "", ENGINE_STATUS_INVALID_POSITIONING},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A004"},  // the key position stays
      {ENGINE_OP_GET_PREVIOUS, 1, "", ENGINE_STATUS_SUCCESS, "A005"}}},
    {"AfterAbortARecordTheTransactionChangedIsCurrentAsItWas",
     {{ENGINE_OP_GET_EQUAL, 0, "A003", ENGINE_STATUS_SUCCESS, "A003"},
      {ENGINE_OP_GET_EQUAL, 2, "X1", ENGINE_STATUS_SUCCESS, "A001", 1},
      {ENGINE_OP_BEGIN_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_UPDATE, 0, Record("A000", "BB", "X1"), ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_UPDATE, 0, Record("A000", "BB", "X9"), ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_ABORT_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A001"},  // on from where A000 stood
      {ENGINE_OP_GET_EQUAL, 0, "A003", ENGINE_STATUS_SUCCESS, "A003"},
      {ENGINE_OP_GET_NEXT, 2, "", ENGINE_STATUS_SUCCESS, "A003", 1},
      {ENGINE_OP_UPDATE, 0, Record("A003", "BB", "X2"), ENGINE_STATUS_SUCCESS, kUnchanged, 1}}},
    {"AfterAbortTheBlockThatChangedARecordUpdatesItWithoutConflict",
     {{ENGINE_OP_GET_EQUAL, 0, "A002", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_BEGIN_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_UPDATE, 0, Record("A002", "ZZ", "X2"), ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_ABORT_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_EQUAL, 1, "ZZ", ENGINE_STATUS_KEY_NOT_FOUND, kUnchanged, 1},
      {ENGINE_OP_GET_POSITION, 0, "", ENGINE_STATUS_SUCCESS, Position(2)},
      {ENGINE_OP_UPDATE, 0, Record("A002", "YY", "X2"), ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_EQUAL, 1, "YY", ENGINE_STATUS_SUCCESS, "A002", 1}}},
    {"StopAbortsTheTransaction",
     {{ENGINE_OP_BEGIN_TRANSACTION, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_INSERT, 0, kNewBB, ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_STOP, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_END_TRANSACTION, 0, "", ENGINE_STATUS_NO_TRANSACTION},
      {ENGINE_OP_OPEN, 0, "", ENGINE_STATUS_SUCCESS, kUnchanged, 0},
      {ENGINE_OP_OPEN, 0, "", ENGINE_STATUS_SUCCESS, kUnchanged, 1},
      {ENGINE_OP_GET_EQUAL, 0, "A006", ENGINE_STATUS_KEY_NOT_FOUND}}},

    // Get Position and Get Direct.
    {"GetPositionThenGetDirectComesBackAmongDuplicates",
     {{ENGINE_OP_GET_EQUAL, 0, "A003", ENGINE_STATUS_SUCCESS, "A003"},
      {ENGINE_OP_GET_POSITION, 0, "", ENGINE_STATUS_SUCCESS, Position(3)},
      {ENGINE_OP_GET_DIRECT, 1, "", ENGINE_STATUS_SUCCESS, "A003", 0, kRecordLength},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A005"},
      {ENGINE_OP_GET_PREVIOUS, 1, "", ENGINE_STATUS_SUCCESS, "A003"},
      {ENGINE_OP_GET_PREVIOUS, 1, "", ENGINE_STATUS_SUCCESS, "A001"}}},
    {"GetDirectMakesItsKeyThePosition",
     {{ENGINE_OP_GET_FIRST, 0, "", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_GET_DIRECT, 2, Position(4), ENGINE_STATUS_SUCCESS, "A004"},
      {ENGINE_OP_GET_NEXT, 0, "", ENGINE_STATUS_DIFFERENT_KEY_NUMBER},
      {ENGINE_OP_GET_NEXT, 2, "", ENGINE_STATUS_SUCCESS, "A005"},
      {ENGINE_OP_GET_DIRECT, 2, Position(4), ENGINE_STATUS_SUCCESS, "A004"},
      {ENGINE_OP_GET_PREVIOUS, 2, "", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_GET_DIRECT, 0, Position(5), ENGINE_STATUS_SUCCESS, "A005"},
      {ENGINE_OP_DELETE, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_PREVIOUS, 0, "", ENGINE_STATUS_SUCCESS, "A004"}}},
    {"GetDirectOfAPositionOfNoRecord",
     {{ENGINE_OP_GET_DIRECT, 0, Position(99), ENGINE_STATUS_NO_RECORD_AT_POSITION},
      {ENGINE_OP_GET_DIRECT, 0, Position(0), ENGINE_STATUS_NO_RECORD_AT_POSITION},
      {ENGINE_OP_GET_DIRECT, 0, Position(0xFFFFFFFF), ENGINE_STATUS_NO_RECORD_AT_POSITION},
      {ENGINE_OP_GET_EQUAL, 0, "A002", ENGINE_STATUS_SUCCESS, "A002", 1},
      {ENGINE_OP_DELETE, 0, "", ENGINE_STATUS_SUCCESS, kUnchanged, 1},
      {ENGINE_OP_GET_DIRECT, 0, Position(2), ENGINE_STATUS_NO_RECORD_AT_POSITION},
      {ENGINE_OP_INSERT, 0, kNewBB, ENGINE_STATUS_SUCCESS, kUnchanged, 1},  // never position 2 again
      {ENGINE_OP_GET_POSITION, 0, "", ENGINE_STATUS_SUCCESS, Position(6), 1},
      {ENGINE_OP_GET_DIRECT, 0, Position(2), ENGINE_STATUS_NO_RECORD_AT_POSITION}}},
    {"GetDirectKeyNumberAndDataLength",
     {{ENGINE_OP_GET_DIRECT, 3, Position(1), ENGINE_STATUS_INVALID_KEY_NUMBER},
      {ENGINE_OP_GET_DIRECT, -1, Position(1), ENGINE_STATUS_INVALID_KEY_NUMBER},
      {ENGINE_OP_GET_DIRECT, 0, Position(1), ENGINE_STATUS_DATA_LENGTH_WRONG, kUnchanged, 0, kRecordLength - 1},
      {ENGINE_OP_GET_DIRECT, 0, Position(1), ENGINE_STATUS_DATA_LENGTH_WRONG, kUnchanged, 0, 3},
      {ENGINE_OP_GET_DIRECT, 0, Position(1), ENGINE_STATUS_SUCCESS, "A001", 0, 64}}},
    {"GetDirectKeyBufferTooShort",
     {{ENGINE_OP_GET_DIRECT, 1, Position(1), ENGINE_STATUS_KEY_BUFFER_TOO_SHORT, kUnchanged, 0, -1, 3},
      {ENGINE_OP_GET_DIRECT, 1, Position(1), ENGINE_STATUS_SUCCESS, "A001", 0, -1, 4}}},
    {"GetPositionNeedsACurrentRecordAndFourBytes",
     {{ENGINE_OP_GET_POSITION, 0, "", ENGINE_STATUS_INVALID_POSITIONING},
      {ENGINE_OP_GET_LAST, 0, "", ENGINE_STATUS_SUCCESS, "A005"},
      {ENGINE_OP_GET_POSITION, 0, "", ENGINE_STATUS_DATA_LENGTH_WRONG, kUnchanged, 0, 3},
      {ENGINE_OP_GET_POSITION, 0, "", ENGINE_STATUS_SUCCESS, Position(5), 0, 4},
      {ENGINE_OP_GET_GREATER, 0, "A005", ENGINE_STATUS_END_OF_FILE},
      {ENGINE_OP_GET_POSITION, 0, "", ENGINE_STATUS_INVALID_POSITIONING}}},
    {"PositionSurvivesAnUpdateOfEveryKey",
     {{ENGINE_OP_GET_EQUAL, 0, "A002", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_UPDATE, 0, Record("A009", "ZZ", "Z9"), ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_POSITION, 0, "", ENGINE_STATUS_SUCCESS, Position(2)},
      {ENGINE_OP_GET_DIRECT, 1, "", ENGINE_STATUS_SUCCESS, "A009", 0, kRecordLength},
      {ENGINE_OP_GET_PREVIOUS, 1, "", ENGINE_STATUS_SUCCESS, "A004"}}},

    // Steps: physical order is the order of position, whatever the keys say.
    {"StepsWalkInOrderOfPositionAndStopAtEitherEnd",
     {{ENGINE_OP_STEP_FIRST, 0, "", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_STEP_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_STEP_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A003"},
      {ENGINE_OP_STEP_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A004"},
      {ENGINE_OP_STEP_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A005"},
      {ENGINE_OP_STEP_NEXT, 0, "", ENGINE_STATUS_END_OF_FILE},
      {ENGINE_OP_STEP_PREVIOUS, 0, "", ENGINE_STATUS_SUCCESS, "A004"},
      {ENGINE_OP_STEP_FIRST, 0, "", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_STEP_PREVIOUS, 0, "", ENGINE_STATUS_END_OF_FILE},
      {ENGINE_OP_STEP_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_STEP_LAST, 0, "", ENGINE_STATUS_SUCCESS, "A005"},
      {ENGINE_OP_STEP_PREVIOUS, 0, "", ENGINE_STATUS_SUCCESS, "A004"}}},
    {"StepOrderIgnoresKeyChanges",
     {{ENGINE_OP_GET_EQUAL, 0, "A003", ENGINE_STATUS_SUCCESS, "A003"},
      {ENGINE_OP_UPDATE, 0, Record("A000", "BB", "X1"), ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_INSERT, 0, Record("A00", "AA", "X1"), ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_STEP_FIRST, 0, "", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_STEP_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_STEP_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A000"},
      {ENGINE_OP_STEP_LAST, 0, "", ENGINE_STATUS_SUCCESS, "A00 "}}},
    {"StepNextOrPreviousNeedsACurrentRecord",
     {{ENGINE_OP_STEP_NEXT, 0, "", ENGINE_STATUS_INVALID_POSITIONING},
      {ENGINE_OP_STEP_PREVIOUS, 0, "", ENGINE_STATUS_INVALID_POSITIONING},
      {ENGINE_OP_STEP_FIRST, 0, "", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_STEP_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_DELETE, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_STEP_NEXT, 0, "", ENGINE_STATUS_INVALID_POSITIONING},
      {ENGINE_OP_STEP_PREVIOUS, 0, "", ENGINE_STATUS_INVALID_POSITIONING},
      {ENGINE_OP_GET_GREATER_OR_EQUAL, 0, "Z", ENGINE_STATUS_END_OF_FILE},
      {ENGINE_OP_STEP_PREVIOUS, 0, "", ENGINE_STATUS_INVALID_POSITIONING},
      {ENGINE_OP_STEP_LAST, 0, "", ENGINE_STATUS_SUCCESS, "A005"}}},
    {"AfterAStepGetNextAndPreviousHaveNoKeyPosition",
     {{ENGINE_OP_GET_EQUAL, 1, "BB", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_STEP_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_INVALID_POSITIONING},
      {ENGINE_OP_GET_PREVIOUS, 0, "", ENGINE_STATUS_INVALID_POSITIONING},
      {ENGINE_OP_STEP_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A003"},
      {ENGINE_OP_GET_EQUAL, 1, "BB", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A003"}}},
    {"AfterAKeyedReadStepsGoOnFromItsRecord",
     {{ENGINE_OP_GET_EQUAL, 1, "CC", ENGINE_STATUS_SUCCESS, "A004"},
      {ENGINE_OP_STEP_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A005"},
      {ENGINE_OP_GET_LAST, 2, "", ENGINE_STATUS_SUCCESS, "A005"},
      {ENGINE_OP_GET_PREVIOUS, 2, "", ENGINE_STATUS_SUCCESS, "A004"},
      {ENGINE_OP_STEP_PREVIOUS, 0, "", ENGINE_STATUS_SUCCESS, "A003"},
      {ENGINE_OP_INSERT, 0, kNewBB, ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_STEP_PREVIOUS, 0, "", ENGINE_STATUS_SUCCESS, "A005"}}},
    {"UpdateAndDeleteActOnTheSteppedRecord",
     {{ENGINE_OP_STEP_FIRST, 0, "", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_STEP_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_UPDATE, 0, Record("A002", "YY", "X2", "chg"), ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_INVALID_POSITIONING},  // still no key position
      {ENGINE_OP_STEP_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A003"},
      {ENGINE_OP_DELETE, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_EQUAL, 0, "A003", ENGINE_STATUS_KEY_NOT_FOUND},
      {ENGINE_OP_GET_EQUAL, 1, "YY", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_STEP_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A004"}}},
    {"StepDataLength",
     {{ENGINE_OP_STEP_FIRST, 0, "", ENGINE_STATUS_DATA_LENGTH_WRONG, kUnchanged, 0, kRecordLength - 1},
      {ENGINE_OP_STEP_FIRST, 7, "", ENGINE_STATUS_SUCCESS, "A001", 0, 64},  // no key: any key number
      {ENGINE_OP_STEP_NEXT, 0, "", ENGINE_STATUS_DATA_LENGTH_WRONG, kUnchanged, 0, 0},
      {ENGINE_OP_STEP_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A002", 0, kRecordLength}}},

    // Key-only reads: the key buffer and the position, never the data.
    {"KeyOnlyReadsSetThePositionAndCurrentRecord",
     {{KeyOnly(ENGINE_OP_GET_EQUAL), 1, "CC", ENGINE_STATUS_SUCCESS, "CC  "},
      {ENGINE_OP_GET_POSITION, 0, "", ENGINE_STATUS_SUCCESS, Position(4)},
      {KeyOnly(ENGINE_OP_GET_PREVIOUS), 1, "", ENGINE_STATUS_SUCCESS, "BB  "},
      {ENGINE_OP_GET_POSITION, 0, "", ENGINE_STATUS_SUCCESS, Position(5)},
      {ENGINE_OP_GET_PREVIOUS, 1, "", ENGINE_STATUS_SUCCESS, "A003", 0, kRecordLength},
      {KeyOnly(ENGINE_OP_GET_NEXT), 1, "", ENGINE_STATUS_SUCCESS, "BB  "},
      {ENGINE_OP_DELETE, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_EQUAL, 0, "A005", ENGINE_STATUS_KEY_NOT_FOUND}}},
    {"KeyOnlyReadsOfEveryKind",
     {{KeyOnly(ENGINE_OP_GET_FIRST), 2, "", ENGINE_STATUS_SUCCESS, "X1  "},
      {KeyOnly(ENGINE_OP_GET_LAST), 2, "", ENGINE_STATUS_SUCCESS, "X3  "},
      {KeyOnly(ENGINE_OP_GET_GREATER), 0, "A003", ENGINE_STATUS_SUCCESS, "A004"},
      {KeyOnly(ENGINE_OP_GET_GREATER_OR_EQUAL), 0, "A003", ENGINE_STATUS_SUCCESS, "A003"},
      {KeyOnly(ENGINE_OP_GET_LESS), 0, "A003", ENGINE_STATUS_SUCCESS, "A002"},
      {KeyOnly(ENGINE_OP_GET_LESS_OR_EQUAL), 1, "BB", ENGINE_STATUS_SUCCESS, "BB  "},
      {ENGINE_OP_GET_POSITION, 0, "", ENGINE_STATUS_SUCCESS, Position(5)},
      {KeyOnly(ENGINE_OP_GET_EQUAL), 0, "A009", ENGINE_STATUS_KEY_NOT_FOUND},
      {KeyOnly(ENGINE_OP_GET_GREATER), 1, "CC", ENGINE_STATUS_END_OF_FILE},
      {ENGINE_OP_GET_PREVIOUS, 1, "", ENGINE_STATUS_SUCCESS, "A004"}}},
    {"KeyOnlyReadsNeitherCheckNorWriteTheDataLength",
     {{KeyOnly(ENGINE_OP_GET_EQUAL), 0, "A002", ENGINE_STATUS_SUCCESS, "A002", 0, 0},
      {KeyOnly(ENGINE_OP_GET_NEXT), 0, "", ENGINE_STATUS_SUCCESS, "A003", 0, 1},
      {KeyOnly(ENGINE_OP_GET_NEXT), 0, "", ENGINE_STATUS_SUCCESS, "A004", 0, 0xFFFFFFFF},
      {KeyOnly(ENGINE_OP_GET_FIRST), 3, "", ENGINE_STATUS_INVALID_KEY_NUMBER, kUnchanged, 0, 0},
      {KeyOnly(ENGINE_OP_GET_NEXT), 1, "", ENGINE_STATUS_DIFFERENT_KEY_NUMBER, kUnchanged, 0, 0},
      {ENGINE_OP_GET_NEXT, 0, "", ENGINE_STATUS_SUCCESS, "A005", 0, kRecordLength}}},
    {"KeyOnlyReadKeyBufferTooShort",
     {{KeyOnly(ENGINE_OP_GET_FIRST), 1, "", ENGINE_STATUS_KEY_BUFFER_TOO_SHORT, kUnchanged, 0, 0, 3},
      {KeyOnly(ENGINE_OP_GET_FIRST), 1, "", ENGINE_STATUS_SUCCESS, "AA  ", 0, 0, 4}}},
    {"UnknownOperations",
     {{27, 0, "", ENGINE_STATUS_INVALID_OPERATION}, {99, 0, "", ENGINE_STATUS_INVALID_OPERATION}}},
    {"UpdateThatChangesAFixedKeyWritesNothing",
     {{ENGINE_OP_GET_EQUAL, 0, "A001", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_UPDATE, 0, Record("A001", "ZZ", "X9", "chg"), ENGINE_STATUS_KEY_NOT_MODIFIABLE},
      {ENGINE_OP_GET_EQUAL, 2, "X9", ENGINE_STATUS_KEY_NOT_FOUND},
      {ENGINE_OP_GET_EQUAL, 1, "ZZ", ENGINE_STATUS_KEY_NOT_FOUND},
      {ENGINE_OP_GET_EQUAL, 0, "A001", ENGINE_STATUS_SUCCESS, "A001"},
      // The same value in the fixed key, others changed: allowed.
      {ENGINE_OP_UPDATE, 0, Record("A001", "BB", "X9", "chg"), ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_GET_EQUAL, 2, "X9", ENGINE_STATUS_SUCCESS, "A001"}},
     1},
    {"FixedUniqueKeyRefusesEvenAnUnusedValue",
     {{ENGINE_OP_GET_LAST, 1, "", ENGINE_STATUS_SUCCESS, "A004"},
      {ENGINE_OP_UPDATE, 0, Record("A009", "CC", "X2"), ENGINE_STATUS_KEY_NOT_MODIFIABLE},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_END_OF_FILE},
      {ENGINE_OP_GET_EQUAL, 0, "A009", ENGINE_STATUS_KEY_NOT_FOUND}},
     0},
    {"EveryKeyIsModifiableUnlessDefinedFixed",
     {{ENGINE_OP_GET_EQUAL, 0, "A002", ENGINE_STATUS_SUCCESS, "A002"},
      {ENGINE_OP_UPDATE, 0, Record("A009", "ZZ", "X9"), ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_EQUAL, 1, "ZZ", ENGINE_STATUS_SUCCESS, "A009"}}},
    {"StatNeedsRoomForTheWholeDefinition",
     {{ENGINE_OP_STAT, 0, "", ENGINE_STATUS_DATA_LENGTH_WRONG, kUnchanged, 0, 16 + 3 * 16 - 1},
      {ENGINE_OP_STAT, 0, "", ENGINE_STATUS_DATA_LENGTH_WRONG, kUnchanged, 0, 0},
      {ENGINE_OP_STAT, 0, "", ENGINE_STATUS_SUCCESS, kUnchanged, 0, 16 + 3 * 16},
      {ENGINE_OP_STAT, 0, "", ENGINE_STATUS_SUCCESS, kUnchanged, 1, 16 + 3 * 16}}},
    {"StatKeepsThePositionAndTheCurrentRecord",
     {{ENGINE_OP_GET_EQUAL, 1, "BB", ENGINE_STATUS_SUCCESS, "A001"},
      {ENGINE_OP_STAT, 0, "", ENGINE_STATUS_SUCCESS, kUnchanged, 0, 16 + 3 * 16},
      {ENGINE_OP_GET_NEXT, 1, "", ENGINE_STATUS_SUCCESS, "A003"},
      {ENGINE_OP_DELETE, 0, "", ENGINE_STATUS_SUCCESS},
      {ENGINE_OP_GET_EQUAL, 0, "A003", ENGINE_STATUS_KEY_NOT_FOUND}}},
    {"StatNeedsAKeyBufferForTheWholeName",
     {{ENGINE_OP_STAT, 0, "", ENGINE_STATUS_KEY_BUFFER_TOO_SHORT, kUnchanged, 0, 16 + 3 * 16, 254}}},
    {"CreateWithAKeyNumberThatIsNoModeOfIt",
     {{ENGINE_OP_CREATE, 1, "", ENGINE_STATUS_INVALID_OPERATION},
      {ENGINE_OP_CREATE, -2, "", ENGINE_STATUS_INVALID_OPERATION}}},
    // Reads with a lock bias, Unlock, and biases this engine does not know, on
    // a file whose reads work: none of them reads or positions anything.
    {"LockBiasesAndUnlockAreNotServed",
     {{ENGINE_OP_GET_FIRST + 100, 0, "", ENGINE_STATUS_INVALID_OPERATION},
      {ENGINE_OP_GET_EQUAL + 200, 0, "A001", ENGINE_STATUS_INVALID_OPERATION},
      {ENGINE_OP_GET_LAST + 300, 0, "", ENGINE_STATUS_INVALID_OPERATION},
      {ENGINE_OP_STEP_FIRST + 400, 0, "", ENGINE_STATUS_INVALID_OPERATION},
      {ENGINE_OP_GET_EQUAL + ENGINE_OP_KEY_ONLY_BIAS + 100, 0, "A001", ENGINE_STATUS_INVALID_OPERATION},
      {27, 0, "", ENGINE_STATUS_INVALID_OPERATION},
      {ENGINE_OP_STEP_NEXT + ENGINE_OP_KEY_ONLY_BIAS, 0, "", ENGINE_STATUS_INVALID_OPERATION},
      {ENGINE_OP_GET_NEXT, 0, "", ENGINE_STATUS_INVALID_POSITIONING}}},
    {"KeyLengthSmallerThanTheKey",
     {{ENGINE_OP_GET_EQUAL, 0, "A001", ENGINE_STATUS_KEY_BUFFER_TOO_SHORT, kUnchanged, 0, -1, 3},
      {ENGINE_OP_GET_FIRST, 1, "", ENGINE_STATUS_KEY_BUFFER_TOO_SHORT, kUnchanged, 0, -1, 3},
      {ENGINE_OP_GET_FIRST, 1, "", ENGINE_STATUS_SUCCESS, "A002", 0, -1, 4}}},
};

// Carries the Case to the test and holds nothing else. The file and the callers are made in the
// test body, since they depend on the case's name and its fixed key.
class Operations : public ::testing::TestWithParam<Case> {};

// What a failing call must leave alone.
struct Snapshot {
  // Copies the buffers whole, not just the part a record takes, so that a stray write far behind
  // the record shows too. The sizes come from sizeof, which is right because both buffers are
  // arrays inside Caller; for pointers it would give the size of the pointer.
  explicit Snapshot(const Caller& caller)
      : data(caller.data, caller.data + sizeof caller.data),
        key(caller.key, caller.key + sizeof caller.key),
        length(caller.length) {}
  // Copies of their own, since the engine writes into the caller's buffers during the call that
  // follows. The members are declared in the order in which the constructor fills them.
  std::vector<unsigned char> data, key;
  // The data length goes into a call and comes back out of it, so a refused call could change it
  // as well. A read refused for kRecordLength - 1 has to hand back that same number, not the
  // length it would have needed.
  uint32_t length;
  // Compares member by member: the bytes of both buffers and then the length. A member added later
  // is compared without further work.
  bool operator==(const Snapshot&) const = default;
};

// Plays one case: it makes the file, opens it through two position blocks, then for each step
// prepares the buffers as a program would, calls the engine and checks status and buffers.
// Preparations use ASSERT, because without a file or an open block the rest means nothing. The
// checks within the steps use EXPECT, so a wrong answer is reported and the remaining steps still
// run.
TEST_P(Operations, Run) {
  const Case& test = GetParam();
  // Looks through all the steps before anything is made. The case is skipped as a whole, because
  // its steps build on one another and leaving out one in the middle would change what the later
  // ones find.
  for (const Step& step : test.steps)
    if (step.key_length != 255 && ThroughInterface()) GTEST_SKIP() << "the interface passes key length 255";
  // A folder by the name of the case keeps its changes away from the files of the others, so the
  // cases can run in any order or singly.
  const std::string path = ScratchFolder(test.name) + "/fixture.dat";
  // A failed ASSERT inside a helper ends just the helper. The wrapper passes that on and ends the
  // test here, where otherwise the steps would run against a file that is missing or half made.
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path, test.fixed_key));
  // Each caller has its own data buffer, key buffer and length, so preparing a step for one block
  // leaves untouched what the other block's last call returned.
  Caller callers[2];
  // Both blocks are opened even for a case that uses one of them, so such cases run beside a
  // second, idle open of the same file.
  for (Caller& caller : callers) ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);

  // Counted with an index, not by range, because the trace message needs the number of the step.
  for (size_t i = 0; i < test.steps.size(); ++i) {
    const Step& step = test.steps[i];
    // Adds the step to the message of a failure below, counted from 1 as one would count the lines
    // of the case. It lasts until the end of this round of the loop, also when a continue leaves
    // early.
    SCOPED_TRACE("step " + std::to_string(i + 1) + ", operation " + std::to_string(step.operation));
    // The index is not checked, so a step with a block other than 0 or 1 would reach outside the
    // array.
    Caller& caller = callers[step.block];
    // Decides which buffer the step's value belongs in. A Get Direct with a value brings its
    // position in the data buffer. Without one it counts as no write here and takes the 4 bytes
    // that the Get Position before it left there, which is how the cases prove that the two
    // operations fit together.
    const bool writes = step.operation == ENGINE_OP_INSERT || step.operation == ENGINE_OP_UPDATE ||
                        (step.operation == ENGINE_OP_GET_DIRECT && !step.value.empty());
    // As a program does: the record length before an insert, an update or
    // a lookup; moves pass the data length as the last call left it.
    if (writes) {
      // Overwrites as many bytes as the value has: a record, or the 4 bytes of a position. What
      // stands behind them stays as the last call left it.
      std::memcpy(caller.data, step.value.data(), step.value.size());
      // The record length also for a Get Direct, although just 4 bytes go in: there the length
      // tells how much room the returning record has. This is why kRecordLength - 1 is refused for
      // Position(1) even though the position itself would fit.
      caller.length = kRecordLength;
    } else if (!step.value.empty()) {
      // Clears the previous key value first, since the engine looks at all 4 bytes of a key.
      // Without this, a lookup of BB after one of A002 would search for BB02 and not for BB
      // followed by two blanks.
      std::memset(caller.key, ' ', sizeof caller.key);
      // The value may be longer than the key: A0035 goes in whole, but the key takes the first 4
      // bytes, so Get Greater Or Equal finds A003.
      std::memcpy(caller.key, step.value.data(), step.value.size());
      // A Get Position before this lookup leaves the length at 4, too small for a record, so it is
      // set anew. A move brings no value and does not pass here; after a Get Position such a step
      // has to give kRecordLength as its own data_length.
      caller.length = kRecordLength;
    }
    // Has to come after the branches above, which would overwrite it. A length given in the step
    // thus wins over theirs: an Insert with kRecordLength + 1 still puts the right record into the
    // buffer and is wrong in its length alone. The test for 0 or more lets a length of 0 through
    // as a real value.
    if (step.data_length >= 0) caller.length = static_cast<uint32_t>(step.data_length);
    // Past the record, as a Stat may have left it: a read must not write there.
    std::memset(caller.data + kRecordLength, 0, sizeof caller.data - kRecordLength);
    // An Open needs the file's path, which no step carries, so it goes through the caller's own
    // Open. The step's key number and value are not used for it.
    if (step.operation == ENGINE_OP_OPEN) {  // the block opens the fixture again
      // The cases reopen a block after a Close or a Stop. They have to, because the closing check
      // at the end of the test expects both blocks to be open.
      EXPECT_EQ(caller.Open(path), step.status);
      continue;
    }
    // Taken after the last preparation and directly before the call, so that a difference found
    // later comes from the engine and not from the lines above.
    const Snapshot before(caller);

    // A wrong status is reported and the step goes on. The branches below follow the status the
    // case expects, not the one that came back, so a call that succeeds against expectation is
    // also measured by the rules for a failing one.
    EXPECT_EQ(caller.Call(step.operation, step.key_number, step.key_length), step.status);

    // Refused calls come first because the checks after this branch assume that the call returned
    // something.
    if (step.status != ENGINE_STATUS_SUCCESS) {
      // Data, key and length are compared in full. For a lookup this means that the value searched
      // for is still in the key buffer after the failure, ready for another call.
      EXPECT_TRUE(Snapshot(caller) == before) << "a failing call changed the caller's buffers";
      continue;
    }
    // Has to be handled before the general check at the end, which looks for the record's code in
    // the data buffer. A key-only read leaves there whatever an earlier call brought.
    if (IsKeyOnly(step.operation)) {
      // The length passed in must come back even when it makes no sense for a record: cases pass
      // 0, 1 and 0xFFFFFFFF and expect success with the same number afterwards.
      EXPECT_TRUE(caller.length == before.length && std::memcmp(caller.data, before.data.data(), sizeof caller.data) == 0)
          << "a key-only read touched the data buffer or the data length";
      // A step that names no code has its key value left unchecked; the comparison above applies
      // to it all the same.
      if (!step.code.empty()) {
        // Compares as many bytes as the case gives. The cases write keys with their blanks, CC and
        // two spaces, so the padding up to 4 bytes is checked too.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(caller.key), step.code.size()), step.code);
      }
      continue;
    }
    // Handled on its own, because the result is a number in the data buffer and not a record, so
    // neither the record's code nor its length would fit.
    if (step.operation == ENGINE_OP_GET_POSITION) {
      // The length must come back as 4 whatever room was offered, usually still the record length
      // from the read before.
      EXPECT_EQ(caller.length, 4u);
      if (!step.code.empty()) {
        // The length of 4 is given because the bytes contain zeros, at which a plain character
        // string would end. The expected side comes from Position, which has the same 4 bytes.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(caller.data), 4), step.code);
      }
      // Everything from the fifth byte on must equal the copy taken before the call, including the
      // rest of the record that an earlier read left there.
      EXPECT_EQ(std::memcmp(caller.data + 4, before.data.data() + 4, sizeof caller.data - 4), 0)
          << "Get Position wrote more than 4 bytes";
      continue;
    }
    // Taken out before the general check, whose comparison by key number makes no sense here:
    // StepDataLength passes key number 7, which would point to byte 28, while the keys lie in
    // bytes 0 to 11.
    if (IsStep(step.operation) && !step.code.empty()) {
      EXPECT_EQ(caller.Code(), step.code);
      // One case offers a length of 64 and still expects the record's own length back, so the
      // engine has to report what it wrote and not the room it was given.
      EXPECT_EQ(caller.length, kRecordLength);
      // The whole key buffer is compared, since a step by position has no key whose value it could
      // return.
      EXPECT_TRUE(std::memcmp(caller.key, before.key.data(), sizeof caller.key) == 0) << "a step wrote the key buffer";
      continue;
    }
    // What arrives here is a keyed read, a Get Direct, or a change or other call that succeeded.
    // Those for which the case names no code, such as a Begin, a Delete or a Stat, are done with
    // their status; their effect is shown by the steps after them.
    if (!step.code.empty()) {
      EXPECT_EQ(caller.Code(), step.code);
      // As for steps by position, the length returned is that of the record, also where the case
      // offered another.
      EXPECT_EQ(caller.length, kRecordLength);
      // The key value of the key used starts the key buffer.
      const size_t offset = static_cast<size_t>(step.key_number) * 4;
      // The three keys lie side by side at the start of the record, 4 bytes each: key 0 in bytes 0
      // to 3, key 1 in 4 to 7, key 2 in 8 to 11. The key buffer is compared with the record that
      // just came back, so a Get Last by key 2 that lands on A005 must show X3 and two blanks,
      // without the case having to say so.
      EXPECT_EQ(std::memcmp(caller.key, caller.data + offset, 4), 0);
      // The bytes behind the record were set to zero before the call, and the first of them must
      // still be zero.
      EXPECT_EQ(caller.data[kRecordLength], 0) << "written beyond the record";
    }
  }
  // A block that is already closed, or a transaction still open with changes to the file, would
  // make a Close fail. A case therefore has to end or abort what it began and reopen what it
  // closed. With EXPECT the second block is closed even if the first one fails.
  for (Caller& caller : callers) EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
}

// Makes one test of each entry in kCases, so a new case needs no more than its entry there. The
// function given last names the test after the case, as in Fixture/Operations.Run/StepDataLength;
// without it the tests would bear numbers that shift when a case is put in between.
INSTANTIATE_TEST_SUITE_P(Fixture, Operations, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine_test
