#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>

#include "platform/file_identity.h"

namespace engine {

namespace {

// The name as Linux reads it: `\` separates folders like `/`.
std::string NativeName(const std::string& name) {
  std::string native = name;
  for (char& c : native)
    if (c == '\\') c = '/';
  return native;
}

bool RealPath(const std::string& name, std::string* path) {
  std::unique_ptr<char, decltype(&free)> real(realpath(name.c_str(), nullptr), &free);
  if (!real) return false;
  *path = real.get();
  return true;
}

// What stands at a name that stat() found: only a regular file with one link is usable.
Status KindStatus(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return kNotARecordFile;
  return info.st_nlink > 1 ? kLinkedFile : kOk;
}

}  // namespace

Status ResolveExistingFile(const std::string& name, std::string* path) {
  const std::string native = NativeName(name);
  struct stat info;
  // stat() opens nothing: a FIFO or a device is never waited on.
  if (native.empty() || stat(native.c_str(), &info) != 0) return kFileNotFound;
  if (Status status = KindStatus(info); status != kOk) return status;
  return RealPath(native, path) ? kOk : kFileNotFound;
}

Status ResolveNewFile(const std::string& name, std::string* path) {
  const std::string native = NativeName(name);
  if (native.empty()) return kFileNotFound;
  struct stat info;
  if (lstat(native.c_str(), &info) == 0) {
    // Taken: by a regular file (or a link to none, where SQLite would make one elsewhere), or by something else.
    if (stat(native.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return kNotARecordFile;
    return kInvalidOperation;
  }
  const size_t slash = native.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
  const std::string last = slash == std::string::npos ? native : native.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return kFileNotFound;
  std::string real_folder;
  if (!RealPath(folder, &real_folder)) return kFileNotFound;
  *path = real_folder + (real_folder.back() == '/' ? "" : "/") + last;
  return kOk;
}

}  // namespace engine
