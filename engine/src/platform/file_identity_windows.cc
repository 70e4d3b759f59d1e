#include <windows.h>

#include <cwctype>

#include "platform/file_identity.h"

namespace engine {

namespace {

// The caller's name, read as text in the ANSI code page; empty when it does not convert.
std::wstring WideName(const std::string& name) {
  if (name.empty()) return {};
  const int size = static_cast<int>(name.size());
  const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// True when the last component is a reserved device name (CON, PRN, AUX,
// NUL, COM1-9, LPT1-9, CONIN$, CONOUT$), with or without an extension, in any
// case: Windows opens the device for such a name in any folder.
bool IsDeviceName(const std::wstring& name) {
  size_t start = name.size();
  while (start > 0 && !IsSeparator(name[start - 1]) && name[start - 1] != L':') --start;
  std::wstring stem;
  for (size_t i = start; i < name.size() && name[i] != L'.' && name[i] != L':'; ++i)
    stem.push_back(static_cast<wchar_t>(std::towupper(name[i])));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL" || stem == L"CONIN$" ||
      stem == L"CONOUT$")
    return true;
  return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
         stem[3] >= L'1' && stem[3] <= L'9';
}

// A handle for reading attributes only: it opens no device or pipe for I/O,
// shares everything and reaches folders as well.
class AttributeHandle {
 public:
  explicit AttributeHandle(const std::wstring& name)
      : handle_(CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)),
        error_(handle_ == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS) {}
  ~AttributeHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  AttributeHandle(const AttributeHandle&) = delete;
  AttributeHandle& operator=(const AttributeHandle&) = delete;

  bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
  DWORD error() const { return error_; }

  // kOk for a disk file with one link; else kNotARecordFile or kLinkedFile.
  Status Kind() const {
    if (GetFileType(handle_) != FILE_TYPE_DISK) return kNotARecordFile;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_, &info)) return kNotARecordFile;
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return kNotARecordFile;
    return info.nNumberOfLinks > 1 ? kLinkedFile : kOk;
  }

  // The path as the file system stores it: long names, stored letter case,
  // without the `\\?\` prefix (SQLite adds its own); empty on failure.
  std::wstring FinalPath() const {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle_, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length >= path.size()) {
      path.resize(length + 1);
      length = GetFinalPathNameByHandleW(handle_, path.data(), static_cast<DWORD>(path.size()), 0);
    }
    if (length == 0 || length >= path.size()) return {};
    path.resize(length);
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
    if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
    return path;
  }

 private:
  HANDLE handle_;
  DWORD error_;
};

}  // namespace

Status ResolveExistingFile(const std::string& name, std::string* path) {
  const std::wstring wide = WideName(name);
  if (wide.empty()) return kFileNotFound;
  if (IsDeviceName(wide)) return kNotARecordFile;
  AttributeHandle file(wide);
  if (!file.open()) return kFileNotFound;
  if (Status status = file.Kind(); status != kOk) return status;
  *path = Utf8(file.FinalPath());
  return path->empty() ? kFileNotFound : kOk;
}

Status ResolveNewFile(const std::string& name, std::string* path) {
  const std::wstring wide = WideName(name);
  if (wide.empty()) return kFileNotFound;
  if (IsDeviceName(wide)) return kNotARecordFile;
  {
    AttributeHandle existing(wide);
    if (existing.open()) return existing.Kind() == kNotARecordFile ? kNotARecordFile : kInvalidOperation;
    if (existing.error() != ERROR_FILE_NOT_FOUND) return kFileNotFound;
  }
  std::wstring full(MAX_PATH, L'\0');
  DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length >= full.size()) {
    full.resize(length + 1);
    length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (length == 0 || length >= full.size()) return kFileNotFound;
  full.resize(length);
  const size_t separator = full.find_last_of(L"\\/");
  if (separator == std::wstring::npos || separator + 1 == full.size()) return kFileNotFound;
  AttributeHandle folder(full.substr(0, separator + 1));
  if (!folder.open()) return kFileNotFound;
  std::wstring folder_path = folder.FinalPath();
  if (folder_path.empty()) return kFileNotFound;
  if (!IsSeparator(folder_path.back())) folder_path.push_back(L'\\');
  *path = Utf8(folder_path + full.substr(separator + 1));
  return path->empty() ? kFileNotFound : kOk;
}

}  // namespace engine
