// Making a new file safely: a file that did not exist either appears
// complete or not at all.
//
// The file is built under a short temporary name in the same folder, synced,
// and moved to its name without replacing anything that appeared there
// meanwhile; then the folder is synced. A failure on the way (a full disk,
// a name too long for the file's companions) leaves nothing behind, so a
// retry is not refused as "exists already". Thread-safe.
#ifndef ENGINE_SRC_NEW_FILE_H_
#define ENGINE_SRC_NEW_FILE_H_

#include <functional>
#include <string>

#include "local/sqlite_handle.h"
#include "core/status.h"

namespace engine {

// Fills the fresh database `db`; on failure sets `error`.
using BuildFile = std::function<Status(Connection& db, std::string* error)>;

// Makes the SQLite file a caller names with `build`, under its canonical
// path (file_identity.h). `what` names it in messages ("file", "copy").
// kFileNotFound for an empty name or no such folder, kFileExists when the
// name is taken (also by a file that appeared meanwhile), kInvalidOperation
// when it is too long, kNotARecordFile for a device; else the status of
// what failed. `error` says why.
Status MakeNewFile(const std::string& name, const char* what, const BuildFile& build, std::string* error);

}  // namespace engine

#endif  // ENGINE_SRC_NEW_FILE_H_
