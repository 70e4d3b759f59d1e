#include "core/client.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/connection_key.h"
#include "core/file_name.h"
#include "local/commit_journal.h"

namespace engine {

namespace {

// A transaction's lock holder: unique in the process, apart from every
// block's handle (drawn from 1 up by the engine).
uint64_t NewTransactionHolder() {
  static std::atomic<uint64_t> next{1};
  return (uint64_t{1} << 63) | next.fetch_add(1);
}

}  // namespace

Client::Client(WriterRegistry& registry, OpenRegistry& open_files, std::string_view name)
    : registry_(registry), open_files_(open_files), transaction_holder_(NewTransactionHolder()) {
  if (!name.empty()) std::memcpy(id_.data(), name.data(), std::min(name.size(), id_.size()));
}

Client::~Client() {
  // A transaction never outlives its client: whatever it changed is undone.
  for (auto& store : changed_) store->RollbackTransaction();
  ReleaseChanged();
}

OpenFile* Client::Find(const Call& call) {
  BlockTicket ticket;
  if (!call.position_block || !ReadBlock(call.position_block, &ticket)) return nullptr;
  auto it = opens_.find(ticket.handle);
  if (it == opens_.end() || it->second.check != ticket.check) return nullptr;
  return it->second.file.get();
}

Status Client::Open(const Call& call, const BlockTicket& ticket) {
  if (call.key_number != ENGINE_OPEN_NORMAL && call.key_number != ENGINE_OPEN_READ_ONLY)
    return kInvalidOperation;
  if (!call.position_block) return kFileNotOpen;
  const std::string path = FileNameFromKeyBuffer(call.key_buffer, call.key_length);
  if (path.empty()) return kFileNotFound;
  auto file = std::make_unique<OpenFile>();
  file->name = path;
  file->read_only = call.key_number == ENGINE_OPEN_READ_ONLY;
  file->file_key = ConnectionKey(path);
  file->gate = this;
  std::weak_ptr<Store>& shared = connections_[file->file_key];
  file->store = shared.lock();
  // A connection to a file replaced since it was opened serves its old
  // blocks only (kFileReplaced); this Open gets the file as it is now.
  if (file->store && file->store->WasReplaced()) file->store.reset();
  // A normal open gets 94 where the process may not write, as an open of
  // its own would, also when a read-only open made the connection.
  if (file->store && !file->read_only) {
    if (Status status = file->store->WriteAccess(); status != kOk) return status;
  }
  if (!file->store) {
    // Counted from before it opens until its last reference goes.
    open_files_.Add(file->file_key);
    std::unique_ptr<Store> store;
    // This client's server files share one connection per server; a client
    // lives as long as the engine, so its address names it.
    const StoreOwner owner{std::to_string(reinterpret_cast<uintptr_t>(this)), true, id_};
    if (Status status = OpenStore(path, file->read_only, owner, &store); status != kOk) {
      open_files_.Remove(file->file_key);
      connections_.erase(file->file_key);
      return status;
    }
    file->store = std::shared_ptr<Store>(
        store.release(), [open_files = &open_files_, key = file->file_key](Store* connection) {
          delete connection;
          open_files->Remove(key);
        });
    shared = file->store;
  }
  // The block's previous open, if any, is unreachable from now on: close it.
  BlockTicket previous;
  if (Find(call) && ReadBlock(call.position_block, &previous)) opens_.erase(previous.handle);
  // The block holds its locks under its handle, never given to another open.
  Status unavailable = kInvalidOperation;
  std::shared_ptr<FileLocks> locks = file->store->locks(&unavailable);
  const auto client = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this));
  file->locks.Attach(std::move(locks), unavailable, LockOwner{ticket.handle, client, id_});
  file->store->SetTransactionOwner(LockOwner{transaction_holder_, client, id_});
  opens_[ticket.handle] = Slot{ticket.check, std::move(file)};
  WriteBlock(call.position_block, ticket);
  return kOk;
}

Status Client::Close(const Call& call) {
  BlockTicket ticket;
  ReadBlock(call.position_block, &ticket);
  auto it = opens_.find(ticket.handle);
  if (Changed(it->second.file->store.get()) || changed_files_.count(it->second.file->store.get()))
    return kNotAllowedInTransaction;
  const std::string key = it->second.file->file_key;
  opens_.erase(it);
  if (connections_[key].expired()) connections_.erase(key);
  ClearBlock(call.position_block);
  return kOk;
}

void Client::Stop() {
  if (in_transaction_) AbortTransaction();
  opens_.clear();
  connections_.clear();
}

Status Client::BeginTransaction() {
  if (in_transaction_) return kTransactionActive;
  in_transaction_ = true;
  return kOk;
}

Status Client::EndTransaction() {
  if (!in_transaction_) return kNoTransaction;
  in_transaction_ = false;
  if (changed_.empty()) return kOk;
  // A commit that fails is rolled back by the stores: the transaction is
  // over either way, and nothing of it is half-committed.
  Status status;
  if (changed_.size() == 1) {
    status = changed_.front()->CommitTransaction();
  } else {
    // Each End takes the files' write locks in one order, so that two Ends
    // of the same files never wait for each other's.
    std::vector<JournalParticipant*> participants;
    for (auto& store : changed_) participants.push_back(store->participant());
    std::sort(participants.begin(), participants.end(), [](JournalParticipant* a, JournalParticipant* b) {
      return a->CanonicalPath() < b->CanonicalPath();
    });
    status = CommitAcross(participants);
  }
  if (status != kOk) RollBack();
  ReleaseChanged();
  return status;
}

Status Client::AbortTransaction() {
  if (!in_transaction_) return kNoTransaction;
  in_transaction_ = false;
  if (!changed_.empty()) {
    RollBack();
    ReleaseChanged();
  }
  return kOk;
}

Status Client::BeforeChange(OpenFile& file) {
  // A store that locks only the records it changes (a server file) takes no
  // file lock here: its server holds them, and other clients wait there.
  const bool locks_file = file.store->LocksWholeFile();
  if (!in_transaction_)
    return locks_file && registry_.HeldByAnother(file.file_key, this) ? kFileBusy : kOk;
  // One transaction changes the files of one server, or any local files.
  if (!changed_.empty()) {
    for (auto& store : changed_)
      if (store->TransactionScope() == file.store->TransactionScope()) {
        changed_files_.insert(file.store.get());  // a second file of that server: not to be closed
        return kOk;
      }
    // Local files only, each of a format that marks a file joining (commit_journal.h).
    JournalParticipant* first = changed_.front()->participant();
    JournalParticipant* joining = file.store->participant();
    if (!first || !joining || !first->CanJoinMany() || !joining->CanJoinMany()) return kNotAllowedInTransaction;
  }
  // A file's first change takes its write lock, to End or Abort.
  if (locks_file && !registry_.Claim(file.file_key, this)) return kFileBusy;
  if (Status status = file.store->BeginTransaction(); status != kOk) {
    if (locks_file) registry_.Release(file.file_key, this);
    // A server's BEGIN whose connection broke: the transaction is lost there
    // and stays bound to it, so no other change begins it again.
    if (status == kConnectionLost && !locks_file) {
      changed_.push_back(file.store);
      changed_keys_.push_back(std::string());
    }
    return status;
  }
  changed_.push_back(file.store);
  changed_keys_.push_back(locks_file ? file.file_key : std::string());
  first_change_ = true;
  return kOk;
}

void Client::AfterChange(OpenFile&, Status status) {
  if (!first_change_) return;
  first_change_ = false;
  // A refused first change leaves the file out of the transaction; one whose
  // connection broke leaves the transaction lost, and bound to that store.
  if (status != kOk && status != kConnectionLost) {
    changed_.back()->RollbackTransaction();
    ReleaseLast();
  }
}

void Client::RollBack() {
  for (auto& store : changed_) store->RollbackTransaction();
  for (auto& [handle, slot] : opens_) {
    OpenFile& file = *slot.file;
    bool in_scope = false;
    for (auto& store : changed_) in_scope = in_scope || file.store->TransactionScope() == store->TransactionScope();
    if (!in_scope || !file.has_current) continue;
    int64_t version = 0;
    if (file.store->VersionOf(file.current.id, &version) != kOk) continue;  // an Update will tell
    if (version == 0) {
      file.has_current = false;  // inserted by the transaction
    } else if (version < file.current.version) {
      file.current.version = version;  // changed by the transaction: current as it was
    }
  }
}

void Client::ReleaseChanged() {
  while (!changed_.empty()) ReleaseLast();
  changed_files_.clear();
}

void Client::ReleaseLast() {
  if (!changed_keys_.back().empty()) registry_.Release(changed_keys_.back(), this);
  changed_.pop_back();
  changed_keys_.pop_back();
}

bool Client::Changed(const Store* store) const {
  for (const auto& changed : changed_)
    if (changed.get() == store) return true;
  return false;
}

}  // namespace engine
