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
//   - A session that was made again has lost every lock: `held_` is then
//     emptied and the call answers kConnectionLost.
// Not thread-safe beyond its own mutex: used under the client's serialization.
#ifndef ENGINE_SRC_SERVER_SERVER_LOCKS_H_
#define ENGINE_SRC_SERVER_SERVER_LOCKS_H_

#include <libpq-fe.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/lock_manager.h"

namespace engine {

class ServerLocks final : public FileLocks {
 public:
  // `connection`: the session's connection made ready for a statement (a
  // broken one made again), or null with the status in its argument.
  // `schema`: the file's schema, quoted.
  ServerLocks(std::function<PGconn*(Status*)> connection, std::string schema)
      : connection_(std::move(connection)), schema_(std::move(schema)) {}

  Status Acquire(const LockOwner& owner, const LockTarget& target, LockKind kind, LockWait wait,
                 std::chrono::milliseconds limit) override;
  Status CheckFree(const LockOwner& owner, const LockTarget& target) override;
  void Release(const LockOwner& owner, const LockTarget& target) override;
  void ReleaseAll(const LockOwner& owner) override;
  Status ListUsers(std::vector<LockUser>* users) override;
  // True while the session holds a lock for a block: a session the server
  // ended is then not made again silently (the call answers 95). Read
  // without the mutex: it is asked under the client's serialization, also
  // from inside a call here that holds the mutex already.
  bool HoldsAny() const { return !held_.empty(); }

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
  Status KeyOf(PGconn* conn, const LockTarget& target, Key* key);
  void Unlock(PGconn* conn, const Key& key);

  std::function<PGconn*(Status*)> connection_;
  std::string schema_;
  std::mutex mutex_;
  int locked_on_ = 0;  // the server process of the session the locks in held_ were taken on
  int32_t records_oid_ = 0, entries_oid_ = 0;
  bool oids_known_ = false;
  std::map<Key, Held> held_;
};

}  // namespace engine

#endif  // ENGINE_SRC_SERVER_SERVER_LOCKS_H_
