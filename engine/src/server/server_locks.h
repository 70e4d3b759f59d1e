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
//     ends at kLockWaitLimit through lock_timeout, a cycle with the
//     server's deadlock error: kRecordLocked and kDeadlock).
//   - The blocks of one client share its session, so the server cannot
//     tell them apart: `held_` records which block holds each lock the
//     session has, and a second block of the client is refused here.
//   - A lock is taken on the server at most once per session: while `held_`
//     has a target, the session holds its advisory lock exactly once.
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

#include <libpq-fe.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/lock_manager.h"

namespace engine {

class ServerLocks final : public FileLocks {
 public:
  // `connection`: the session's connection made ready for a statement (a
  // broken one made again), or null with the status in its argument.
  // `session`: the number of the session's connection while it is up (each
  // connection made has another), 0 while it is down; it does no round trip.
  // `schema`: the file's schema, quoted.
  ServerLocks(std::function<PGconn*(Status*)> connection, std::function<uint64_t()> session, std::string schema)
      : connection_(std::move(connection)), session_(std::move(session)), schema_(std::move(schema)) {}

  Status Acquire(const LockOwner& owner, const LockTarget& target, LockKind kind, LockWait wait,
                 std::chrono::milliseconds limit) override;
  Status CheckFree(const LockOwner& owner, const LockTarget& target) override;
  void Release(const LockOwner& owner, const LockTarget& target) override;
  void ReleaseAll(const LockOwner& owner) override;
  Status ListUsers(std::vector<LockUser>* users) override;
  bool TakeLoss(const LockOwner& owner) override;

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
  // The session, ready (made again if it broke, `held_` then emptied).
  Status Ready(PGconn** conn);
  // Moves the holders of `held_` to `lost_` once its session is gone.
  void NoteSession();
  Status KeyOf(PGconn* conn, const LockTarget& target, Key* key);
  void Unlock(PGconn* conn, const Key& key);
  // Gives up every lock `holder` has in `held_`.
  void UnlockEvery(uint64_t holder);
  bool HoldsFor(uint64_t holder) const;

  std::function<PGconn*(Status*)> connection_;
  std::function<uint64_t()> session_;
  std::string schema_;
  std::mutex mutex_;
  uint64_t locked_on_ = 0;  // the number of the session the locks in held_ were taken on
  int32_t records_oid_ = 0, entries_oid_ = 0;
  bool oids_known_ = false;
  std::map<Key, Held> held_;
  std::set<uint64_t> lost_;  // holders whose locks went with a session, not told yet
};

}  // namespace engine

#endif  // ENGINE_SRC_SERVER_SERVER_LOCKS_H_
