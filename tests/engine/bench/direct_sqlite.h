// The engine's own SQL statements issued straight through the sqlite3 C API,
// as the baseline the bench holds the engine against.
//
// Each method does what the engine's store does for one call, with the same
// statement texts, bindings and transactions, and copies the results into
// caller buffers as the engine does; what it leaves out is the engine's own
// work around SQLite (handles, positions, checks), which is what the ratio
// measures. Not thread-safe.
#ifndef TESTS_ENGINE_BENCH_DIRECT_SQLITE_H_
#define TESTS_ENGINE_BENCH_DIRECT_SQLITE_H_

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace engine_bench {

class DirectSqlite {
 public:
  DirectSqlite() = default;
  DirectSqlite(const DirectSqlite&) = delete;
  DirectSqlite& operator=(const DirectSqlite&) = delete;
  ~DirectSqlite();

  // Opens the file as the engine does (WAL, synchronous=FULL) and prepares the statements.
  bool Open(const std::string& path, uint32_t record_length);

  // The first record whose key `key` equals `value`; false when there is none.
  bool GetEqual(int key, const std::string& value, uint8_t* record);
  // The first record of key `key`, then the one after the last one returned.
  bool GetFirst(int key, uint8_t* record);
  bool GetNext(int key, uint8_t* record);
  // One insert transaction: the record and its entry in each of `key_count` keys
  // at the given offsets and lengths (duplicates allowed in all but key 0).
  bool Insert(const uint8_t* record, const uint32_t* offsets, const uint32_t* lengths, int key_count);

  const char* error() const { return sqlite3_errmsg(db_); }

 private:
  // Steps a find statement and takes its row as the position; false at the end.
  bool TakeRow(sqlite3_stmt* statement, uint8_t* record);
  bool Exec(sqlite3_stmt* statement);

  sqlite3* db_ = nullptr;
  uint32_t record_length_ = 0;
  sqlite3_stmt* find_first_ = nullptr;
  sqlite3_stmt* find_after_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* insert_record_ = nullptr;
  sqlite3_stmt* insert_entry_ = nullptr;
  std::string value_;  // the position: key value and sequence of the last row
  int64_t seq_ = 0;
};

}  // namespace engine_bench

#endif  // TESTS_ENGINE_BENCH_DIRECT_SQLITE_H_
