// A local file's Store as a client's transaction sees it: the changes kept
// in the engine (change_set.h) over the file's own store, written into the
// file only at End. The protocol is at the top of transaction_store.cc.
#ifndef ENGINE_SRC_LOCAL_TRANSACTION_STORE_H_
#define ENGINE_SRC_LOCAL_TRANSACTION_STORE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/store.h"
#include "local/commit_journal.h"

namespace engine {

// What the transaction needs of the file's own store beyond Store.
class ChangeBase : public Store {
 public:
  // Positions (and tickets, from the same counter) `count` of them from
  // `*first` on, taken in a short write of their own: never given to
  // another record, whatever becomes of the transaction. The write is not
  // synced: the file's next synced commit (this transaction's End, any
  // later write) carries it, and a killed process leaves it in the
  // system's cache.
  virtual Status ReservePositions(int64_t count, int64_t* first) = 0;
  // Numbers `record` when its auto-numbered value is 0, else raises the
  // counter to it, in a synced write of its own; kOk for a file without
  // such a key.
  virtual Status NumberRecord(std::string* record, int* refused_key) = 0;
  // Recovery (commit_journal.cc): puts in place each part of a transaction
  // across several files that a dead process left committed and pending,
  // so that a change reads the record as that part leaves it. One system
  // call while the journal is empty.
  virtual Status ResolvePendingParts() = 0;
  // The position of the record whose unique key `key` holds the sort key
  // `value` in the committed state, 0 when none does.
  virtual Status HolderOf(int key, const std::string& value, int64_t* id) = 0;
  // Gives back the positions after `given` up to `reserved`, which were
  // reserved and never given out, if no one reserved or inserted after
  // them (else they stay a gap); a short write of its own, not synced.
  virtual void GiveBackPositions(int64_t given, int64_t reserved) = 0;
  // Inside the write transaction BeginTransaction opened: checks that each
  // record of `expected` is still in that version (kConflict), then puts
  // every record of `changes` in place as it is there, and gives back the
  // positions after `changes.counter` up to `reserved` as above.
  virtual Status WriteChanges(const RedoPart& changes, const std::vector<RecordRef>& expected, int64_t reserved) = 0;
};

// The store OpenSqliteStore gives: `base` with transactions kept in the engine.
std::unique_ptr<Store> WithTransactions(std::unique_ptr<ChangeBase> base);

}  // namespace engine

#endif  // ENGINE_SRC_LOCAL_TRANSACTION_STORE_H_
