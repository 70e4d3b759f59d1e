/*
 * Takes a new file from a free temporary name to its final one with POSIX calls. The temporary
 * name lies in the target's own folder, because neither a rename nor a hard link can cross file
 * systems. The move leaves it to the kernel to refuse a taken name, so no other process can slip
 * in between a check and the rename.
 */
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "platform/file_moves.h"

namespace engine {

namespace {

std::string FolderOf(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

std::string LastPart(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool SyncPath(const std::string& name, int flags) {
  const int fd = open(name.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  // close comes first in the expression, so the descriptor is released even when fsync failed.
  return close(fd) == 0 && ok;
}

}  // namespace

bool FileExists(const std::string& name) {
  struct stat info;
  // lstat does not follow links, so a dangling symbolic link still counts as a taken name.
  return lstat(name.c_str(), &info) == 0;
}

std::string TemporaryNameBeside(const std::string& name) {
  static const char kDigits[] = "0123456789abcdef";
  std::random_device random;
  for (;;) {
    std::string temporary = FolderOf(name) + "/.rl";
    const unsigned value = random();
    // Four bits a digit, lowest first: 0x1234abcd becomes dcba4321.
    for (int i = 0; i < 8; ++i) temporary.push_back(kDigits[(value >> (4 * i)) & 15]);
    temporary += ".new";
    if (!FileExists(temporary)) return temporary;
  }
}

bool RoomForCompanions(const std::string& name) {
  long longest = pathconf(FolderOf(name).c_str(), _PC_NAME_MAX);
  if (longest <= 0) longest = NAME_MAX;
  // The 4 is the length of -wal or -shm: under a limit of 255, a last part of 251 bytes passes and
  // 252 does not.
  return LastPart(name).size() + 4 <= static_cast<size_t>(longest);
}

bool SyncFile(const std::string& name) { return SyncPath(name, O_RDWR); }

Status MoveWithoutReplacing(const std::string& from, const std::string& to) {
  const std::string& source = from;
  const std::string& target = to;
  int rc = renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without a no-replace rename: a hard link refuses a taken name too.
    rc = link(source.c_str(), target.c_str());
    if (rc == 0) unlink(source.c_str());
  }
  if (rc != 0) return errno == EEXIST ? kInvalidOperation : kIoError;
  SyncPath(FolderOf(target), O_RDONLY | O_DIRECTORY);
  return kOk;
}

void RemoveFile(const std::string& name) { unlink(name.c_str()); }

}  // namespace engine
