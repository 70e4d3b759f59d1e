#include <cstdio>

#include "commands.h"
#include "engine/data_file.h"

namespace recman {

int Fail(int exit_status, const std::string& message) {
  std::fprintf(stderr, "recman: %s\n", message.c_str());
  return exit_status;
}

int FailStatus(const std::string& what, unsigned status) {
  const char* message = engine::StatusMessage(static_cast<engine::Status>(status));
  return Fail(kExitFailed, what + ": status " + std::to_string(status) + " (" +
                               (message ? message : "unknown") + ")");
}

}  // namespace recman
