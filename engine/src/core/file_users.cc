// ListFileUsers (data_file.h): the lock table's view of who has a file open.
#include <cstdio>
#include <memory>

#include "core/store.h"
#include "engine/data_file.h"
#include "platform/lock_file.h"

namespace engine {

namespace {

const char* KindName(LockKind kind) {
  switch (kind) {
    case LockKind::kUnknown: return "record";
    case LockKind::kSingle: return "single";
    case LockKind::kMultiple: return "multiple";
    case LockKind::kTransaction: return "transaction";
  }
  return "unknown";
}

std::string Hex(const std::array<uint8_t, 16>& bytes) {
  std::string text;
  // Two hex digits and the terminating zero. With the padding in the format, byte 10 gives "0a",
  // so 16 bytes make 32 characters.
  char digits[3];
  for (uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

}  // namespace

// Opens the file as a store just to reach its lock table, then copies what that lists into the
// public types. The list is cleared first, so a failure leaves it empty.
Status ListFileUsers(const std::string& path, std::vector<FileUser>* users) {
  users->clear();
  std::unique_ptr<Store> store;
  if (Status status = OpenStore(path, true, &store); status != kOk) return status;
  // The answer when locks() returns null without setting a status of its own.
  Status unavailable = kInvalidOperation;
  std::shared_ptr<FileLocks> locks = store->locks(&unavailable);
  if (!locks) return unavailable;
  std::vector<LockUser> found;
  if (Status status = locks->ListUsers(&found); status != kOk) return status;
  const ProcessFacts me = ThisProcess();
  for (const LockUser& user : found) {
    // All three must match: a process id may recur on another host, or as a Windows id beside a
    // native one.
    if (user.process_id == me.process_id && user.windows_process == me.windows_process && user.host == me.host)
      continue;  // this tool itself
    FileUser out{user.process_id, user.windows_process, user.user, user.host, user.program, user.since, {}};
    for (const LockHolding& held : user.locks)
      out.locks.push_back(FileLock{KindName(held.kind), held.target.kind == LockTarget::Kind::kKeyValue,
                                   held.target.key, held.target.position, Hex(held.client_id), held.since});
    users->push_back(std::move(out));
  }
  return kOk;
}

}  // namespace engine
