// The lock manager: locks on records and on key values of one data file,
// held by position blocks (and, for the transaction work, by a client's
// transaction), seen by every holder of the file wherever it runs.
//
// What it locks (a LockTarget): a record, by its position, or a key value,
// by its key number and sort key (sort_key.h). Every lock is exclusive: a
// target has at most one holder at a time.
//
// Who holds (a LockOwner): a number unique in the process for its life (a
// position block's open handle, a transaction's number) and the client it
// belongs to. Two owners of one client are still two holders; a wait of one
// on the other could never end (the client's calls run one at a time), so it
// answers kDeadlock at once.
//
// Invariants:
//   - Acquire gives kOk only when the target is free or already the
//     owner's; the lock is then the owner's until Release, ReleaseAll, the
//     FileLocks' destruction (its last Store closed) or the process's end.
//   - A failed Acquire (kRecordLocked, kDeadlock, kIoError) leaves the
//     owner's locks as they were and takes none.
//   - A wait ends at the limit with kRecordLocked, or with kDeadlock when
//     it would close a cycle of waits; of the waiters of one cycle, only the
//     one that finds the cycle is told, the others wait on.
//   - Locks of a process that died are free at once for every other.
//   - Locks are lost only with a server's session; TakeLoss then answers
//     true once to each owner that held any, and never to another.
//   - The manager keeps no per-block rules (single or multiple locks, what
//     releases them): those are record_locks.h's.
// Thread-safe: every member may be called from any thread.
#ifndef ENGINE_SRC_CORE_LOCK_MANAGER_H_
#define ENGINE_SRC_CORE_LOCK_MANAGER_H_

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

namespace engine {

// How long a wait for a lock lasts at most, before it answers kRecordLocked.
inline constexpr std::chrono::milliseconds kLockWaitLimit{60'000};

struct LockTarget {
  enum class Kind : uint8_t { kRecord = 1, kKeyValue = 2 };
  Kind kind = Kind::kRecord;
  int64_t position = 0;  // kRecord: the record's position (its id)
  int key = -1;          // kKeyValue: the key number
  std::string sort_key;  // kKeyValue: the value, as the key's sort key

  static LockTarget Record(int64_t position) { return LockTarget{Kind::kRecord, position, -1, {}}; }
  static LockTarget KeyValue(int key, std::string_view sort_key) {
    return LockTarget{Kind::kKeyValue, 0, key, std::string(sort_key)};
  }
  bool operator==(const LockTarget&) const = default;
};

// What a lock is for; `recman who` shows it.
enum class LockKind : uint8_t {
  kUnknown = 0,      // listed by a side that cannot see the kind (a server's other sessions)
  kSingle = 1,       // a read with a single-lock bias
  kMultiple = 2,     // a read with a multiple-lock bias
  kTransaction = 3,  // a record or key value a transaction changed
};

struct LockOwner {
  uint64_t holder = 0;                          // unique in the process for its life
  uint64_t client = 0;                          // the client's number in the process
  std::array<uint8_t, 16> client_id{};          // the caller's client identifier (who)
};

enum class LockWait { kNoWait, kWait };

// One lock as `recman who` lists it.
struct LockHolding {
  LockKind kind = LockKind::kSingle;
  LockTarget target;          // for a key value only its key number is known
  uint64_t holder = 0;
  std::array<uint8_t, 16> client_id{};
  int64_t since = 0;          // seconds since 1970
};

// A program that has the file open, with the locks it holds.
struct LockUser {
  int64_t process_id = 0;
  bool windows_process = false;  // process_id is a Windows process id (a program under wine)
  std::string user;
  std::string host;
  std::string program;
  int64_t since = 0;             // seconds since 1970
  std::vector<LockHolding> locks;
};

// The locks of one data file, shared by every Store of the process on it.
class FileLocks {
 public:
  virtual ~FileLocks() = default;

  // Locks `target` for `owner`. kOk (also when the owner holds it already);
  // kRecordLocked when another holds it (at once with kNoWait, after `limit`
  // with kWait); kDeadlock; kReadOnly where no lock can be shared (read-only
  // media); kIoError when the lock table cannot be used.
  virtual Status Acquire(const LockOwner& owner, const LockTarget& target, LockKind kind, LockWait wait,
                         std::chrono::milliseconds limit) = 0;
  // Acquire without waiting and, when it gives kOk, Release of `previous`
  // (unless it is `target`): a block's next single-lock read, in one turn
  // of the lock table where the manager can.
  virtual Status AcquireInsteadOf(const LockOwner& owner, const LockTarget& target, const LockTarget& previous,
                                  LockKind kind) {
    Status status = Acquire(owner, target, kind, LockWait::kNoWait, std::chrono::milliseconds(0));
    if (status == kOk && !(previous == target)) Release(owner, previous);
    return status;
  }
  // kOk when no other holder has `target` locked, else kRecordLocked: what
  // an Update or Delete asks before it writes.
  virtual Status CheckFree(const LockOwner& owner, const LockTarget& target) = 0;
  // Around a read with a lock bias: a manager that can take the lock within
  // the read itself (a server's, in the read's one round trip) is told the
  // owner, the kind, and the single lock the owner holds now (-1: none),
  // which a single lock of another record then lets go in the same step.
  // The Acquire or AcquireInsteadOf that follows the read, without waiting,
  // then answers from what the read found. EndLockedRead gives back a lock
  // the read took that no Acquire claimed.
  virtual void BeginLockedRead(const LockOwner& owner, LockKind kind, int64_t single) {
    (void)owner, (void)kind, (void)single;
  }
  virtual void EndLockedRead() {}
  // The owner's next change of `target`, if it succeeds, releases the
  // owner's lock on it (a single lock and the Update or Delete of its
  // record): a manager that can let it go in the change's own step does,
  // and the Release that follows the change then finds it gone.
  virtual void ReleasedByNextChange(const LockOwner& owner, const LockTarget& target) { (void)owner, (void)target; }
  // Gives up one lock of the owner's; nothing when it holds none there.
  virtual void Release(const LockOwner& owner, const LockTarget& target) = 0;
  // Gives up every lock of the owner's.
  virtual void ReleaseAll(const LockOwner& owner) = 0;
  // Who has the file open and what they hold, as far as this side can see.
  virtual Status ListUsers(std::vector<LockUser>* users) = 0;
  // True once when the owner's locks went without a Release (a server's
  // session that ended, taking them with it): the owner holds none then.
  // Asked before each call of a block that believes it holds locks.
  virtual bool TakeLoss(const LockOwner&) { return false; }
};

}  // namespace engine

#endif  // ENGINE_SRC_CORE_LOCK_MANAGER_H_
