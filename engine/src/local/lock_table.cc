// The lock table of a local data file, in its companion "-lck".
//
// Layout (all integers in the machine's order; a native program and one
// under wine on one machine share it):
//   header   magic, layout version, the table sizes, the number of lock
//            entries in use, the next process generation
//   users    kUsers slots, one per process that has the file open here:
//            its id, generation, user, host, program, since when
//   waits    kWaits slots, one per wait under way: who waits for what
//   locks    kLocks entries, an open-addressed hash table by target: who
//            holds it, of what kind, since when
// Byte locks on the companion (far past the mapping):
//   byte 0      the table lock, held while a thread reads or changes the
//               table; held for a moment only, never across a wait
//   byte 1 + i  held by the process in users slot i for as long as it has
//               the table joined; free once it ends, however it ends
//
// Invariants:
//   - Every read or change of users, waits and locks is made under the
//     table lock (cross-process) and the process's own mutex (threads).
//   - An entry (lock or wait) names its process's users slot and that
//     slot's generation; it is live only while the slot is in use with that
//     generation and its process holds the slot's byte. An entry that is not
//     live counts as free everywhere, and is removed when met.
//   - At most one live lock entry per target; each target's entry lies on
//     its probe path from its home slot with no empty slot between
//     (deletion shifts entries back to keep it so).
//   - A process joining takes a free users slot with a new generation and
//     clears the entries that are not live: a crash leaves nothing that a
//     later join does not clear. A companion whose header is not ours (made
//     by a crash while it was being written, or a foreign file) is written
//     afresh under the table lock.
//   - A transaction's entries (kTransaction) count as their client's: that
//     client's blocks get kOk on them without an entry of their own, and a
//     transaction that locks what one of its client's blocks holds takes
//     that entry over, and gives it back to that block when it lets the
//     target go (a refused change, End, Abort), unless the block released
//     it meanwhile.
//   - A wait polls: it looks for the target free and for a cycle through
//     the waits each time, so a holder's end or release is seen within a
//     poll, and a cycle within a second. The waiter that finds a cycle
//     leaves it (kDeadlock), so the others of the cycle do not find it too.
#include "local/lock_table.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <map>
#include <tuple>
#include <mutex>
#include <vector>

#include "platform/lock_file.h"

namespace engine {

namespace {

constexpr char kMagic[8] = {'R', 'L', 'L', 'O', 'C', 'K', 'S', '\0'};
constexpr uint32_t kLayoutVersion = 1;
constexpr uint32_t kUsers = 256;
constexpr uint32_t kWaits = 512;
constexpr uint32_t kLocks = 16384;  // a power of two
constexpr uint64_t kTableByte = 0;
constexpr uint64_t kFirstUserByte = 1;
constexpr auto kFirstPoll = std::chrono::microseconds(200);
constexpr auto kLongestPoll = std::chrono::microseconds(10'000);

struct Header {
  char magic[8];
  uint32_t version;
  uint32_t users, waits, locks;
  int32_t locks_in_use;
  uint32_t next_generation;
  uint32_t reserved[9];
};

struct UserSlot {
  uint32_t in_use;
  uint32_t generation;
  int64_t process_id;
  uint32_t windows_process;
  uint32_t reserved;
  int64_t since;
  char user[32];
  char host[64];
  char program[120];
};

struct WaitSlot {
  uint32_t in_use;
  uint32_t user;
  uint32_t generation;
  uint8_t kind;  // LockTarget::Kind
  uint8_t reserved[3];
  int64_t value;  // the position, or the sort key's hash
  int32_t key;
  uint32_t reserved2;
  uint64_t holder;
  uint64_t client;
  int64_t since;
};

struct LockEntry {
  uint32_t in_use;
  uint32_t user;
  uint32_t generation;
  uint8_t target_kind;
  uint8_t lock_kind;
  uint8_t reserved[2];
  int64_t value;
  int32_t key;
  uint32_t reserved2;
  uint64_t holder;
  uint64_t client;
  uint8_t client_id[16];
  int64_t since;
};

constexpr size_t kUsersAt = 256;
constexpr size_t kWaitsAt = kUsersAt + kUsers * sizeof(UserSlot);
constexpr size_t kLocksAt = kWaitsAt + kWaits * sizeof(WaitSlot);
constexpr size_t kTableSize = kLocksAt + kLocks * sizeof(LockEntry);
static_assert(sizeof(Header) <= kUsersAt);

// A target as the table keeps it: a key value by its key and a hash of its
// sort key (two values of one hash would lock each other: harmless but for a wait).
struct Slot {
  uint8_t kind;
  int32_t key;
  int64_t value;
  bool operator==(const Slot&) const = default;
};

Slot SlotOf(const LockTarget& target) {
  if (target.kind == LockTarget::Kind::kRecord) return {static_cast<uint8_t>(target.kind), -1, target.position};
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : target.sort_key) hash = (hash ^ c) * 1099511628211ull;
  return {static_cast<uint8_t>(target.kind), target.key, static_cast<int64_t>(hash)};
}

uint32_t HomeOf(const Slot& slot) {
  uint64_t h = static_cast<uint64_t>(slot.value) * 0x9E3779B97F4A7C15ull ^
               (static_cast<uint64_t>(static_cast<uint32_t>(slot.key)) << 8) ^ slot.kind;
  h ^= h >> 29;
  return static_cast<uint32_t>(h) & (kLocks - 1);
}

void CopyText(char* to, size_t size, const std::string& from) {
  std::memset(to, 0, size);
  std::memcpy(to, from.data(), std::min(from.size(), size - 1));
}

std::string TextOf(const char* from, size_t size) { return std::string(from, strnlen(from, size)); }

class LockTable final : public FileLocks {
 public:
  explicit LockTable(std::unique_ptr<LockFile> file) : file_(std::move(file)) {}
  ~LockTable() override { Leave(); }

  Status Join();

  Status Acquire(const LockOwner& owner, const LockTarget& target, LockKind kind, LockWait wait,
                 std::chrono::milliseconds limit) override;
  Status AcquireInsteadOf(const LockOwner& owner, const LockTarget& target, const LockTarget& previous,
                          LockKind kind) override;
  Status CheckFree(const LockOwner& owner, const LockTarget& target) override;
  void Release(const LockOwner& owner, const LockTarget& target) override;
  void ReleaseAll(const LockOwner& owner) override;
  Status ListUsers(std::vector<LockUser>* users) override;

 private:
  // The table lock, for the life of one guard (threads first, then processes).
  class Guard {
   public:
    explicit Guard(LockTable& table) : table_(table), lock_(table.mutex_) {
      auto pause = kFirstPoll;
      while (!table_.file_->TryLock(kTableByte)) {
        PauseFor(static_cast<unsigned>(pause.count()));
        pause = std::min(pause * 2, std::chrono::microseconds(1000));
      }
    }
    ~Guard() { table_.file_->Unlock(kTableByte); }

   private:
    LockTable& table_;
    std::lock_guard<std::mutex> lock_;
  };

  Header& header() { return *reinterpret_cast<Header*>(file_->base()); }
  UserSlot& user(uint32_t i) { return reinterpret_cast<UserSlot*>(file_->base() + kUsersAt)[i]; }
  WaitSlot& wait_slot(uint32_t i) { return reinterpret_cast<WaitSlot*>(file_->base() + kWaitsAt)[i]; }
  LockEntry& entry(uint32_t i) { return reinterpret_cast<LockEntry*>(file_->base() + kLocksAt)[i]; }

  // Whether the process in users slot `i`, generation `generation`, is there.
  bool Live(uint32_t i, uint32_t generation);
  bool Live(const LockEntry& e) { return e.in_use && Live(e.user, e.generation); }
  bool Mine(const LockEntry& e, const LockOwner& owner) const {
    return e.user == me_ && e.generation == generation_ && e.holder == owner.holder;
  }
  // Held by another holder of the owner's own client.
  bool OwnClients(const LockEntry& e, const LockOwner& owner) const {
    return e.user == me_ && e.generation == generation_ && e.client == owner.client && e.holder != owner.holder;
  }
  // What the client's transaction changed is the client's: its blocks read
  // and change it as their own, without a lock of their own on it.
  bool OwnTransactions(const LockEntry& e, const LockOwner& owner) const {
    return OwnClients(e, owner) && e.lock_kind == static_cast<uint8_t>(LockKind::kTransaction);
  }
  // A transaction's lock on a target one of its client's blocks holds: the
  // transaction takes the entry over (the block's release then finds it no
  // longer its own), so the record stays locked until the transaction ends.
  void TakeOver(LockEntry& e, const LockOwner& owner, const Slot& slot) {
    taken_over_[TakenKeyOf(owner.holder, slot)] = TakenOver{e.holder, e.lock_kind, false};
    e.holder = owner.holder;
    e.lock_kind = static_cast<uint8_t>(LockKind::kTransaction);
    held_[owner.holder].push_back(slot);
  }
  // The owner gives up its entry `i` for `slot`: one it took over goes back
  // to the block it came from, unless that block let it go meanwhile.
  void GiveUpEntry(uint32_t i, const LockOwner& owner, const Slot& slot) {
    auto it = taken_over_.find(TakenKeyOf(owner.holder, slot));
    if (it == taken_over_.end() || it->second.released) {
      RemoveEntry(i);
    } else {
      entry(i).holder = it->second.from;
      entry(i).lock_kind = it->second.kind;
    }
    if (it != taken_over_.end()) taken_over_.erase(it);
  }
  // The index of the target's entry, or -1; a dead one met is removed.
  int64_t FindEntry(const Slot& slot);
  void RemoveEntry(uint32_t i);
  void Sweep();
  Status Insert(const LockOwner& owner, const Slot& slot, LockKind kind);
  // Release under the table lock already held.
  void ReleaseHeld(const LockOwner& owner, const Slot& slot);
  // kDeadlock when the wait in slot `w` closes a cycle.
  bool ClosesCycle(uint32_t w, const LockOwner& owner);
  void Leave();

  std::unique_ptr<LockFile> file_;
  std::mutex mutex_;
  uint32_t me_ = 0;
  uint32_t generation_ = 0;
  bool joined_ = false;
  // What each owner of this process holds, so that ReleaseAll goes straight to it.
  std::map<uint64_t, std::vector<Slot>> held_;
  // The locks a transaction took over from a block of its client: whose they
  // were, and whether that block has released them since.
  struct TakenOver {
    uint64_t from;
    uint8_t kind;
    bool released;
  };
  using TakenKey = std::tuple<uint64_t, uint8_t, int32_t, int64_t>;
  static TakenKey TakenKeyOf(uint64_t holder, const Slot& slot) { return {holder, slot.kind, slot.key, slot.value}; }
  std::map<TakenKey, TakenOver> taken_over_;
};

bool LockTable::Live(uint32_t i, uint32_t generation) {
  if (i >= kUsers) return false;
  UserSlot& slot = user(i);
  if (!slot.in_use || slot.generation != generation) return false;
  if (i == me_) return true;
  // Its byte free: the process has ended. Note it, so the next look is cheap.
  if (file_->TryLock(kFirstUserByte + i)) {
    file_->Unlock(kFirstUserByte + i);
    slot.in_use = 0;
    return false;
  }
  return true;
}

int64_t LockTable::FindEntry(const Slot& slot) {
  for (uint32_t i = HomeOf(slot), n = 0; n < kLocks; i = (i + 1) & (kLocks - 1), ++n) {
    LockEntry& e = entry(i);
    if (!e.in_use) return -1;
    if (e.target_kind == slot.kind && e.key == slot.key && e.value == slot.value) {
      if (Live(e)) return i;
      RemoveEntry(i);
      return -1;  // at most one entry per target: that was it
    }
  }
  return -1;
}

void LockTable::RemoveEntry(uint32_t i) {
  std::memset(&entry(i), 0, sizeof(LockEntry));
  std::atomic_ref<int32_t>(header().locks_in_use).fetch_sub(1);
  // Shifts later entries of the probe run back over the gap.
  for (uint32_t j = (i + 1) & (kLocks - 1);; j = (j + 1) & (kLocks - 1)) {
    LockEntry& e = entry(j);
    if (!e.in_use) return;
    const uint32_t home = HomeOf(Slot{e.target_kind, e.key, e.value});
    const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (stays) continue;
    entry(i) = e;
    std::memset(&e, 0, sizeof(LockEntry));
    i = j;
  }
}

void LockTable::Sweep() {
  for (uint32_t i = 0; i < kLocks;) {
    LockEntry& e = entry(i);
    if (e.in_use && !Live(e)) {
      RemoveEntry(i);  // may shift another entry into i: look at it again
      continue;
    }
    ++i;
  }
  for (uint32_t w = 0; w < kWaits; ++w)
    if (wait_slot(w).in_use && !Live(wait_slot(w).user, wait_slot(w).generation))
      std::memset(&wait_slot(w), 0, sizeof(WaitSlot));
}

Status LockTable::Insert(const LockOwner& owner, const Slot& slot, LockKind kind) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (uint32_t i = HomeOf(slot), n = 0; n < kLocks; i = (i + 1) & (kLocks - 1), ++n) {
      LockEntry& e = entry(i);
      if (e.in_use) continue;
      e.user = me_;
      e.generation = generation_;
      e.target_kind = slot.kind;
      e.lock_kind = static_cast<uint8_t>(kind);
      e.value = slot.value;
      e.key = slot.key;
      e.holder = owner.holder;
      e.client = owner.client;
      std::memcpy(e.client_id, owner.client_id.data(), sizeof e.client_id);
      e.since = static_cast<int64_t>(std::time(nullptr));
      e.in_use = 1;
      std::atomic_ref<int32_t>(header().locks_in_use).fetch_add(1);
      held_[owner.holder].push_back(slot);
      return kOk;
    }
    Sweep();  // full: perhaps of the dead
  }
  return kIoError;
}

bool LockTable::ClosesCycle(uint32_t w, const LockOwner& owner) {
  // Follows holder -> what it waits for -> that target's holder ... at most
  // once round every wait slot.
  Slot wanted{wait_slot(w).kind, wait_slot(w).key, wait_slot(w).value};
  for (uint32_t steps = 0; steps <= kWaits; ++steps) {
    const int64_t at = FindEntry(wanted);
    if (at < 0) return false;
    const LockEntry& held = entry(static_cast<uint32_t>(at));
    if (Mine(held, owner)) return true;
    bool found = false;
    for (uint32_t v = 0; v < kWaits && !found; ++v) {
      const WaitSlot& other = wait_slot(v);
      if (v == w || !other.in_use || other.user != held.user || other.generation != held.generation ||
          other.holder != held.holder || !Live(other.user, other.generation))
        continue;
      wanted = Slot{other.kind, other.key, other.value};
      found = true;
    }
    if (!found) return false;
  }
  return false;
}

Status LockTable::Acquire(const LockOwner& owner, const LockTarget& target, LockKind kind, LockWait wait,
                          std::chrono::milliseconds limit) {
  const Slot slot = SlotOf(target);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int64_t w = -1;  // our wait slot, once we wait
  auto pause = kFirstPoll;
  for (;;) {
    {
      Guard guard(*this);
      const int64_t at = FindEntry(slot);
      Status status = kOk;
      bool done = true;
      if (at < 0) {
        status = Insert(owner, slot, kind);
      } else if (Mine(entry(static_cast<uint32_t>(at)), owner) || OwnTransactions(entry(static_cast<uint32_t>(at)), owner)) {
        status = kOk;
      } else if (kind == LockKind::kTransaction && OwnClients(entry(static_cast<uint32_t>(at)), owner)) {
        TakeOver(entry(static_cast<uint32_t>(at)), owner, slot);
      } else if (wait == LockWait::kNoWait || std::chrono::steady_clock::now() >= deadline) {
        status = kRecordLocked;
      } else if (entry(static_cast<uint32_t>(at)).user == me_ && entry(static_cast<uint32_t>(at)).client == owner.client) {
        status = kDeadlock;  // another block of this client: it cannot act while we wait
      } else {
        done = false;
        if (w < 0) {
          for (uint32_t v = 0; v < kWaits; ++v) {
            WaitSlot& s = wait_slot(v);
            if (s.in_use && Live(s.user, s.generation)) continue;
            s = WaitSlot{};
            s.user = me_;
            s.generation = generation_;
            s.kind = slot.kind;
            s.value = slot.value;
            s.key = slot.key;
            s.holder = owner.holder;
            s.client = owner.client;
            s.since = static_cast<int64_t>(std::time(nullptr));
            s.in_use = 1;
            w = v;
            break;
          }
        }
        if (w >= 0 && ClosesCycle(static_cast<uint32_t>(w), owner)) {
          status = kDeadlock;
          done = true;
        }
      }
      if (done) {
        if (w >= 0) std::memset(&wait_slot(static_cast<uint32_t>(w)), 0, sizeof(WaitSlot));
        return status;
      }
    }
    PauseFor(static_cast<unsigned>(pause.count()));
    pause = std::min(pause * 2, kLongestPoll);
  }
}

Status LockTable::CheckFree(const LockOwner& owner, const LockTarget& target) {
  // No lock anywhere in the file: nothing to look up (the common case).
  if (std::atomic_ref<int32_t>(header().locks_in_use).load() == 0) return kOk;
  Guard guard(*this);
  const int64_t at = FindEntry(SlotOf(target));
  if (at < 0) return kOk;
  const LockEntry& e = entry(static_cast<uint32_t>(at));
  return Mine(e, owner) || OwnTransactions(e, owner) ? kOk : kRecordLocked;
}

Status LockTable::AcquireInsteadOf(const LockOwner& owner, const LockTarget& target, const LockTarget& previous,
                                   LockKind kind) {
  const Slot slot = SlotOf(target);
  Guard guard(*this);
  const int64_t at = FindEntry(slot);
  Status status = kOk;
  if (at < 0) status = Insert(owner, slot, kind);
  else if (!Mine(entry(static_cast<uint32_t>(at)), owner) && !OwnTransactions(entry(static_cast<uint32_t>(at)), owner))
    status = kRecordLocked;
  if (status == kOk && !(previous == target)) ReleaseHeld(owner, SlotOf(previous));
  return status;
}

void LockTable::Release(const LockOwner& owner, const LockTarget& target) {
  const Slot slot = SlotOf(target);
  Guard guard(*this);
  ReleaseHeld(owner, slot);
}

void LockTable::ReleaseHeld(const LockOwner& owner, const Slot& slot) {
  auto it = held_.find(owner.holder);
  if (it == held_.end()) return;
  std::erase(it->second, slot);
  if (it->second.empty()) held_.erase(it);
  const int64_t at = FindEntry(slot);
  if (at < 0) return;
  LockEntry& e = entry(static_cast<uint32_t>(at));
  if (Mine(e, owner)) {
    GiveUpEntry(static_cast<uint32_t>(at), owner, slot);
  } else if (OwnTransactions(e, owner)) {
    // Taken over by the client's transaction: free once that ends.
    auto taken = taken_over_.find(TakenKeyOf(e.holder, slot));
    if (taken != taken_over_.end() && taken->second.from == owner.holder) taken->second.released = true;
  }
}

void LockTable::ReleaseAll(const LockOwner& owner) {
  Guard guard(*this);
  auto it = held_.find(owner.holder);
  if (it == held_.end()) return;
  for (const Slot& slot : it->second) {
    const int64_t at = FindEntry(slot);
    if (at >= 0 && Mine(entry(static_cast<uint32_t>(at)), owner)) GiveUpEntry(static_cast<uint32_t>(at), owner, slot);
  }
  held_.erase(it);
}

Status LockTable::ListUsers(std::vector<LockUser>* users) {
  Guard guard(*this);
  std::map<uint32_t, size_t> index;
  for (uint32_t i = 0; i < kUsers; ++i) {
    const UserSlot& slot = user(i);
    if (!slot.in_use || !Live(i, slot.generation)) continue;
    LockUser u;
    u.process_id = slot.process_id;
    u.windows_process = slot.windows_process != 0;
    u.user = TextOf(slot.user, sizeof slot.user);
    u.host = TextOf(slot.host, sizeof slot.host);
    u.program = TextOf(slot.program, sizeof slot.program);
    u.since = slot.since;
    index[i] = users->size();
    users->push_back(std::move(u));
  }
  for (uint32_t i = 0; i < kLocks; ++i) {
    const LockEntry& e = entry(i);
    if (!e.in_use) continue;
    auto it = index.find(e.user);
    if (it == index.end() || user(e.user).generation != e.generation) continue;
    LockHolding h;
    h.kind = static_cast<LockKind>(e.lock_kind);
    h.target.kind = static_cast<LockTarget::Kind>(e.target_kind);
    if (h.target.kind == LockTarget::Kind::kRecord) h.target.position = e.value;
    h.target.key = e.key;
    h.holder = e.holder;
    std::memcpy(h.client_id.data(), e.client_id, sizeof e.client_id);
    h.since = e.since;
    (*users)[it->second].locks.push_back(h);
  }
  return kOk;
}

Status LockTable::Join() {
  Guard guard(*this);
  Header& h = header();
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != kLayoutVersion || h.users != kUsers ||
      h.waits != kWaits || h.locks != kLocks) {
    // Not ours, or never finished: no process can be using it, since every
    // joiner writes or checks it under the table lock first.
    std::memset(file_->base(), 0, kTableSize);
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.version = kLayoutVersion;
    h.users = kUsers;
    h.waits = kWaits;
    h.locks = kLocks;
    h.next_generation = 1;
  }
  for (uint32_t i = 0; i < kUsers; ++i) {
    UserSlot& slot = user(i);
    if (slot.in_use && Live(i, slot.generation)) continue;
    if (!file_->TryLock(kFirstUserByte + i)) continue;  // another is just taking it
    const ProcessFacts facts = ThisProcess();
    slot = UserSlot{};
    slot.generation = h.next_generation++;
    if (h.next_generation == 0) h.next_generation = 1;
    slot.process_id = facts.process_id;
    slot.windows_process = facts.windows_process;
    slot.since = static_cast<int64_t>(std::time(nullptr));
    CopyText(slot.user, sizeof slot.user, facts.user);
    CopyText(slot.host, sizeof slot.host, facts.host);
    CopyText(slot.program, sizeof slot.program, facts.program);
    slot.in_use = 1;
    me_ = i;
    generation_ = slot.generation;
    joined_ = true;
    Sweep();
    return kOk;
  }
  return kIoError;  // every slot taken by a live process
}

void LockTable::Leave() {
  if (!joined_) return;
  {
    Guard guard(*this);
    for (auto& [holder, slots] : held_)
      for (const Slot& slot : slots) {
        const int64_t at = FindEntry(slot);
        if (at >= 0 && entry(static_cast<uint32_t>(at)).user == me_ &&
            entry(static_cast<uint32_t>(at)).holder == holder)
          RemoveEntry(static_cast<uint32_t>(at));
      }
    held_.clear();
    user(me_).in_use = 0;
  }
  file_->Unlock(kFirstUserByte + me_);
  joined_ = false;
}

std::mutex registry_mutex;
std::map<std::string, std::weak_ptr<FileLocks>>& Registry() {
  static auto* registry = new std::map<std::string, std::weak_ptr<FileLocks>>;
  return *registry;
}

}  // namespace

std::string LockFileName(const std::string& canonical_path) { return canonical_path + "-lck"; }

Status JoinLockTable(const std::string& canonical_path, std::shared_ptr<FileLocks>* locks) {
  std::lock_guard lock(registry_mutex);
  std::weak_ptr<FileLocks>& known = Registry()[canonical_path];
  if ((*locks = known.lock())) return kOk;
  std::unique_ptr<LockFile> file;
  if (Status status = OpenLockFile(LockFileName(canonical_path), canonical_path, kTableSize, &file); status != kOk) {
    Registry().erase(canonical_path);
    return status;
  }
  auto table = std::make_shared<LockTable>(std::move(file));
  if (Status status = table->Join(); status != kOk) {
    Registry().erase(canonical_path);
    return status;
  }
  known = table;
  *locks = std::move(table);
  return kOk;
}

}  // namespace engine
