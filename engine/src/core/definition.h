// The file definition (engine/definition.h) and what only the engine needs
// of it: the version of the file's table layout.
#ifndef ENGINE_SRC_DEFINITION_H_
#define ENGINE_SRC_DEFINITION_H_

#include "engine/definition.h"

namespace engine {

// The layout of the file's tables that new files get. Files of every older
// format since kOldestFormatVersion keep opening (sqlite_store.cc reads each).
//   1  record length; per key offset, length, duplicates
//   2  per key also whether it is modifiable; the data tool's field layout
//   3  every key's segments with their types and directions (key_segments_table.h)
inline constexpr int kFormatVersion = 3;
inline constexpr int kOldestFormatVersion = 1;
inline constexpr int kSegmentsFormatVersion = 3;

}  // namespace engine

#endif  // ENGINE_SRC_DEFINITION_H_
