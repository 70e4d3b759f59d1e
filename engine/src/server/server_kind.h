// The server kind of data file: a schema on a PostgreSQL server, reached
// through a link file at the path (server_kind.cc).
#ifndef ENGINE_SRC_SERVER_SERVER_KIND_H_
#define ENGINE_SRC_SERVER_SERVER_KIND_H_

#include "core/file_kind.h"

namespace engine {

const FileKind& ServerFileKind();

}  // namespace engine

#endif  // ENGINE_SRC_SERVER_SERVER_KIND_H_
