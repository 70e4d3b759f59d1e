// The lock manager of a server file: session advisory locks on the server,
// keyed by two 32-bit numbers, the file's records table (its oid) and the
// record's position (positions are 32-bit). A key value is locked under the
// oid of the file's entries table and a 32-bit hash of its key number and
// sort key.
//
// Invariants:
//   - The server holds each lock for the session (the client's connection
//     to that server) and frees every one when the session ends, however it
//     ends; waits and deadlocks between sessions are the server's (a wait
//     ends at its limit through lock_timeout, a cycle with the server's
//     deadlock error: kRecordLocked and kDeadlock).
//   - The blocks of one client share its session, so the server cannot
//     tell them apart: `held_` records which block holds each lock the
//     session has, and a second block of the client is refused here.
//   - A lock is taken on the server at most once per session by a block:
//     while `held_` has a target, the session holds its session-level
//     advisory lock exactly once. (A transaction's changes add
//     transaction-level locks on the same keys, pg_sql.h's LockedChange,
//     which the server alone lets go at End or Abort.)
//   - A read with a lock bias takes its lock in its own statement, one round
//     trip (pg_sql::LockedRead): the session's held positions go with it, so
//     a record the session holds is never locked twice, and a single lock
//     of another record goes in the same statement once the new one is
//     taken. What the read found answers the Acquire that follows it; a lock
//     it took that no Acquire claimed is given back at EndLockedRead.
//   - A wait is one round trip that raises lock_timeout and
//     statement_timeout for that wait alone (inside a transaction under a
//     savepoint, so a wait that ends in an error leaves the transaction as
//     it was); the call limit grows by the same time.
//   - An Update's or Delete's check against other sessions is the change's
//     own statement (84 from the server at once): CheckFree asks only
//     `held_`.
//   - `held_` is the locks of the session numbered `locked_on_`. Once the
//     session is down or another (made again), it holds none of them: its
//     holders move to `lost_` and `held_` is emptied, before anything else
//     is done here.
//   - A holder in `lost_` is told once (TakeLoss answers true, and it is
//     taken out); until then its block still believes it holds its locks,
//     so the block asks before every call (record_locks.h). A block that
//     held nothing is never in `lost_`: its calls go on.
// Not thread-safe beyond its own mutex: used under the client's serialization.
#ifndef ENGINE_SRC_SERVER_SERVER_LOCKS_H_
#define ENGINE_SRC_SERVER_SERVER_LOCKS_H_

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/lock_manager.h"
#include "server/pg_connection.h"

namespace engine {

class ServerLocks final : public FileLocks {
 public:
  // `connection`: the session's connection made ready for a statement (a
  // broken one made again), or null with the status in its argument.
  // `session`: the number of the session's connection while it is up (each
  // connection made has another), 0 while it is down; it does no round trip.
  // `schema`: the file's schema, quoted. `in_transaction`: whether a
  // transaction (the client's or a load's) is open on the session.
  ServerLocks(std::function<PgConnection*(Status*)> connection, std::function<uint64_t()> session,
              std::string schema, std::function<bool()> in_transaction)
      : connection_(std::move(connection)),
        session_(std::move(session)),
        schema_(std::move(schema)),
        in_transaction_(std::move(in_transaction)) {}

  Status Acquire(const LockOwner& owner, const LockTarget& target, LockKind kind, LockWait wait,
                 std::chrono::milliseconds limit) override;
  Status AcquireInsteadOf(const LockOwner& owner, const LockTarget& target, const LockTarget& previous,
                          LockKind kind) override;
  Status CheckFree(const LockOwner& owner, const LockTarget& target) override;
  void Release(const LockOwner& owner, const LockTarget& target) override;
  void ReleaseAll(const LockOwner& owner) override;
  Status ListUsers(std::vector<LockUser>* users) override;
  bool TakeLoss(const LockOwner& owner) override;
  void BeginLockedRead(const LockOwner& owner, LockKind kind, int64_t single) override;
  void EndLockedRead() override;
  void ReleasedByNextChange(const LockOwner& owner, const LockTarget& target) override;

  // For the store's reads: true when the next read is to lock the record it
  // returns; its parameters after its own (the session's held positions as
  // an int8[] literal, the single lock to let go or -1); then what it found
  // (`found`: record `position`), its lock columns starting at `column`.
  bool ReadLocks() const { return reading_.armed; }
  // For the store's changes: the position of the session's lock that a
  // change of record `position` lets go once made (-1: none), and after the
  // change whether it was made (the lock then went on the server).
  int64_t LetGoWithChange(int64_t position);
  void Changed(int64_t position, bool made);
  void AddReadParams(PgParams* params) const;
  void Looked(bool found, int64_t position, const PgResult& result, int column);

 private:
  struct Key {
    int32_t table;
    int32_t value;
    bool operator<(const Key& other) const {
      return table != other.table ? table < other.table : value < other.value;
    }
  };
  struct Held {
    uint64_t holder;
    LockKind kind;
  };
  // A read with a lock bias, from BeginLockedRead to EndLockedRead.
  struct Reading {
    enum class Found { kNothing, kTaken, kRefused, kHeld };
    bool armed = false;   // the next read locks
    bool looked = false;  // a read reported, not yet claimed
    LockOwner owner;
    LockKind kind = LockKind::kSingle;
    int64_t single = -1;
    int64_t position = -1;
    Found found = Found::kNothing;
    bool let_go = false;  // the single lock `single` went on the server
  };
  // The session, ready (made again if it broke, `held_` then emptied).
  Status Ready(PgConnection** conn);
  // Moves the holders of `held_` to `lost_` once its session is gone.
  void NoteSession();
  // Gives up every lock `holder` has in `held_`.
  void UnlockEvery(uint64_t holder);
  bool HoldsFor(uint64_t holder) const;
  Status KeyOf(PgConnection* conn, const LockTarget& target, Key* key);
  Key RecordKey(int64_t position) const;
  void Unlock(PgConnection* conn, const Key& key);
  // The claim of what the read found on `target` for `owner`, if it is that read's.
  bool Claim(const LockOwner& owner, const LockTarget& target, Reading::Found* found);
  Status Wait(PgConnection* conn, const Key& key, std::chrono::milliseconds limit);

  std::function<PgConnection*(Status*)> connection_;
  std::function<uint64_t()> session_;
  std::string schema_;
  std::function<bool()> in_transaction_;
  std::mutex mutex_;
  uint64_t locked_on_ = 0;  // the number of the session the locks in held_ were taken on
  int32_t records_oid_ = 0, entries_oid_ = 0;
  bool records_known_ = false, entries_known_ = false;
  std::map<Key, Held> held_;
  std::set<uint64_t> lost_;  // holders whose locks went with a session, not told yet
  Reading reading_;
  // A single lock the next change of its record releases (ReleasedByNextChange).
  uint64_t releasing_holder_ = 0;
  int64_t releasing_ = -1;
};

}  // namespace engine

#endif  // ENGINE_SRC_SERVER_SERVER_LOCKS_H_
