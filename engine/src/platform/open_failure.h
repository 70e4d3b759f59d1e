// Why an open of a data file failed, and whether this process may write a
// file it opened, in the statuses a caller acts on.
//
// SQLite reports most open failures as "cannot open" and keeps only the
// last system error, which is often that of a fallback it tried (a
// read-only retry that found no file). So a failure is explained from the
// file system itself: a name that exists is never "not found". One
// implementation per platform. Thread-safe.
#ifndef ENGINE_SRC_OPEN_FAILURE_H_
#define ENGINE_SRC_OPEN_FAILURE_H_

#include <string>

#include "core/status.h"

namespace engine {

// The status of a failed open or first read of `path` (the name SQLite
// was given): kTooManyFiles when the process has no descriptors left,
// kPermissionDenied when it may not read the file or make or write its
// companion files, kNotARecordFile for a folder or anything else that is
// not a regular file, kFileNotFound when nothing has that name, else
// StatusFromSqlite(rc). `system_error` is sqlite3_system_errno's value.
Status OpenFailureStatus(const std::string& path, int rc, int system_error);

// kOk when this process may write the data file and those of its
// companion files (-wal, -shm) that exist; else kPermissionDenied.
Status WritableStatus(const std::string& path);

// True when no process can write in the folder of `path` (a read-only
// mount, an immutable folder) and the file has no -wal: nothing can change
// the file while it is read, so it may be read as immutable.
bool NoWriterCanExist(const std::string& path);

}  // namespace engine

#endif  // ENGINE_SRC_OPEN_FAILURE_H_
