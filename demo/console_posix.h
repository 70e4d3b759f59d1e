// The Linux console edge over two C streams. CUSTMENU's own console uses
// standard input and output; tests build one over files of their own.
#ifndef DEMO_CONSOLE_POSIX_H_
#define DEMO_CONSOLE_POSIX_H_

#include <cstdio>
#include <memory>

#include "console_edge.h"

namespace custmenu {

// With `utf8_terminal` output is converted from CP932 to UTF-8 and input from
// UTF-8 to CP932; without it bytes pass unchanged (the C locale).
std::unique_ptr<ConsoleEdge> MakeStreamConsole(std::FILE* in, std::FILE* out, bool utf8_terminal);

}  // namespace custmenu

#endif  // DEMO_CONSOLE_POSIX_H_
