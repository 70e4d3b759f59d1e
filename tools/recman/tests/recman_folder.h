// The harness the recman command-line tests share: each test gets a fresh
// folder of its own and runs the real recman there, with its standard
// output and error caught in files of that folder.
#ifndef TOOLS_RECMAN_TESTS_RECMAN_FOLDER_H_
#define TOOLS_RECMAN_TESTS_RECMAN_FOLDER_H_

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace recman_test {

namespace fs = std::filesystem;

struct Result {
  int exit = -1;
  std::string out, err;
};

inline std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class RecmanFolder : public ::testing::Test {
 protected:
  // `scratch` names the folder under scratch/ that holds one folder a test.
  explicit RecmanFolder(const char* scratch) : scratch_(scratch) {}

  void SetUp() override {
    dir_ = fs::absolute(fs::path("scratch") / scratch_) /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  // With `seconds`, recman is killed (and the test fails) when it runs longer;
  // `before` is shell text run first, such as "runuser -u USER -- ". Runs
  // from the test's folder, so that relative names stay inside it.
  Result Run(const std::string& arguments, int seconds = 0, const std::string& before = "") const {
    return RunWithInput(arguments, "/dev/null", seconds, before);
  }
  // The same with standard input read from the file `input`.
  Result RunWithInput(const std::string& arguments, const std::string& input, int seconds = 0,
                      const std::string& before = "") const {
    return RunProgram(RECMAN_PATH, arguments, input, seconds, before);
  }
  // The same with another copy of recman.
  Result RunProgram(const std::string& program, const std::string& arguments, const std::string& input,
                    int seconds = 0, const std::string& before = "") const {
    const std::string limit = seconds ? "timeout -s KILL " + std::to_string(seconds) + " " : "";
    const std::string command = "cd " + dir_.string() + " && " + before + limit + program + " " + arguments +
                                " >" + Path("out.txt") + " 2>" + Path("err.txt") + " <" + input;
    Result result;
    int status = std::system(command.c_str());
    result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = Slurp(Path("out.txt"));
    result.err = Slurp(Path("err.txt"));
    return result;
  }

  fs::path dir_;

 private:
  const char* scratch_;
};

}  // namespace recman_test

#endif  // TOOLS_RECMAN_TESTS_RECMAN_FOLDER_H_
