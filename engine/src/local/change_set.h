// A client's transaction's changes to one local file, kept in the engine
// until End: each record it changed, as it leaves it, by position, and per
// key the points (sort key, seq) of the records it holds present, in the
// order the file's entries take (bytes compared as memcmp, then seq).
//
// The set answers only for what it holds: a record it has is the
// transaction's version of that record (present or deleted), whatever the
// file holds; every other record is the file's. The merge of the two is
// transaction_store.cc's. Not thread-safe: the client's mutex guards it.
#ifndef ENGINE_SRC_LOCAL_CHANGE_SET_H_
#define ENGINE_SRC_LOCAL_CHANGE_SET_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/store.h"

namespace engine {

struct ChangedRecord {
  int64_t id = 0;
  int64_t base_version = 0;  // the file's version when first changed; 0: inserted by the transaction
  bool present = false;      // false: deleted
  int64_t version = 0;
  std::string data;
  std::vector<KeyPoint> points;  // one per key, while present
};

class ChangeSet {
 public:
  void Reset(size_t keys);
  bool empty() const { return records_.empty(); }
  const std::map<int64_t, ChangedRecord>& records() const { return records_; }

  // The transaction's version of record `id`, or null when it never changed it.
  const ChangedRecord* Changed(int64_t id) const;
  // Records `record` as the transaction's version of its id.
  void Put(ChangedRecord record);
  // Every record, moved out: the set is left empty (End's write).
  std::map<int64_t, ChangedRecord> Take();

  // The nearest point of key `key` the set holds, as Store::Seek finds one;
  // null when there is none.
  const ChangedRecord* Seek(int key, Find how, const KeyPoint& from, KeyPoint* point) const;
  // The nearest present record by position, as Store::StepTo finds one.
  const ChangedRecord* StepTo(Find how, int64_t from) const;
  // The position of a present record other than `except` whose key `key`
  // has the sort key `value`, or 0.
  int64_t Holding(int key, std::string_view value, int64_t except) const;

 private:
  using Points = std::map<std::pair<std::string, int64_t>, int64_t>;  // (sort key, seq) -> id
  std::map<int64_t, ChangedRecord> records_;
  std::vector<Points> keys_;
};

}  // namespace engine

#endif  // ENGINE_SRC_LOCAL_CHANGE_SET_H_
