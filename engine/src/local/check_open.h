// The open of a local data file for a check, which writes nothing to the
// file or its companions: not at the open (no log recovery into the
// -shm), not at the close (no checkpoint, no -wal removed).
//   - With a -shm beside the file: the file is opened read-only and the
//     -shm read-only (mode=ro&readonly_shm=1), as a reader that shares the
//     writers' index of the log.
//   - Without one, SQLite would make it: the file and its -wal are copied
//     into a private folder first, and the copy is checked there.
#ifndef ENGINE_SRC_LOCAL_CHECK_OPEN_H_
#define ENGINE_SRC_LOCAL_CHECK_OPEN_H_

#include <string>

#include "local/sqlite_handle.h"

namespace engine {

// A new folder of this process's own in the system's temporary folder,
// for private copies; empty when none can be made.
std::string MakePrivateFolder();

// Copies the file `path` and its -wal (when there is one) to `copy` and
// `copy`-wal. False when a copy fails.
bool CopyWithLog(const std::string& path, const std::string& copy);

class CheckOpen {
 public:
  CheckOpen() = default;
  ~CheckOpen();  // closes `db` first, then removes the private copy if one was made
  CheckOpen(const CheckOpen&) = delete;
  CheckOpen& operator=(const CheckOpen&) = delete;

  // The statuses of OpenConnection (sqlite_store.h); kIoError when no
  // private copy can be made.
  Status Open(const std::string& name);
  Connection& db() { return db_; }

 private:
  Connection db_;
  std::string copy_folder_;  // empty: no copy
};

}  // namespace engine

#endif  // ENGINE_SRC_LOCAL_CHECK_OPEN_H_
