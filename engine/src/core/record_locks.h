// A position block's record locks: which it holds, of which kind, and the
// rules that take and release them. The lock manager (lock_manager.h)
// keeps the locks themselves, shared with every other holder of the file.
//
// Rules:
//   - A block holds single locks (at most one) or multiple locks (any
//     number), never both: asking for the other kind answers kLockError.
//   - A single lock goes with the block's next successful single-lock read
//     (unless it locks the same record again), with a successful Update or
//     Delete of that record through the block, and with Unlock of key
//     number 0 or more. Multiple locks go one by one with Unlock
//     ENGINE_UNLOCK_ONE, all with ENGINE_UNLOCK_ALL. Every lock goes when
//     the block's open ends (Close, Stop, EngineStop) or its process does.
//   - A failed read, a read without a bias, a failed Update or Delete leave
//     every lock as it was.
//   - Locks lost with a server's session: the block's next call answers
//     kConnectionLost, once, and does nothing else; the block holds none
//     afterwards. A call that answers kConnectionLost for its own reason
//     tells it as well. Close ends the open either way.
// Not thread-safe: the client's mutex guards it, as it does the block.
#ifndef ENGINE_SRC_CORE_RECORD_LOCKS_H_
#define ENGINE_SRC_CORE_RECORD_LOCKS_H_

#include <cstdint>
#include <memory>
#include <set>

#include "core/lock_manager.h"
#include "core/status.h"

namespace engine {

// What a lock bias asks for.
struct LockBias {
  LockKind kind = LockKind::kSingle;  // kSingle or kMultiple
  LockWait wait = LockWait::kWait;
};

// The bias an operation code carries and the operation without it; false
// when it carries none of the four.
bool SplitLockBias(uint16_t operation, uint16_t* base, LockBias* bias);

class BlockLocks {
 public:
  BlockLocks() = default;
  BlockLocks(const BlockLocks&) = delete;
  BlockLocks& operator=(const BlockLocks&) = delete;
  ~BlockLocks() { ReleaseAll(); }

  // The file's lock manager (null where the store has none: `unavailable`
  // is what a bias then answers) and the block as holder.
  void Attach(std::shared_ptr<FileLocks> locks, Status unavailable, const LockOwner& owner);

  // Before a biased read: kOk, the status the bias answers where there are
  // no locks, or kLockError when the block holds locks of the other kind.
  Status CanLock(const LockBias& bias) const;
  // Around a read that locks with `bias` (FileLocks::BeginLockedRead).
  void BeginRead(const LockBias& bias) {
    if (locks_) locks_->BeginLockedRead(owner_, bias.kind, bias.kind == LockKind::kSingle ? single_ : -1);
  }
  void EndRead() {
    if (locks_) locks_->EndLockedRead();
  }
  // Locks record `position` for the block with `bias` (waiting up to `limit`).
  Status Lock(int64_t position, const LockBias& bias, std::chrono::milliseconds limit);
  // Locks record `position` without waiting; for a single lock the block's
  // earlier one goes with it, in one step (a read that is final: no wait).
  Status LockFinal(int64_t position, const LockBias& bias);
  // After a successful single-lock read of `position`: the block's earlier
  // single lock goes, if it was on another record.
  void KeepOnlySingle(int64_t position);
  // Gives up a lock Lock just took that the read then did not use.
  void Undo(int64_t position, bool held_before);
  bool Holds(int64_t position) const { return single_ == position || multiple_.count(position) != 0; }

  // Before an Update or Delete of `position`: kRecordLocked when another holds it.
  Status CheckFree(int64_t position);
  // After a successful Update or Delete of `position` through the block.
  void AfterChange(int64_t position);

  // Before a call through the block (and after one that answered
  // kConnectionLost): kConnectionLost once when the block's locks went
  // with a server's session, the block then holding none; else kOk.
  Status TakeLoss();

  // Unlock: the single lock (key number >= 0), one multiple lock, all of them.
  void ReleaseSingle();
  Status ReleaseMultiple(int64_t position);
  void ReleaseAllMultiple();
  void ReleaseAll();

 private:
  std::shared_ptr<FileLocks> locks_;
  Status unavailable_ = kInvalidOperation;
  LockOwner owner_;
  int64_t single_ = -1;  // the single lock's record, -1 for none
  std::set<int64_t> multiple_;
};

}  // namespace engine

#endif  // ENGINE_SRC_CORE_RECORD_LOCKS_H_
