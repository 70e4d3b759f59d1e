// The platform's console and process edge. Everything inside the program is
// Shift_JIS bytes; an edge converts to and from the console's own encoding and
// ends lines the platform's way. One implementation per platform
// (console_posix.cc, console_windows.cc); nothing else asks which platform it is.
//
// Thread-safety: one thread only, as the program has.
#ifndef DEMO_CONSOLE_EDGE_H_
#define DEMO_CONSOLE_EDGE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace custmenu {

class ConsoleEdge {
 public:
  virtual ~ConsoleEdge() = default;

  // Writes `length` Shift_JIS bytes; with `end_line` the line is then ended
  // (LF on Linux, CR LF on Windows). Output is visible before the next read.
  virtual void Write(const char* bytes, std::size_t length, bool end_line) = 0;

  // Reads one line of input, ended by Return, into `line` as Shift_JIS bytes
  // without its line end. Input that does not convert is kept only as far as
  // it converts. Returns false when input has ended and nothing was read.
  virtual bool ReadLine(std::string& line) = 0;
};

// The process's own console: standard input and output, in the encoding that
// the platform gives them (the locale on Linux, the code page on Windows).
ConsoleEdge& PlatformConsole();

// Ends the process at once with the program's status as exit status, in the
// width the platform allows: on Linux 1 to 255 as they are and anything larger
// as 255 (so a failure never exits as 0); on Windows the full value.
[[noreturn]] void EndProcess(std::int64_t status);

}  // namespace custmenu

#endif  // DEMO_CONSOLE_EDGE_H_
