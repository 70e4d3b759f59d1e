// Thin RAII around libpq for the server store: one connection, its prepared
// statements, binary parameters and results, and what a failure means as a
// status.
//
// Every statement is prepared once per connection and run with binary
// parameters and a binary result, so a call costs one round trip. Not
// thread-safe; one user at a time.
//
// Limits of one round trip, in this order: the session's lock_timeout (a
// change waiting on a row), its statement_timeout, and the engine's own call
// limit, past which the query is cancelled and the connection dropped (the
// server may have done the statement: sent() tells whether it got it). Each
// session also pins search_path to pg_catalog, pg_temp, so no name in a
// statement or in an older file's functions can resolve to another role's
// object. libpq's notices never reach standard error: they are kept for the
// call's message.
#ifndef ENGINE_SRC_PG_CONNECTION_H_
#define ENGINE_SRC_PG_CONNECTION_H_

#include <libpq-fe.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/link_file.h"
#include "server/pg_sql.h"
#include "core/status.h"

namespace engine {

// The limits every session gets, in milliseconds. Tests shorten them with
// RECLINK_SERVER_LIMITS="LOCK,STATEMENT,CALL" (three numbers of milliseconds,
// each larger than the one before); anything else there is ignored.
struct ServerLimits {
  int lock_ms = 5000;
  int statement_ms = 15000;
  int call_ms = 20000;
};
const ServerLimits& Limits();

// The round trips every connection of the process has made through Prepare,
// Run, Query and Exec (a Connect's settings included): what a test counts to
// show what a call costs.
uint64_t RoundTrips();

// kOk when the connection string holds no password and parses; else
// kServerUnavailable (a password: nothing may be sent) or kNotARecordFile
// (it does not parse), with `problem` saying which.
Status CheckConnectionString(const std::string& server, std::string* problem);

// The result of one statement; owns the PGresult.
class PgResult {
 public:
  PgResult() = default;
  explicit PgResult(PGresult* result) : result_(result) {}
  ~PgResult() { PQclear(result_); }
  PgResult(PgResult&& other) noexcept : result_(other.result_), bad_(other.bad_) { other.result_ = nullptr; }
  PgResult& operator=(PgResult&& other) noexcept {
    std::swap(result_, other.result_);
    std::swap(bad_, other.bad_);
    return *this;
  }
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;

  PGresult* get() const { return result_; }
  int rows() const { return PQntuples(result_); }
  bool null(int row, int column) const { return PQgetisnull(result_, row, column); }
  // Binary columns: int8, int4, bool, bytea. A value that is not there or
  // not of that type and size reads as 0 or empty and makes bad() true: a
  // server's answer is checked before it is used.
  int64_t Int64(int row, int column) const;
  int32_t Int32(int row, int column) const;
  bool Bool(int row, int column) const;
  std::string Bytes(int row, int column) const;
  // A text column (results of Exec).
  std::string Text(int row, int column) const;
  // A text column holding a whole number in int range; false when it does not.
  bool TextInt(int row, int column, int* value) const;
  bool bad() const { return bad_; }

 private:
  // The value's bytes when it is there, of type `oid` and `size` bytes (any
  // size when `size` < 0); else null, and bad() from now on.
  const char* Value(int row, int column, unsigned oid, int size) const;

  PGresult* result_ = nullptr;
  mutable bool bad_ = false;
};

// Parameters of one statement in binary form.
class PgParams {
 public:
  PgParams& Int32(int32_t value);
  PgParams& Int64(int64_t value);
  // The bytes are copied.
  PgParams& Bytes(std::string_view bytes);
  PgParams& Text(std::string_view text);
  // A one-dimensional bytea[] of `elements`, none null.
  PgParams& BytesArray(const std::vector<std::string>& elements);

  int count() const { return static_cast<int>(values_.size()); }
  const char* const* values() const;
  const int* lengths() const { return lengths_.data(); }
  const int* formats() const { return formats_.data(); }

 private:
  std::vector<std::string> values_;
  mutable std::vector<const char*> pointers_;
  std::vector<int> lengths_, formats_;
};

class PgConnection {
 public:
  PgConnection() = default;
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Connects to the link's server with the session settings every store
  // needs (the limits above, no idle timeouts, the pinned search_path, READ
  // COMMITTED, synchronous commit), overriding what a role or database sets:
  // kServerUnavailable when it cannot, `problem` saying why in the server's
  // or libpq's words.
  // `application`: the session's application_name unless the link gives one.
  Status Connect(const std::string& server, std::string* problem, const std::string& application = "reclink");
  void Close();
  PGconn* get() const { return conn_; }
  // True once the connection broke; the next use must Connect again.
  bool broken() const { return !conn_ || PQstatus(conn_) != CONNECTION_OK; }
  // Reads what an idle connection has been sent, without waiting: a server
  // that closed the session is seen here, before a call sends anything.
  // True when the connection is still good.
  bool StillUp();
  // True when the last round trip's statement reached the server in full
  // (so it may have been done even if no answer came).
  bool sent() const { return sent_; }
  // True when the last round trip was given up at the call limit.
  bool timed_out() const { return timed_out_; }
  // The notices and warnings the server sent since the last TakeNotices.
  std::string TakeNotices() {
    warned_ = false;
    return std::exchange(notices_, std::string());
  }
  // True when one of them is a warning.
  bool warned() const { return warned_; }

  // Prepares `text` under `name` (parameter types come from the text's casts).
  Status Prepare(const char* name, const std::string& text, std::string* problem);
  // Runs a prepared statement, binary in and out. On failure `result` is
  // still the server's answer (SQLSTATE, message) when there is one.
  Status Run(const char* name, const PgParams& params, PgResult* result);
  // Runs one SQL statement unprepared, binary in and out.
  Status Query(const char* sql, const PgParams& params, PgResult* result);
  // Runs SQL text (schema work, transaction control), text results.
  // `allowance_ms`: a lock wait the statements are allowed beyond the
  // session's limits, which the call limit grows by.
  Status Exec(const std::string& sql, PgResult* result, int allowance_ms = 0);
  Status Exec(const std::string& sql) {
    PgResult ignored;
    return Exec(sql, &ignored);
  }
  // Runs SQL text with a binary result, one row at a time: `row` gets a
  // result of one row and may stop the run with a status other than kOk.
  template <class Row>
  Status Stream(const std::string& sql, Row&& row) {
    return StreamParams(sql, PgParams(), std::forward<Row>(row));
  }
  template <class Row>
  Status StreamParams(const std::string& sql, const PgParams& params, Row&& row);

  // The last error, in the server's or libpq's words.
  std::string Message(const PgResult& result) const;

  // The identifier quoted for SQL text ("name"), or empty when it cannot be.
  std::string QuoteIdentifier(std::string_view name) const;

  // What a finished statement's result means as a status.
  Status StatusOf(const PgResult& result) const;

 private:
  // Sends with `send` and waits for every result within the call limit: the
  // first error, else the last result, in `result`.
  template <class Send>
  Status RoundTrip(Send&& send, PgResult* result, int allowance_ms = 0);
  // Waits until the socket is readable (or writable too when `write`), up to
  // `deadline_ms` of the monotonic clock: false at the deadline.
  bool Wait(bool write, int64_t deadline_ms) const;
  // Cancels the running statement and drops the connection.
  void GiveUp();
  static void KeepNotice(void* self, const PGresult* notice);

  PGconn* conn_ = nullptr;
  bool sent_ = false;
  bool timed_out_ = false;
  std::string notices_;
  bool warned_ = false;
  bool ending_ = false;  // the server said it ends the session
};

// The SQLSTATE of a failed result, or empty.
std::string SqlState(const PgResult& result);

template <class Row>
Status PgConnection::StreamParams(const std::string& sql, const PgParams& params, Row&& row) {
  if (!conn_) return kConnectionLost;
  // Whole-file work streams as long as the file is big: no statement limit.
  if (PQtransactionStatus(conn_) == PQTRANS_INTRANS) {
    if (Status status = Exec(pg_sql::kNoStatementLimit); status != kOk) return status;
  }
  if (!PQsendQueryParams(conn_, sql.c_str(), params.count(), nullptr, params.values(), params.lengths(),
                         params.formats(), 1) ||
      !PQsetSingleRowMode(conn_))
    return broken() ? kConnectionLost : kIoError;
  Status status = kOk;
  // Every result is taken, also after a stop, so the connection is ready again.
  while (PGresult* next = PQgetResult(conn_)) {
    PgResult result(next);
    ExecStatusType type = PQresultStatus(next);
    if (type == PGRES_SINGLE_TUPLE) {
      if (status == kOk) status = row(result);
    } else if (type != PGRES_TUPLES_OK && status == kOk) {
      status = StatusOf(result);
    }
  }
  return status;
}

}  // namespace engine

#endif  // ENGINE_SRC_PG_CONNECTION_H_
