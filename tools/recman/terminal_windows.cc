#include <windows.h>

#include "terminal.h"

namespace recman {

// The standard handle, not descriptor 2: the console relay points the
// descriptor at a pipe, the handle stays the console's. A redirection to a
// file or to NUL is no console.
bool StandardErrorIsTerminal() {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace recman
