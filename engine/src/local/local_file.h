// The local kind of data file: a SQLite database (local_file.cc).
#ifndef ENGINE_SRC_LOCAL_LOCAL_FILE_H_
#define ENGINE_SRC_LOCAL_LOCAL_FILE_H_

#include "core/file_kind.h"

namespace engine {

const FileKind& LocalFileKind();

}  // namespace engine

#endif  // ENGINE_SRC_LOCAL_LOCAL_FILE_H_
