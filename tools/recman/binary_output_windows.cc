/*
 * Sets stdout and stdin to binary, so line ends pass untranslated.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "commands.h"

namespace recman {
void UseBinaryOutput() { _setmode(_fileno(stdout), _O_BINARY); }
void UseBinaryInput() { _setmode(_fileno(stdin), _O_BINARY); }
}  // namespace recman
