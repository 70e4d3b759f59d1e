// One segment of a key: a byte range of the record, the type its bytes hold
// and the direction they sort in.
//
// A key of several segments compares segment by segment, in the order
// given; its value in a key buffer is the segments' bytes one after another,
// each at its own length. Plain values; no synchronization needed.
#ifndef ENGINE_INCLUDE_ENGINE_KEY_SEGMENT_H_
#define ENGINE_INCLUDE_ENGINE_KEY_SEGMENT_H_

#include <cstddef>
#include <cstdint>

namespace engine {

inline constexpr size_t kMaxKeySegments = 8;

// The type byte of a key segment (the Create and Stat definition layout).
// Machine order is the byte order of the machine the engine runs on.
enum class KeyType : uint8_t {
  kBytes = 0,              // unsigned bytes, left to right (1 to 255 bytes)
  kSignedNative = 1,       // signed binary integer, machine order (1, 2, 4, 8)
  kUnsignedNative = 2,     // unsigned binary integer, machine order (1, 2, 4, 8)
  kSignedBigEndian = 3,    // signed binary integer, high-order byte first (2, 4, 8)
  kUnsignedBigEndian = 4,  // unsigned binary integer, high-order byte first (2, 4, 8)
  kPacked = 5,             // packed decimal: digit nibbles, then the sign nibble (1 to 255)
  kZoned = 6,              // zoned decimal, the sign overpunched on the last digit (1 to 255)
  kAutoIncrement = 7,      // signed integer, machine order (2, 4, 8), numbered by the file:
                           // the key's only segment, unique, at most one such key a file
};

struct KeySegment {
  uint32_t offset = 0;
  uint32_t length = 0;
  KeyType type = KeyType::kBytes;
  bool descending = false;
  bool case_insensitive = false;  // kBytes only: single-byte a-z match A-Z
  bool operator==(const KeySegment&) const = default;
};

}  // namespace engine

#endif  // ENGINE_INCLUDE_ENGINE_KEY_SEGMENT_H_
