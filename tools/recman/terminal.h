// Whether standard error is a terminal (a console on Windows), where a
// person watches: load shows its progress only there.
#ifndef TOOLS_RECMAN_TERMINAL_H_
#define TOOLS_RECMAN_TERMINAL_H_

namespace recman {

bool StandardErrorIsTerminal();

}  // namespace recman

#endif  // TOOLS_RECMAN_TERMINAL_H_
