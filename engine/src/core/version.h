// What Version (ENGINE_OP_VERSION) reports: major, minor, then a letter.
#ifndef ENGINE_SRC_VERSION_H_
#define ENGINE_SRC_VERSION_H_

#include <cstdint>

namespace engine {

inline constexpr uint16_t kEngineMajorVersion = 1;
inline constexpr uint16_t kEngineMinorVersion = 0;
inline constexpr char kEngineVersionLetter = 'S';
inline constexpr uint32_t kVersionLength = 5;

}  // namespace engine

#endif  // ENGINE_SRC_VERSION_H_
