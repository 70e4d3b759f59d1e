/*
 * Turns lock requests on records and key values into session advisory locks on the server, and
 * keeps in `held_` which block owns each. Methods about to send a statement first go through
 * Ready, which empties `held_` if the session has changed. A locking read passes its finding
 * through `reading_`: BeginLockedRead, AddReadParams, Looked, then Acquire, then EndLockedRead. A
 * change that frees a lock passes it through `releasing_`: ReleasedByNextChange, LetGoWithChange,
 * Changed. The private helpers take no mutex; their callers hold it.
 */
#include "server/server_locks.h"

#include <string>
#include <vector>

#include "server/pg_sql.h"
#include "server/session_name.h"

namespace engine {

namespace {

// Positions and oids are unsigned but kept as int32_t, the type the advisory lock functions take.
// Going through uint32_t avoids sign extension: -1 gives 4294967295, not -1.
int64_t Unsigned(int32_t value) { return static_cast<int64_t>(static_cast<uint32_t>(value)); }

// What a failed lock statement means.
Status LockStatus(Status status, const PgResult& result) {
  if (status == kOk || status == kConnectionLost) return status;
  const std::string state = SqlState(result);
  if (state == "40P01") return kDeadlock;                        // deadlock_detected
  if (state == "55P03" || state == "57014") return kRecordLocked;  // lock_not_available, the statement's limit
  return kIoError;
}

}  // namespace

Status ServerLocks::Ready(PgConnection** conn) {
  Status status = kOk;
  *conn = connection_(&status);
  // Must follow connection_, which may have made a new connection with a new number, and runs even
  // when that failed, so that `held_` never outlives its session.
  NoteSession();
  // A null connection never comes with kOk, so callers need to test only the status.
  if (!*conn) return status == kOk ? kConnectionLost : status;
  return kOk;
}

void ServerLocks::NoteSession() {
  // Locks taken on session 1 are lost when the number turns 0 (down); when it then turns 2,
  // `held_` is already empty and no holder is added again.
  const uint64_t session = session_();
  if (session == locked_on_) return;
  // The server freed them with the session; their blocks are told.
  for (const auto& [key, held] : held_) lost_.insert(held.holder);
  held_.clear();
  locked_on_ = session;
}

bool ServerLocks::TakeLoss(const LockOwner& owner) {
  std::lock_guard lock(mutex_);
  // NoteSession rather than Ready: asking about a loss does not by itself connect again.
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

ServerLocks::Key ServerLocks::RecordKey(int64_t position) const {
  // Does no range check and needs `records_oid_` to be known. Position 3000000000 is stored as
  // -1294967296, and Unsigned turns it back.
  return Key{records_oid_, static_cast<int32_t>(static_cast<uint32_t>(position))};
}

Status ServerLocks::KeyOf(PgConnection* conn, const LockTarget& target, Key* key) {
  // The two flags differ because Looked learns only the records table's oid; a key value may still
  // need the query after that.
  if (!records_known_ || (target.kind == LockTarget::Kind::kKeyValue && !entries_known_)) {
    PgResult oids;
    Status status = conn->Query(pg_sql::kOids, PgParams().Text(schema_ + ".records").Text(schema_ + ".entries"), &oids);
    if (status != kOk) return status;
    if (oids.rows() != 1 || oids.null(0, 0) || oids.null(0, 1)) return kFileNotFound;
    records_oid_ = static_cast<int32_t>(static_cast<uint32_t>(oids.Int64(0, 0)));
    entries_oid_ = static_cast<int32_t>(static_cast<uint32_t>(oids.Int64(0, 1)));
    // Checked before the flags are set, so an unreadable answer is not kept as the file's oids.
    if (oids.bad()) return kIoError;
    records_known_ = entries_known_ = true;
  }
  if (target.kind == LockTarget::Kind::kRecord) {
    // A position outside 32 bits would be cut to another record's key and lock that one instead.
    if (target.position < 0 || target.position > UINT32_MAX) return kIoError;
    *key = RecordKey(target.position);
    return kOk;
  }
  // The key number goes into the starting value, so equal sort keys under different key numbers
  // hash apart. Different sort keys may still collide; they then share one lock, which can refuse
  // needlessly but cannot miss a conflict. With key 0 and an empty sort key the hash is
  // 2166136261, stored as -2128831035.
  uint32_t hash = 2166136261u ^ static_cast<uint32_t>(target.key);  // FNV-1a
  for (unsigned char c : target.sort_key) hash = (hash ^ c) * 16777619u;
  *key = Key{entries_oid_, static_cast<int32_t>(hash)};
  return kOk;
}

void ServerLocks::BeginLockedRead(const LockOwner& owner, LockKind kind, int64_t single) {
  std::lock_guard lock(mutex_);
  // Starts from a blank state, so an earlier read's finding cannot be claimed for this one.
  reading_ = Reading{};
  reading_.armed = true;
  reading_.owner = owner;
  reading_.kind = kind;
  reading_.single = single;
}

void ServerLocks::AddReadParams(PgParams* params) const {
  std::string positions = "{";
  for (const auto& [key, held] : held_) {
    // Key value locks are left out: their number is a hash, not a position. Record locks on 5 and
    // 9 give "{5,9}", none gives "{}".
    if (key.table != records_oid_ || !records_known_) continue;
    if (positions.size() > 1) positions += ',';
    positions += std::to_string(Unsigned(key.value));
  }
  positions += '}';
  params->Text(positions).Int64(reading_.single);
}

void ServerLocks::Looked(bool found, int64_t position, const PgResult& result, int column) {
  std::lock_guard lock(mutex_);
  // One read uses up the arming; a further read before EndLockedRead does not lock.
  reading_.armed = false;
  reading_.looked = true;
  reading_.position = position;
  reading_.found = Reading::Found::kNothing;
  if (!found) return;
  // Three columns start at `column`: whether the lock was taken (null if the session held it
  // before), whether the single lock was let go, and the records table's oid. Keeping the oid
  // spares the following Acquire the query in KeyOf.
  const int32_t table = result.Int32(0, column + 2);
  if (result.bad()) return;
  records_oid_ = table;
  records_known_ = true;
  if (result.null(0, column)) {
    reading_.found = Reading::Found::kHeld;
    return;
  }
  reading_.found = result.Bool(0, column) ? Reading::Found::kTaken : Reading::Found::kRefused;
  reading_.let_go = !result.null(0, column + 1) && result.Bool(0, column + 1);
}

void ServerLocks::ReleasedByNextChange(const LockOwner& owner, const LockTarget& target) {
  std::lock_guard lock(mutex_);
  // Cleared first, so a request that does not qualify also cancels an earlier one.
  releasing_ = -1;
  if (target.kind != LockTarget::Kind::kRecord || !records_known_) return;
  auto it = held_.find(RecordKey(target.position));
  if (it == held_.end() || it->second.holder != owner.holder) return;
  releasing_holder_ = owner.holder;
  releasing_ = target.position;
}

int64_t ServerLocks::LetGoWithChange(int64_t position) {
  std::lock_guard lock(mutex_);
  // A change of another record cancels the request: with 7 waiting, a change of 9 gets -1, and so
  // does a later change of 7.
  if (releasing_ < 0 || releasing_ != position) {
    releasing_ = -1;
    return -1;
  }
  // Only a lock the session holds now: an unlock of another is a warning.
  auto it = held_.find(RecordKey(position));
  if (it == held_.end() || it->second.holder != releasing_holder_) releasing_ = -1;
  return releasing_;
}

void ServerLocks::Changed(int64_t position, bool made) {
  std::lock_guard lock(mutex_);
  if (releasing_ < 0 || releasing_ != position) return;
  releasing_ = -1;
  // A change that was not made leaves the lock in place, so `held_` keeps it.
  if (!made) return;
  auto it = held_.find(RecordKey(position));
  if (it != held_.end() && it->second.holder == releasing_holder_) held_.erase(it);
}

bool ServerLocks::Claim(const LockOwner& owner, const LockTarget& target, Reading::Found* found) {
  if (!reading_.looked || target.kind != LockTarget::Kind::kRecord || target.position != reading_.position ||
      owner.holder != reading_.owner.holder)
    return false;
  // Cleared so that a finding answers one Acquire only. A record the session already held returns
  // false here, and Acquire then looks in `held_` to see which block has it.
  reading_.looked = false;
  *found = reading_.found;
  return *found == Reading::Found::kTaken || *found == Reading::Found::kRefused;
}

void ServerLocks::EndLockedRead() {
  std::lock_guard lock(mutex_);
  const Reading reading = reading_;
  reading_ = Reading{};
  // A claimed finding has `looked` cleared, so the usual read ends here without a statement.
  if (!reading.looked || reading.found != Reading::Found::kTaken) return;
  // The read took a lock that nothing claimed (the read failed after it):
  // it goes back, and a single lock it let go is taken again where it can be.
  PgConnection* conn;
  if (Ready(&conn) != kOk) return;
  Unlock(conn, RecordKey(reading.position));
  if (!reading.let_go) return;
  const Key previous = RecordKey(reading.single);
  PgResult again;
  // `held_` still lists the single lock. If it is taken again the entry is true once more; if not,
  // the entry goes, since the server no longer holds it.
  if (conn->Query(pg_sql::kTryLock, PgParams().Int32(previous.table).Int32(previous.value), &again) != kOk ||
      !again.Bool(0, 0))
    held_.erase(previous);
}

Status ServerLocks::Wait(PgConnection* conn, const Key& key, std::chrono::milliseconds limit) {
  // One round trip: both settings raised for the wait alone (SET LOCAL ends
  // with the statement's implicit transaction, or, inside a transaction, is
  // put back after it), the call limit grown by the same time.
  const ServerLimits& limits = Limits();
  const int64_t wait = limit.count();
  auto settings = [](int64_t lock_ms, int64_t statement_ms) {
    return "SELECT pg_catalog.set_config('lock_timeout', '" + std::to_string(lock_ms) +
           "ms', true), pg_catalog.set_config('statement_timeout', '" + std::to_string(statement_ms) + "ms', true)";
  };
  const std::string lock =
      "SELECT pg_catalog.pg_advisory_lock(" + std::to_string(key.table) + ", " + std::to_string(key.value) + ")";
  const bool in_transaction = in_transaction_();
  // With a wait of 5000 and a statement limit of 30000, lock_timeout is 5000 ms and
  // statement_timeout 35000 ms, so the lock's limit is reached first. In a transaction the
  // settings would last until its end, hence the second pair after the release.
  const std::string sql =
      in_transaction ? "SAVEPOINT reclink_wait; " + settings(wait, wait + limits.statement_ms) + "; " + lock +
                           "; RELEASE SAVEPOINT reclink_wait; " + settings(limits.lock_ms, limits.statement_ms)
                     : settings(wait, wait + limits.statement_ms) + "; " + lock;
  PgResult result;
  const Status status = LockStatus(conn->Exec(sql, &result, static_cast<int>(wait)), result);
  // The error has aborted the transaction; rolling back to the savepoint makes it usable again and
  // undoes the raised settings too.
  if (status != kOk && status != kConnectionLost && in_transaction)
    conn->Exec("ROLLBACK TO SAVEPOINT reclink_wait; RELEASE SAVEPOINT reclink_wait");
  return status;
}

Status ServerLocks::Acquire(const LockOwner& owner, const LockTarget& target, LockKind kind, LockWait wait,
                            std::chrono::milliseconds limit) {
  std::lock_guard lock(mutex_);
  PgConnection* conn;
  if (Status status = Ready(&conn); status != kOk) return status;
  Key key;
  if (Status status = KeyOf(conn, target, &key); status != kOk) return status;
  Reading::Found found;
  bool tried = false;
  if (Claim(owner, target, &found)) {
    // The read's own statement took the lock, so it is only recorded; asking again would stack a
    // second one on the server.
    if (found == Reading::Found::kTaken) {
      held_[key] = Held{owner.holder, kind};
      return kOk;
    }
    tried = true;  // the read found it held by another session
  }
  if (auto it = held_.find(key); it != held_.end()) {
    // No statement is sent and the first kind stays. Advisory locks stack within a session, so a
    // second take would need a second unlock.
    if (it->second.holder == owner.holder) return kOk;
    // Another block of this client: it cannot let go while this one waits.
    return wait == LockWait::kNoWait ? kRecordLocked : kDeadlock;
  }
  if (!tried) {
    PgResult attempt;
    Status status = conn->Query(pg_sql::kTryLock, PgParams().Int32(key.table).Int32(key.value), &attempt);
    if (status != kOk) return LockStatus(status, attempt);
    if (attempt.Bool(0, 0)) {
      held_[key] = Held{owner.holder, kind};
      return kOk;
    }
    if (attempt.bad()) return kIoError;
  }
  // A limit of 0 must not reach Wait: PostgreSQL reads a lock_timeout of 0 as no limit.
  if (wait == LockWait::kNoWait || limit.count() <= 0) return kRecordLocked;
  if (Status status = Wait(conn, key, limit); status != kOk) return status;
  held_[key] = Held{owner.holder, kind};
  return kOk;
}

Status ServerLocks::AcquireInsteadOf(const LockOwner& owner, const LockTarget& target, const LockTarget& previous,
                                     LockKind kind) {
  // The new lock comes first, so a refusal leaves the previous one held. Acquire takes the mutex
  // itself, so it is locked here only afterwards.
  Status status = Acquire(owner, target, kind, LockWait::kNoWait, std::chrono::milliseconds(0));
  if (status != kOk || previous == target) return status;
  std::lock_guard lock(mutex_);
  const Key gone = RecordKey(previous.position);
  // The read that took the new lock let the previous one go on the server.
  if (previous.kind == LockTarget::Kind::kRecord && reading_.let_go && reading_.single == previous.position) {
    reading_.let_go = false;
    if (auto it = held_.find(gone); it != held_.end() && it->second.holder == owner.holder) held_.erase(it);
    return kOk;
  }
  PgConnection* conn;
  // Failures from here on still answer kOk because the new lock was taken; if the session went,
  // the block learns it through TakeLoss.
  if (Ready(&conn) != kOk) return kOk;
  Key key;
  if (KeyOf(conn, previous, &key) != kOk) return kOk;
  auto it = held_.find(key);
  if (it == held_.end() || it->second.holder != owner.holder) return kOk;
  held_.erase(it);
  Unlock(conn, key);
  return kOk;
}

Status ServerLocks::CheckFree(const LockOwner& owner, const LockTarget& target) {
  std::lock_guard lock(mutex_);
  // Sends nothing: a key value, or a lock of another session, also answers kOk here.
  if (held_.empty() || target.kind != LockTarget::Kind::kRecord) return kOk;
  auto it = held_.find(RecordKey(target.position));
  return it == held_.end() || it->second.holder == owner.holder ? kOk : kRecordLocked;
}

void ServerLocks::Unlock(PgConnection* conn, const Key& key) {
  PgResult ignored;
  // The result is dropped: if the connection broke, the lock went with the session.
  conn->Query(pg_sql::kUnlock, PgParams().Int32(key.table).Int32(key.value), &ignored);
}

void ServerLocks::Release(const LockOwner& owner, const LockTarget& target) {
  std::lock_guard lock(mutex_);
  PgConnection* conn;
  if (Ready(&conn) != kOk) return;
  Key key;
  if (KeyOf(conn, target, &key) != kOk) return;
  auto it = held_.find(key);
  // A block can give up only its own locks; a target held by another block of the client is left
  // alone.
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
  // Asked first because UnlockEvery calls Ready, which may connect again just to find nothing to
  // release.
  if (HoldsFor(owner.holder)) UnlockEvery(owner.holder);
}

void ServerLocks::UnlockEvery(uint64_t holder) {
  PgConnection* conn;
  if (Ready(&conn) != kOk) return;
  // The iterator is taken after Ready, which may empty `held_`. Each unlock comes before its
  // erase, as it reads the entry's key.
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
  PgConnection* conn;
  if (Status status = Ready(&conn); status != kOk) return status;
  Key key;
  // Position 0 is a placeholder: only the table's oid in the key is used.
  if (Status status = KeyOf(conn, LockTarget::Record(0), &key); status != kOk) return status;
  PgResult holders;
  if (Status status = conn->Query(pg_sql::kHolders, PgParams().Int64(Unsigned(key.table)), &holders); status != kOk)
    return status;
  int64_t session = -1;
  for (int row = 0; row < holders.rows(); ++row) {
    const int64_t pid = holders.Int64(row, 0);
    SessionName name;
    const bool ours = ReadSessionName(holders.Text(row, 3), &name);
    // A new user starts whenever the pid differs from the row before, so a session's rows must
    // come together: pids 10, 10, 12 give two users.
    if (users->empty() || pid != session) {
      session = pid;
      LockUser user;
      // The engine's own sessions name the client's process; any other
      // shows the server process of the session.
      user.process_id = ours ? name.process_id : pid;
      user.windows_process = ours && name.windows_process;
      user.user = holders.Text(row, 1);
      user.host = holders.Text(row, 2);
      user.program = ours ? name.program : holders.Text(row, 3);
      user.since = holders.Int64(row, 4);
      users->push_back(std::move(user));
    }
    if (holders.Int64(row, 5) == 0 && holders.Bool(row, 7)) continue;  // the open's mark alone
    LockHolding held;
    // The server keeps no kind of a block's lock: only a transaction's is told.
    held.kind = holders.Bool(row, 8) ? LockKind::kTransaction : LockKind::kUnknown;
    // Narrowing first gives the same position whether the column is signed or not: -1 and
    // 4294967295 both become 4294967295.
    held.target = LockTarget::Record(Unsigned(static_cast<int32_t>(holders.Int64(row, 5))));
    if (ours) held.client_id = name.client_id;
    held.since = holders.Int64(row, 6);
    users->back().locks.push_back(held);
  }
  // Users may already have been added when this fails, so the list counts only with kOk.
  return holders.bad() ? kIoError : kOk;
}

}  // namespace engine
