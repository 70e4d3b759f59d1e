/*
 * Launches helper programs by fork and exec and turns their ends into plain exit codes. StartChild
 * returns at once with a pipe that the caller drains before WaitChild reaps the process, while
 * RunProgram does both steps itself. ScratchDir separately ties a temporary folder to an object's
 * lifetime.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace engine_test {
namespace {

// Built before the fork, since allocating is not allowed after it; the pointers borrow from
// `argv`, which must outlive them.
std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Between fork and exec only async-signal-safe calls are allowed.
[[noreturn]] void ExecChild(char** argv, int stdout_fd, int stderr_fd) {
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
  if (stdout_fd >= 0) dup2(stdout_fd, STDOUT_FILENO);
  if (stderr_fd >= 0) dup2(stderr_fd, STDERR_FILENO);
  execv(argv[0], argv);
  // 127 reports a failed exec; _exit skips the parent's atexit handlers and buffered output.
  _exit(127);
}

}  // namespace

Child StartChild(const std::vector<std::string>& argv, bool capture_output) {
  std::vector<char*> pointers = ArgvPointers(argv);
  int pipe_fds[2] = {-1, -1};
  // The dup2 copy loses close-on-exec, so the program keeps only its standard output.
  if (capture_output && pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) ExecChild(pointers.data(), pipe_fds[1], -1);
  // While the parent held a write end, its reads would never meet end of file.
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  if (pid < 0) {
    if (pipe_fds[0] >= 0) close(pipe_fds[0]);
    return {};
  }
  return Child{pid, pipe_fds[0]};
}

int WaitChild(Child& child) {
  if (child.output >= 0) close(child.output);
  child.output = -1;
  if (child.pid < 0) return -1;
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  child.pid = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // SIGKILL, 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

RunResult RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> pointers = ArgvPointers(argv);
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {-1, "pipe failed"};
  pid_t pid = fork();
  if (pid == 0) ExecChild(pointers.data(), pipe_fds[1], pipe_fds[1]);
  close(pipe_fds[1]);
  Child child{pid, pipe_fds[0]};
  std::string output;
  char buffer[4096];
  // Drained before waiting: a child blocked on a full pipe would never exit.
  for (;;) {
    ssize_t n = read(child.output, buffer, sizeof buffer);
    if (n > 0) output.append(buffer, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  return {pid < 0 ? -1 : WaitChild(child), output};
}

ScratchDir::ScratchDir(const std::string& root) {
  std::filesystem::create_directories(root);
  std::string pattern = root + "/XXXXXX";
  // On failure path_ stays empty and the destructor removes nothing.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace engine_test
