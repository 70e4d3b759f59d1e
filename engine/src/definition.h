// The file definition (engine/definition.h) and what only the engine needs
// of it: the version of the file's table layout.
#ifndef ENGINE_SRC_DEFINITION_H_
#define ENGINE_SRC_DEFINITION_H_

#include "engine/definition.h"

namespace engine {

inline constexpr int kFormatVersion = 1;  // layout of the file's tables

}  // namespace engine

#endif  // ENGINE_SRC_DEFINITION_H_
