// Thin RAII around SQLite: a connection and its prepared statements.
//
// A Statement is prepared once per open file. Every use goes through a
// Step, which resets the statement when it goes out of scope: a statement
// left unreset would hold a read snapshot and starve checkpoints. Copy
// column data out before the Step ends. Not thread-safe; one user at a time.
#ifndef ENGINE_SRC_SQLITE_HANDLE_H_
#define ENGINE_SRC_SQLITE_HANDLE_H_

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/status.h"

namespace engine {

// `name` in a form SQLite never reads as a URI, naming the same file: a
// caller's name is a file name, whatever it begins with.
std::string PlainFileName(const std::string& name);

// What a SQLite result code means to a caller.
Status StatusFromSqlite(int rc);

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // SQLITE_OK or the result code; the connection waits up to 5 s on a lock.
  // Every open goes through the layer that checks page checksums
  // (page_checksums.h); a file without them reads as it always did.
  // `path` is a canonical path from file_identity.h, in the form SQLite takes;
  // it names a file, never a URI, whatever the flags or SQLite's build say.
  int Open(const std::string& path, int flags);
  // Opens `path` read-only as an immutable file: no locks, no -wal or -shm.
  // Only for a file nothing can write (open_failure.h's NoWriterCanExist).
  int OpenImmutable(const std::string& path);
  // Opens `path` read-only beside its -shm, which is opened read-only too:
  // nothing of the file or its companions is written, not even at the close.
  int OpenReadOnlySharedIndex(const std::string& path);
  void Close();
  // The system's error code of the last failed file operation.
  int SystemError() const { return db_ ? sqlite3_system_errno(db_) : 0; }
  // Runs SQL text without results (schema, pragmas, transaction control).
  int Exec(const char* sql);
  sqlite3* get() const { return db_; }
  // Whether a lock another connection holds is waited for (the busy
  // timeout) or refused at once.
  void WaitForLocks(bool wait);

 private:
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement() = default;
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int Prepare(sqlite3* db, const char* sql);
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// One execution of a statement: bind, step, read columns; resets on exit.
class Step {
 public:
  explicit Step(Statement& statement) : stmt_(statement.get()) {}
  ~Step() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;

  // A zero-length value binds as an empty blob, never as NULL. The bytes
  // are not copied: they must outlive the Step.
  void Blob(int index, std::string_view bytes);
  void Int(int index, int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
  // A text that outlives the Step, such as a named constant.
  void Text(int index, std::string_view text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Next() { return sqlite3_step(stmt_); }
  // Steps to completion: SQLITE_OK when done, else the error code.
  int Run();

  int64_t ColumnInt(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string ColumnBytes(int column) const;
  bool ColumnIsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

 private:
  sqlite3_stmt* stmt_;
};

}  // namespace engine

#endif  // ENGINE_SRC_SQLITE_HANDLE_H_
