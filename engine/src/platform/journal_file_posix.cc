/*
 * Reads and writes the journal through one descriptor, giving each transfer its own offset, so the
 * descriptor's file position plays no part. Open must succeed before the other methods are used.
 * WriteAt and Truncate change the file, Sync makes its data durable, and SyncFolderOf does the
 * same for the name of a newly made file.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/journal_file.h"

namespace engine {

JournalFile::~JournalFile() {
  if (fd_ >= 0) close(fd_);
}

bool JournalFile::Open(const std::string& name, bool create, bool* created) {
  if (created) *created = false;
  fd_ = open(name.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0 && errno == ENOENT && create) {
    // The file's mode follows the data file's, as SQLite's -wal does.
    struct stat data;
    // The data file's name is what stands before the last hyphen: a.db-x gives a.db.
    const std::string data_file = name.substr(0, name.rfind('-'));
    const mode_t mode = stat(data_file.c_str(), &data) == 0 ? (data.st_mode & 0777) : 0644;
    // O_EXCL lets just one of several racing openers make the file and report it as created; a
    // loser gets EEXIST and opens the winner's file.
    fd_ = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ < 0 && errno == EEXIST) fd_ = open(name.c_str(), O_RDWR | O_CLOEXEC);
    else if (fd_ >= 0 && created) *created = true;
    if (fd_ >= 0) fchmod(fd_, mode);  // the umask set aside, as for the data file's companions
  }
  return fd_ >= 0;
}

bool JournalFile::IsOpen() const { return fd_ >= 0; }

bool JournalFile::ReadAll(std::string* bytes) {
  bytes->clear();
  char buffer[65536];
  for (off_t offset = 0;;) {
    const ssize_t got = pread(fd_, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    // Only a read of zero bytes ends the loop, since a read may come back short: 100000 bytes can
    // arrive as 65536, then 34464, then 0.
    if (got == 0) return true;
    bytes->append(buffer, static_cast<size_t>(got));
    offset += got;
  }
}

int64_t JournalFile::Size() {
  struct stat info;
  return fstat(fd_, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

bool JournalFile::WriteAt(int64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    // After a short write the loop goes on with the rest. A later failure returns false with the
    // earlier part already in the file.
    bytes.remove_prefix(static_cast<size_t>(put));
    offset += put;
  }
  return true;
}

bool JournalFile::Truncate(int64_t size) { return ftruncate(fd_, static_cast<off_t>(size)) == 0; }

bool JournalFile::Sync() { return fdatasync(fd_) == 0; }

int64_t JournalSize(const std::string& name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

bool SyncFolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

}  // namespace engine
