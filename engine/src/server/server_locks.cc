#include "server/server_locks.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "server/pg_sql.h"

namespace engine {

namespace {

// One statement with text parameters and text results; owns its result.
class Query {
 public:
  Query(PGconn* conn, const char* sql, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    result_ = PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = result_ ? PQresultStatus(result_) : PGRES_FATAL_ERROR;
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) return;
    const char* state = result_ ? PQresultErrorField(result_, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";
    if (PQstatus(conn) != CONNECTION_OK || code.rfind("08", 0) == 0 || code.rfind("57P", 0) == 0)
      status_ = kConnectionLost;
    else if (code == "40P01")  // deadlock_detected
      status_ = kDeadlock;
    else if (code == "55P03")  // lock_not_available: the lock-wait limit passed
      status_ = kRecordLocked;
    else
      status_ = kIoError;
  }
  ~Query() { PQclear(result_); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Status status() const { return status_; }
  int rows() const { return status_ == kOk ? PQntuples(result_) : 0; }
  std::string Text(int row, int column) const { return PQgetvalue(result_, row, column); }
  int64_t Int(int row, int column) const { return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10); }
  bool True(int row, int column) const { return Text(row, column) == "t"; }

 private:
  PGresult* result_ = nullptr;
  Status status_ = kOk;
};

std::string Number(int64_t value) { return std::to_string(value); }
int64_t Unsigned(int32_t value) { return static_cast<int64_t>(static_cast<uint32_t>(value)); }

}  // namespace

Status ServerLocks::Ready(PGconn** conn) {
  Status status = kOk;
  *conn = connection_(&status);
  NoteSession();
  if (!*conn) return status == kOk ? kConnectionLost : status;
  return kOk;
}

void ServerLocks::NoteSession() {
  const uint64_t session = session_();
  if (session == locked_on_) return;
  // The server freed them with the session; their blocks are told.
  for (const auto& [key, held] : held_) lost_.insert(held.holder);
  held_.clear();
  locked_on_ = session;
}

bool ServerLocks::TakeLoss(const LockOwner& owner) {
  std::lock_guard lock(mutex_);
  NoteSession();
  if (lost_.erase(owner.holder) == 0) return false;
  // A lock taken on the new session before the block was told goes too:
  // the block holds none afterwards.
  if (HoldsFor(owner.holder)) UnlockEvery(owner.holder);
  return true;
}

bool ServerLocks::HoldsFor(uint64_t holder) const {
  for (const auto& [key, held] : held_)
    if (held.holder == holder) return true;
  return false;
}

Status ServerLocks::KeyOf(PGconn* conn, const LockTarget& target, Key* key) {
  if (!oids_known_) {
    Query oids(conn, pg_sql::kOids, {schema_ + ".records", schema_ + ".entries"});
    if (oids.status() != kOk) return oids.status();
    if (oids.rows() != 1 || oids.Text(0, 0).empty() || oids.Text(0, 1).empty()) return kFileNotFound;
    records_oid_ = static_cast<int32_t>(static_cast<uint32_t>(oids.Int(0, 0)));
    entries_oid_ = static_cast<int32_t>(static_cast<uint32_t>(oids.Int(0, 1)));
    oids_known_ = true;
  }
  if (target.kind == LockTarget::Kind::kRecord) {
    if (target.position < 0 || target.position > UINT32_MAX) return kIoError;
    *key = Key{records_oid_, static_cast<int32_t>(static_cast<uint32_t>(target.position))};
    return kOk;
  }
  uint32_t hash = 2166136261u ^ static_cast<uint32_t>(target.key);  // FNV-1a
  for (unsigned char c : target.sort_key) hash = (hash ^ c) * 16777619u;
  *key = Key{entries_oid_, static_cast<int32_t>(hash)};
  return kOk;
}

Status ServerLocks::Acquire(const LockOwner& owner, const LockTarget& target, LockKind kind, LockWait wait,
                            std::chrono::milliseconds limit) {
  std::lock_guard lock(mutex_);
  PGconn* conn;
  if (Status status = Ready(&conn); status != kOk) return status;
  Key key;
  if (Status status = KeyOf(conn, target, &key); status != kOk) return status;
  if (auto it = held_.find(key); it != held_.end()) {
    if (it->second.holder == owner.holder) return kOk;
    // Another block of this client: it cannot let go while this one waits.
    return wait == LockWait::kNoWait ? kRecordLocked : kDeadlock;
  }
  const std::vector<std::string> params = {Number(key.table), Number(key.value)};
  Query attempt(conn, pg_sql::kTryLock, params);
  if (attempt.status() != kOk) return attempt.status();
  if (!attempt.True(0, 0)) {
    if (wait == LockWait::kNoWait || limit.count() <= 0) return kRecordLocked;
    // Waits on the server, which sees cycles between sessions; the session's
    // own lock_timeout comes back afterwards.
    Query set(conn, pg_sql::kSetLockTimeout, {Number(limit.count()) + "ms"});
    if (set.status() != kOk) return set.status();
    const std::string before = set.Text(0, 0);
    Query waited(conn, pg_sql::kLock, params);
    Query restore(conn, pg_sql::kRestoreLockTimeout, {before});
    if (waited.status() != kOk) return waited.status();
  }
  held_[key] = Held{owner.holder, kind};
  return kOk;
}

Status ServerLocks::CheckFree(const LockOwner& owner, const LockTarget& target) {
  std::lock_guard lock(mutex_);
  PGconn* conn;
  if (Status status = Ready(&conn); status != kOk) return status;
  Key key;
  if (Status status = KeyOf(conn, target, &key); status != kOk) return status;
  if (auto it = held_.find(key); it != held_.end()) return it->second.holder == owner.holder ? kOk : kRecordLocked;
  Query held(conn, pg_sql::kHeldElsewhere, {Number(Unsigned(key.table)), Number(Unsigned(key.value))});
  if (held.status() != kOk) return held.status();
  return held.True(0, 0) ? kRecordLocked : kOk;
}

void ServerLocks::Unlock(PGconn* conn, const Key& key) {
  Query unlock(conn, pg_sql::kUnlock, {Number(key.table), Number(key.value)});
}

void ServerLocks::Release(const LockOwner& owner, const LockTarget& target) {
  std::lock_guard lock(mutex_);
  PGconn* conn;
  if (Ready(&conn) != kOk) return;
  Key key;
  if (KeyOf(conn, target, &key) != kOk) return;
  auto it = held_.find(key);
  if (it == held_.end() || it->second.holder != owner.holder) return;
  held_.erase(it);
  Unlock(conn, key);
}

void ServerLocks::ReleaseAll(const LockOwner& owner) {
  std::lock_guard lock(mutex_);
  // The open ends: nobody is left to tell, and locks a lost session took
  // with it need no statement (nor a session made again for one).
  NoteSession();
  lost_.erase(owner.holder);
  if (HoldsFor(owner.holder)) UnlockEvery(owner.holder);
}

void ServerLocks::UnlockEvery(uint64_t holder) {
  PGconn* conn;
  if (Ready(&conn) != kOk) return;
  for (auto it = held_.begin(); it != held_.end();) {
    if (it->second.holder != holder) {
      ++it;
      continue;
    }
    Unlock(conn, it->first);
    it = held_.erase(it);
  }
}

Status ServerLocks::ListUsers(std::vector<LockUser>* users) {
  std::lock_guard lock(mutex_);
  PGconn* conn;
  if (Status status = Ready(&conn); status != kOk) return status;
  Key key;
  if (Status status = KeyOf(conn, LockTarget::Record(0), &key); status != kOk) return status;
  Query holders(conn, pg_sql::kHolders, {Number(Unsigned(key.table))});
  if (holders.status() != kOk) return holders.status();
  for (int row = 0; row < holders.rows(); ++row) {
    const int64_t pid = holders.Int(row, 0);
    if (users->empty() || users->back().process_id != pid) {
      LockUser user;
      user.process_id = pid;  // the server process of the session
      user.user = holders.Text(row, 1);
      user.host = holders.Text(row, 2);
      user.program = holders.Text(row, 3);
      user.since = holders.Int(row, 4);
      users->push_back(std::move(user));
    }
    LockHolding held;
    held.kind = LockKind::kUnknown;  // the server does not keep the kind
    held.target = LockTarget::Record(holders.Int(row, 5));
    users->back().locks.push_back(held);
  }
  return kOk;
}

}  // namespace engine
