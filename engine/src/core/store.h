// The store: where records and key orders live, behind one narrow interface.
//
// The operations layer sees only this: open (OpenStore), close (destroy),
// insert, update, delete, find by key (first, last, the entry after or
// before a point in a key's order), find by position (a record's id), step
// in order of position, and describe. Every change is one transaction,
// committed before the call returns, unless a bulk load or a client's
// transaction is in progress on this Store. Once the file was replaced
// (Create in place) every call answers kFileReplaced and changes nothing.
// A Store is one connection to one file: not thread-safe, the caller
// serializes the calls; several Stores may use one file at once.
#ifndef ENGINE_SRC_STORE_H_
#define ENGINE_SRC_STORE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <vector>

#include "core/definition.h"
#include "core/lock_manager.h"
#include "core/sort_key.h"
#include "core/status.h"

namespace engine {

class JournalParticipant;  // local/commit_journal.h

// A point in one key's order: a sort key (sort_key.h) and a sequence among
// its duplicates. Real entries have seq >= 0; the two bounds stand for the gaps
// before and after every entry of a value.
struct KeyPoint {
  std::string value;
  int64_t seq = 0;
};
inline constexpr int64_t kBeforeValue = -1;
inline constexpr int64_t kAfterValue = INT64_MAX;

// Which record, in which state: a change to the record changes the version.
struct RecordRef {
  int64_t id = 0;
  int64_t version = 0;
};

// A record as found through one key.
struct Entry {
  KeyPoint point;
  RecordRef ref;
  std::string record;
};

enum class Find { kFirst, kLast, kAfter, kBefore };

// What Stat reports of a file besides its definition.
struct FileFacts {
  int64_t records = 0;
  int64_t page_size = 0;
};

class Store {
 public:
  virtual ~Store() = default;

  virtual const FileDefinition& definition() const = 0;
  // The sort key of each key of the definition, in key order.
  virtual const std::vector<SortKeyMaker>& sort_keys() const = 0;
  // The sort key of every key of `record` into `values`; false, with the
  // first key refused in `refused_key`, when a value is not valid for its
  // key's type. The one rule for both stores.
  bool SortKeysOf(std::string_view record, std::vector<std::string>* values, int* refused_key) const {
    const std::vector<SortKeyMaker>& makers = sort_keys();
    values->resize(makers.size());
    for (size_t i = 0; i < makers.size(); ++i) {
      if (!makers[i].FromRecord(record, &(*values)[i])) {
        *refused_key = static_cast<int>(i);
        return false;
      }
    }
    return true;
  }
  // kIoError when the entry `found` in key `key` and its record disagree (a
  // record of another length, or whose key is not the entry's value): the
  // one check of damage a read makes, in both stores.
  Status Agrees(int key, const Entry& found) const {
    if (found.record.size() != definition().record_length ||
        !sort_keys()[static_cast<size_t>(key)].Matches(found.record, found.point.value))
      return kIoError;
    return kOk;
  }

  // Adds a record; `placed` is its entry in key `key`. kDuplicateKey when a
  // unique key already holds one of its values, kInvalidKeyValue when a value
  // is not valid for its key's type; `refused_key` is then that key's
  // number. A refused record leaves nothing behind, in a bulk load too.
  virtual Status Insert(std::string_view record, int key, Entry* placed, int* refused_key) = 0;
  Status Insert(std::string_view record, int key, Entry* placed) {
    int refused_key;
    return Insert(record, key, placed, &refused_key);
  }

  // Replaces the record `ref` names, if it is still in that version
  // (else kConflict), if it changes no key that is not modifiable (else
  // kKeyNotModifiable) and if its values suit their keys' types (else
  // kInvalidKeyValue). A key whose sort key is unchanged keeps its place
  // among duplicates; a changed one goes after the duplicates already there.
  virtual Status Update(const RecordRef& ref, std::string_view record, int key, Entry* placed) = 0;

  // Removes the record `ref` names, if it is still in that version.
  virtual Status Delete(const RecordRef& ref) = 0;

  // The first or last entry of key `key`, or the nearest one after or before
  // `from`. kEndOfFile when there is none.
  virtual Status Seek(int key, Find how, const KeyPoint& from, Entry* found) = 0;

  // The number of records and the page size, of one committed state.
  virtual Status Describe(FileFacts* facts) = 0;

  // A bulk load: the changes until CommitBulk are one transaction.
  virtual Status BeginBulk() = 0;
  virtual Status CommitBulk() = 0;
  virtual void RollbackBulk() = 0;

  // A client's transaction: until CommitTransaction or RollbackTransaction
  // every change is a part of it that is undone alone when refused, so a
  // failed call leaves the transaction as it was. A local file keeps the
  // changes in the engine until CommitTransaction (transaction_store.h); its
  // own store's BeginTransaction takes the file's write lock for End's write
  // (a lock held by another process: kFileBusy after the busy timeout).
  virtual Status BeginTransaction() = 0;
  virtual Status CommitTransaction() = 0;
  virtual void RollbackTransaction() = 0;

  // The record at position `id` (its id), with its entry in key `key`.
  // kNoRecordAtPosition when no record has that position.
  virtual Status ReadAt(int64_t id, int key, Entry* found) = 0;
  // The record at position `id` alone: `found->point` may come back empty
  // (Get Direct in a key without duplicates, whose point the value alone
  // gives). A store without a cheaper read gives ReadAt's. Every read sets
  // all of `found`: callers reuse one Entry from read to read.
  virtual Status RecordAt(int64_t id, int key, Entry* found) { return ReadAt(id, key, found); }
  // The record of the lowest or highest position, or the nearest one after
  // or before position `from`; `found->point` is left empty. kEndOfFile
  // when there is none.
  virtual Status StepTo(Find how, int64_t from, Entry* found) = 0;
  // The version record `id` has now, 0 when there is no such record.
  virtual Status VersionOf(int64_t id, int64_t* version) = 0;

  // Raises the counter of the file's auto-numbered key to at least
  // `number`, so that a copy never gives a number its source gave; kOk for
  // a file without such a key.
  virtual Status RaiseNumberCounter(int64_t number) = 0;

  // kOk when this connection may write the file and its companion files,
  // else kPermissionDenied. A connection a read-only open made may read
  // where it could not write; a normal open that would share it asks first.
  virtual Status WriteAccess() = 0;

  // True when record `id` belongs to a part of a committed transaction
  // over several files that waits for recovery and this store may not put
  // in place (it may not write the file): a change of it is refused with
  // kRecordLocked until a process that may write does.
  virtual bool InPendingPart(int64_t /*id*/) { return false; }

  // The reads from now on see one committed state, the one the next read
  // finds, until the next call of this (a scan that must not meet a change
  // half-way, such as a dump). The local store pins its read snapshot; the
  // server store holds a read-only REPEATABLE READ transaction.
  virtual Status ReadOneState() { return kOk; }

  // True when the file was replaced since this Store read its definition;
  // it asks the file, so it also sees a replacement no call has met yet.
  virtual bool WasReplaced() = 0;

  // Stores with the same scope share one transaction: a client's
  // transaction may change the files of one scope. A local file is a scope
  // of its own; the files one client has on one server share its connection
  // there, and so a scope.
  virtual const void* TransactionScope() const { return this; }
  // True when a change locks the whole file until its transaction ends (the
  // local store), false when the store locks only the records it changes.
  virtual bool LocksWholeFile() const { return true; }
  // The store as a participant of a transaction across several local files
  // (commit_journal.h); null for a store that cannot be one.
  virtual JournalParticipant* participant() { return nullptr; }

  // The file's record and key-value locks (lock_manager.h), shared with
  // every other holder of the file; null where this store can share none,
  // with the status a lock bias then answers in `unavailable`.
  virtual std::shared_ptr<FileLocks> locks(Status* unavailable) {
    *unavailable = kInvalidOperation;
    return nullptr;
  }
  // Marks the file as one whose records programs lock (definition.h's
  // kMarkRecordLocks), once, where its format has marks and this store may
  // write; called after a lock was taken.
  virtual void MarkRecordLocks() {}
  // The holder a transaction of this connection's client locks what it
  // changes as (lock_manager.h): one per client, the same for each of its
  // transactions. Where the store locks whole files or its server keeps the
  // locks, unused.
  virtual void SetTransactionOwner(const LockOwner&) {}
};

// Whose a store's connection is: the stores of one shared owner (one client
// of the engine) use one connection per server for their server files; an
// owner not shared has connections of its own.
struct StoreOwner {
  std::string name;
  bool shared = false;
  std::array<uint8_t, 16> client_id{};  // the client's identifier, as `recman who` shows it
};

// Opens a data file: a local one, or the one on a server that a link file
// at `path` names (told apart by the file's first bytes). kFileNotFound,
// kNotARecordFile, kIoError, kFileBusy; for a link also kServerUnavailable.
Status OpenStore(const std::string& path, bool read_only, const StoreOwner& owner, std::unique_ptr<Store>* store);
inline Status OpenStore(const std::string& path, bool read_only, std::unique_ptr<Store>* store) {
  return OpenStore(path, read_only, StoreOwner{}, store);
}

}  // namespace engine

#endif  // ENGINE_SRC_STORE_H_
