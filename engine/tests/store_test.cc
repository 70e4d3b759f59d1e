// The key-order statements must seek, not walk: a step among many equal
// key values costs about as much as a step among distinct ones. Measured
// in SQLite's own count of virtual-machine steps, not in time.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/data_file.h"
#include "local/sql.h"
#include "local/page_checksums.h"
#include "core/store.h"

namespace engine {
namespace {

TEST(KeyOrder, SeekAmongDuplicatesDoesNotWalkThem) {
  const std::string folder = "scratch/engine/KeyOrder";
  // An earlier run may have left its file here; without the folder, CreateDataFile starts from
  // nothing.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/dups.dat";
  // Records of 8 bytes: key 0 is bytes 0 to 3 and unique, key 1 is bytes 4 to 7 and takes
  // duplicates.
  FileDefinition definition{8, {{0, 4, false}, {4, 4, true}}};
  std::string error;
  ASSERT_EQ(CreateDataFile(path, definition, &error), ENGINE_STATUS_SUCCESS) << error;
  constexpr int kRecords = 20000;
  {
    std::unique_ptr<Store> store;
    ASSERT_EQ(OpenStore(path, false, &store), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(store->BeginBulk(), ENGINE_STATUS_SUCCESS);
    for (int i = 0; i < kRecords; ++i) {
      std::string record(8, ' ');
      // The counter's bytes make key 0 different in each record, so no insert is refused as a
      // duplicate, while key 1 is the same in all 20000.
      std::memcpy(record.data(), &i, 4);
      record.replace(4, 4, "SAME");
      Entry placed;
      ASSERT_EQ(store->Insert(record, 1, &placed), ENGINE_STATUS_SUCCESS);
    }
    ASSERT_EQ(store->CommitBulk(), ENGINE_STATUS_SUCCESS);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, PageChecksumVfs()), SQLITE_OK);
  for (const char* text : {sql::kFindAfter, sql::kFindBefore}) {
    SCOPED_TRACE(text);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, text, -1, &statement, nullptr), SQLITE_OK);
    sqlite3_bind_int(statement, 1, 1);
    sqlite3_bind_blob(statement, 2, "SAME", 4, SQLITE_STATIC);
    // Starts in the middle, at 10000, with thousands of equal entries on both sides, so a walk
    // from either end would show in the step count.
    sqlite3_bind_int(statement, 3, kRecords / 2);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // The neighbours of 10000 are 10001 and 9999. The texts are compared as pointers, which works
    // because the loop takes them from these same constants.
    EXPECT_EQ(sqlite3_column_int64(statement, 1), text == sql::kFindAfter ? kRecords / 2 + 1 : kRecords / 2 - 1);
    // Read after a single sqlite3_step, so this is the cost of reaching one row. Passing over some
    // 10000 entries would take at least one step each, far beyond 200.
    EXPECT_LT(sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 0), 200);
    EXPECT_EQ(sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0), 0);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
}

// An index that no longer agrees with its records: check names the key, and
// a read through that key meets the damage as an I/O error.
TEST(KeyOrder, IndexThatDisagreesWithItsRecordsIsDamage) {
  const std::string folder = "scratch/engine/IndexDamage";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/file.dat";
  FileDefinition definition{8, {{0, 4, false}, {4, 4, true}}};
  std::string error;
  ASSERT_EQ(CreateDataFile(path, definition, &error), ENGINE_STATUS_SUCCESS) << error;
  {
    std::unique_ptr<Store> store;
    ASSERT_EQ(OpenStore(path, false, &store), ENGINE_STATUS_SUCCESS);
    Entry placed;
    ASSERT_EQ(store->Insert("A001BBBB", 0, &placed), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(store->Insert("A002CCCC", 0, &placed), ENGINE_STATUS_SUCCESS);
  }
  std::vector<std::string> problems;
  // Shows that the file agrees with itself before the edit, so what the second check reports comes
  // from the edit. It also leaves the list empty for the count below.
  ASSERT_EQ(CheckDataFile(path, &problems), ENGINE_STATUS_SUCCESS);
  ASSERT_TRUE(problems.empty());

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, PageChecksumVfs()), SQLITE_OK);
  // x'42424242' is BBBB and x'41414141' is AAAA: the entry of record A001BBBB moves to a value its
  // record does not hold, and the record is left alone. AAAA still sorts before CCCC, so the entry
  // stays first in key 1, where the Seek below meets it.
  ASSERT_EQ(sqlite3_exec(db, "UPDATE entries SET k = x'41414141' WHERE key = 1 AND k = x'42424242'", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  EXPECT_EQ(CheckDataFile(path, &problems), ENGINE_STATUS_IO_ERROR);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "key 1: 1 records are in the index under a value not theirs");
  std::unique_ptr<Store> store;
  ASSERT_EQ(OpenStore(path, false, &store), ENGINE_STATUS_SUCCESS);
  Entry found;
  EXPECT_EQ(store->Seek(1, Find::kFirst, {}, &found), ENGINE_STATUS_IO_ERROR);
  EXPECT_EQ(store->Seek(0, Find::kFirst, {}, &found), ENGINE_STATUS_SUCCESS) << "the other key is sound";
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// A file of format 2 (before key types: no key_segments table) opens, reads
// in its byte order and takes writes, as before; stat reports its format.
TEST(OldFormat, FormatTwoFileReadsAndWritesAsBefore) {
  const std::string folder = "scratch/engine/FormatTwo";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/old.dat";
  FileDefinition definition{8, {{0, 4, false}, {4, 4, true}}};
  std::string error;
  ASSERT_EQ(CreateDataFile(path, definition, &error), ENGINE_STATUS_SUCCESS) << error;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, PageChecksumVfs()), SQLITE_OK);
    // Turns a newly made file into one of format 2, at a time when no Store has it open.
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE key_segments; UPDATE definition SET format = 2", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  DataFileStats stats;
  ASSERT_EQ(ReadDataFileStats(path, &stats), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(stats.format, 2);
  EXPECT_EQ(stats.definition.keys, definition.keys);
  std::unique_ptr<Store> store;
  ASSERT_EQ(OpenStore(path, false, &store), ENGINE_STATUS_SUCCESS);
  const int32_t numbers[] = {256, 1, -1};  // as bytes, low-order first: 01 00, FF FF, 00 01
  for (int32_t number : numbers) {
    std::string record(8, ' ');
    std::memcpy(record.data(), &number, 4);
    Entry placed;
    ASSERT_EQ(store->Insert(record, 0, &placed), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(placed.point.value, record.substr(0, 4));  // the sort key is the bytes
  }
  std::vector<int32_t> order;
  Entry found;
  // Each step starts from the point the last one found. Any status but success ends the walk, an
  // error as well as the end of the file, and an early end shows as a short list below.
  for (Status status = store->Seek(0, Find::kFirst, {}, &found); status == ENGINE_STATUS_SUCCESS;
       status = store->Seek(0, Find::kAfter, found.point, &found)) {
    int32_t number;
    std::memcpy(&number, found.record.data(), 4);
    order.push_back(number);
  }
  // With the low-order byte first, 256 is 00 01 00 00, 1 is 01 00 00 00 and -1 is FF FF FF FF, so
  // byte order gives 256, 1, -1. Numeric order would give -1, 1, 256.
  EXPECT_EQ(order, (std::vector<int32_t>{256, 1, -1}));
  store.reset();
  std::vector<std::string> problems;
  EXPECT_EQ(CheckDataFile(path, &problems), ENGINE_STATUS_SUCCESS) << testing::PrintToString(problems);
}

}  // namespace
}  // namespace engine
