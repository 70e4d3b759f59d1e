// Starting helper programs (the worker, recman) from a test and collecting
// their exit status. POSIX only: the tests that use it are native-only.
#ifndef TESTS_ENGINE_CHILD_PROCESS_H_
#define TESTS_ENGINE_CHILD_PROCESS_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace engine_test {

struct Child {
  pid_t pid = -1;
  int output = -1;  // read end of the child's standard output, or -1
};

// Starts `argv` with standard input from /dev/null. With `capture_output` the
// child's standard output comes back through a pipe in Child::output;
// standard error stays the test's own, so a worker's complaint shows in the log.
Child StartChild(const std::vector<std::string>& argv, bool capture_output);

// Waits for the child and closes its pipe. The exit status, or 128 + signal.
int WaitChild(Child& child);

struct RunResult {
  int exit_code;
  std::string output;  // standard output and standard error together
};

// Runs `argv` to its end.
RunResult RunProgram(const std::vector<std::string>& argv);

// A fresh folder under `root` that is removed with everything in it at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& root);
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace engine_test

#endif  // TESTS_ENGINE_CHILD_PROCESS_H_
