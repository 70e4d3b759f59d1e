#include <windows.h>

#include <cerrno>
#include <cstring>

#include "system_reason.h"

namespace recman {

namespace {

// The system's message for a Windows error code, in the user's language.
std::string Message(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string utf8;
  if (length > 0) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (n > 0) {
      utf8.assign(static_cast<size_t>(n), '\0');
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), n, nullptr, nullptr);
    }
  }
  if (text) LocalFree(text);
  while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' ' || utf8.back() == '.'))
    utf8.pop_back();
  return utf8;
}

}  // namespace

void ClearSystemError() {
  errno = 0;
  SetLastError(ERROR_SUCCESS);
}

// The C run-time's file calls leave the system's own error code behind as
// well as errno: its message is the more exact one.
std::string SystemReason() {
  const int error = errno;
  const DWORD code = GetLastError();
  if (code != ERROR_SUCCESS) {
    std::string message = Message(code);
    if (!message.empty()) return message;
  }
  return error ? std::strerror(error) : "unknown reason";
}

}  // namespace recman
