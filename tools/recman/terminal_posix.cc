/*
 * Asks isatty about the standard error descriptor; a file or pipe gives false.
 */
#include <unistd.h>

#include "terminal.h"

namespace recman {
bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }
}  // namespace recman
