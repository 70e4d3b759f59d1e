/*
 * Reads and writes a journal through SQLite's default VFS, the file layer SQLite itself uses. Open
 * and OpenToRead both go through OpenWith, and one of them must have succeeded before the read,
 * write, truncate and sync calls, which use the file handle unchecked. JournalSize and
 * JournalExists work from the name alone.
 */
#include "local/journal_file.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace engine {

JournalFile::~JournalFile() {
  if (file_) {
    if (file_->pMethods) file_->pMethods->xClose(file_);
    std::free(file_);
  }
}

bool JournalFile::Open(const std::string& name, bool create) {
  return OpenWith(name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_WAL | (create ? SQLITE_OPEN_CREATE : 0));
}

bool JournalFile::OpenToRead(const std::string& name) { return OpenWith(name, SQLITE_OPEN_READONLY | SQLITE_OPEN_WAL); }

bool JournalFile::OpenWith(const std::string& name, int flags) {
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  // An object holds one file: a second open fails and leaves the first in place.
  if (!vfs || file_) return false;
  // Kept in the member because a VFS may hold on to the name pointer until xClose.
  name_ = name;
  // Zeroed, so pMethods is null unless xOpen sets it; a VFS may set it even when it fails, and
  // then xClose is still due.
  file_ = static_cast<sqlite3_file*>(std::calloc(1, static_cast<size_t>(vfs->szOsFile)));
  if (!file_) return false;
  int given = 0;
  if (vfs->xOpen(vfs, name_.c_str(), file_, flags, &given) != SQLITE_OK) {
    if (file_->pMethods) file_->pMethods->xClose(file_);
    std::free(file_);
    file_ = nullptr;
    return false;
  }
  return true;
}

bool JournalFile::ReadAll(std::string* bytes) {
  sqlite3_int64 size = 0;
  if (file_->pMethods->xFileSize(file_, &size) != SQLITE_OK || size < 0) return false;
  bytes->assign(static_cast<size_t>(size), '\0');
  // xRead takes an int amount, hence the chunks: 2.5 MiB is read as 1, 1 and 0.5 MiB. A file that
  // shrank meanwhile gives a short read, which fails.
  constexpr sqlite3_int64 kChunk = 1 << 20;
  for (sqlite3_int64 at = 0; at < size; at += kChunk) {
    const int amount = static_cast<int>(size - at < kChunk ? size - at : kChunk);
    if (file_->pMethods->xRead(file_, bytes->data() + at, amount, at) != SQLITE_OK) return false;
  }
  return true;
}

bool JournalFile::WriteAt(int64_t offset, std::string_view bytes) {
  return bytes.empty() ||
         file_->pMethods->xWrite(file_, bytes.data(), static_cast<int>(bytes.size()), offset) == SQLITE_OK;
}

bool JournalFile::Truncate(int64_t size) { return file_->pMethods->xTruncate(file_, size) == SQLITE_OK; }

bool JournalFile::Sync() { return file_->pMethods->xSync(file_, SQLITE_SYNC_NORMAL) == SQLITE_OK; }

int64_t JournalSize(const std::string& name) {
  std::error_code error;
  const auto size = std::filesystem::file_size(std::filesystem::u8path(name), error);
  return error ? 0 : static_cast<int64_t>(size);
}

}  // namespace engine

namespace engine {

bool JournalExists(const std::string& name) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::u8path(name), error);
}

}  // namespace engine
