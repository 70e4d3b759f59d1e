// Sort keys: a key's value turned into bytes that memcmp orders as the key's
// segments must sort, so the entry tables go on comparing plain bytes.
//
// Each segment maps to a fixed width: integers big-endian with the sign bit
// flipped, decimals to a sign nibble and digit nibbles (a negative's digits
// complemented, zero always positive), case-insensitive text folded to upper
// case, a descending segment's bytes inverted. The sort key is the segments'
// sort keys one after another. An untyped key of one ascending segment is its
// own sort key. Immutable once built; thread-safe.
#ifndef ENGINE_SRC_SORT_KEY_H_
#define ENGINE_SRC_SORT_KEY_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/key_segment.h"

namespace engine {

// Empty when a segment of this type, length and flags can be part of a key,
// else what is wrong with it (the offset is the definition's business).
std::string SegmentProblem(const KeySegment& segment);

// The bytes one segment's sort key takes.
uint32_t SortKeyWidth(const KeySegment& segment);

// Appends the sort key of one segment's value (segment.length bytes) to
// `sort_key`. False, leaving `sort_key` as it was, when the value is not
// one its type can hold.
bool AppendSortKey(const KeySegment& segment, std::string_view value, std::string* sort_key);

// The sort key of one key of a definition, for its records and for the
// values callers give in a key buffer. The segments must pass
// SegmentProblem() and lie within the records given.
class SortKeyMaker {
 public:
  explicit SortKeyMaker(std::vector<KeySegment> segments);

  const std::vector<KeySegment>& segments() const { return segments_; }
  uint32_t key_length() const { return key_length_; }  // the segments' bytes together
  uint32_t width() const { return width_; }            // the sort key's bytes
  bool plain() const { return plain_; }                // the sort key is the key's bytes

  // False when a segment's value is not valid for its type.
  bool FromRecord(std::string_view record, std::string* sort_key) const;
  // `key` holds key_length() bytes: the segments one after another.
  bool FromKeyValue(std::string_view key, std::string* sort_key) const;
  // The record's key value as a key buffer holds it.
  void KeyValueOf(std::string_view record, std::string* key) const;
  // True when `sort_key` is the sort key of `record` (a valid one).
  bool Matches(std::string_view record, std::string_view sort_key) const;

 private:
  std::vector<KeySegment> segments_;
  uint32_t key_length_ = 0;
  uint32_t width_ = 0;
  bool plain_ = false;
};

}  // namespace engine

#endif  // ENGINE_SRC_SORT_KEY_H_
