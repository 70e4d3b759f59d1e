// The byte-level file steps the commit journal needs (commit_journal.h),
// one implementation per platform: read it whole, write at an offset, cut
// it short, and sync it and its folder. Names are canonical paths in the
// form SQLite opens (file_identity.h: UTF-8 on Windows). One JournalFile is
// one open of the file; not thread-safe, but separate opens may be used
// from separate threads and processes.
#ifndef ENGINE_SRC_JOURNAL_FILE_H_
#define ENGINE_SRC_JOURNAL_FILE_H_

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

  // Opens `name` for reading and writing; `create`: makes it when it is
  // missing (`*created` tells whether it did). False when it cannot.
  bool Open(const std::string& name, bool create, bool* created = nullptr);
  bool IsOpen() const;
  // The whole file; false on a read error.
  bool ReadAll(std::string* bytes);
  int64_t Size();
  bool WriteAt(int64_t offset, std::string_view bytes);
  bool Truncate(int64_t size);
  // Writes the file's data through to the disk.
  bool Sync();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// The size of file `name`: 0 when it is missing or empty. One system call,
// cheap enough to ask before every write transaction.
int64_t JournalSize(const std::string& name);
// Makes the folder's entry of `name` durable (a new file's name; a no-op
// where the system keeps entries durable by itself).
bool SyncFolderOf(const std::string& name);

}  // namespace engine

#endif  // ENGINE_SRC_JOURNAL_FILE_H_
