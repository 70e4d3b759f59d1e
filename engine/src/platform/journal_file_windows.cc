/*
 * Gives the journal its byte-level steps on a synchronous Win32 handle, with the offset of each
 * read and write passed in an OVERLAPPED. A null handle_ means not open, and Open stores a handle
 * only when it succeeded, which the destructor and IsOpen rely on. The functions that work by name
 * need no open JournalFile.
 */
#include <windows.h>

#include "platform/journal_file.h"

namespace engine {

namespace {

// A canonical path, UTF-8, as UTF-16.
std::wstring Wide(const std::string& name) {
  const int size = static_cast<int>(name.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, name.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, name.data(), size, wide.data(), length);
  return wide;
}

}  // namespace

JournalFile::~JournalFile() {
  if (handle_) CloseHandle(handle_);
}

bool JournalFile::Open(const std::string& name, bool create, bool* created) {
  if (created) *created = false;
  // Full sharing lets other opens read, write, rename or delete the file while this handle lives.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE handle = CreateFileW(Wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                              create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // When OPEN_ALWAYS finds the file already there, CreateFileW succeeds but sets
  // ERROR_ALREADY_EXISTS; that code must be read before another call replaces it.
  if (created) *created = create && GetLastError() != ERROR_ALREADY_EXISTS;
  handle_ = handle;
  return true;
}

bool JournalFile::IsOpen() const { return handle_ != nullptr; }

bool JournalFile::ReadAll(std::string* bytes) {
  bytes->clear();
  char buffer[65536];
  for (int64_t offset = 0;;) {
    OVERLAPPED at = {};
    // The 64-bit offset goes in two halves: 5 GiB is 0x140000000, so Offset is 0x40000000 and
    // OffsetHigh is 1.
    at.Offset = static_cast<DWORD>(offset & 0xffffffff);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    // A read that starts at the end of the file, given an OVERLAPPED, fails with ERROR_HANDLE_EOF;
    // here that means the whole file was read.
    if (!ReadFile(handle_, buffer, sizeof buffer, &got, &at)) return GetLastError() == ERROR_HANDLE_EOF;
    if (got == 0) return true;
    bytes->append(buffer, got);
    offset += got;
  }
}

int64_t JournalFile::Size() {
  LARGE_INTEGER size;
  return GetFileSizeEx(handle_, &size) ? size.QuadPart : -1;
}

bool JournalFile::WriteAt(int64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset & 0xffffffff);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD put = 0;
    if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &put, &at) || put == 0) return false;
    bytes.remove_prefix(put);
    offset += put;
  }
  return true;
}

bool JournalFile::Truncate(int64_t size) {
  // Sets the end of the file directly, without moving the handle's file pointer as SetEndOfFile
  // would require.
  FILE_END_OF_FILE_INFO end = {};
  end.EndOfFile.QuadPart = size;
  return SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end) != 0;
}

bool JournalFile::Sync() { return FlushFileBuffers(handle_) != 0; }

int64_t JournalSize(const std::string& name) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // A file whose attributes cannot be read counts as size 0, the same as a missing one.
  if (!GetFileAttributesExW(Wide(name).c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// NTFS keeps a new file's entry with its metadata journal: nothing to do.
bool SyncFolderOf(const std::string&) { return true; }

}  // namespace engine
