/*
 * Does the new-file steps through wide-character Win32 calls, turning UTF-8 names into UTF-16 on
 * the way in. The move returns only once it is written through, so no folder sync follows it. It
 * does not allow copying, so it fails between volumes; a temporary name in the target's own folder
 * keeps clear of that.
 */
#include <windows.h>

#include <random>

#include "platform/file_moves.h"

namespace engine {

namespace {

// A canonical path, UTF-8, as UTF-16.
std::wstring Wide(const std::string& name) {
  // The first call measures, the second fills. The explicit size keeps a terminator out of the
  // count; an empty name or a failed conversion gives an empty string.
  const int size = static_cast<int>(name.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, name.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, name.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string name(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, name.data(), length, nullptr, nullptr);
  return name;
}

}  // namespace

bool FileExists(const std::string& name) { return GetFileAttributesW(Wide(name).c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string TemporaryNameBeside(const std::string& name) {
  const std::wstring wide = Wide(name);
  const size_t separator = wide.find_last_of(L"\\/");
  // For C:\x.db the folder is C: alone, and the backslash added below makes it the root again.
  const std::string folder = separator == std::wstring::npos ? "." : Utf8(wide.substr(0, separator));
  static const char kDigits[] = "0123456789abcdef";
  std::random_device random;
  for (;;) {
    std::string temporary = folder + "\\.rl";
    const unsigned value = random();
    for (int i = 0; i < 8; ++i) temporary.push_back(kDigits[(value >> (4 * i)) & 15]);
    temporary += ".new";
    if (!FileExists(temporary)) return temporary;
  }
}

bool RoomForCompanions(const std::string& name) {
  const std::wstring wide = Wide(name);
  const size_t separator = wide.find_last_of(L"\\/");
  // Counted in UTF-16 units, not UTF-8 bytes: C:\d\a.db has 9 units and its last separator at 4,
  // so 9 - 4 - 1 = 4.
  const size_t length = separator == std::wstring::npos ? wide.size() : wide.size() - separator - 1;
  return length + 4 <= 255;
}

bool SyncFile(const std::string& name) {
  // FlushFileBuffers needs a handle with write access.
  HANDLE file = CreateFileW(Wide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = FlushFileBuffers(file) != 0;
  return CloseHandle(file) != 0 && ok;
}

Status MoveWithoutReplacing(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING a taken name fails the move.
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) return kOk;
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? kInvalidOperation : kIoError;
}

void RemoveFile(const std::string& name) { DeleteFileW(Wide(name).c_str()); }

}  // namespace engine
