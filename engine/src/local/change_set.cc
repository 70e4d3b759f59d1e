/*
 * Keeps two views of one transaction's changes in step: the records by id, and for each key a map
 * from points to those ids. Put is where both change together; Seek and Holding search the points,
 * while StepTo walks the records. Reset must size the keys first, because Seek and Holding index
 * them unchecked.
 */
#include "local/change_set.h"

#include <utility>

namespace engine {

void ChangeSet::Reset(size_t keys) {
  records_.clear();
  keys_.assign(keys, Points{});
}

std::map<int64_t, ChangedRecord> ChangeSet::Take() {
  for (Points& points : keys_) points.clear();
  return std::move(records_);
}

const ChangedRecord* ChangeSet::Changed(int64_t id) const {
  auto it = records_.find(id);
  return it == records_.end() ? nullptr : &it->second;
}

void ChangeSet::Put(ChangedRecord record) {
  auto it = records_.find(record.id);
  // The old version's points go first: if a key changes from a to b, a point left at a would still
  // lead Seek to this record.
  if (it != records_.end() && it->second.present) {
    for (size_t k = 0; k < keys_.size() && k < it->second.points.size(); ++k)
      keys_[k].erase({it->second.points[k].value, it->second.points[k].seq});
  }
  if (record.present) {
    for (size_t k = 0; k < keys_.size() && k < record.points.size(); ++k)
      keys_[k].insert_or_assign({record.points[k].value, record.points[k].seq}, record.id);
  } else {
    // A deleted record keeps its row without points, so Changed still reports the deletion while
    // Seek and Holding no longer meet it.
    record.points.clear();
    record.data.clear();
  }
  const int64_t id = record.id;
  if (it != records_.end()) it->second = std::move(record);
  else records_.emplace_hint(records_.end(), id, std::move(record));  // an insert's new position: the highest
}

const ChangedRecord* ChangeSet::Seek(int key, Find how, const KeyPoint& from, KeyPoint* point) const {
  const Points& points = keys_[static_cast<size_t>(key)];
  Points::const_iterator it;
  const std::pair<std::string, int64_t> at{from.value, from.seq};
  switch (how) {
    case Find::kFirst: it = points.begin(); break;
    case Find::kAfter: it = points.upper_bound(at); break;
    case Find::kLast:
    case Find::kBefore:
      // Both cases find the position just past the answer and step back: with points (a, 1) and
      // (b, 2), kBefore from (b, 2) gives (a, 1).
      it = how == Find::kLast ? points.end() : points.lower_bound(at);
      if (it == points.begin()) return nullptr;
      --it;
      break;
  }
  if (it == points.end()) return nullptr;
  *point = KeyPoint{it->first.first, it->first.second};
  // Put keeps a record for each point, so at() finds one.
  return &records_.at(it->second);
}

const ChangedRecord* ChangeSet::StepTo(Find how, int64_t from) const {
  const bool forward = how == Find::kFirst || how == Find::kAfter;
  if (forward) {
    for (auto it = how == Find::kFirst ? records_.begin() : records_.upper_bound(from); it != records_.end(); ++it)
      if (it->second.present) return &it->second;
    return nullptr;
  }
  auto it = how == Find::kLast ? records_.end() : records_.lower_bound(from);
  while (it != records_.begin()) {
    --it;
    if (it->second.present) return &it->second;
  }
  return nullptr;
}

int64_t ChangeSet::Holding(int key, std::string_view value, int64_t except) const {
  const Points& points = keys_[static_cast<size_t>(key)];
  // Starts at the value's first point and passes over `except`, so a record does not conflict with
  // itself.
  for (auto it = points.lower_bound({std::string(value), kBeforeValue});
       it != points.end() && it->first.first == value; ++it)
    if (it->second != except) return it->second;
  return 0;
}

}  // namespace engine
