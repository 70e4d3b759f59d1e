#include "local/sqlite_handle.h"

#include <chrono>
#include <thread>
#include "local/page_checksums.h"

namespace engine {

namespace {

constexpr int kBusyTimeoutMs = 5000;  // then kFileBusy

// The wait for a lock another connection holds (most often another End's
// short write): polled every 100 us at first, then every 500 us, then every
// 2 ms, until about kBusyTimeoutMs have passed. SQLite's own timeout sleeps
// up to 100 ms a time, which turned a queue of writers into a queue of
// sleeps far longer than the writes they waited for.
int WaitBriefly(void*, int count) {
  constexpr int kFast = 20, kMedium = 40;  // 2 ms, then 10 ms more
  const int64_t slept_us = count < kFast ? count * 100
                         : count < kMedium ? kFast * 100 + (count - kFast) * 500
                                           : kFast * 100 + (kMedium - kFast) * 500 + int64_t{count - kMedium} * 2000;
  if (slept_us >= int64_t{kBusyTimeoutMs} * 1000) return 0;
  const int pause_us = count < kFast ? 100 : count < kMedium ? 500 : 2000;
  std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
  return 1;
}

void WaitForOthers(sqlite3* db) { sqlite3_busy_handler(db, WaitBriefly, nullptr); }

}  // namespace

std::string PlainFileName(const std::string& name) {
  // A build with URI names on reads a name that begins with "file:" as a
  // URI; "./" before it makes it the relative name it is. An absolute name
  // begins with "/" (or a drive or "\\" on Windows) and is never one.
  if (name.compare(0, 5, "file:") == 0) return "./" + name;
  return name;
}

Status StatusFromSqlite(int rc) {
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return kOk;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return kFileBusy;
    case SQLITE_CONSTRAINT: return kDuplicateKey;
    case SQLITE_READONLY: return kReadOnly;
    case SQLITE_CANTOPEN: return kFileNotFound;
    default: return kIoError;  // corrupt, I/O error, not a database any more, full disk
  }
}

Connection::~Connection() { Close(); }

void Connection::Close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

int Connection::Open(const std::string& path, int flags) {
  Close();
  // One user at a time (the engine serializes each connection's calls): no
  // mutex of SQLite's own around every call.
  int rc = sqlite3_open_v2(PlainFileName(path).c_str(), &db_, (flags & ~SQLITE_OPEN_URI) | SQLITE_OPEN_NOMUTEX,
                           PageChecksumVfs());
  if (rc != SQLITE_OK) return rc;
  sqlite3_extended_result_codes(db_, 1);
  WaitForOthers(db_);
  return SQLITE_OK;
}

namespace {

// `path` as a URI with `parameters`: every byte of the name percent-encoded,
// so that nothing in it can be read as URI syntax; the parameters are ours.
std::string UriOf(const std::string& path, const char* parameters) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    uri.push_back('%');
    uri.push_back(kHex[c >> 4]);
    uri.push_back(kHex[c & 15]);
  }
  return uri + parameters;
}

}  // namespace

int Connection::OpenReadOnlySharedIndex(const std::string& path) {
  const std::string uri = UriOf(path, "?mode=ro&readonly_shm=1");
  Close();
  int rc = sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                           PageChecksumVfs());
  if (rc != SQLITE_OK) return rc;
  sqlite3_extended_result_codes(db_, 1);
  WaitForOthers(db_);
  return SQLITE_OK;
}

int Connection::OpenImmutable(const std::string& path) {
  const std::string uri = UriOf(path, "?immutable=1");
  Close();
  int rc = sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                           PageChecksumVfs());
  if (rc != SQLITE_OK) return rc;
  sqlite3_extended_result_codes(db_, 1);
  return SQLITE_OK;
}

void Connection::WaitForLocks(bool wait) {
  if (!db_) return;
  if (wait) WaitForOthers(db_);
  else sqlite3_busy_timeout(db_, 0);
}

int Connection::Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

Statement::~Statement() { sqlite3_finalize(stmt_); }

int Statement::Prepare(sqlite3* db, const char* sql) {
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
}

void Step::Blob(int index, std::string_view bytes) {
  if (bytes.empty())
    sqlite3_bind_zeroblob(stmt_, index, 0);
  else
    sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
}

int Step::Run() {
  int rc;
  while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string Step::ColumnBytes(int column) const {
  const void* data = sqlite3_column_blob(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  if (!data || size <= 0) return {};
  return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace engine
