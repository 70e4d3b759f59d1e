/*
 * Turns errno into text; zero, as ClearSystemError leaves it, gives "unknown reason".
 */
#include <cerrno>
#include <cstring>

#include "system_reason.h"

namespace recman {

void ClearSystemError() { errno = 0; }

std::string SystemReason() {
  const int error = errno;
  return error ? std::strerror(error) : "unknown reason";
}

}  // namespace recman
