// Auto-numbered keys (KeyType::kAutoIncrement): a signed integer of 2, 4 or
// 8 bytes in machine order, the key's only segment, unique, at most one
// such key a file.
//
// The file keeps a counter, never below the highest value stored. An
// Insert whose value is 0 takes the counter's next number, which the store
// writes into the record before it is stored (and the caller gets the
// record back as stored); a value other than 0 is stored as given and one
// above the counter raises it. A number once given is never given again,
// an Abort or a refused change leaving a gap at most. An Update may not set
// the value to 0. Plain functions; no synchronization needed.
#ifndef ENGINE_SRC_CORE_AUTO_NUMBER_H_
#define ENGINE_SRC_CORE_AUTO_NUMBER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "core/definition.h"

namespace engine {

// The number of the file's auto-numbered key, or -1 when it has none.
int AutoNumberKey(const FileDefinition& definition);

// The key's value in `record`.
int64_t NumberIn(const KeyDefinition& key, std::string_view record);

// Writes `number` into the key's bytes of `record`.
void PutNumber(const KeyDefinition& key, int64_t number, std::string* record);

// The highest number the key's width holds.
int64_t HighestNumber(const KeyDefinition& key);

}  // namespace engine

#endif  // ENGINE_SRC_CORE_AUTO_NUMBER_H_
