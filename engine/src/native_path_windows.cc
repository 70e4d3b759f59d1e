/*
 * Turns an ANSI code page name into UTF-8 by way of UTF-16, measuring each result before filling
 * it.
 */
#include <windows.h>

#include "native_path.h"

namespace engine {

std::string PathForSqlite(const std::string& name) {
  if (name.empty()) return name;
  const int size = static_cast<int>(name.size());
  // The flag makes an invalid byte fail here, giving the empty result, instead of being replaced;
  // the explicit size keeps a terminator out of the count.
  int wide_length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
  if (wide_length <= 0) return {};
  std::wstring wide(static_cast<size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), size, wide.data(), wide_length);
  // Measured anew because lengths differ: a two-byte kanji in 932 is one UTF-16 unit but three
  // UTF-8 bytes.
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

}  // namespace engine
