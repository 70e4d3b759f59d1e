#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "engine/client_api.h"
#include "engine/data_file.h"

namespace recman {

int Fail(int exit_status, const std::string& message) {
  std::fprintf(stderr, "recman: %s\n", message.c_str());
  return exit_status;
}

int FailOnFile(const std::string& command, const std::string& path, unsigned status) {
  const int exit_status = FailStatus(command + ": " + path, status);
  if (status == ENGINE_STATUS_PERMISSION_DENIED) {
    const std::string problem = engine::DescribeAccessProblem(path);
    if (!problem.empty()) Fail(exit_status, problem);
  }
  // Locked or busy: who else has the file open, as far as its lock table knows.
  if (status == ENGINE_STATUS_RECORD_LOCKED || status == ENGINE_STATUS_FILE_BUSY) {
    std::vector<engine::FileUser> users;
    if (engine::ListFileUsers(path, &users) == ENGINE_STATUS_SUCCESS && !users.empty()) {
      std::string holders;
      for (const engine::FileUser& user : users) {
        holders += holders.empty() ? "" : ", ";
        holders += "process " + std::to_string(user.process_id) + (user.windows_process ? " (Windows)" : "") +
                   " (" + user.program + ", user " + user.user + " on " + user.host + ")";
      }
      Fail(exit_status, path + " is open in " + holders + " (see recman who)");
    }
  }
  return exit_status;
}

int FailStatus(const std::string& what, unsigned status) {
  const char* message = engine::StatusMessage(static_cast<engine::Status>(status));
  // A link that failed to open says why: what is wrong with it, or the server's words.
  const std::string problem = engine::LastLinkProblem();
  return Fail(kExitFailed, what + ": status " + std::to_string(status) + " (" + (message ? message : "unknown") +
                               ")" + (problem.empty() ? "" : ": " + problem));
}

}  // namespace recman
