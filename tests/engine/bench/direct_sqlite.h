// The engine's own SQL statements issued straight through the sqlite3 C API,
// as the baseline the bench holds the engine against.
//
// Each read does what the engine's store does for one call, with the same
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

  // Opens the file as the engine does (WAL, synchronous=FULL, through its
  // page checking layer, so that what it writes keeps the page checksums)
  // and prepares the statements. `checked` false: through SQLite's own VFS,
  // for reads only. A page cache of `cache_pages` pages when above 0, else
  // the engine's.
  bool Open(const std::string& path, uint32_t record_length, bool checked = true, int cache_pages = 0);
  sqlite3* get() const { return db_; }

  // The first record whose key `key` equals `value`; false when there is none.
  bool GetEqual(int key, const std::string& value, uint8_t* record);
  // The first record of key `key`, then the one after the last one returned.
  bool GetFirst(int key, uint8_t* record);
  bool GetNext(int key, uint8_t* record);
  // The record at position (id) `id`, as Get Direct in a key without
  // duplicates reads it; false when there is none.
  bool RecordAt(int64_t id, uint8_t* record);
  // One insert transaction, as a plain program would write it: the record
  // and its entry in each of `key_count` keys at the given offsets and
  // lengths, seq given outright (0 in key 0, which is unique, else the
  // record's id).
  bool Insert(const uint8_t* record, const uint32_t* offsets, const uint32_t* lengths, int key_count);

  // Copies the whole log into the file and empties it; false when it could
  // not (a reader held part of it).
  bool Checkpoint();

  // A read transaction held from BeginRead to EndRead: the calls between
  // run their SQL inside it, with no transaction of their own.
  bool BeginRead();
  void EndRead();

  const char* error() const { return sqlite3_errmsg(db_); }

 private:
  // Steps a find statement and takes its row as the position; false at the end.
  bool TakeRow(sqlite3_stmt* statement, uint8_t* record);
  bool Exec(sqlite3_stmt* statement);

  sqlite3* db_ = nullptr;
  uint32_t record_length_ = 0;
  sqlite3_stmt* find_first_ = nullptr;
  sqlite3_stmt* find_after_ = nullptr;
  sqlite3_stmt* record_by_id_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* insert_record_ = nullptr;
  sqlite3_stmt* insert_entry_ = nullptr;
  std::string value_;  // the position: key value and sequence of the last row
  int64_t seq_ = 0;
};

// One statement over a whole key's order, stepped and never re-seeked,
// in one read transaction held for the cursor's life: what a read costs
// SQLite when nothing at all is done between two rows.
class HeldCursor {
 public:
  HeldCursor() = default;
  HeldCursor(const HeldCursor&) = delete;
  HeldCursor& operator=(const HeldCursor&) = delete;
  ~HeldCursor();

  bool Open(const std::string& path, int key, uint32_t record_length);
  // The next record of the key's order; after the last, the first again.
  bool Next(uint8_t* record);

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* walk_ = nullptr;
  uint32_t record_length_ = 0;
};

// Loads `records` records of `record_length` bytes from `raw` into an empty
// data file in one transaction, as a plain program would: each record and
// its entries in the keys at `offsets`/`lengths` (duplicates allowed in all
// but key 0, seq the record's id), with the bulk load's connection settings.
bool PlainLoad(const std::string& path, const uint8_t* raw, uint32_t records, uint32_t record_length,
               const uint32_t* offsets, const uint32_t* lengths, int key_count);

// 4 KiB written with pwrite and made durable with fdatasync, at the offset
// of the next block of a file of its own, going round a 1 MiB file.
class SyncWriteLoop {
 public:
  SyncWriteLoop() = default;
  SyncWriteLoop(const SyncWriteLoop&) = delete;
  SyncWriteLoop& operator=(const SyncWriteLoop&) = delete;
  ~SyncWriteLoop();
  bool Open(const std::string& path);
  bool WriteOne();

 private:
  int fd_ = -1;
  std::string path_;
  uint64_t block_ = 0;
};

}  // namespace engine_bench

#endif  // TESTS_ENGINE_BENCH_DIRECT_SQLITE_H_
