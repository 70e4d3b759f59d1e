// One open of a data file through one position block: the client's
// connection to the file (shared by all its blocks on that file) and the
// block's own cursor (the key and point of the position, the current record).
//
// Invariants: `key` is -1 exactly when there is no key position (right
// after Open, after a Step); `point` is meaningful only when `key` >= 0.
// `point_pending` (after a Get Direct in a key without duplicates): only
// `point.value` is set, the record's sort key in `key`; the value alone
// places the position, on the side a Get Next or Get Previous needs.
// The current record is also the physical position Step Next and Step
// Previous go on from: after a keyed read it is the record read, after a
// Step the record stepped to. No current record (right after Open, after a
// Delete or a failed seek) means no physical position either.
#ifndef ENGINE_SRC_OPEN_FILE_H_
#define ENGINE_SRC_OPEN_FILE_H_

#include <memory>
#include <string>

#include "core/record_locks.h"
#include "core/status.h"
#include "core/store.h"

namespace engine {

struct OpenFile;

// What a change must pass before it touches the store: the owner's
// transaction and lock rules. The operations call BeforeChange after their
// own checks, then, when it allowed the change, AfterChange with the
// change's status.
class ChangeGate {
 public:
  virtual Status BeforeChange(OpenFile& file) = 0;
  virtual void AfterChange(OpenFile& file, Status status) = 0;

 protected:
  ~ChangeGate() = default;
};

struct OpenFile {
  std::shared_ptr<Store> store;
  std::string name;              // the file name as the Open's key buffer gave it (Stat)
  std::string file_key;          // which file: its canonical path (connection_key.h), the same
                                 // for every spelling of its name; open_registry.h counts by it
  ChangeGate* gate = nullptr;    // null: changes pass unchecked
  bool read_only = false;
  int key = -1;          // the key whose order the position is in
  KeyPoint point;        // where the position lies in that order
  bool point_pending = false;
  bool has_current = false;
  RecordRef current;     // the record Update and Delete act on
  BlockLocks locks;      // the block's record locks; released when the open ends
  // Room every read of this open reuses, so that a read allocates nothing
  // once it has grown: the point a lookup starts from, the entry found.
  // Neither means anything between calls.
  KeyPoint sought;
  Entry found;
};

}  // namespace engine

#endif  // ENGINE_SRC_OPEN_FILE_H_
