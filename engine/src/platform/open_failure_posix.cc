/*
 * Explains a failed open by looking at the file system as it is now: the data file, its -wal and
 * -shm companions, and their folder. OpenFailureStatus gives a status, DescribeAccessProblem gives
 * text for a person, and both use the same effective-user permission check. WritableStatus and
 * NoWriterCanExist answer related questions before or during use. Each answer reflects the moment
 * of the call, since nothing is cached or held open.
 */
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>

#include "engine/data_file.h"
#include "platform/open_failure.h"
#include "local/sqlite_handle.h"

namespace engine {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Checked with the effective user and groups, as an open is.
bool May(const std::string& path, int mode) { return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0; }

bool Exists(const std::string& path) {
  struct stat info;
  // Looks at the name itself, so a symbolic link counts even when its target is gone.
  return lstat(path.c_str(), &info) == 0;
}

std::string UserName(uid_t uid) {
  const passwd* entry = getpwuid(uid);
  // An id without an account entry is shown by number, such as #1234.
  return entry ? entry->pw_name : "#" + std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* entry = getgrgid(gid);
  return entry ? entry->gr_name : "#" + std::to_string(gid);
}

// "NAME (user U, group G, mode 0644)"
std::string Described(const std::string& name, const struct stat& info) {
  char mode[8];
  // The mask drops the file type: a regular file's 0100644 becomes 0644, while set-id and sticky
  // bits stay visible.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return name + " (user " + UserName(info.st_uid) + ", group " + GroupName(info.st_gid) + ", mode " + mode + ")";
}

}  // namespace

// Gathers one clause for each obstacle, joined by semicolons, and adds the advice only if there
// was one; an empty result means no denial was found.
std::string DescribeAccessProblem(const std::string& path) {
  std::string found;
  const std::string me = "this process (user " + UserName(geteuid()) + ")";
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string name = path + suffix;
    struct stat info;
    if (stat(name.c_str(), &info) != 0) continue;
    // Reading is tested first, so a file that may be neither read nor written is reported as
    // unreadable.
    const char* denied = !May(name, R_OK) ? "read" : !May(name, W_OK) ? "write" : nullptr;
    if (!denied) continue;
    found += (found.empty() ? "" : "; ") + Described(name, info) + ": " + me + " may not " + denied + " it";
    if (*suffix) found += ", and only its owner or root can remove it";
  }
  const std::string folder = FolderOf(path);
  struct stat info;
  // The folder matters only while a companion is missing: making a file there takes both write and
  // search permission.
  if (!(Exists(path + "-wal") && Exists(path + "-shm")) && stat(folder.c_str(), &info) == 0 &&
      !May(folder, W_OK | X_OK)) {
    found += (found.empty() ? "" : "; ") + Described(folder, info) + ": " + me +
             " may not make the companion files (-wal, -shm) in this folder";
  }
  if (found.empty()) return found;
  return found +
         ". Users who share a data file need one group: give the folder and its data files that group "
         "(chgrp), make the folder 2770 and the data files 660 (chmod); companion files made there take "
         "the group and the mode. Remove companion files of another user while no program has the file open.";
}

Status OpenFailureStatus(const std::string& path, int rc, int system_error) {
  // A system error that is clear by itself decides at once. Others, such as ENOENT, may come from
  // a fallback attempt, so they fall through to the checks below.
  switch (system_error) {
    case EMFILE:
    case ENFILE: return kTooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS: return kPermissionDenied;
    case EISDIR: return kNotARecordFile;
    default: break;
  }
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    if (errno == EACCES) return kPermissionDenied;
    if (errno == EMFILE || errno == ENFILE) return kTooManyFiles;
    return kFileNotFound;
  }
  // stat follows links, so a link to a regular file passes here.
  if (!S_ISREG(info.st_mode)) return kNotARecordFile;
  if (!May(path, R_OK)) return kPermissionDenied;
  // The file itself is readable: its companions could not be made or opened.
  const std::string folder = FolderOf(path);
  const bool companions = Exists(path + "-wal") && Exists(path + "-shm");
  if (!companions && !May(folder, W_OK | X_OK)) return kPermissionDenied;
  // May is also false for a missing file; Exists tells a denied companion from an absent one,
  // which is no problem here.
  if (!May(path + "-shm", R_OK) && Exists(path + "-shm")) return kPermissionDenied;
  if (!May(path + "-wal", R_OK) && Exists(path + "-wal")) return kPermissionDenied;
  return StatusFromSqlite(rc);
}

Status WritableStatus(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string name = path + suffix;
    // The data file is tested even if it is missing, which gives kPermissionDenied; a companion
    // counts only when it exists.
    if ((*suffix == '\0' || Exists(name)) && !May(name, R_OK | W_OK)) return kPermissionDenied;
  }
  return kOk;
}

bool NoWriterCanExist(const std::string& path) {
  // An existing -wal settles the answer before the folder is looked at.
  if (Exists(path + "-wal")) return false;
  const std::string folder = FolderOf(path);
  struct statvfs volume;
  if (statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY)) return true;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // When the folder cannot be examined, the answer is false, so the file is not taken as
  // unchanging on a guess.
  if (fd < 0) return false;
  int flags = 0;
  // A file system without these flags fails the ioctl, which counts as not immutable.
  const bool immutable = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL);
  close(fd);
  return immutable;
}

}  // namespace engine
