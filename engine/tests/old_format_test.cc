// Files made by earlier versions of the engine keep opening, reading and
// taking writes. The fixture writes a file of format 1 the way that version
// did, statement for statement: its tables, its definition, two records and
// their key entries.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/client_api.h"
#include "engine/data_file.h"

namespace engine {
namespace {

// Format 1: no table of the field layout.
constexpr const char* kFormat1Schema =
    "PRAGMA application_id = 1380142406;"
    "PRAGMA journal_mode = WAL;"
    "CREATE TABLE definition(format INTEGER NOT NULL, record_length INTEGER NOT NULL);"
    "CREATE TABLE keys(number INTEGER PRIMARY KEY, offset INTEGER NOT NULL,"
    " length INTEGER NOT NULL, duplicates INTEGER NOT NULL);"
    "CREATE TABLE records(id INTEGER PRIMARY KEY AUTOINCREMENT, version INTEGER NOT NULL,"
    " data BLOB NOT NULL);"
    "CREATE TABLE entries(key INTEGER NOT NULL, k BLOB NOT NULL, seq INTEGER NOT NULL,"
    " id INTEGER NOT NULL, PRIMARY KEY(key, k, seq)) WITHOUT ROWID;"
    "CREATE INDEX entries_by_record ON entries(id, key);";

// 6-byte records "CCxxDD": key 0 bytes 0-1 unique, key 1 bytes 4-5 with
// duplicates, and (`twin`) key 2 defined as key 0 is, which new files may
// no longer have. `format` is what the definition table says.
std::string OldFile(const std::string& name, bool twin, int format = 1) {
  const std::string folder = "scratch/engine/OldFormat";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/" + name;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  std::string script = std::string(kFormat1Schema) +
                       "BEGIN;"
                       "INSERT INTO definition VALUES (" + std::to_string(format) + ", 6);"
                       "INSERT INTO keys VALUES (0, 0, 2, 0), (1, 4, 2, 1);" +
                       (twin ? "INSERT INTO keys VALUES (2, 0, 2, 0);" : "") +
                       "INSERT INTO records(version, data) VALUES (1, CAST('BBxxZZ' AS BLOB)),"
                       " (1, CAST('AAxxZZ' AS BLOB));"
                       "INSERT INTO entries VALUES (0, CAST('BB' AS BLOB), 0, 1), (0, CAST('AA' AS BLOB), 0, 2),"
                       " (1, CAST('ZZ' AS BLOB), 1, 1), (1, CAST('ZZ' AS BLOB), 2, 2);" +
                       (twin ? "INSERT INTO entries VALUES (2, CAST('BB' AS BLOB), 0, 1),"
                               " (2, CAST('AA' AS BLOB), 0, 2);"
                             : "") +
                       "COMMIT;";
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, &message), SQLITE_OK) << message;
  sqlite3_free(message);
  sqlite3_close(db);
  return path;
}

std::vector<std::string> InKeyOrder(const std::string& path, int key) {
  std::unique_ptr<KeyOrderScan> scan;
  EXPECT_EQ(OpenKeyOrderScan(path, &scan), ENGINE_STATUS_SUCCESS);
  std::vector<std::string> records;
  if (!scan) return records;
  std::string record;
  Status status = scan->First(key, &record);
  for (; status == ENGINE_STATUS_SUCCESS; status = scan->Next(&record)) records.push_back(record);
  EXPECT_EQ(status, ENGINE_STATUS_END_OF_FILE);
  return records;
}

// One call of the engine on `block`; the record goes in and out of `record`.
uint16_t Call(uint16_t operation, unsigned char* block, std::string* record, int key,
              const std::string& key_value = {}) {
  unsigned char key_buffer[ENGINE_KEY_BUFFER_SIZE];
  std::memset(key_buffer, ' ', sizeof key_buffer);
  std::memcpy(key_buffer, key_value.data(), key_value.size());
  char data[64] = {};
  std::memcpy(data, record->data(), record->size());
  uint32_t length = static_cast<uint32_t>(record->size());
  if (operation != ENGINE_OP_INSERT && operation != ENGINE_OP_UPDATE) length = sizeof data;
  uint16_t status = EngineCall(operation, block, data, &length, key_buffer, ENGINE_KEY_BUFFER_SIZE,
                               static_cast<EngineKeyNumber>(key));
  if (status == ENGINE_STATUS_SUCCESS && operation != ENGINE_OP_OPEN && operation != ENGINE_OP_CLOSE)
    record->assign(data, length);
  return status;
}

TEST(OldFormat, FileOfFormat1OpensReadsAndTakesWrites) {
  for (bool twin : {false, true}) {
    SCOPED_TRACE(twin ? "with two keys defined alike" : "keys all different");
    const std::string path = OldFile(twin ? "twin.dat" : "plain.dat", twin);
    DataFileStats stats;
    ASSERT_EQ(ReadDataFileStats(path, &stats), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(stats.format, 1);
    EXPECT_EQ(stats.records, 2);
    EXPECT_EQ(stats.layout, "");
    EXPECT_EQ(stats.definition.keys.size(), twin ? 3u : 2u);
    std::string layout = "x";
    EXPECT_EQ(ReadDataFileLayout(path, &layout), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(layout, "");

    unsigned char block[ENGINE_POSITION_BLOCK_SIZE] = {};
    std::string record;
    ASSERT_EQ(Call(ENGINE_OP_OPEN, block, &record, ENGINE_OPEN_NORMAL, path), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(Call(ENGINE_OP_GET_FIRST, block, &record, 0), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(record, "AAxxZZ");
    EXPECT_EQ(Call(ENGINE_OP_GET_NEXT, block, &record, 0), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(record, "BBxxZZ");
    record = "CCxxZZ";
    EXPECT_EQ(Call(ENGINE_OP_INSERT, block, &record, 0), ENGINE_STATUS_SUCCESS);
    record = "AAyyYY";
    EXPECT_EQ(Call(ENGINE_OP_INSERT, block, &record, 1), ENGINE_STATUS_DUPLICATE_KEY);
    EXPECT_EQ(Call(ENGINE_OP_CLOSE, block, &record, 0), ENGINE_STATUS_SUCCESS);

    EXPECT_EQ(InKeyOrder(path, 1), (std::vector<std::string>{"BBxxZZ", "AAxxZZ", "CCxxZZ"}));
    if (twin) {
      EXPECT_EQ(InKeyOrder(path, 2), InKeyOrder(path, 0));
    }
    std::vector<std::string> problems;
    EXPECT_EQ(CheckDataFile(path, &problems), ENGINE_STATUS_SUCCESS) << (problems.empty() ? "" : problems[0]);
    ASSERT_EQ(ReadDataFileStats(path, &stats), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(stats.format, 1) << "a write changed the file's format";
    EXPECT_EQ(stats.records, 3);
  }
}

// A file of an older format joins no transaction of several files (an
// engine that knows no journal would open it meanwhile): its change there
// is 41 and changes nothing, whichever file came first; a transaction of
// it alone goes on as before, and after `recman upgrade` it joins.
TEST(OldFormat, AnOlderFileJoinsNoTransactionOfSeveralFilesUntilUpgraded) {
  const std::string old_path = OldFile("joins.dat", false);
  const std::string new_path = "scratch/engine/OldFormat/new.dat";
  std::filesystem::remove(new_path);
  std::string error;
  ASSERT_EQ(CreateDataFile(new_path, FileDefinition{6, {{0, 2, false, true}}}, &error), ENGINE_STATUS_SUCCESS) << error;
  unsigned char old_block[ENGINE_POSITION_BLOCK_SIZE] = {}, new_block[ENGINE_POSITION_BLOCK_SIZE] = {};
  std::string record;
  ASSERT_EQ(Call(ENGINE_OP_OPEN, old_block, &record, ENGINE_OPEN_NORMAL, old_path), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(Call(ENGINE_OP_OPEN, new_block, &record, ENGINE_OPEN_NORMAL, new_path), ENGINE_STATUS_SUCCESS);
  for (bool old_first : {true, false}) {
    SCOPED_TRACE(old_first ? "the older file first" : "the older file second");
    ASSERT_EQ(Call(ENGINE_OP_BEGIN_TRANSACTION, old_block, &record, 0), ENGINE_STATUS_SUCCESS);
    unsigned char* first = old_first ? old_block : new_block;
    unsigned char* second = old_first ? new_block : old_block;
    record = old_first ? "DDxxZZ" : "EExxZZ";
    EXPECT_EQ(Call(ENGINE_OP_INSERT, first, &record, 0), ENGINE_STATUS_SUCCESS);
    record = "FFxxZZ";
    EXPECT_EQ(Call(ENGINE_OP_INSERT, second, &record, 0), ENGINE_STATUS_NOT_ALLOWED_IN_TRANSACTION);
    EXPECT_EQ(Call(ENGINE_OP_END_TRANSACTION, old_block, &record, 0), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(Call(ENGINE_OP_GET_EQUAL, second, &record, 0, "FF"), ENGINE_STATUS_KEY_NOT_FOUND);
  }
  EXPECT_EQ(Call(ENGINE_OP_GET_EQUAL, old_block, &record, 0, "DD"), ENGINE_STATUS_SUCCESS);
  for (unsigned char* block : {old_block, new_block}) EXPECT_EQ(Call(ENGINE_OP_CLOSE, block, &record, 0), ENGINE_STATUS_SUCCESS);

  int from_format = 0;
  ASSERT_EQ(UpgradeDataFile(old_path, &from_format, &error), ENGINE_STATUS_SUCCESS) << error;
  ASSERT_EQ(Call(ENGINE_OP_OPEN, old_block, &record, ENGINE_OPEN_NORMAL, old_path), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(Call(ENGINE_OP_OPEN, new_block, &record, ENGINE_OPEN_NORMAL, new_path), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(Call(ENGINE_OP_BEGIN_TRANSACTION, old_block, &record, 0), ENGINE_STATUS_SUCCESS);
  record = "GGxxZZ";
  EXPECT_EQ(Call(ENGINE_OP_INSERT, old_block, &record, 0), ENGINE_STATUS_SUCCESS);
  record = "GGxxZZ";
  EXPECT_EQ(Call(ENGINE_OP_INSERT, new_block, &record, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(Call(ENGINE_OP_END_TRANSACTION, old_block, &record, 0), ENGINE_STATUS_SUCCESS);
  for (unsigned char* block : {old_block, new_block}) {
    EXPECT_EQ(Call(ENGINE_OP_GET_EQUAL, block, &record, 0, "GG"), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(Call(ENGINE_OP_CLOSE, block, &record, 0), ENGINE_STATUS_SUCCESS);
  }
}

// Seqs counted per value could run ahead of the record counter (an update
// moving a record among duplicates took no ticket): whatever a file's first
// write is, a new duplicate still goes after every one there, and so does
// one written later through a new open.
TEST(OldFormat, DuplicatesGoLastWhereSeqsRanAheadOfTheCounter) {
  struct Case {
    const char* name;
    bool bulk;         // the first write is a bulk load, else an Insert through EngineCall
    bool transaction;  // inside a client's transaction
    bool abort_first;  // a transaction that inserts and aborts comes before
  };
  const Case cases[] = {
      {"insert", false, false, false},
      {"insert in a transaction", false, true, false},
      {"insert after an aborted transaction", false, false, true},
      {"bulk load", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = OldFile(std::string("ahead-") + (c.bulk ? "bulk" : "call") +
                                         (c.transaction ? "-tx" : "") + (c.abort_first ? "-abort" : "") + ".dat",
                                     false);
    {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
      EXPECT_EQ(sqlite3_exec(db, "UPDATE entries SET seq = seq + 40 WHERE key = 1", nullptr, nullptr, nullptr),
                SQLITE_OK);
      sqlite3_close(db);
    }
    unsigned char block[ENGINE_POSITION_BLOCK_SIZE] = {};
    std::string record;
    if (c.bulk) {
      std::unique_ptr<BulkLoad> load;
      ASSERT_EQ(OpenBulkLoad(path, &load), ENGINE_STATUS_SUCCESS);
      ASSERT_EQ(load->Begin(), ENGINE_STATUS_SUCCESS);
      KeyRefusal refusal;
      EXPECT_EQ(load->Add("CCxxZZ", &refusal), ENGINE_STATUS_SUCCESS);
      EXPECT_EQ(load->Commit(), ENGINE_STATUS_SUCCESS);
    } else {
      ASSERT_EQ(Call(ENGINE_OP_OPEN, block, &record, ENGINE_OPEN_NORMAL, path), ENGINE_STATUS_SUCCESS);
      if (c.abort_first) {
        EXPECT_EQ(Call(ENGINE_OP_BEGIN_TRANSACTION, block, &record, 0), ENGINE_STATUS_SUCCESS);
        record = "DDxxZZ";
        EXPECT_EQ(Call(ENGINE_OP_INSERT, block, &record, 0), ENGINE_STATUS_SUCCESS);
        EXPECT_EQ(Call(ENGINE_OP_ABORT_TRANSACTION, block, &record, 0), ENGINE_STATUS_SUCCESS);
      }
      if (c.transaction) {
        EXPECT_EQ(Call(ENGINE_OP_BEGIN_TRANSACTION, block, &record, 0), ENGINE_STATUS_SUCCESS);
      }
      record = "CCxxZZ";
      EXPECT_EQ(Call(ENGINE_OP_INSERT, block, &record, 0), ENGINE_STATUS_SUCCESS);
      if (c.transaction) {
        EXPECT_EQ(Call(ENGINE_OP_END_TRANSACTION, block, &record, 0), ENGINE_STATUS_SUCCESS);
      }
      EXPECT_EQ(Call(ENGINE_OP_CLOSE, block, &record, 0), ENGINE_STATUS_SUCCESS);
    }
    EXPECT_EQ(InKeyOrder(path, 1), (std::vector<std::string>{"BBxxZZ", "AAxxZZ", "CCxxZZ"}));
    ASSERT_EQ(Call(ENGINE_OP_OPEN, block, &record, ENGINE_OPEN_NORMAL, path), ENGINE_STATUS_SUCCESS);
    record = "EExxZZ";
    EXPECT_EQ(Call(ENGINE_OP_INSERT, block, &record, 0), ENGINE_STATUS_SUCCESS);
    // An update that moves a record among duplicates goes last too.
    EXPECT_EQ(Call(ENGINE_OP_GET_EQUAL, block, &record, 0, "BB"), ENGINE_STATUS_SUCCESS);
    record = "BBxxYY";
    EXPECT_EQ(Call(ENGINE_OP_UPDATE, block, &record, 0), ENGINE_STATUS_SUCCESS);
    record = "BBxxZZ";
    EXPECT_EQ(Call(ENGINE_OP_UPDATE, block, &record, 0), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(Call(ENGINE_OP_CLOSE, block, &record, 0), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(InKeyOrder(path, 1), (std::vector<std::string>{"AAxxZZ", "CCxxZZ", "EExxZZ", "BBxxZZ"}));
    std::vector<std::string> problems;
    EXPECT_EQ(CheckDataFile(path, &problems), ENGINE_STATUS_SUCCESS) << (problems.empty() ? "" : problems[0]);
  }
}

TEST(OldFormat, FormatsBeyondThisEngineAreNotItsFiles) {
  for (int format : {0, 3, 99}) {
    SCOPED_TRACE(format);
    const std::string path = OldFile("format" + std::to_string(format) + ".dat", false, format);
    DataFileStats stats;
    EXPECT_EQ(ReadDataFileStats(path, &stats), ENGINE_STATUS_NOT_A_RECORD_FILE);
  }
  // Format 2 promises the layout table; a file without it is damaged or foreign.
  const std::string path = OldFile("format2.dat", false, 2);
  DataFileStats stats;
  EXPECT_EQ(ReadDataFileStats(path, &stats), ENGINE_STATUS_NOT_A_RECORD_FILE);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// recman upgrade: a file of format 1 moves to the current format in one
// step with its records, key orders and twin keys as they were; an open
// from before answers FILE_REPLACED; a second upgrade changes nothing.
TEST(OldFormat, UpgradeMovesAFileOfFormat1ToTheCurrentFormat) {
  for (bool twin : {false, true}) {
    SCOPED_TRACE(twin ? "with two keys defined alike" : "keys all different");
    const std::string path = OldFile(twin ? "upgrade-twin.dat" : "upgrade.dat", twin);
    const std::vector<std::string> key0 = InKeyOrder(path, 0), key1 = InKeyOrder(path, 1);
    unsigned char block[ENGINE_POSITION_BLOCK_SIZE] = {};
    std::string record;
    ASSERT_EQ(Call(ENGINE_OP_OPEN, block, &record, ENGINE_OPEN_NORMAL, path), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(Call(ENGINE_OP_GET_FIRST, block, &record, 0), ENGINE_STATUS_SUCCESS);

    int from = 0;
    std::string error;
    ASSERT_EQ(UpgradeDataFile(path, &from, &error), ENGINE_STATUS_SUCCESS) << error;
    EXPECT_EQ(from, 1);
    record = "AAxxQQ";
    EXPECT_EQ(Call(ENGINE_OP_UPDATE, block, &record, 0), ENGINE_STATUS_FILE_REPLACED);
    EXPECT_EQ(Call(ENGINE_OP_CLOSE, block, &record, 0), ENGINE_STATUS_SUCCESS);

    DataFileStats stats;
    ASSERT_EQ(ReadDataFileStats(path, &stats), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(stats.format, 4);
    EXPECT_EQ(stats.records, 2);
    ASSERT_EQ(stats.definition.keys.size(), twin ? 3u : 2u);
    for (const KeyDefinition& key : stats.definition.keys) EXPECT_TRUE(key.modifiable);
    EXPECT_EQ(InKeyOrder(path, 0), key0);
    EXPECT_EQ(InKeyOrder(path, 1), key1);
    std::vector<std::string> problems;
    EXPECT_EQ(CheckDataFile(path, &problems), ENGINE_STATUS_SUCCESS) << (problems.empty() ? "" : problems[0]);

    // The moved file takes writes as a new one does.
    ASSERT_EQ(Call(ENGINE_OP_OPEN, block, &record, ENGINE_OPEN_NORMAL, path), ENGINE_STATUS_SUCCESS);
    record = "CCxxZZ";
    EXPECT_EQ(Call(ENGINE_OP_INSERT, block, &record, 0), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(Call(ENGINE_OP_CLOSE, block, &record, 0), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(InKeyOrder(path, 1), (std::vector<std::string>{"BBxxZZ", "AAxxZZ", "CCxxZZ"}));

    ASSERT_EQ(UpgradeDataFile(path, &from, &error), ENGINE_STATUS_SUCCESS) << error;
    EXPECT_EQ(from, 4);
  }
}

}  // namespace
}  // namespace engine
