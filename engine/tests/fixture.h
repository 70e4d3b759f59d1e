// The small data file the engine tests run on, and helpers to call the
// engine with the buffers a program would own.
//
// Records are 16 bytes: a 4-byte code (key 0, unique), a 4-byte group
// (key 1, duplicates), a 4-byte tag (key 2, duplicates), 4 bytes of payload.
//   code  group tag    key 1 order: A002 | A001 A003 A005 | A004
//   A001  BB    X1     key 2 order: A001 A003 | A002 A004 | A005
//   A002  AA    X2
//   A003  BB    X1
//   A004  CC    X2
//   A005  BB    X3
#ifndef ENGINE_TESTS_FIXTURE_H_
#define ENGINE_TESTS_FIXTURE_H_

#include <cstdint>
#include <string>

#include "engine/client_api.h"
#include "engine/definition.h"

namespace engine_test {

inline constexpr uint32_t kRecordLength = 16;

// A 16-byte record from its four fields, each padded with spaces to 4.
std::string Record(const std::string& code, const std::string& group, const std::string& tag,
                   const std::string& payload = "");

// A fresh folder for one test under the working folder; relative path.
std::string ScratchFolder(const std::string& name);

// Creates the fixture file at `path` (relative) and fills it through the
// engine; key `fixed_key`, if any, is not modifiable. In the server tests'
// build `path` becomes a link to a new file of that layout on the test server.
void MakeFixtureFile(const std::string& path, int fixed_key = -1);
// Creates an empty file of `definition` at `path`: in the server tests'
// build a file on the test server and its link at `path`.
void MakeFileOf(const std::string& path, const engine::FileDefinition& definition);
// Creates an empty file with the fixture's layout.
void MakeEmptyFile(const std::string& path, int fixed_key = -1);

// The fixture with typed keys: key 1 case-insensitive, key 2 a zoned
// decimal (4 digits, sign overpunched on the last) sorting descending.
//   code  group tag     key 1 order: A002 | A001 A003 A005 | A004
//   A001  BB    0010    key 2 order: A004 | A001 A003 | A005 | A002
//   A002  aa    002}      (+20 | +10 +10 | -1 | -20; A003's +10 is "001{")
//   A003  bb    001{
//   A004  CC    0020
//   A005  Bb    000J
void MakeTypedFixtureFile(const std::string& path);

// One caller's items: position block, data buffer, data length, key buffer.
struct Caller {
  unsigned char block[ENGINE_POSITION_BLOCK_SIZE] = {};
  unsigned char data[64] = {};
  uint32_t length = kRecordLength;
  unsigned char key[255] = {};

  // Opens with data length 0, then sets the data length to the record length.
  uint16_t Open(const std::string& path, int16_t mode = 0);
  uint16_t Close();
  uint16_t Insert(const std::string& record, int16_t key_number = 0);
  uint16_t Update(const std::string& record);
  uint16_t Delete();
  // A read by value (Get Equal, Greater, ...) or a move (Next, First, ...).
  uint16_t Get(uint16_t operation, int16_t key_number, const std::string& value = "");
  uint16_t Call(uint16_t operation, int16_t key_number, uint8_t key_length = 255);
  // The code of the record in the data buffer.
  std::string Code() const { return std::string(reinterpret_cast<const char*>(data), 4); }
};

// Caller::Open that fails the test when the engine takes a second or more to
// answer (a name that would block must be refused at once).
uint16_t OpenWithinASecond(Caller& caller, const std::string& path, int16_t mode = 0);

}  // namespace engine_test

#endif  // ENGINE_TESTS_FIXTURE_H_
