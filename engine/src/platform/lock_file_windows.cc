/*
 * Maps the companion file into this process and locks single bytes of it far beyond the mapped
 * part. OpenLockFile opens the file, sizes it through the mapping object, maps a view and hands
 * all three to a WindowsLockFile, which keeps them until it is destroyed. Locks go through the
 * file handle and shared data through the view, so the two never touch the same bytes. The process
 * facts and the pause stand apart from this and share no state with it.
 */
#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/lock_file.h"

namespace engine {

namespace {

// Where the lock bytes begin: far past any mapping (a locked range would
// otherwise refuse reads and writes of those bytes).
constexpr uint64_t kFirstLockByte = uint64_t{1} << 40;

// Measures first, then converts; an empty or unconvertible name gives an empty string.
std::wstring Wide(const std::string& name) {
  const int size = static_cast<int>(name.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, name.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, name.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8(const wchar_t* wide) {
  // With -1 the count includes the terminator: "abc" measures 4 and makes a string of 3, and a
  // length of 1 means empty text.
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string text(static_cast<size_t>(length - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
  return text;
}

OVERLAPPED At(uint64_t offset) {
  OVERLAPPED at{};
  const uint64_t byte = kFirstLockByte + offset;
  // For offset 3 the byte is 2^40 + 3, which splits into Offset 3 and OffsetHigh 256.
  at.Offset = static_cast<DWORD>(byte);
  at.OffsetHigh = static_cast<DWORD>(byte >> 32);
  return at;
}

// Owns the view and both handles. The byte locks belong to this file handle, so a second open in
// the same process is refused a held byte too, and closing the handle gives up what is still
// locked.
class WindowsLockFile final : public LockFile {
 public:
  WindowsLockFile(HANDLE file, HANDLE mapping, unsigned char* base) : file_(file), mapping_(mapping), base_(base) {}
  ~WindowsLockFile() override {
    UnmapViewOfFile(base_);
    CloseHandle(mapping_);
    CloseHandle(file_);
  }
  unsigned char* base() override { return base_; }
  bool TryLock(uint64_t offset) override {
    OVERLAPPED at = At(offset);
    // Without LOCKFILE_FAIL_IMMEDIATELY the call would wait for the holder instead of returning
    // false.
    return LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
  }
  void Unlock(uint64_t offset) override {
    OVERLAPPED at = At(offset);
    UnlockFileEx(file_, 0, 1, 0, &at);
  }

 private:
  HANDLE file_;
  HANDLE mapping_;
  unsigned char* base_;
};

Status FailureOf(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ? kReadOnly : kIoError;
}

}  // namespace

Status OpenLockFile(const std::string& path, const std::string&, size_t size, std::unique_ptr<LockFile>* file) {
  HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  // From here on, each failing step closes what the earlier ones opened, since no LockFile owns it
  // yet.
  if (handle == INVALID_HANDLE_VALUE) return FailureOf(GetLastError());
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(handle, &length)) {
    CloseHandle(handle);
    return kIoError;
  }
  // The mapping grows a shorter file to `size`, zero-filled.
  const uint64_t wanted = length.QuadPart > 0 && static_cast<uint64_t>(length.QuadPart) > size
                              ? static_cast<uint64_t>(length.QuadPart)
                              : size;
  // The larger of the two sizes is used: with size 4096, an empty file grows to 4096 and one of
  // 8192 stays as it is.
  HANDLE mapping = CreateFileMappingW(handle, nullptr, PAGE_READWRITE, static_cast<DWORD>(wanted >> 32),
                                      static_cast<DWORD>(wanted), nullptr);
  if (!mapping) {
    // Saved first, because CloseHandle may change the last error.
    const DWORD error = GetLastError();
    CloseHandle(handle);
    return FailureOf(error);
  }
  void* base = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size);
  if (!base) {
    CloseHandle(mapping);
    CloseHandle(handle);
    return kIoError;
  }
  *file = std::make_unique<WindowsLockFile>(handle, mapping, static_cast<unsigned char*>(base));
  return kOk;
}

ProcessFacts ThisProcess() {
  ProcessFacts facts;
  facts.process_id = static_cast<int64_t>(GetCurrentProcessId());
  facts.windows_process = true;
  wchar_t buffer[MAX_PATH + 1] = {};
  DWORD length = MAX_PATH;
  if (GetUserNameW(buffer, &length)) facts.user = Utf8(buffer);
  // The call above stored its own count in length, so the buffer's capacity is set again. A lookup
  // that fails leaves its field empty.
  length = MAX_PATH;
  if (GetComputerNameW(buffer, &length)) facts.host = Utf8(buffer);
  if (GetModuleFileNameW(nullptr, buffer, MAX_PATH)) {
    std::string program = Utf8(buffer);
    const size_t separator = program.find_last_of("\\/");
    facts.program = separator == std::string::npos ? program : program.substr(separator + 1);
  }
  return facts;
}

void PauseFor(unsigned microseconds) { std::this_thread::sleep_for(std::chrono::microseconds(microseconds)); }

}  // namespace engine
