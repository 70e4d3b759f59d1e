/*
 * Runs the SQL for the bench's SQLite baselines, so that timings show what SQLite itself costs for
 * the same work. DirectSqlite prepares its statements once in Open; its find calls then share a
 * position, the key value and sequence of the last row found, from which GetNext seeks again.
 * HeldCursor instead keeps one statement open across calls inside a read transaction. PlainLoad
 * writes a whole file in one transaction on a connection of its own, and SyncWriteLoop leaves
 * SQLite out to time the disk alone. Open must succeed before the other calls are used.
 */
#include "direct_sqlite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "local/page_checksums.h"
#include "local/sql.h"

namespace engine_bench {
namespace {

constexpr const char* kPlainEntry = "INSERT INTO entries(key, k, seq, id) VALUES (?1, ?2, ?3, ?4)";
// CROSS JOIN keeps SQLite from reordering the tables: entries stays the outer loop, so rows come
// in key order and each record is looked up by id. HeldCursor::Next reads data as column 4 of this
// list.
constexpr const char* kWalk =
    "SELECT e.k, e.seq, r.id, r.version, r.data FROM entries AS e CROSS JOIN records AS r"
    " ON r.id = e.id WHERE e.key = ?1 ORDER BY e.k, e.seq";

// SQLite binds NULL for a null pointer, so an empty value is bound as "" to remain a zero-length
// blob. SQLITE_STATIC makes no copy: the bytes must stay in place until the statement has been
// stepped and reset or bound anew.
void BindBlob(sqlite3_stmt* statement, int index, const void* bytes, size_t length) {
  sqlite3_bind_blob(statement, index, length ? bytes : "", static_cast<int>(length), SQLITE_STATIC);
}

}  // namespace

DirectSqlite::~DirectSqlite() {
  // Statements go before the connection, since sqlite3_close refuses while any is left. Those that
  // a failed Open never prepared are null, which finalize ignores.
  for (sqlite3_stmt* statement :
       {find_first_, find_after_, record_by_id_, begin_, commit_, insert_record_, insert_entry_})
    sqlite3_finalize(statement);
  sqlite3_close(db_);
}

bool DirectSqlite::Open(const std::string& path, uint32_t record_length, bool checked, int cache_pages) {
  record_length_ = record_length;
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, checked ? engine::PageChecksumVfs() : nullptr) !=
      SQLITE_OK)
    return false;
  sqlite3_busy_timeout(db_, 5000);
  if (sqlite3_exec(db_, engine::sql::kSynchronousFull, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  // The page cache the engine's connections have (one that holds the file),
  // unless a size is given.
  const std::string cache = "PRAGMA cache_size = " + std::to_string(cache_pages);
  if (sqlite3_exec(db_, cache_pages > 0 ? cache.c_str() : engine::sql::kCacheSettings, nullptr, nullptr, nullptr) !=
      SQLITE_OK)
    return false;
  const std::pair<sqlite3_stmt**, const char*> statements[] = {
      {&find_first_, engine::sql::kFindFirst},       {&find_after_, engine::sql::kFindAfter},
      {&begin_, engine::sql::kBegin},                {&commit_, engine::sql::kCommit},
      {&insert_record_, engine::sql::kInsertRecord}, {&insert_entry_, kPlainEntry},
      {&record_by_id_, engine::sql::kRecordById},
  };
  for (auto& [statement, text] : statements)
    if (sqlite3_prepare_v3(db_, text, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) != SQLITE_OK) return false;
  return true;
}

// Expects the key value in column 0, the sequence in column 1 and the record in column 4. The
// copies are made before the reset, which invalidates the column pointers. Without a row, the
// position and the caller's buffer stay as they were.
bool DirectSqlite::TakeRow(sqlite3_stmt* statement, uint8_t* record) {
  bool found = sqlite3_step(statement) == SQLITE_ROW;
  if (found) {
    value_.assign(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                  static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
    seq_ = sqlite3_column_int64(statement, 1);
    std::memcpy(record, sqlite3_column_blob(statement, 4), record_length_);
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return found;
}

bool DirectSqlite::GetEqual(int key, const std::string& value, uint8_t* record) {
  sqlite3_bind_int64(find_after_, 1, key);
  BindBlob(find_after_, 2, value.data(), value.size());
  // Sequences written here are 0 or a row id, so -1 comes before the first duplicate of the value.
  // The seek can also land on a later value, hence the comparison below; by then the record buffer
  // and the position have already been overwritten.
  sqlite3_bind_int64(find_after_, 3, -1);
  return TakeRow(find_after_, record) && value_ == value;
}

bool DirectSqlite::GetFirst(int key, uint8_t* record) {
  sqlite3_bind_int64(find_first_, 1, key);
  return TakeRow(find_first_, record);
}

bool DirectSqlite::GetNext(int key, uint8_t* record) {
  sqlite3_bind_int64(find_after_, 1, key);
  // value_ is bound without a copy and TakeRow assigns to it while it is still bound. That works
  // because the statement is not stepped again before its bindings are cleared.
  BindBlob(find_after_, 2, value_.data(), value_.size());
  sqlite3_bind_int64(find_after_, 3, seq_);
  return TakeRow(find_after_, record);
}

// Leaves value_ and seq_ alone, so a GetNext afterwards continues from the last find. A record of
// another length counts as not found and is not copied.
bool DirectSqlite::RecordAt(int64_t id, uint8_t* record) {
  sqlite3_bind_int64(record_by_id_, 1, id);
  bool found = sqlite3_step(record_by_id_) == SQLITE_ROW &&
               sqlite3_column_bytes(record_by_id_, 1) == static_cast<int>(record_length_);
  if (found) std::memcpy(record, sqlite3_column_blob(record_by_id_, 1), record_length_);
  sqlite3_reset(record_by_id_);
  sqlite3_clear_bindings(record_by_id_);
  return found;
}

bool DirectSqlite::Exec(sqlite3_stmt* statement) {
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return rc == SQLITE_DONE;
}

bool DirectSqlite::Insert(const uint8_t* record, const uint32_t* offsets, const uint32_t* lengths, int key_count) {
  if (!Exec(begin_)) return false;
  BindBlob(insert_record_, 1, record, record_length_);
  bool ok = Exec(insert_record_);
  // Read before the entries go in, because an insert into another rowid table would replace it. If
  // the record's insert failed the id is stale, but the loop is then skipped.
  const int64_t id = sqlite3_last_insert_rowid(db_);
  for (int key = 0; ok && key < key_count; ++key) {
    sqlite3_bind_int64(insert_entry_, 1, key);
    BindBlob(insert_entry_, 2, record + offsets[key], lengths[key]);
    // With id 42, key 0 gets seq 0 and key 1 gets seq 42, which keeps equal values in key 1 apart
    // and in insertion order.
    sqlite3_bind_int64(insert_entry_, 3, key == 0 ? 0 : id);
    sqlite3_bind_int64(insert_entry_, 4, id);
    ok = Exec(insert_entry_);
  }
  if (ok) return Exec(commit_);
  sqlite3_exec(db_, engine::sql::kRollback, nullptr, nullptr, nullptr);
  return false;
}

// A successful TRUNCATE checkpoint reports 0 frames. A database not in WAL mode reports -1, so the
// second test turns that into false as well.
bool DirectSqlite::Checkpoint() {
  int frames = 0, copied = 0;
  return sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, &frames, &copied) == SQLITE_OK &&
         frames == 0;
}

bool DirectSqlite::BeginRead() {
  if (sqlite3_exec(db_, engine::sql::kBeginRead, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  // BEGIN takes the snapshot at the first read: take it now.
  return sqlite3_exec(db_, "SELECT count(*) FROM definition", nullptr, nullptr, nullptr) == SQLITE_OK;
}

void DirectSqlite::EndRead() { sqlite3_exec(db_, engine::sql::kCommit, nullptr, nullptr, nullptr); }

HeldCursor::~HeldCursor() {
  // The walk is finalized first so that no read is still pending when the transaction ends and the
  // connection closes.
  sqlite3_finalize(walk_);
  if (db_) sqlite3_exec(db_, engine::sql::kCommit, nullptr, nullptr, nullptr);
  sqlite3_close(db_);
}

bool HeldCursor::Open(const std::string& path, int key, uint32_t record_length) {
  record_length_ = record_length;
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
  sqlite3_busy_timeout(db_, 5000);
  if (sqlite3_exec(db_, engine::sql::kBeginRead, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  if (sqlite3_prepare_v3(db_, kWalk, -1, SQLITE_PREPARE_PERSISTENT, &walk_, nullptr) != SQLITE_OK) return false;
  // Bound once for the cursor's life: sqlite3_reset keeps bindings, so Next can rewind without
  // binding again.
  sqlite3_bind_int64(walk_, 1, key);
  return true;
}

bool HeldCursor::Next(uint8_t* record) {
  int rc = sqlite3_step(walk_);
  // Past the last row the walk is rewound and stepped once more. If that also yields no row, the
  // key has no entries and the call returns false instead of looping.
  if (rc == SQLITE_DONE) {
    sqlite3_reset(walk_);
    rc = sqlite3_step(walk_);
  }
  if (rc != SQLITE_ROW || sqlite3_column_bytes(walk_, 4) != static_cast<int>(record_length_)) return false;
  std::memcpy(record, sqlite3_column_blob(walk_, 4), record_length_);
  return true;
}

bool PlainLoad(const std::string& path, const uint8_t* raw, uint32_t records, uint32_t record_length,
               const uint32_t* offsets, const uint32_t* lengths, int key_count) {
  sqlite3* db = nullptr;
  sqlite3_stmt* insert_record = nullptr;
  sqlite3_stmt* insert_entry = nullptr;
  bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, engine::PageChecksumVfs()) == SQLITE_OK &&
            sqlite3_exec(db, engine::sql::kSynchronousFull, nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, engine::sql::kCacheSettings, nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, engine::sql::kBulkSettings, nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, engine::sql::kInsertRecord, -1, &insert_record, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, kPlainEntry, -1, &insert_entry, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, engine::sql::kBegin, nullptr, nullptr, nullptr) == SQLITE_OK;
  for (uint32_t i = 0; ok && i < records; ++i) {
    // Widened before multiplying: 1,000,000 records of 5,000 bytes, for example, would overflow 32
    // bits.
    const uint8_t* record = raw + static_cast<size_t>(i) * record_length;
    BindBlob(insert_record, 1, record, record_length);
    ok = sqlite3_step(insert_record) == SQLITE_DONE;
    sqlite3_reset(insert_record);
    const int64_t id = sqlite3_last_insert_rowid(db);
    for (int key = 0; ok && key < key_count; ++key) {
      sqlite3_bind_int64(insert_entry, 1, key);
      BindBlob(insert_entry, 2, record + offsets[key], lengths[key]);
      sqlite3_bind_int64(insert_entry, 3, key == 0 ? 0 : id);
      sqlite3_bind_int64(insert_entry, 4, id);
      ok = sqlite3_step(insert_entry) == SQLITE_DONE;
      sqlite3_reset(insert_entry);
    }
  }
  // Reached with ok false, the commit is skipped and closing the connection rolls the open
  // transaction back, so a failed load leaves no partial rows.
  if (ok) ok = sqlite3_exec(db, engine::sql::kCommit, nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_finalize(insert_record);
  sqlite3_finalize(insert_entry);
  sqlite3_close(db);
  return ok;
}

SyncWriteLoop::~SyncWriteLoop() {
  if (fd_ >= 0) close(fd_);
  // The file is deleted here, and Open truncates it, so the path must be one whose contents nobody
  // needs.
  if (!path_.empty()) unlink(path_.c_str());
}

bool SyncWriteLoop::Open(const std::string& path) {
  path_ = path;
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  return fd_ >= 0;
}

bool SyncWriteLoop::WriteOne() {
  constexpr size_t kBlock = 4096;
  static const std::vector<char> block(kBlock, 'w');
  // Block 255 goes to offset 1,044,480 and block 256 back to 0. The first 256 calls extend the
  // file; later ones overwrite it in place.
  const off_t offset = static_cast<off_t>((block_++ % 256) * kBlock);
  return pwrite(fd_, block.data(), kBlock, offset) == static_cast<ssize_t>(kBlock) && fdatasync(fd_) == 0;
}

}  // namespace engine_bench
