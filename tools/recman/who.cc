// recman who FILE: the programs that have a data file open, and their locks.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "commands.h"
#include "engine/client_api.h"
#include "engine/data_file.h"

namespace recman {

namespace {

std::string When(int64_t seconds) {
  // Zero stands for a time that is not known; formatting it would print a date around the start of
  // 1970.
  if (seconds == 0) return "unknown";
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
#ifdef _WIN32
  // The two platform calls take the same arguments in opposite order. Both fill the caller's
  // struct instead of the shared one std::localtime returns.
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

// Prints one line per process that has the file open, with its locks indented below. An empty list
// is still a success and prints a line saying so.
int Who(int argc, char** argv) {
  // argv[0] is the program, argv[1] the command.
  if (argc != 3) return Fail(kExitUsage, "who: wrong number of arguments (see recman --help)");
  const std::string path = argv[2];
  std::vector<engine::FileUser> users;
  if (engine::Status status = engine::ListFileUsers(path, &users); status != ENGINE_STATUS_SUCCESS)
    return FailOnFile("who", path, status);
  if (users.empty()) std::printf("%s: no other program has the file open\n", path.c_str());
  for (const engine::FileUser& user : users) {
    std::printf("process %lld%s  user %s  host %s  program %s  since %s\n", static_cast<long long>(user.process_id),
                user.windows_process ? " (Windows process id)" : "", user.user.c_str(), user.host.c_str(),
                user.program.c_str(), When(user.since).c_str());
    for (const engine::FileLock& lock : user.locks) {
      // A lock is either on a key's value or on a record, and key_value decides which number is
      // printed: the key or the position.
      const std::string what = lock.key_value ? "a value of key " + std::to_string(lock.key)
                                              : "record " + std::to_string(lock.position);
      std::printf("  %s lock on %s  client %s  since %s\n", lock.kind.c_str(), what.c_str(), lock.client_id.c_str(),
                  When(lock.since).c_str());
    }
  }
  return kExitOk;
}

}  // namespace recman
