// The definition a data file holds of itself: record length and keys.
//
// A key is one to eight segments of the record (engine/key_segment.h), each
// with its type and direction, compared one after another; untyped and
// ascending, a segment compares as unsigned bytes. A key either allows
// duplicates (kept in insertion order) or is unique, and is either
// modifiable (an Update may change its value) or fixed. Keys are numbered
// from 0 in the order given. Plain values; no synchronization needed.
#ifndef ENGINE_INCLUDE_ENGINE_DEFINITION_H_
#define ENGINE_INCLUDE_ENGINE_DEFINITION_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/key_segment.h"
#include "engine/status.h"

namespace engine {

inline constexpr uint32_t kMaxKeyLength = 255;   // the key buffer's size
inline constexpr uint32_t kMaxRecordLength = 65535;
inline constexpr size_t kMaxKeys = 119;          // a key number fits a signed byte

struct KeyDefinition {
  uint32_t offset = 0;  // the first segment
  uint32_t length = 0;
  bool duplicates = false;
  bool modifiable = true;
  KeyType type = KeyType::kBytes;  // the first segment's type and direction
  bool descending = false;
  bool case_insensitive = false;
  std::vector<KeySegment> more = {};  // the segments after the first, in order
  bool operator==(const KeyDefinition&) const = default;
};

// Every segment of `key`, the first one first.
std::vector<KeySegment> Segments(const KeyDefinition& key);

// The bytes of a key value: its segments' lengths together.
uint32_t KeyLength(const KeyDefinition& key);

struct FileDefinition {
  uint32_t record_length = 0;
  std::vector<KeyDefinition> keys;
};

// Empty when the definition is usable, else what is wrong with it. Files
// that exist are held to this.
std::string DefinitionProblem(const FileDefinition& definition);

// What a new file's definition must meet besides: no two keys alike. SUCCESS,
// or INVALID_RECORD_LENGTH or INVALID_KEY_DEFINITION with `problem` saying why.
Status NewDefinitionStatus(const FileDefinition& definition, std::string* problem);

// What DefinitionProblem says, and what a new file may not have besides:
// two keys defined alike (the same bytes, duplicates alike). Older files
// may hold such keys and keep opening.
std::string NewDefinitionProblem(const FileDefinition& definition);

// The value of `key` in `record` (which has the definition's length): the
// segments' bytes one after another, as a key buffer holds them.
std::string KeyValue(const KeyDefinition& key, std::string_view record);

}  // namespace engine

#endif  // ENGINE_INCLUDE_ENGINE_DEFINITION_H_
