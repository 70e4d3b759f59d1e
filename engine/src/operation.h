// Operation codes of EngineCall, defined once.
#ifndef ENGINE_SRC_OPERATION_H_
#define ENGINE_SRC_OPERATION_H_

#include <cstdint>

namespace engine {

enum Operation : uint16_t {
  kOpOpen = 0,
  kOpClose = 1,
  kOpInsert = 2,
  kOpUpdate = 3,
  kOpDelete = 4,
  kOpGetEqual = 5,
  kOpGetNext = 6,
  kOpGetPrevious = 7,
  kOpGetGreater = 8,
  kOpGetGreaterOrEqual = 9,
  kOpGetLess = 10,
  kOpGetLessOrEqual = 11,
  kOpGetFirst = 12,
  kOpGetLast = 13,
  kOpStop = 25,
  kOpVersion = 26,
};

inline constexpr int kOpenNormal = 0;     // open mode: reads and writes
inline constexpr int kOpenReadOnly = -2;  // open mode: writes get kReadOnly

// What Version (26) reports: major, minor, then this letter.
inline constexpr uint16_t kEngineMajorVersion = 1;
inline constexpr uint16_t kEngineMinorVersion = 0;
inline constexpr char kEngineVersionLetter = 'S';
inline constexpr uint32_t kVersionLength = 5;

}  // namespace engine

#endif  // ENGINE_SRC_OPERATION_H_
