// Windows edge. A console whose code page is not 932 gets UTF-16 (and gives
// UTF-16 back on input); a console on code page 932, a pipe or a file gets the
// Shift_JIS bytes unchanged. Lines end with CR LF.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "console_edge.h"

namespace custmenu {
namespace {

constexpr UINT kShiftJis = 932;

std::wstring ToWide(const char* bytes, std::size_t length) {
  std::wstring wide;
  if (length == 0) return wide;
  int n = MultiByteToWideChar(kShiftJis, 0, bytes, static_cast<int>(length), nullptr, 0);
  wide.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(kShiftJis, 0, bytes, static_cast<int>(length), wide.data(), n);
  return wide;
}

// Converts as far as every character has a Shift_JIS form: the rest of the
// line is dropped rather than stored as '?' or broken bytes.
std::string FromWide(const std::wstring& wide) {
  std::string out;
  for (std::size_t i = 0; i < wide.size();) {
    std::size_t units = (IS_HIGH_SURROGATE(wide[i]) && i + 1 < wide.size()) ? 2 : 1;
    char buffer[8];
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, wide.data() + i,
                                static_cast<int>(units), buffer, sizeof buffer, nullptr, &lossy);
    if (n <= 0 || lossy) break;
    out.append(buffer, static_cast<std::size_t>(n));
    i += units;
  }
  return out;
}

class WindowsConsole final : public ConsoleEdge {
 public:
  WindowsConsole()
      : in_(GetStdHandle(STD_INPUT_HANDLE)), out_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    DWORD mode;
    wide_out_ = GetConsoleMode(out_, &mode) && GetConsoleOutputCP() != kShiftJis;
    console_in_ = GetConsoleMode(in_, &mode);
    wide_in_ = console_in_ && GetConsoleCP() != kShiftJis;
  }

  void Write(const char* bytes, std::size_t length, bool end_line) override {
    std::string text(bytes, length);
    if (end_line) text += "\r\n";
    if (wide_out_) {
      std::wstring wide = ToWide(text.data(), text.size());
      DWORD written;
      WriteConsoleW(out_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
      DWORD written;
      WriteFile(out_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
  }

  bool ReadLine(std::string& line) override {
    line.clear();
    if (wide_in_) {
      std::wstring wide;
      bool any = false;
      wchar_t c;
      DWORD got;
      while (ReadConsoleW(in_, &c, 1, &got, nullptr) && got == 1) {
        any = true;
        if (c == L'\n') break;
        wide += c;
      }
      if (!any) return false;
      if (!wide.empty() && wide.back() == L'\r') wide.pop_back();
      if (!wide.empty() && wide.front() == L'\x1A') return false;  // Ctrl-Z: the console's end of input
      line = FromWide(wide);
      return true;
    }
    bool any = false;
    char c;
    while (NextByte(c)) {
      any = true;
      if (c == '\n') break;
      line += c;
    }
    if (!any) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A code-page-932 console gives bytes too; Ctrl-Z there still ends input.
    if (console_in_ && !line.empty() && line.front() == '\x1A') return false;
    return true;
  }

 private:
  bool NextByte(char& c) {
    if (next_ == filled_) {
      DWORD got = 0;
      if (!ReadFile(in_, buffer_, sizeof buffer_, &got, nullptr) || got == 0) return false;
      next_ = 0;
      filled_ = got;
    }
    c = buffer_[next_++];
    return true;
  }

  HANDLE in_;
  HANDLE out_;
  bool wide_out_ = false;
  bool console_in_ = false;
  bool wide_in_ = false;
  char buffer_[4096];
  DWORD next_ = 0;
  DWORD filled_ = 0;
};

}  // namespace

ConsoleEdge& PlatformConsole() {
  static WindowsConsole console;
  return console;
}

void EndProcess(std::int64_t status) {
  // Windows keeps the full 32-bit exit code; the status fits in it.
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace custmenu
