#include "commands.h"

namespace recman {
// POSIX streams never translate line ends.
void UseBinaryOutput() {}
void UseBinaryInput() {}
}  // namespace recman
