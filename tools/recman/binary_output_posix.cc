#include "commands.h"

namespace recman {
void UseBinaryOutput() {}  // POSIX streams never translate line ends
}  // namespace recman
