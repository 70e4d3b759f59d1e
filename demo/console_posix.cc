// Linux edge: the terminal's character set comes from the locale. iconv's
// "CP932" is the code page Windows programs write; glibc's "SHIFT_JIS" would
// turn 0x5C into a yen sign and reject the extension rows.
#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console_posix.h"

namespace custmenu {
namespace {

class StreamConsole final : public ConsoleEdge {
 public:
  StreamConsole(std::FILE* in, std::FILE* out, bool utf8_terminal) : in_(in), out_(out) {
    if (utf8_terminal) {
      to_terminal_ = iconv_open("UTF-8", "CP932");
      from_terminal_ = iconv_open("CP932", "UTF-8");
    }
  }
  ~StreamConsole() override {
    if (to_terminal_ != kNoConversion) iconv_close(to_terminal_);
    if (from_terminal_ != kNoConversion) iconv_close(from_terminal_);
  }
  StreamConsole(const StreamConsole&) = delete;
  StreamConsole& operator=(const StreamConsole&) = delete;

  void Write(const char* bytes, std::size_t length, bool end_line) override {
    if (to_terminal_ == kNoConversion) {
      std::fwrite(bytes, 1, length, out_);
    } else {
      // A byte that is no Shift_JIS character (a damaged field) shows as '?'.
      std::string converted;
      std::size_t done = 0;
      while (done < length) {
        done += Convert(to_terminal_, bytes + done, length - done, converted);
        if (done < length) {
          converted += '?';
          ++done;
        }
      }
      std::fwrite(converted.data(), 1, converted.size(), out_);
    }
    if (end_line) std::fputc('\n', out_);
  }

  bool ReadLine(std::string& line) override {
    std::fflush(out_);
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(in_)) != EOF) {
      any = true;
      if (c == '\n') break;
      line += static_cast<char>(c);
    }
    if (!any) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (from_terminal_ != kNoConversion) {
      std::string converted;
      Convert(from_terminal_, line.data(), line.size(), converted);  // stops where it fails
      line.swap(converted);
    }
    return true;
  }

 private:
  static inline const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

  // Appends the conversion of `bytes` to `out` as far as it succeeds and
  // returns how many input bytes were converted.
  static std::size_t Convert(iconv_t cd, const char* bytes, std::size_t length, std::string& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes);
    std::size_t in_left = length;
    char buffer[256];
    while (in_left > 0) {
      char* dst = buffer;
      std::size_t dst_left = sizeof buffer;
      std::size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
      out.append(buffer, static_cast<std::size_t>(dst - buffer));
      if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) break;
    }
    return length - in_left;
  }

  std::FILE* in_;
  std::FILE* out_;
  iconv_t to_terminal_ = kNoConversion;
  iconv_t from_terminal_ = kNoConversion;
};

bool LocaleIsUtf8() {
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace

std::unique_ptr<ConsoleEdge> MakeStreamConsole(std::FILE* in, std::FILE* out, bool utf8_terminal) {
  return std::make_unique<StreamConsole>(in, out, utf8_terminal);
}

ConsoleEdge& PlatformConsole() {
  static const std::unique_ptr<ConsoleEdge> console = [] {
    // A terminal that is closed sends the hangup signal, whose default would
    // end the process on the spot, with the data file left open. Ignored, the
    // hangup shows as the end of input, and the run ends as choice 5 does.
    if (isatty(STDIN_FILENO)) std::signal(SIGHUP, SIG_IGN);
    return MakeStreamConsole(stdin, stdout, LocaleIsUtf8());
  }();
  return *console;
}

void EndProcess(std::int64_t status) {
  std::fflush(stdout);
  // The exit status holds 8 bits: a larger status must not wrap to 0 or to
  // another small status.
  int code = status == 0 ? 0 : (status < 0 || status > 255) ? 255 : static_cast<int>(status);
  std::exit(code);
}

}  // namespace custmenu
