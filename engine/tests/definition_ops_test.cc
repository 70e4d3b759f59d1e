// Stat and Create on the definition layout (client_api.h): what Stat
// writes, what Create refuses, that a file Create makes is the file recman
// makes, Create over an existing file (never what is not ours, never what a
// client of this engine has open), the FILE_REPLACED answer of an open that
// was replaced under it, and files of the first format, whose keys are all
// modifiable.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/client_api.h"
#include "engine_caller.h"
#include "fixture.h"

namespace engine_test {
namespace {

using engine::Status;

void Put16(std::vector<unsigned char>& bytes, size_t at, uint16_t value) { std::memcpy(&bytes[at], &value, 2); }
uint16_t Get16(const unsigned char* at) {
  uint16_t value;
  std::memcpy(&value, at, 2);
  return value;
}
uint32_t Get32(const unsigned char* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

// One key segment's entry.
struct KeySpec {
  uint16_t position, length, flags;
  uint8_t type = 0;
};

// A definition in the layout Create reads; a key of several segments is
// its entries with the segment-follows flag on all but the last.
std::vector<unsigned char> Layout(uint16_t record_length, const std::vector<KeySpec>& keys) {
  std::vector<unsigned char> bytes(ENGINE_DEFINITION_HEADER_SIZE + keys.size() * ENGINE_KEY_SEGMENT_SIZE, 0);
  Put16(bytes, 0, record_length);
  uint16_t key_count = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i == 0 || !(keys[i - 1].flags & ENGINE_KEY_FLAG_SEGMENT_FOLLOWS)) ++key_count;
    const size_t at = ENGINE_DEFINITION_HEADER_SIZE + i * ENGINE_KEY_SEGMENT_SIZE;
    Put16(bytes, at, keys[i].position);
    Put16(bytes, at + 2, keys[i].length);
    Put16(bytes, at + 4, keys[i].flags);
    bytes[at + 10] = keys[i].type;
  }
  Put16(bytes, 4, key_count);
  return bytes;
}

constexpr uint16_t kDup = ENGINE_KEY_FLAG_DUPLICATES, kMod = ENGINE_KEY_FLAG_MODIFIABLE;
constexpr uint16_t kFollows = ENGINE_KEY_FLAG_SEGMENT_FOLLOWS, kDesc = ENGINE_KEY_FLAG_DESCENDING;
constexpr uint16_t kTyped = ENGINE_KEY_FLAG_TYPED, kNoCase = ENGINE_KEY_FLAG_CASE_INSENSITIVE;

// Create with `definition` as the data buffer and `name` in the key buffer.
Status Create(const std::string& name, std::vector<unsigned char> definition, int16_t mode,
              int64_t data_length = -1) {
  unsigned char block[ENGINE_POSITION_BLOCK_SIZE] = {};
  unsigned char key[255];
  std::memset(key, ' ', sizeof key);
  std::memcpy(key, name.data(), name.size());
  uint32_t length = data_length < 0 ? static_cast<uint32_t>(definition.size()) : static_cast<uint32_t>(data_length);
  definition.resize(definition.size() + 64, 0xEE);  // what lies beyond the data length is not read
  return CallEngine(ENGINE_OP_CREATE, block, definition.data(), &length, key, sizeof key, mode);
}

// Stat through a fresh open of `path`: the data buffer as Stat left it.
std::vector<unsigned char> StatOf(const std::string& path, Status* status) {
  Caller caller;
  *status = caller.Open(path);
  if (*status != ENGINE_STATUS_SUCCESS) return {};
  caller.length = sizeof caller.data;
  *status = caller.Call(ENGINE_OP_STAT, 0);
  std::vector<unsigned char> out(caller.data, caller.data + caller.length);
  caller.Close();
  return out;
}

std::vector<std::string> Rows(const std::string& path, const char* query) {
  sqlite3* db = nullptr;
  std::vector<std::string> rows;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return {"cannot open"};
  sqlite3_exec(
      db, query,
      [](void* out, int columns, char** values, char**) {
        std::string row;
        for (int i = 0; i < columns; ++i) row += std::string(values[i] ? values[i] : "NULL") + "|";
        static_cast<std::vector<std::string>*>(out)->push_back(row);
        return 0;
      },
      &rows, nullptr);
  sqlite3_close(db);
  return rows;
}

TEST(Stat, WritesTheDefinitionAndTheNameAsOpened) {
  const std::string folder = ScratchFolder("Stat");
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(folder + "/fixture.dat", 2));
  std::string name = folder + "\\fixture.dat";  // opened with the other separator: Stat gives it back so
  Caller caller;
  ASSERT_EQ(caller.Open(name, ENGINE_OPEN_READ_ONLY), ENGINE_STATUS_SUCCESS);
  std::memset(caller.data, 0xEE, sizeof caller.data);
  std::memset(caller.key, 'X', sizeof caller.key);
  caller.length = sizeof caller.data;
  ASSERT_EQ(caller.Call(ENGINE_OP_STAT, 0), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.length, 16u + 3 * 16);
  const unsigned char* d = caller.data;
  EXPECT_EQ(Get16(d), kRecordLength);
  EXPECT_EQ(Get16(d + 2), 8192) << "the store's page size, a new file's";
  EXPECT_EQ(Get16(d + 4), 3);
  EXPECT_EQ(Get32(d + 6), 5u) << "records";
  for (int at = 10; at < 16; ++at) EXPECT_EQ(d[at], 0) << "header byte " << at;
  const KeySpec expected[] = {{1, 4, kMod}, {5, 4, kDup | kMod}, {9, 4, kDup}};
  for (int key = 0; key < 3; ++key) {
    SCOPED_TRACE("key " + std::to_string(key));
    const unsigned char* segment = d + 16 + key * 16;
    EXPECT_EQ(Get16(segment), expected[key].position);
    EXPECT_EQ(Get16(segment + 2), expected[key].length);
    EXPECT_EQ(Get16(segment + 4), expected[key].flags);
    for (int at = 6; at < 16; ++at) EXPECT_EQ(segment[at], 0) << "segment byte " << at;
  }
  EXPECT_EQ(std::string(reinterpret_cast<char*>(caller.key), sizeof caller.key),
            name + std::string(255 - name.size(), ' '));
  // The count follows the file.
  ASSERT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Open(name), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Delete(), ENGINE_STATUS_SUCCESS);
  caller.length = sizeof caller.data;
  ASSERT_EQ(caller.Call(ENGINE_OP_STAT, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Get32(caller.data + 6), 4u);
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
}

TEST(Create, MakesTheFileRecmanMakesAndStatGivesItsDefinitionBack) {
  const std::string folder = ScratchFolder("CreateSame");
  const std::string made = folder + "/made.dat", tool = folder + "/tool.dat";
  ASSERT_NO_FATAL_FAILURE(MakeEmptyFile(tool, 2));
  Status status;
  std::vector<unsigned char> stat = StatOf(tool, &status);
  ASSERT_EQ(status, ENGINE_STATUS_SUCCESS);
  // Stat's bytes go straight back into Create: what only Stat fills is ignored.
  ASSERT_EQ(Create(made, stat, ENGINE_CREATE_NEW_ONLY), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(StatOf(made, &status), stat);
  for (const char* query : {"SELECT type, name, sql FROM sqlite_schema ORDER BY name", "SELECT * FROM definition",
                            "SELECT * FROM keys ORDER BY number", "PRAGMA application_id", "PRAGMA journal_mode",
                            "PRAGMA page_size"}) {
    SCOPED_TRACE(query);
    EXPECT_EQ(Rows(made, query), Rows(tool, query));
  }
  // A file it made opens and takes records.
  Caller caller;
  ASSERT_EQ(caller.Open(made), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Insert(Record("A001", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
}

// Typed, descending, case-insensitive and segmented keys: Create makes them,
// Stat gives the same bytes back, and the keys order as their types say.
TEST(Create, TypedAndSegmentedKeysAndStatGivesThemBack) {
  const std::string folder = ScratchFolder("CreateTyped");
  const std::string path = folder + "/typed.dat";
  // 16-byte records: a code, a signed 2-byte number at 5-6, descending
  // (key 0), text 9-12 case-insensitive then the number (key 1).
  const std::vector<unsigned char> definition =
      Layout(16, {{5, 2, kMod | kTyped | kDesc, 1}, {9, 4, kDup | kFollows | kNoCase}, {5, 2, kDup | kTyped, 1}});
  ASSERT_EQ(Create(path, definition, ENGINE_CREATE_NEW_ONLY), ENGINE_STATUS_SUCCESS);
  Status status;
  std::vector<unsigned char> stat = StatOf(path, &status);
  ASSERT_EQ(status, ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(stat.size(), definition.size());
  stat[2] = stat[3] = 0;  // the page size, which only Stat fills
  EXPECT_EQ(stat, definition);
  Caller caller;
  ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
  auto record = [](const char* code, int16_t number, const char* text) {
    std::string bytes = std::string(code) + "    " + std::string(text) + "    ";
    std::memcpy(bytes.data() + 4, &number, 2);
    return bytes;
  };
  for (const std::string& each : {record("R001", 256, "abcd"), record("R002", -1, "ABCD"), record("R003", 1, "abce")})
    ASSERT_EQ(caller.Insert(each), ENGINE_STATUS_SUCCESS);
  std::vector<std::string> by_number, by_text;
  for (Status s = caller.Get(ENGINE_OP_GET_FIRST, 0); s == ENGINE_STATUS_SUCCESS; s = caller.Get(ENGINE_OP_GET_NEXT, 0))
    by_number.push_back(caller.Code());
  for (Status s = caller.Get(ENGINE_OP_GET_FIRST, 1); s == ENGINE_STATUS_SUCCESS; s = caller.Get(ENGINE_OP_GET_NEXT, 1))
    by_text.push_back(caller.Code());
  EXPECT_EQ(by_number, (std::vector<std::string>{"R001", "R003", "R002"}));
  EXPECT_EQ(by_text, (std::vector<std::string>{"R002", "R001", "R003"}));
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
}

TEST(Create, RefusesWhatTheEngineCannotHonourAndMakesNothing) {
  const std::string folder = ScratchFolder("CreateRefusals");
  const std::vector<unsigned char> good = Layout(20, {{1, 4, kMod}, {5, 4, kDup}});
  auto with = [&](const std::function<void(std::vector<unsigned char>&)>& change) {
    std::vector<unsigned char> bytes = good;
    change(bytes);
    return bytes;
  };
  auto flags = [&](uint16_t value) { return with([=](auto& b) { Put16(b, 16 + 4, value); }); };
  struct {
    const char* name;
    std::vector<unsigned char> definition;
    int64_t data_length;
    Status status;
  } cases[] = {
      {"header cut short", good, 15, ENGINE_STATUS_DATA_LENGTH_WRONG},
      {"last key cut short", good, 16 + 2 * 16 - 1, ENGINE_STATUS_DATA_LENGTH_WRONG},
      {"record length 0", Layout(0, {{1, 4, 0}}), -1, ENGINE_STATUS_INVALID_RECORD_LENGTH},
      {"no keys", Layout(20, {}), -1, ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"more keys than key numbers", with([](auto& b) { Put16(b, 4, 120); }), -1, ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"position 0", Layout(20, {{0, 4, 0}}), -1, ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"key past the record's end", Layout(20, {{18, 4, 0}}), -1, ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"key of length 0", Layout(20, {{1, 0, 0}}), -1, ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"key longer than 255", Layout(300, {{1, 256, 0}}), -1, ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"two identical keys", Layout(20, {{1, 4, kDup}, {1, 4, kDup}}), -1, ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"another segment follows the last", Layout(20, {{1, 4, kMod}, {5, 4, kDup | kFollows}}), -1,
       ENGINE_STATUS_DATA_LENGTH_WRONG},
      {"segments of one key disagree on duplicates", Layout(20, {{1, 4, kDup | kFollows}, {5, 4, 0}}), -1,
       ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"nine segments", Layout(20, std::vector<KeySpec>(8, {1, 1, kFollows})), -1, ENGINE_STATUS_DATA_LENGTH_WRONG},
      {"nine segments, all there",
       [] {
         std::vector<KeySpec> specs(8, {1, 1, kFollows});
         specs.push_back({2, 1, 0});
         return Layout(20, specs);
       }(),
       -1, ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"case-insensitive on type 1", Layout(20, {{1, 4, kTyped | kNoCase, 1}}), -1,
       ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"type 8", Layout(20, {{1, 4, kTyped, 8}}), -1, ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"autoinc of 1 byte", Layout(20, {{1, 1, kTyped, 7}}), -1, ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"autoinc with duplicates", Layout(20, {{1, 4, kTyped | kDup, 7}}), -1, ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"autoinc and a second segment", Layout(20, {{1, 4, kTyped | kFollows, 7}, {5, 4, 0}}), -1,
       ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"autoinc as a second segment", Layout(20, {{5, 4, kFollows}, {1, 4, kTyped, 7}}), -1,
       ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"two autoinc keys", Layout(20, {{1, 4, kTyped, 7}, {5, 8, kTyped, 7}}), -1,
       ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"type 1 of 3 bytes", Layout(20, {{1, 3, kTyped, 1}}), -1, ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"type 3 of 1 byte", Layout(20, {{1, 1, kTyped, 3}}), -1, ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"unknown key flag", flags(0x8000), -1, ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"key type 1 without the typed flag", with([](auto& b) { b[16 + 10] = 1; }), -1,
       ENGINE_STATUS_INVALID_KEY_DEFINITION},
      {"unknown file flag", with([](auto& b) { Put16(b, 10, 1); }), -1, ENGINE_STATUS_INVALID_KEY_DEFINITION},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    for (int16_t mode : {ENGINE_CREATE_NEW_ONLY, ENGINE_CREATE_REPLACE}) {
      const std::string path = folder + "/new.dat";
      EXPECT_EQ(Create(path, test.definition, mode, test.data_length), test.status);
      EXPECT_FALSE(std::filesystem::exists(path)) << "a refused Create made a file";
    }
  }
  EXPECT_EQ(Create("", good, ENGINE_CREATE_NEW_ONLY), ENGINE_STATUS_FILE_NOT_FOUND);
  // What only Stat fills, and the reserved bytes, are not read.
  std::vector<unsigned char> noisy = good;
  for (size_t at : {2, 6, 7, 8, 9, 12, 13, 14, 15}) noisy[at] = 0x5A;
  for (size_t at : {6, 7, 8, 9, 11, 12, 13, 14, 15}) noisy[16 + at] = noisy[32 + at] = 0x5A;
  EXPECT_EQ(Create(folder + "/noisy.dat", noisy, ENGINE_CREATE_NEW_ONLY), ENGINE_STATUS_SUCCESS);
}

// The caller's records, read in key 0's order.
std::vector<std::string> Codes(const std::string& path) {
  Caller caller;
  std::vector<std::string> codes;
  if (caller.Open(path) != ENGINE_STATUS_SUCCESS) return {"cannot open"};
  caller.length = sizeof caller.data;
  for (Status s = caller.Get(ENGINE_OP_GET_FIRST, 0); s == ENGINE_STATUS_SUCCESS; s = caller.Get(ENGINE_OP_GET_NEXT, 0))
    codes.push_back(caller.Code());
  caller.Close();
  return codes;
}

TEST(Create, OverAnExistingFile) {
  const std::string folder = ScratchFolder("CreateExisting");
  const std::string path = folder + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  const std::vector<std::string> all = {"A001", "A002", "A003", "A004", "A005"};
  const std::vector<unsigned char> other = Layout(12, {{3, 2, kDup | kMod}});

  // Key number -1 replaces nothing.
  EXPECT_EQ(Create(path, other, ENGINE_CREATE_NEW_ONLY), ENGINE_STATUS_FILE_EXISTS);
  EXPECT_EQ(Codes(path), all);

  // Nothing that is not a data file of ours, whatever the key number.
  const std::string text = folder + "/text.dat", empty = folder + "/empty.dat", sub = folder + "/sub";
  std::ofstream(text, std::ios::binary) << "precious text";
  std::ofstream(empty, std::ios::binary).flush();
  std::filesystem::create_directories(sub);
  for (const std::string& target : {text, empty, sub}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(Create(target, other, ENGINE_CREATE_REPLACE), ENGINE_STATUS_FILE_EXISTS);
  }
  EXPECT_EQ(std::filesystem::file_size(text), 13u);
  EXPECT_EQ(std::filesystem::file_size(empty), 0u);

  // Open here, by this client or another (under another spelling of its
  // name too): left as it is, and those opens go on.
  Caller mine, theirs;
  ASSERT_EQ(mine.Open(path), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Create(folder + "/./fixture.dat", other, ENGINE_CREATE_REPLACE), ENGINE_STATUS_FILE_IN_USE);
  ASSERT_EQ(mine.Close(), ENGINE_STATUS_SUCCESS);
  static const char kOther[ENGINE_CLIENT_ID_SIZE + 1] = "another-client..";
  std::memset(theirs.key, ' ', sizeof theirs.key);
  std::memcpy(theirs.key, path.data(), path.size());
  ASSERT_EQ(EngineCallWithId(ENGINE_OP_OPEN, theirs.block, theirs.data, &theirs.length, theirs.key, sizeof theirs.key, 0,
                             const_cast<char*>(kOther)),
            ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Create(path, other, ENGINE_CREATE_REPLACE), ENGINE_STATUS_FILE_IN_USE);
  theirs.length = kRecordLength;
  EXPECT_EQ(EngineCallWithId(ENGINE_OP_GET_FIRST, theirs.block, theirs.data, &theirs.length, theirs.key,
                             sizeof theirs.key, 0, const_cast<char*>(kOther)),
            ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(theirs.Code(), "A001");
  ASSERT_EQ(EngineCallWithId(ENGINE_OP_CLOSE, theirs.block, theirs.data, &theirs.length, theirs.key, sizeof theirs.key,
                             0, const_cast<char*>(kOther)),
            ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Codes(path), all);

  // Open nowhere: replaced in place by an empty file of the new definition.
  EXPECT_EQ(Create(path, other, ENGINE_CREATE_REPLACE), ENGINE_STATUS_SUCCESS);
  Status status;
  std::vector<unsigned char> stat = StatOf(path, &status);
  ASSERT_EQ(status, ENGINE_STATUS_SUCCESS);
  std::vector<unsigned char> expected = other;
  Put16(expected, 2, 8192);  // the page size the file was made with; no records
  EXPECT_EQ(stat, expected);
  std::vector<std::string> problems;
  EXPECT_EQ(whole_file::Check(path, &problems), ENGINE_STATUS_SUCCESS);
  // Key number 0 where there is no file makes one.
  EXPECT_EQ(Create(folder + "/fresh.dat", other, ENGINE_CREATE_REPLACE), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(whole_file::Check(folder + "/fresh.dat", &problems), ENGINE_STATUS_SUCCESS);
}

// Another connection replaces the file (as Create in another process
// does): every call of the open made before answers FILE_REPLACED, never
// with the new file's records, and writes nothing; Close still closes.
TEST(Create, AnOpenOfAFileReplacedElsewhereAnswersReplaced) {
  const std::string path = ScratchFolder("Replaced") + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  Caller caller;
  ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_SUCCESS);

  engine::FileDefinition same{kRecordLength, {{0, 4, false}, {4, 4, true}, {8, 4, true}}};
  std::string error;
  ASSERT_EQ(whole_file::Replace(path, same, &error), ENGINE_STATUS_SUCCESS) << error;
  {  // the new file gets a record that the old open's next read would find
    Caller writer;
    ASSERT_EQ(writer.Open(path), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(writer.Insert(Record("A002", "NW", "NW", "new")), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(writer.Close(), ENGINE_STATUS_SUCCESS);
  }
  const Caller before = caller;
  const uint16_t calls[] = {ENGINE_OP_GET_NEXT, ENGINE_OP_GET_EQUAL, ENGINE_OP_GET_FIRST, ENGINE_OP_GET_LAST,
                            ENGINE_OP_UPDATE, ENGINE_OP_DELETE, ENGINE_OP_INSERT, ENGINE_OP_STAT};
  for (uint16_t operation : calls) {
    SCOPED_TRACE("operation " + std::to_string(operation));
    std::memcpy(caller.key, "A002", 4);
    caller.length = operation == ENGINE_OP_STAT ? sizeof caller.data : kRecordLength;
    EXPECT_EQ(caller.Call(operation, 0), ENGINE_STATUS_FILE_REPLACED);
    EXPECT_EQ(std::memcmp(caller.data, before.data, sizeof caller.data), 0) << "the data buffer was written";
  }
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Codes(path), std::vector<std::string>{"A002"}) << "a write of the replaced open went in";
}

// A file of the first format, made by that format's own tables: it opens,
// Stat shows its keys modifiable, and an Update may change every key.
TEST(FormatOne, OpensAndEveryKeyIsModifiable) {
  const std::string folder = ScratchFolder("FormatOne");
  const std::string path = folder + "/old.dat";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const char* kFormatOneFile =
        "PRAGMA journal_mode = WAL; BEGIN;"
        "PRAGMA application_id = 1380142406;"
        "CREATE TABLE definition(format INTEGER NOT NULL, record_length INTEGER NOT NULL);"
        "CREATE TABLE keys(number INTEGER PRIMARY KEY, offset INTEGER NOT NULL,"
        " length INTEGER NOT NULL, duplicates INTEGER NOT NULL);"
        "CREATE TABLE records(id INTEGER PRIMARY KEY AUTOINCREMENT, version INTEGER NOT NULL,"
        " data BLOB NOT NULL);"
        "CREATE TABLE entries(key INTEGER NOT NULL, k BLOB NOT NULL, seq INTEGER NOT NULL,"
        " id INTEGER NOT NULL, PRIMARY KEY(key, k, seq)) WITHOUT ROWID;"
        "CREATE INDEX entries_by_record ON entries(id, key);"
        "INSERT INTO definition VALUES (1, 16);"
        "INSERT INTO keys VALUES (0, 0, 4, 0), (1, 4, 4, 1), (2, 8, 4, 1);"
        "COMMIT;";
    ASSERT_EQ(sqlite3_exec(db, kFormatOneFile, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  int format = 0;
  ASSERT_EQ(whole_file::FormatOf(path, &format), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(format, 1);
  Caller caller;
  ASSERT_EQ(caller.Open(path), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Insert(Record("A001", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 0, "A001"), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Update(Record("A009", "ZZ", "Z9")), ENGINE_STATUS_SUCCESS);
  caller.length = sizeof caller.data;
  ASSERT_EQ(caller.Call(ENGINE_OP_STAT, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Get16(caller.data + 16 + 4), kMod);
  EXPECT_EQ(Get16(caller.data + 32 + 4), kDup | kMod);
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Codes(path), std::vector<std::string>{"A009"});
  std::vector<std::string> problems;
  EXPECT_EQ(whole_file::Check(path, &problems), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Rows(path, "SELECT format FROM definition"), std::vector<std::string>{"1|"}) << "the file was rewritten";
}

}  // namespace
}  // namespace engine_test
