#include <windows.h>

#include "codepage.h"

namespace recman {

namespace {

constexpr UINT kCp932 = 932;

// Characters that the native converter (iconv's CP932) also takes, one way,
// as the CP932 code of a look-alike, and the character that code stands for
// here. Text from JIS-based sources writes the wave dash, the minus sign and
// the yen sign so; without these both builds would not load the same lines.
constexpr struct {
  wchar_t from, to;
} kOneWay[] = {
    {L'\u00A2', L'\uFFE0'}, {L'\u00A3', L'\uFFE1'}, {L'\u00A5', L'\\'},
    {L'\u00AC', L'\uFFE2'}, {L'\u2014', L'\u2015'}, {L'\u2016', L'\u2225'},
    {L'\u203E', L'~'}, {L'\u2212', L'\uFF0D'}, {L'\u301C', L'\uFF5E'},
};

void MapOneWay(std::wstring* wide) {
  for (wchar_t& c : *wide)
    for (const auto& pair : kOneWay)
      if (c == pair.from) c = pair.to;
}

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
  MapOneWay(&wide);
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
