// The byte-level steps the commit journal needs (commit_journal.h): read it
// whole, write at an offset, cut it short, sync it. Through SQLite's file
// layer (the default VFS), as the data file and its -wal go, so that the
// journal shares their platform code and whatever layer a test puts there
// (tests/engine/power_cut_vfs.h). Opened as a write-ahead log is, which
// gives it the data file's permissions and, on its first sync after it was
// made, a synced folder entry. One JournalFile is one open of the file; not
// thread-safe.
#ifndef ENGINE_SRC_JOURNAL_FILE_H_
#define ENGINE_SRC_JOURNAL_FILE_H_

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class JournalFile {
 public:
  JournalFile() = default;
  ~JournalFile();
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;

  // Opens `name` (a data file's canonical path and kJournalSuffix) for
  // reading and writing; `create`: makes it when it is missing. False
  // when it cannot.
  bool Open(const std::string& name, bool create);
  // Opens `name` for reading only, for a process that may not write it.
  bool OpenToRead(const std::string& name);
  // The whole file; false on a read error.
  bool ReadAll(std::string* bytes);
  bool WriteAt(int64_t offset, std::string_view bytes);
  bool Truncate(int64_t size);
  // Writes the file's data, and a new file's folder entry, through to the disk.
  bool Sync();

 private:
  bool OpenWith(const std::string& name, int flags);
  std::string name_;  // SQLite's file layer keeps the name it opened
  sqlite3_file* file_ = nullptr;
};

// The size of file `name`: 0 when it is missing or empty. One system call,
// cheap enough to ask before every write transaction.
int64_t JournalSize(const std::string& name);
bool JournalExists(const std::string& name);

}  // namespace engine

#endif  // ENGINE_SRC_JOURNAL_FILE_H_
