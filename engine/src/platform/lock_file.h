// The lock table's companion file (the data file's name with "-lck"): a
// file mapped into every process that uses it, and byte-range locks on it
// that the system drops when their process ends. One implementation per
// platform; a native program and one under wine on one file see each
// other's mapping and byte locks, which named shared memory would not give.
// The byte locks lie far past the mapped bytes, so that no lock ever covers
// what a process reads or writes through its mapping.
//
// A LockFile is one open of the companion (one per data file per process);
// its byte locks are its own: another LockFile, of this process or any
// other, cannot take a byte it holds. Not thread-safe: the lock table
// serializes its calls.
#ifndef ENGINE_SRC_PLATFORM_LOCK_FILE_H_
#define ENGINE_SRC_PLATFORM_LOCK_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/status.h"

namespace engine {

class LockFile {
 public:
  virtual ~LockFile() = default;
  // The mapping: `size` bytes, zero where the file was never written.
  virtual unsigned char* base() = 0;
  // Takes the byte at `offset` (counted from the first lock byte) for this
  // LockFile, without waiting; false when another holds it.
  virtual bool TryLock(uint64_t offset) = 0;
  virtual void Unlock(uint64_t offset) = 0;
};

// Opens (or makes, with the data file's owner and mode, in the folder's
// group, as the -wal and -shm are made) the companion `path` of `data_file`
// and maps `size` bytes of it. kReadOnly where it cannot be written (read-only
// media, or a user who may not write it), kIoError otherwise.
Status OpenLockFile(const std::string& path, const std::string& data_file, size_t size,
                    std::unique_ptr<LockFile>* file);

// This process, as `recman who` shows it.
struct ProcessFacts {
  int64_t process_id = 0;
  bool windows_process = false;
  std::string user, host, program;
};
ProcessFacts ThisProcess();

// Lets other threads run for about `microseconds` (a wait's poll).
void PauseFor(unsigned microseconds);

}  // namespace engine

#endif  // ENGINE_SRC_PLATFORM_LOCK_FILE_H_
