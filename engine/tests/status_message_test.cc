// Every status's message against its code and its name: a message that falls
// through to another status's text, or a status without one, shows here.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "engine/client_api.h"
#include "engine/status.h"

namespace {

struct Row {
  unsigned code;
  const char* name;   // after ENGINE_STATUS_
  const char* words;  // what the message starts with
};

// One argument gives both the code and its name, so the two cannot drift apart: ROW(IO_ERROR, "I/O
// error:") becomes {ENGINE_STATUS_IO_ERROR, "IO_ERROR", "I/O error:"}. A row for a status that
// does not exist does not compile.
#define ROW(name, words) {ENGINE_STATUS_##name, #name, words}
const Row kRows[] = {
    ROW(SUCCESS, "success"),
    ROW(INVALID_OPERATION, "invalid operation:"),
    ROW(IO_ERROR, "I/O error:"),
    ROW(FILE_NOT_OPEN, "file not open:"),
    ROW(KEY_NOT_FOUND, "key not found:"),
    ROW(DUPLICATE_KEY, "duplicate key:"),
    ROW(INVALID_KEY_NUMBER, "invalid key number:"),
    ROW(DIFFERENT_KEY_NUMBER, "different key number:"),
    ROW(INVALID_POSITIONING, "invalid positioning:"),
    ROW(END_OF_FILE, "end of file:"),
    ROW(KEY_NOT_MODIFIABLE, "key not modifiable:"),
    ROW(FILE_NOT_FOUND, "file not found"),
    ROW(SERVER_UNAVAILABLE, "server unavailable:"),
    ROW(KEY_BUFFER_TOO_SHORT, "key buffer too short:"),
    ROW(DATA_LENGTH_WRONG, "data length wrong:"),
    ROW(INVALID_RECORD_LENGTH, "invalid record length:"),
    ROW(INVALID_KEY_DEFINITION, "invalid key definition:"),
    ROW(NOT_A_RECORD_FILE, "not a record file:"),
    ROW(LINKED_FILE, "linked file:"),
    ROW(TRANSACTION_ACTIVE, "transaction active:"),
    ROW(NO_TRANSACTION, "no transaction:"),
    ROW(NOT_ALLOWED_IN_TRANSACTION, "not allowed in this transaction:"),
    ROW(NO_RECORD_AT_POSITION, "invalid record position:"),
    ROW(READ_ONLY, "access denied: the file was opened read-only"),
    ROW(FILE_EXISTS, "file exists:"),
    ROW(DEADLOCK, "deadlock:"),
    ROW(CONFLICT, "conflict:"),
    ROW(LOCK_ERROR, "lock error:"),
    ROW(RECORD_LOCKED, "record locked:"),
    ROW(FILE_BUSY, "file busy:"),
    ROW(FILE_IN_USE, "file in use:"),
    ROW(INVALID_KEY_VALUE, "invalid key value:"),
    ROW(PERMISSION_DENIED, "permission denied:"),
    ROW(CONNECTION_LOST, "connection lost:"),
    ROW(OUTCOME_UNKNOWN, "outcome unknown:"),
    ROW(TOO_MANY_FILES, "too many open files:"),
    ROW(FILE_REPLACED, "file replaced:"),
};
#undef ROW

TEST(StatusMessage, EachStatusHasItsOwnMessage) {
  std::set<std::string> seen;
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::to_string(row.code) + " " + row.name);
    const char* message = engine::StatusMessage(static_cast<engine::Status>(row.code));
    // Stops at a null message, since the lines below build a std::string from the pointer.
    ASSERT_NE(message, nullptr);
    // With position 0, rfind can match only at the start, so 0 means the message begins with the
    // row's words and npos that it does not.
    EXPECT_EQ(std::string(message).rfind(row.words, 0), 0u) << message;
    // Whole messages are compared, so two statuses may begin alike but may not share a text;
    // insert gives false for one already in the set.
    EXPECT_TRUE(seen.insert(message).second) << "the message of another status: " << message;
  }
}

// The table above holds every code the header defines, and no value that is
// not a status has a message.
TEST(StatusMessage, TableCoversTheHeaderAndNothingElse) {
  std::ifstream in(ENGINE_TEST_CLIENT_API_H);
  ASSERT_TRUE(in) << ENGINE_TEST_CLIENT_API_H;
  std::stringstream text;
  text << in.rdbuf();
  const std::string header = text.str();
  std::set<unsigned> codes;
  // Matches decimal codes with one space on each side of the name. A define spaced otherwise is
  // missed, so its code counts as no status and its message fails the last loop.
  const std::regex define(R"(#define ENGINE_STATUS_(\w+) (\d+))");
  for (auto it = std::sregex_iterator(header.begin(), header.end(), define); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    const unsigned code = static_cast<unsigned>(std::stoul((*it)[2]));
    codes.insert(code);
    bool found = false;
    // Name and number must agree in the same row; the names are compared as text, because one side
    // is a std::string.
    for (const Row& row : kRows) found = found || (row.name == name && row.code == code);
    EXPECT_TRUE(found) << "ENGINE_STATUS_" << name << " " << code << " has no row";
  }
  // With no match at all, the loop above would pass without comparing anything.
  ASSERT_FALSE(codes.empty());
  // Tries 65536 values. The counter is wider than 16 bits, so it can pass 0xFFFF and end the loop.
  for (unsigned value = 0; value <= 0xFFFF; ++value)
    if (!codes.count(value)) {
      EXPECT_EQ(engine::StatusMessage(static_cast<engine::Status>(value)), nullptr) << value;
    }
}

}  // namespace
