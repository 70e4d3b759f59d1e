// recman's output on a Windows console. The commands write UTF-8 through
// stdio; a console would show those bytes in its own code page (932 on a
// Japanese system) and garble every non-ASCII character. So when standard
// output or standard error is a console, its descriptor is pointed at a pipe
// before main() runs, and a relay thread decodes what arrives there and shows
// it with WriteConsoleW, which takes UTF-16 whatever the code page. Output
// redirected to a file or a pipe is left alone: the same UTF-8 bytes as ever.
//
// When both streams are the console they share one pipe, and both streams
// are unbuffered while relayed, so the screen shows them in the order they
// were written. At exit both are flushed, the pipe is closed and the relay
// drains it before the process ends.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace recman {
namespace {

constexpr DWORD kReadSize = 4096;
constexpr DWORD kRelayWaitMs = 10000;  // never hang at exit on a stuck console

struct Relay {
  HANDLE console = nullptr;  // the console, through a handle of our own
  HANDLE read_end = nullptr;
  HANDLE thread = nullptr;
  bool stream[3] = {};  // descriptors 1 and 2: pointed at the pipe
};
Relay relay;

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// How many of the first `n` bytes end on a whole UTF-8 sequence: the rest,
// at most three bytes, waits for the next read.
size_t WholeSequences(const char* bytes, size_t n) {
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    auto c = static_cast<unsigned char>(bytes[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? n - back : n;
  }
  return n;
}

void Show(const char* bytes, size_t n) {
  if (n == 0) return;
  int wide_length = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(n), nullptr, 0);
  if (wide_length <= 0) return;
  std::wstring wide(static_cast<size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(n), wide.data(), wide_length);
  const wchar_t* next = wide.data();
  DWORD left = static_cast<DWORD>(wide.size());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(relay.console, next, left, &written, nullptr) || written == 0) return;
    next += written;
    left -= written;
  }
}

DWORD WINAPI RelayThread(void*) {
  char buffer[kReadSize + 3];
  size_t kept = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(relay.read_end, buffer + kept, kReadSize, &got, nullptr) || got == 0) break;
    size_t n = kept + got;
    size_t whole = WholeSequences(buffer, n);
    Show(buffer, whole);
    kept = n - whole;
    std::memmove(buffer, buffer + whole, kept);
  }
  Show(buffer, kept);  // a sequence cut off at the end shows as a replacement character
  return 0;
}

void Finish() {
  std::fflush(stdout);
  std::fflush(stderr);
  for (int fd : {1, 2})
    if (relay.stream[fd]) _close(fd);  // the last writer gone, the relay reads the end
  WaitForSingleObject(relay.thread, kRelayWaitMs);
}

// Points descriptor `fd` (1 or 2) at the pipe's write end.
bool Redirect(int fd, HANDLE write_end) {
  HANDLE copy;
  if (!DuplicateHandle(GetCurrentProcess(), write_end, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return false;
  // Text mode, as the console's descriptor had: LF still goes out as CR LF.
  int pipe_fd = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_WRONLY | _O_TEXT);
  if (pipe_fd < 0) {
    CloseHandle(copy);
    return false;
  }
  bool done = _dup2(pipe_fd, fd) == 0;
  _close(pipe_fd);
  return done;
}

void Start() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  bool out_console = IsConsole(out), err_console = IsConsole(err);
  if (!out_console && !err_console) return;
  if (!DuplicateHandle(GetCurrentProcess(), out_console ? out : err, GetCurrentProcess(), &relay.console, 0,
                       FALSE, DUPLICATE_SAME_ACCESS))
    return;
  HANDLE write_end;
  if (!CreatePipe(&relay.read_end, &write_end, nullptr, 0)) return;
  int saved[3] = {-1, -1, -1};  // the console descriptors, should the relay not start
  for (int fd : {1, 2}) {
    if (!(fd == 1 ? out_console : err_console)) continue;
    std::fflush(fd == 1 ? stdout : stderr);
    saved[fd] = _dup(fd);
    relay.stream[fd] = saved[fd] >= 0 && Redirect(fd, write_end);
    if (relay.stream[fd]) std::setvbuf(fd == 1 ? stdout : stderr, nullptr, _IONBF, 0);
  }
  CloseHandle(write_end);
  if (relay.stream[1] || relay.stream[2])
    relay.thread = CreateThread(nullptr, 0, RelayThread, nullptr, 0, nullptr);
  for (int fd : {1, 2}) {
    if (relay.thread == nullptr && relay.stream[fd]) {
      _dup2(saved[fd], fd);
      relay.stream[fd] = false;
    }
    if (saved[fd] >= 0) _close(saved[fd]);
  }
  if (relay.thread != nullptr) std::atexit(Finish);
}

// Runs before main(): every command's output goes through the relay.
[[maybe_unused]] const bool started = (Start(), true);

}  // namespace
}  // namespace recman
