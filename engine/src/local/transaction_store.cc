// A client's transaction on a local file: its changes kept in the engine,
// the file's records and unique values it changed locked, the file written
// only at End.
//
// While the transaction runs no write transaction of SQLite is held: every
// change goes into the ChangeSet, after the checks the file's store would
// make (version, modifiable keys, key types, unique values against the file
// and the set). Every read merges the file, skipping each record the set
// holds, with the set's points, in the order the read walks: by (sort key,
// seq) through a key, by position in physical order. So the transaction
// sees its changes at once, through any of its client's blocks (they share
// this store), and no other connection sees any of them.
//
// At End the changes are written in one short write transaction of the
// file (BEGIN IMMEDIATE, WriteChanges, COMMIT), or, for a transaction of
// several files, through the commit journal's protocol (commit_journal.cc),
// whose Prepare opens that write transaction and writes the changes before
// it reads back the redo: each file's part appears to its readers as one
// commit.
//
// Invariants:
//   - Each record the transaction updated or deleted, and each unique key
//     value it inserted, deleted or changed away, is locked in the file's
//     lock table (lock_manager.h) under the transaction's holder before the
//     set takes the change, until End or Abort: another client's change of
//     it, a no-wait locking read or an Insert or Update taking the value
//     answers kRecordLocked. The locks are the client's: its own blocks read
//     and change those records freely (lock_table.cc).
//   - So no other client that honours the locks changes what the set relied
//     on; WriteChanges checks each changed record's version anyway and a
//     unique value meets the entries' primary key, so End refuses (and
//     writes nothing) rather than overwrite a change made around the locks.
//   - A record inserted in the transaction gets its position at the Insert,
//     reserved in the file (ReservePositions, in blocks of 16, 128, then
//     1024) and never given again, also after Abort; duplicates' seqs
//     (tickets) come from the same counter, so the set's points and the
//     file's never meet. End and Abort give back the rest of the last block,
//     never given out, when no one reserved or inserted after it.
//   - A change reads the file's record only once it holds the record's lock,
//     and after putting in place any part a dead process committed (so a
//     stale read meets 80 at the change, not at End).
//   - An auto-numbered key's number is taken at the Insert in a synced write
//     of its own, outside the transaction (an Update that sets one above the
//     counter raises it the same way): a crash before End never gives it
//     again.
//   - A refused change leaves the set and the locks as they were; a lock
//     taken over from one of the client's blocks goes back to it.
#include "local/transaction_store.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "core/auto_number.h"
#include "local/change_set.h"

namespace engine {

namespace {

constexpr int64_t kFirstReservation = 16;
constexpr int64_t kLargestReservation = 1024;

class TransactionStore final : public Store, public JournalParticipant {
 public:
  explicit TransactionStore(std::unique_ptr<ChangeBase> base) : base_(std::move(base)) {
    Status unavailable;
    locks_ = base_->locks(&unavailable);
    auto_key_ = AutoNumberKey(base_->definition());
  }
  ~TransactionStore() override {
    if (active_) RollbackTransaction();
  }

  const FileDefinition& definition() const override { return base_->definition(); }
  const std::vector<SortKeyMaker>& sort_keys() const override { return base_->sort_keys(); }
  using Store::Insert;
  Status Insert(std::string_view record, int key, Entry* placed, int* refused_key) override;
  Status Update(const RecordRef& ref, std::string_view record, int key, Entry* placed) override;
  Status Delete(const RecordRef& ref) override;
  Status Seek(int key, Find how, const KeyPoint& from, Entry* found) override;
  Status Describe(FileFacts* facts) override;
  Status BeginBulk() override { return base_->BeginBulk(); }
  Status CommitBulk() override { return base_->CommitBulk(); }
  void RollbackBulk() override { base_->RollbackBulk(); }
  Status BeginTransaction() override;
  Status CommitTransaction() override;
  void RollbackTransaction() override;
  Status ReadAt(int64_t id, int key, Entry* found) override;
  Status RecordAt(int64_t id, int key, Entry* found) override;
  Status StepTo(Find how, int64_t from, Entry* found) override;
  Status VersionOf(int64_t id, int64_t* version) override;
  Status RaiseNumberCounter(int64_t number) override { return base_->RaiseNumberCounter(number); }
  Status WriteAccess() override { return base_->WriteAccess(); }
  bool InPendingPart(int64_t id) override { return base_->InPendingPart(id); }
  Status ReadOneState() override { return active_ ? kOk : base_->ReadOneState(); }
  bool WasReplaced() override { return base_->WasReplaced(); }
  bool LocksWholeFile() const override { return false; }
  JournalParticipant* participant() override { return base_->participant() ? this : nullptr; }
  std::shared_ptr<FileLocks> locks(Status* unavailable) override { return base_->locks(unavailable); }
  void MarkRecordLocks() override { base_->MarkRecordLocks(); }
  void SetTransactionOwner(const LockOwner& owner) override { owner_ = owner; }

  const std::string& CanonicalPath() const override { return base_->participant()->CanonicalPath(); }
  bool CanJoinMany() const override { return base_->participant()->CanJoinMany(); }
  Status PreparePart(std::string_view txid, std::string* part) override {
    if (Status status = Stage(); status != kOk) return status;
    return base_->participant()->PreparePart(txid, part);
  }
  Status CommitPart() override {
    // From the commit point on: a part that fails here is recovery's.
    const Status status = staged_ ? base_->participant()->CommitPart() : kOk;
    staged_ = false;
    Finish();
    return status;
  }
  void RollbackPart() override {
    if (staged_) base_->participant()->RollbackPart();
    staged_ = false;
  }

 private:
  // The file's record `id` with its point in every key, as the set takes
  // it at its first change; kConflict when it is gone.
  Status FromFile(int64_t id, ChangedRecord* record);
  // The transaction's record `ref.id`, in version `ref.version`, else kConflict.
  Status Current(const RecordRef& ref, ChangedRecord* record);
  // kDuplicateKey when a record other than `self` holds `value` in unique
  // key `key`, in the set or in the file outside it.
  Status Taken(int key, const std::string& value, int64_t self);
  // Locks `target` for the transaction without waiting; the targets this
  // change took go into `taken`, to give back should it be refused.
  Status Lock(const LockTarget& target, std::vector<LockTarget>* taken);
  void GiveBack(const std::vector<LockTarget>& taken);
  // A position or ticket never given before.
  Status NextNumber(int64_t* number);
  // Opens the file's write transaction and writes the set into it.
  Status Stage();
  // The end of the transaction: the set and the locks go.
  void Finish();
  // The record's entry in `key`; with no key (-1: a position reached by a
  // step, say) the point stays empty, as the file's store leaves it.
  Entry EntryOf(const ChangedRecord& record, int key) const {
    Entry entry;
    if (key >= 0 && static_cast<size_t>(key) < record.points.size()) entry.point = record.points[static_cast<size_t>(key)];
    entry.ref = {record.id, record.version};
    entry.record = record.data;
    return entry;
  }

  std::unique_ptr<ChangeBase> base_;
  std::shared_ptr<FileLocks> locks_;
  LockOwner owner_;
  int auto_key_ = -1;
  bool active_ = false;
  bool staged_ = false;
  bool marked_ = false;  // the file was marked as one whose records are locked
  ChangeSet changes_;
  std::set<std::pair<int, std::string>> held_values_;
  std::set<int64_t> held_records_;
  int64_t next_number_ = 1, last_number_ = 0;  // reserved, not yet given
  int64_t reservation_ = kFirstReservation;
  std::vector<std::string> values_;  // reused by Insert and Update
  std::vector<LockTarget> taken_;     // the locks one change took (Lock), reused by each
};

Status TransactionStore::BeginTransaction() {
  if (base_->WasReplaced()) return kFileReplaced;
  changes_.Reset(definition().keys.size());
  held_values_.clear();
  held_records_.clear();
  reservation_ = kFirstReservation;
  active_ = true;
  return kOk;
}

void TransactionStore::Finish() {
  active_ = false;
  next_number_ = 1;
  last_number_ = 0;
  changes_.Reset(definition().keys.size());
  if (locks_ && (!held_records_.empty() || !held_values_.empty())) locks_->ReleaseAll(owner_);
  held_values_.clear();
  held_records_.clear();
}

Status TransactionStore::Stage() {
  if (Status status = base_->BeginTransaction(); status != kOk) return status;
  // The set moves into the write: whatever End answers, the transaction is over.
  RedoPart part;
  std::vector<RecordRef> expected;
  std::map<int64_t, ChangedRecord> changed = changes_.Take();
  part.records.reserve(changed.size());
  for (auto& [id, record] : changed) {
    if (record.base_version > 0) expected.push_back({id, record.base_version});
    RedoRecord& redo = part.records.emplace_back();
    redo.id = id;
    redo.present = record.present;
    if (record.present) {
      redo.version = record.version;
      redo.data = std::move(record.data);
      for (size_t k = 0; k < record.points.size(); ++k)
        redo.entries.push_back({static_cast<int>(k), std::move(record.points[k].value), record.points[k].seq});
    }
  }
  part.counter = next_number_ - 1;
  Status status = base_->WriteChanges(part, expected, last_number_);
  if (status != kOk) {
    base_->RollbackTransaction();
    return status;
  }
  staged_ = true;
  return kOk;
}

Status TransactionStore::CommitTransaction() {
  if (!active_) return kNoTransaction;
  Status status = kOk;
  if (!changes_.empty()) {
    status = Stage();
    if (status == kOk) status = base_->CommitTransaction();  // rolled back when it fails
    staged_ = false;
  }
  Finish();
  return status;
}

void TransactionStore::RollbackTransaction() {
  if (staged_) base_->RollbackTransaction();
  staged_ = false;
  if (last_number_ >= next_number_) base_->GiveBackPositions(next_number_ - 1, last_number_);
  Finish();
}

Status TransactionStore::NextNumber(int64_t* number) {
  if (next_number_ > last_number_) {
    int64_t first = 0;
    if (Status status = base_->ReservePositions(reservation_, &first); status != kOk) return status;
    next_number_ = first;
    last_number_ = first + reservation_ - 1;
    reservation_ = std::min(reservation_ * 8, kLargestReservation);
  }
  *number = next_number_++;
  return kOk;
}

Status TransactionStore::Lock(const LockTarget& target, std::vector<LockTarget>* taken) {
  if (!locks_) return kOk;  // read-only media: no other process can write either
  // Entered as held first (one look-up), taken out again when refused.
  const bool record = target.kind == LockTarget::Kind::kRecord;
  std::set<int64_t>::iterator held_record;
  std::set<std::pair<int, std::string>>::iterator held_value;
  bool fresh;
  if (record) std::tie(held_record, fresh) = held_records_.insert(target.position);
  else std::tie(held_value, fresh) = held_values_.emplace(target.key, target.sort_key);
  if (!fresh) return kOk;
  Status status = locks_->Acquire(owner_, target, LockKind::kTransaction, LockWait::kNoWait, std::chrono::milliseconds(0));
  if (status == kDeadlock) status = kRecordLocked;  // no wait: another block of this client holds it
  if (status != kOk) {
    if (record) held_records_.erase(held_record);
    else held_values_.erase(held_value);
    return status;
  }
  taken->push_back(target);
  if (!marked_) {
    marked_ = true;
    base_->MarkRecordLocks();
  }
  return kOk;
}

void TransactionStore::GiveBack(const std::vector<LockTarget>& taken) {
  for (const LockTarget& target : taken) {
    locks_->Release(owner_, target);
    if (target.kind == LockTarget::Kind::kRecord) held_records_.erase(target.position);
    else held_values_.erase({target.key, target.sort_key});
  }
}

Status TransactionStore::FromFile(int64_t id, ChangedRecord* record) {
  // A part a dead process committed may hold a newer version of it.
  if (Status status = base_->ResolvePendingParts(); status != kOk) return status;
  const size_t keys = definition().keys.size();
  record->id = id;
  record->present = true;
  record->points.assign(keys, KeyPoint{});
  for (size_t k = 0; k < std::max<size_t>(keys, 1); ++k) {
    Entry found;
    Status status = keys == 0 ? base_->RecordAt(id, 0, &found) : base_->ReadAt(id, static_cast<int>(k), &found);
    if (status == kNoRecordAtPosition) return kConflict;  // deleted since it was read
    if (status != kOk) return status;
    if (keys != 0) record->points[k] = found.point;
    record->version = record->base_version = found.ref.version;
    record->data = std::move(found.record);
  }
  return kOk;
}

Status TransactionStore::Current(const RecordRef& ref, ChangedRecord* record) {
  if (const ChangedRecord* changed = changes_.Changed(ref.id)) {
    if (!changed->present) return kConflict;
    *record = *changed;
  } else if (Status status = FromFile(ref.id, record); status != kOk) {
    return status;
  }
  return record->version == ref.version ? kOk : kConflict;
}

Status TransactionStore::Taken(int key, const std::string& value, int64_t self) {
  if (changes_.Holding(key, value, self) != 0) return kDuplicateKey;
  int64_t holder = 0;
  if (Status status = base_->HolderOf(key, value, &holder); status != kOk) return status;
  return holder == 0 || holder == self || changes_.Changed(holder) ? kOk : kDuplicateKey;
}

Status TransactionStore::Insert(std::string_view record, int key, Entry* placed, int* refused_key) {
  if (!active_) {
    // Outside a transaction: a value another client's transaction holds is taken until its End.
    if (locks_ && SortKeysOf(record, &values_, refused_key)) {
      for (size_t k = 0; k < values_.size(); ++k) {
        if (definition().keys[k].duplicates) continue;
        if (locks_->CheckFree(owner_, LockTarget::KeyValue(static_cast<int>(k), values_[k])) != kOk) {
          *refused_key = static_cast<int>(k);
          return kRecordLocked;
        }
      }
    }
    return base_->Insert(record, key, placed, refused_key);
  }
  if (!SortKeysOf(record, &values_, refused_key)) return kInvalidKeyValue;
  std::string data(record);
  if (auto_key_ >= 0) {
    if (Status status = base_->NumberRecord(&data, refused_key); status != kOk) return status;
    if (!SortKeysOf(data, &values_, refused_key)) return kInvalidKeyValue;
  }
  std::vector<LockTarget>& taken = taken_;  // its room reused
  taken.clear();
  for (size_t k = 0; k < values_.size(); ++k) {
    if (definition().keys[k].duplicates) continue;
    Status status = Lock(LockTarget::KeyValue(static_cast<int>(k), values_[k]), &taken);
    if (status == kOk) status = Taken(static_cast<int>(k), values_[k], 0);
    if (status != kOk) {
      *refused_key = static_cast<int>(k);
      GiveBack(taken);
      return status;
    }
  }
  ChangedRecord added;
  if (Status status = NextNumber(&added.id); status != kOk) {
    GiveBack(taken);
    return status;
  }
  added.present = true;
  added.version = 1;
  added.data = std::move(data);
  added.points.reserve(values_.size());
  for (size_t k = 0; k < values_.size(); ++k)
    added.points.push_back({values_[k], definition().keys[k].duplicates ? added.id : 0});
  *placed = EntryOf(added, key);
  changes_.Put(std::move(added));
  return kOk;
}

Status TransactionStore::Update(const RecordRef& ref, std::string_view record, int key, Entry* placed) {
  if (!active_) {
    if (locks_) {
      int refused;
      if (SortKeysOf(record, &values_, &refused)) {
        for (size_t k = 0; k < values_.size(); ++k)
          if (!definition().keys[k].duplicates &&
              locks_->CheckFree(owner_, LockTarget::KeyValue(static_cast<int>(k), values_[k])) != kOk)
            return kRecordLocked;
      }
    }
    return base_->Update(ref, record, key, placed);
  }
  int refused;
  if (!SortKeysOf(record, &values_, &refused)) return kInvalidKeyValue;
  if (auto_key_ >= 0 && NumberIn(definition().keys[static_cast<size_t>(auto_key_)], record) == 0)
    return kInvalidKeyValue;  // 0 asks for a number: an Insert's, never an Update's
  // Locked first, then read: a change committed by a holder of the lock is
  // in the file by the time the lock is had.
  std::vector<LockTarget>& taken = taken_;  // its room reused
  taken.clear();
  ChangedRecord changed;
  Status status = Lock(LockTarget::Record(ref.id), &taken);
  if (status == kOk) status = Current(ref, &changed);
  for (const KeyDefinition& definition : definition().keys)
    if (status == kOk && !definition.modifiable && KeyValue(definition, changed.data) != KeyValue(definition, record))
      status = kKeyNotModifiable;
  int64_t ticket = -1;  // one for the update, when a value among duplicates changes
  for (size_t k = 0; k < values_.size() && status == kOk; ++k) {
    KeyPoint& point = changed.points[k];
    if (point.value == values_[k]) continue;
    if (definition().keys[k].duplicates) {
      if (ticket < 0) status = NextNumber(&ticket);
      point = {values_[k], ticket};
      continue;
    }
    status = Lock(LockTarget::KeyValue(static_cast<int>(k), point.value), &taken);  // changed away: kept
    if (status == kOk) status = Lock(LockTarget::KeyValue(static_cast<int>(k), values_[k]), &taken);
    if (status == kOk) status = Taken(static_cast<int>(k), values_[k], ref.id);
    point = {values_[k], 0};
  }
  // A new number above the counter raises it now, as an Insert's does, so
  // that no Insert of 0 elsewhere takes it before End.
  if (status == kOk && auto_key_ >= 0) {
    const KeyDefinition& numbered = definition().keys[static_cast<size_t>(auto_key_)];
    if (NumberIn(numbered, record) > 0 && NumberIn(numbered, record) != NumberIn(numbered, changed.data)) {
      std::string raised(record);
      int refused_key;
      status = base_->NumberRecord(&raised, &refused_key);
    }
  }
  if (status != kOk) {
    GiveBack(taken);
    return status;
  }
  changed.version = ref.version + 1;
  changed.data.assign(record);
  *placed = EntryOf(changed, key);
  changes_.Put(std::move(changed));
  return kOk;
}

Status TransactionStore::Delete(const RecordRef& ref) {
  if (!active_) return base_->Delete(ref);
  std::vector<LockTarget>& taken = taken_;  // its room reused
  taken.clear();
  ChangedRecord changed;
  Status status = Lock(LockTarget::Record(ref.id), &taken);
  if (status == kOk) status = Current(ref, &changed);
  for (size_t k = 0; k < changed.points.size() && status == kOk; ++k)
    if (!definition().keys[k].duplicates)
      status = Lock(LockTarget::KeyValue(static_cast<int>(k), changed.points[k].value), &taken);
  if (status != kOk) {
    GiveBack(taken);
    return status;
  }
  changed.present = false;
  changes_.Put(std::move(changed));
  return kOk;
}

Status TransactionStore::Seek(int key, Find how, const KeyPoint& from, Entry* found) {
  if (!active_ || changes_.empty()) return base_->Seek(key, how, from, found);
  const bool forward = how == Find::kFirst || how == Find::kAfter;
  // The file's nearest entry of a record the set does not hold.
  Entry file;
  Status status = base_->Seek(key, how, from, &file);
  while (status == kOk && changes_.Changed(file.ref.id)) {
    const KeyPoint past = file.point;
    status = base_->Seek(key, forward ? Find::kAfter : Find::kBefore, past, &file);
  }
  if (status != kOk && status != kEndOfFile) return status;
  KeyPoint point;
  const ChangedRecord* own = changes_.Seek(key, how, from, &point);
  if (!own) {
    if (status == kOk) *found = std::move(file);
    return status;
  }
  if (status == kOk) {
    const auto theirs = std::make_pair(std::string_view(file.point.value), file.point.seq);
    const auto mine = std::make_pair(std::string_view(point.value), point.seq);
    if (forward ? theirs < mine : mine < theirs) {
      *found = std::move(file);
      return kOk;
    }
  }
  *found = EntryOf(*own, key);
  return kOk;
}

Status TransactionStore::StepTo(Find how, int64_t from, Entry* found) {
  if (!active_ || changes_.empty()) return base_->StepTo(how, from, found);
  const bool forward = how == Find::kFirst || how == Find::kAfter;
  Entry file;
  Status status = base_->StepTo(how, from, &file);
  while (status == kOk && changes_.Changed(file.ref.id))
    status = base_->StepTo(forward ? Find::kAfter : Find::kBefore, file.ref.id, &file);
  if (status != kOk && status != kEndOfFile) return status;
  const ChangedRecord* own = changes_.StepTo(how, from);
  if (own && (status != kOk || (forward ? own->id < file.ref.id : own->id > file.ref.id))) {
    found->point = {};
    found->ref = {own->id, own->version};
    found->record = own->data;
    return kOk;
  }
  if (status == kOk) *found = std::move(file);
  return status;
}

Status TransactionStore::ReadAt(int64_t id, int key, Entry* found) {
  if (!active_) return base_->ReadAt(id, key, found);
  if (const ChangedRecord* own = changes_.Changed(id)) {
    if (!own->present) return kNoRecordAtPosition;
    *found = EntryOf(*own, key);
    return kOk;
  }
  return base_->ReadAt(id, key, found);
}

Status TransactionStore::RecordAt(int64_t id, int key, Entry* found) {
  if (!active_ || !changes_.Changed(id)) return base_->RecordAt(id, key, found);
  return ReadAt(id, key, found);
}

Status TransactionStore::VersionOf(int64_t id, int64_t* version) {
  if (active_) {
    if (const ChangedRecord* own = changes_.Changed(id)) {
      *version = own->present ? own->version : 0;
      return kOk;
    }
  }
  return base_->VersionOf(id, version);
}

Status TransactionStore::Describe(FileFacts* facts) {
  if (Status status = base_->Describe(facts); status != kOk) return status;
  if (!active_) return kOk;
  for (const auto& [id, changed] : changes_.records())
    facts->records += (changed.present ? 1 : 0) - (changed.base_version > 0 ? 1 : 0);
  return kOk;
}

}  // namespace

std::unique_ptr<Store> WithTransactions(std::unique_ptr<ChangeBase> base) {
  return std::make_unique<TransactionStore>(std::move(base));
}

}  // namespace engine
