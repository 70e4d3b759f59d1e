#include <windows.h>

#include "codepage.h"

namespace recman {

namespace {

constexpr UINT kCp932 = 932;

bool ToWide(UINT codepage, std::string_view text, std::wstring* wide) {
  int n = MultiByteToWideChar(codepage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                              nullptr, 0);
  if (n <= 0) return false;
  wide->assign(static_cast<size_t>(n), L'\0');
  return MultiByteToWideChar(codepage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                             wide->data(), n) == n;
}

}  // namespace

bool Utf8ToCp932(std::string_view text, std::string* out) {
  out->clear();
  if (text.empty()) return true;
  std::wstring wide;
  if (!ToWide(CP_UTF8, text, &wide)) return false;
  BOOL defaulted = FALSE;
  // No best-fit mapping, and a character with no code in 932 is a failure.
  int n = WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                              nullptr, 0, nullptr, &defaulted);
  if (n <= 0 || defaulted) return false;
  out->assign(static_cast<size_t>(n), '\0');
  return WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                             out->data(), n, nullptr, &defaulted) == n &&
         !defaulted;
}

bool Cp932ToUtf8(std::string_view text, std::string* out) {
  out->clear();
  if (text.empty()) return true;
  std::wstring wide;
  if (!ToWide(kCp932, text, &wide)) return false;
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  if (n <= 0) return false;
  out->assign(static_cast<size_t>(n), '\0');
  return WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out->data(), n,
                             nullptr, nullptr) == n;
}

}  // namespace recman
