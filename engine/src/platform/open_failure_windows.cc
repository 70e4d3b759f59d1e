/*
 * Turns Windows open failures into statuses from two sources: the file's attributes, and the
 * system error saved from the failed open. What neither explains is left to the SQLite result
 * code. The write check uses attributes alone, and no function here opens the file.
 */
#include <windows.h>

#include <string>

#include "engine/data_file.h"
#include "platform/open_failure.h"
#include "local/sqlite_handle.h"

namespace engine {

namespace {

// `path` is UTF-8, as SQLite takes it on Windows.
std::wstring Wide(const std::string& path) {
  // Measures, then converts; an empty or invalid result becomes an empty string.
  const int size = static_cast<int>(path.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, path.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), size, wide.data(), length);
  return wide;
}

}  // namespace

Status OpenFailureStatus(const std::string& path, int rc, int system_error) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  // Tested before the system error, because opening a folder as a file fails with
  // ERROR_ACCESS_DENIED and would otherwise pass for a permission problem.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return kNotARecordFile;
  switch (system_error) {
    case ERROR_TOO_MANY_OPEN_FILES: return kTooManyFiles;
    case ERROR_ACCESS_DENIED: return kPermissionDenied;
    // Another open's sharing mode or byte lock is in the way, so the file is busy, not forbidden.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return kFileBusy;
    default: break;
  }
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) return kPermissionDenied;
    return kFileNotFound;
  }
  return StatusFromSqlite(rc);
}

Status WritableStatus(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const DWORD attributes = GetFileAttributesW(Wide(path + suffix).c_str());
    // A missing file has no attributes and passes.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return kPermissionDenied;
  }
  return kOk;
}

std::string DescribeAccessProblem(const std::string& path) {
  return "Windows denies this process access to " + path +
         " or to its companion files (-wal, -shm): check the file's and the folder's permissions and the "
         "read-only attribute";
}

bool NoWriterCanExist(const std::string&) { return false; }  // read-only media are not told apart here

}  // namespace engine
