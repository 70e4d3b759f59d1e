/*
 * Finds a definition's auto-numbered key and reads or writes its number directly in a record's
 * bytes. The width, 2, 4 or otherwise 8 bytes, picks the integer type, the same way in reading,
 * writing and the upper limit.
 */
#include "core/auto_number.h"

#include <bit>
#include <cstring>

namespace engine {

int AutoNumberKey(const FileDefinition& definition) {
  for (size_t i = 0; i < definition.keys.size(); ++i)
    if (definition.keys[i].type == KeyType::kAutoIncrement) return static_cast<int>(i);
  return -1;
}

int64_t NumberIn(const KeyDefinition& key, std::string_view record) {
  // The record must reach past the key's last byte. memcpy is used because the offset need not be
  // aligned.
  const std::string_view bytes = record.substr(key.offset, key.length);
  switch (key.length) {
    case 2: {
      int16_t value;
      std::memcpy(&value, bytes.data(), sizeof value);
      return value;
    }
    case 4: {
      int32_t value;
      std::memcpy(&value, bytes.data(), sizeof value);
      return value;
    }
    default: {
      int64_t value;
      std::memcpy(&value, bytes.data(), sizeof value);
      return value;
    }
  }
}

// The cast narrows silently: 40000 put into a 2-byte key reads back as -25536, so callers stay
// within HighestNumber.
void PutNumber(const KeyDefinition& key, int64_t number, std::string* record) {
  char* at = record->data() + key.offset;
  switch (key.length) {
    case 2: {
      const auto value = static_cast<int16_t>(number);
      std::memcpy(at, &value, sizeof value);
      break;
    }
    case 4: {
      const auto value = static_cast<int32_t>(number);
      std::memcpy(at, &value, sizeof value);
      break;
    }
    default: std::memcpy(at, &number, sizeof number); break;
  }
}

int64_t HighestNumber(const KeyDefinition& key) {
  return key.length == 2 ? INT16_MAX : key.length == 4 ? INT32_MAX : INT64_MAX;
}

}  // namespace engine
