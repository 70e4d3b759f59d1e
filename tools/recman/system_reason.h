// The operating system's own words for why a file operation failed, as
// UTF-8 text for a message: strerror natively, FormatMessage on Windows.
#ifndef TOOLS_RECMAN_SYSTEM_REASON_H_
#define TOOLS_RECMAN_SYSTEM_REASON_H_

#include <string>

namespace recman {

// Forgets any earlier error: call it just before the operation whose
// failure SystemReason() is to explain.
void ClearSystemError();

// Why the last C library or system call of this thread failed. Call it
// right after the failure, before anything else can change the error.
std::string SystemReason();

}  // namespace recman

#endif  // TOOLS_RECMAN_SYSTEM_REASON_H_
