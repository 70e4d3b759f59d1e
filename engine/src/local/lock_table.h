// The lock manager of a local data file: a table in the file's companion
// "-lck" (platform/lock_file.h), shared by every process that uses the
// file, native or under wine. The layout and its invariants are at the top
// of lock_table.cc.
#ifndef ENGINE_SRC_LOCAL_LOCK_TABLE_H_
#define ENGINE_SRC_LOCAL_LOCK_TABLE_H_

#include <memory>
#include <string>

#include "core/lock_manager.h"

namespace engine {

// The companion's name beside a data file's canonical path.
std::string LockFileName(const std::string& canonical_path);

// The process's lock table of the file at `canonical_path`, joined on
// first use and shared by every Store of the process on that file; the
// process leaves it when the last reference goes. kReadOnly where the
// companion cannot be written, kIoError when it cannot be used.
Status JoinLockTable(const std::string& canonical_path, std::shared_ptr<FileLocks>* locks);

}  // namespace engine

#endif  // ENGINE_SRC_LOCAL_LOCK_TABLE_H_
