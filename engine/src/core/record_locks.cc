/*
 * Keeps a block's own record of its locks, single_ or multiple_, in step with the shared manager
 * behind locks_. Lock enters a multiple lock at once but leaves single_ alone; KeepOnlySingle
 * makes a new single lock the block's own once the read has succeeded. CanLock comes first, since
 * Lock and LockFinal use locks_ without testing it.
 */
#include "core/record_locks.h"

#include "engine/client_api.h"

namespace engine {

bool SplitLockBias(uint16_t operation, uint16_t* base, LockBias* bias) {
  struct Row {
    uint16_t bias;
    LockKind kind;
    LockWait wait;
  };
  static constexpr Row kBiases[] = {
      {ENGINE_OP_SINGLE_WAIT_LOCK_BIAS, LockKind::kSingle, LockWait::kWait},
      {ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS, LockKind::kSingle, LockWait::kNoWait},
      {ENGINE_OP_MULTIPLE_WAIT_LOCK_BIAS, LockKind::kMultiple, LockWait::kWait},
      {ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS, LockKind::kMultiple, LockWait::kNoWait},
  };
  // The biases are 100 apart; an operation code below 100 goes with each.
  for (const Row& row : kBiases) {
    // The range is half-open: a bias plus 99 still belongs to this row, a bias plus 100 does not.
    if (operation < row.bias || operation >= row.bias + 100) continue;
    *base = static_cast<uint16_t>(operation - row.bias);
    *bias = LockBias{row.kind, row.wait};
    return true;
  }
  return false;
}

void BlockLocks::Attach(std::shared_ptr<FileLocks> locks, Status unavailable, const LockOwner& owner) {
  // Old locks must go while locks_ and owner_ still name the manager and holder they were taken
  // under.
  ReleaseAll();
  locks_ = std::move(locks);
  unavailable_ = unavailable;
  owner_ = owner;
}

Status BlockLocks::CanLock(const LockBias& bias) const {
  if (!locks_) return unavailable_;
  if (bias.kind == LockKind::kSingle ? !multiple_.empty() : single_ >= 0) return kLockError;
  return kOk;
}

Status BlockLocks::Lock(int64_t position, const LockBias& bias, std::chrono::milliseconds limit) {
  Status status = locks_->Acquire(owner_, LockTarget::Record(position), bias.kind, bias.wait, limit);
  if (status != kOk) return status;
  // For a single lock the earlier record stays in single_, so both are held until KeepOnlySingle,
  // and a failed read loses nothing.
  if (bias.kind == LockKind::kMultiple) multiple_.insert(position);
  return kOk;
}

Status BlockLocks::LockFinal(int64_t position, const LockBias& bias) {
  // A first single lock also takes this path and so still needs KeepOnlySingle to be entered in
  // single_.
  if (bias.kind != LockKind::kSingle || single_ < 0)
    return Lock(position, LockBias{bias.kind, LockWait::kNoWait}, std::chrono::milliseconds(0));
  Status status =
      locks_->AcquireInsteadOf(owner_, LockTarget::Record(position), LockTarget::Record(single_), LockKind::kSingle);
  if (status == kOk) single_ = position;
  return status;
}

void BlockLocks::KeepOnlySingle(int64_t position) {
  if (single_ >= 0 && single_ != position) locks_->Release(owner_, LockTarget::Record(single_));
  single_ = position;
}

void BlockLocks::Undo(int64_t position, bool held_before) {
  // If record 7 was already locked before this read, releasing it here would drop the earlier lock
  // too.
  if (held_before) return;
  multiple_.erase(position);
  locks_->Release(owner_, LockTarget::Record(position));
}

Status BlockLocks::CheckFree(int64_t position) {
  // A lock of the block's own is exclusive: nobody else can hold the record.
  if (single_ == position && locks_) locks_->ReleasedByNextChange(owner_, LockTarget::Record(position));
  if (Holds(position)) return kOk;
  return locks_ ? locks_->CheckFree(owner_, LockTarget::Record(position)) : kOk;
}

void BlockLocks::AfterChange(int64_t position) {
  if (single_ == position) ReleaseSingle();
}

Status BlockLocks::TakeLoss() {
  // The manager is asked only when the block holds something. The entries are then dropped without
  // Release, as the locks themselves are already gone.
  if (!locks_ || (single_ < 0 && multiple_.empty()) || !locks_->TakeLoss(owner_)) return kOk;
  single_ = -1;
  multiple_.clear();
  return kConnectionLost;
}

void BlockLocks::ReleaseSingle() {
  if (single_ < 0) return;
  locks_->Release(owner_, LockTarget::Record(single_));
  single_ = -1;
}

Status BlockLocks::ReleaseMultiple(int64_t position) {
  // A record not in the set answers kLockError before the manager is called.
  if (!multiple_.erase(position)) return kLockError;
  locks_->Release(owner_, LockTarget::Record(position));
  return kOk;
}

void BlockLocks::ReleaseAllMultiple() {
  for (int64_t position : multiple_) locks_->Release(owner_, LockTarget::Record(position));
  multiple_.clear();
}

void BlockLocks::ReleaseAll() {
  // Also runs from the destructor and from the first Attach, when locks_ may still be null.
  if (locks_ && (single_ >= 0 || !multiple_.empty())) locks_->ReleaseAll(owner_);
  single_ = -1;
  multiple_.clear();
}

}  // namespace engine
