// The file definition (engine/definition.h) and what only the engine needs
// of it: the version of the file's table layout.
#ifndef ENGINE_SRC_DEFINITION_H_
#define ENGINE_SRC_DEFINITION_H_

#include "engine/definition.h"

namespace engine {

// The layout of the file's tables: new files get kFormatVersion, and every
// version from kOldestFormatVersion on opens. 2 added the stored field layout.
inline constexpr int kFormatVersion = 2;
inline constexpr int kOldestFormatVersion = 1;

}  // namespace engine

#endif  // ENGINE_SRC_DEFINITION_H_
