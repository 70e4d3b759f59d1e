// Reads with a lock bias, and Unlock.
//
// A biased read is the read without its bias, then the lock on the record
// it returned. When the lock cannot be had the call reads nothing: the
// caller's buffers, the data length and the block's position are put back
// as they were before the call. After a wait the read runs afresh, as if
// just called (the record may have changed, moved or gone meanwhile): when
// it then returns another record, the lock waited for is given up and the
// read's record is locked in turn.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "core/operations.h"
#include "core/record_locks.h"

namespace engine {

namespace {

constexpr uint32_t kPositionLength = 4;

// What a read may change, to put back when its lock fails.
class Before {
 public:
  Before(const OpenFile& file, const Call& call)
      : key_(file.key), point_(file.point), has_current_(file.has_current), current_(file.current) {
    // Only what a read may write: the record (or the 4 bytes of a
    // position), and the key buffer up to its size.
    if (call.data_length) length_ = *call.data_length;
    const uint32_t record = std::max(file.store->definition().record_length, kPositionLength);
    if (call.data_buffer && call.data_length)
      data_.assign(static_cast<const char*>(call.data_buffer), std::min(*call.data_length, record));
    if (call.key_buffer)
      keys_.assign(static_cast<const char*>(call.key_buffer), std::min<uint32_t>(call.key_length, ENGINE_KEY_BUFFER_SIZE));
  }
  void Restore(OpenFile& file, const Call& call) const {
    file.key = key_;
    file.point = point_;
    file.has_current = has_current_;
    file.current = current_;
    if (call.data_length) *call.data_length = length_;
    if (!data_.empty()) std::memcpy(call.data_buffer, data_.data(), data_.size());
    if (!keys_.empty()) std::memcpy(call.key_buffer, keys_.data(), keys_.size());
  }

 private:
  int key_;
  KeyPoint point_;
  bool has_current_;
  RecordRef current_;
  uint32_t length_ = 0;
  std::string data_, keys_;
};

using Read = Status (*)(OpenFile&, const Call&);

// The reads a lock bias may go with: those that return a record.
Read ReadOf(uint16_t operation) {
  switch (operation) {
    case ENGINE_OP_GET_EQUAL:
    case ENGINE_OP_GET_NEXT:
    case ENGINE_OP_GET_PREVIOUS:
    case ENGINE_OP_GET_GREATER:
    case ENGINE_OP_GET_GREATER_OR_EQUAL:
    case ENGINE_OP_GET_LESS:
    case ENGINE_OP_GET_LESS_OR_EQUAL:
    case ENGINE_OP_GET_FIRST:
    case ENGINE_OP_GET_LAST: return ReadRecord;
    case ENGINE_OP_GET_DIRECT: return ReadDirect;
    case ENGINE_OP_STEP_NEXT:
    case ENGINE_OP_STEP_FIRST:
    case ENGINE_OP_STEP_LAST:
    case ENGINE_OP_STEP_PREVIOUS: return StepRecord;
    default: return nullptr;
  }
}

}  // namespace

bool IsLockableRead(uint16_t operation) {
  uint16_t base;
  LockBias bias;
  return SplitLockBias(operation, &base, &bias) && ReadOf(base);
}

Status ReadWithLock(OpenFile& file, const Call& biased) {
  uint16_t base;
  LockBias bias;
  if (!SplitLockBias(biased.operation, &base, &bias) || !ReadOf(base)) return kInvalidOperation;
  const Read read = ReadOf(base);
  Call call = biased;
  call.operation = base;
  if (Status status = file.locks.CanLock(bias); status != kOk) return status;
  const Before before(file, call);
  // The first read of each turn may take its lock itself (a server's, in
  // the read's round trip); whatever it took and nobody claimed goes back.
  struct LockingRead {
    BlockLocks& locks;
    LockingRead(BlockLocks& block, const LockBias& bias) : locks(block) { locks.BeginRead(bias); }
    ~LockingRead() { locks.EndRead(); }
  };
  const auto deadline = std::chrono::steady_clock::now() + kLockWaitLimit;
  for (;;) {
    std::optional<LockingRead> locking(std::in_place, file.locks, bias);
    if (Status status = read(file, call); status != kOk) return status;
    const int64_t position = file.current.id;
    const bool held = file.locks.Holds(position);
    // First without waiting: the common case costs no more than one look.
    Status status = file.locks.LockFinal(position, bias);
    locking.reset();
    if (status == kOk) {
      if (bias.kind == LockKind::kSingle) file.locks.KeepOnlySingle(position);
      file.store->MarkRecordLocks();
      return kOk;
    }
    before.Restore(file, call);
    if (status != kRecordLocked || bias.wait == LockWait::kNoWait) return status;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return kRecordLocked;
    if ((status = file.locks.Lock(position, bias, left)) != kOk) return status;
    // Locked: read afresh. Another record now (or none): that lock goes.
    status = read(file, call);
    if (status == kOk && file.current.id == position) {
      if (bias.kind == LockKind::kSingle) file.locks.KeepOnlySingle(position);
      file.store->MarkRecordLocks();
      return kOk;
    }
    file.locks.Undo(position, held);
    if (status != kOk) return status;
    before.Restore(file, call);
  }
}

Status UnlockRecords(OpenFile& file, const Call& call) {
  if (call.key_number >= 0) {
    file.locks.ReleaseSingle();
    return kOk;
  }
  if (call.key_number == ENGINE_UNLOCK_ALL) {
    file.locks.ReleaseAllMultiple();
    return kOk;
  }
  if (call.key_number != ENGINE_UNLOCK_ONE) return kInvalidOperation;
  if (!call.data_length || !call.data_buffer || *call.data_length < kPositionLength) return kDataLengthWrong;
  uint32_t position;
  std::memcpy(&position, call.data_buffer, kPositionLength);
  return file.locks.ReleaseMultiple(position);
}

}  // namespace engine
