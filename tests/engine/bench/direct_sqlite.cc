#include "direct_sqlite.h"

#include <cstring>

#include "src/sql.h"

namespace engine_bench {
namespace {

void BindBlob(sqlite3_stmt* statement, int index, const void* bytes, size_t length) {
  sqlite3_bind_blob(statement, index, length ? bytes : "", static_cast<int>(length), SQLITE_STATIC);
}

}  // namespace

DirectSqlite::~DirectSqlite() {
  for (sqlite3_stmt* statement : {find_first_, find_after_, begin_, commit_, insert_record_, insert_entry_})
    sqlite3_finalize(statement);
  sqlite3_close(db_);
}

bool DirectSqlite::Open(const std::string& path, uint32_t record_length) {
  record_length_ = record_length;
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
  sqlite3_busy_timeout(db_, 5000);
  if (sqlite3_exec(db_, engine::sql::kSynchronousFull, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  const std::pair<sqlite3_stmt**, const char*> statements[] = {
      {&find_first_, engine::sql::kFindFirst},       {&find_after_, engine::sql::kFindAfter},
      {&begin_, engine::sql::kBegin},                {&commit_, engine::sql::kCommit},
      {&insert_record_, engine::sql::kInsertRecord}, {&insert_entry_, engine::sql::kInsertEntry},
  };
  for (auto& [statement, text] : statements)
    if (sqlite3_prepare_v3(db_, text, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) != SQLITE_OK) return false;
  return true;
}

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
  sqlite3_bind_int64(find_after_, 3, -1);
  return TakeRow(find_after_, record) && value_ == value;
}

bool DirectSqlite::GetFirst(int key, uint8_t* record) {
  sqlite3_bind_int64(find_first_, 1, key);
  return TakeRow(find_first_, record);
}

bool DirectSqlite::GetNext(int key, uint8_t* record) {
  sqlite3_bind_int64(find_after_, 1, key);
  BindBlob(find_after_, 2, value_.data(), value_.size());
  sqlite3_bind_int64(find_after_, 3, seq_);
  return TakeRow(find_after_, record);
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
  const int64_t id = sqlite3_last_insert_rowid(db_);
  for (int key = 0; ok && key < key_count; ++key) {
    sqlite3_bind_int64(insert_entry_, 1, key);
    BindBlob(insert_entry_, 2, record + offsets[key], lengths[key]);
    sqlite3_bind_int64(insert_entry_, 3, key == 0 ? 0 : 1);
    sqlite3_bind_int64(insert_entry_, 4, id);
    sqlite3_bind_int64(insert_entry_, 5, id);  // the ticket: a new record's id, as the engine draws it
    ok = Exec(insert_entry_);
  }
  if (ok) return Exec(commit_);
  sqlite3_exec(db_, engine::sql::kRollback, nullptr, nullptr, nullptr);
  return false;
}

}  // namespace engine_bench
