// An orders file whose key 0 numbers its records itself (an autoinc key of
// 4 bytes at offset 0; key 1 a 6-byte tag with duplicates), made by the
// real recman, and what the tests of several processes read of it: the
// numbers workers report (engine_worker number) and the numbers stored.
#ifndef TESTS_ENGINE_NUMBERED_FILE_H_
#define TESTS_ENGINE_NUMBERED_FILE_H_

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "customer_file.h"
#include "engine/client_api.h"
#include "engine_file.h"

namespace engine_test {

// `where` is empty for a local file, else recman's --server and --name words.
inline std::string CreateNumberedFile(const std::string& path, const std::vector<std::string>& where = {}) {
  std::vector<std::string> argv = {RecmanPath(), "create", path};
  argv.insert(argv.end(), where.begin(), where.end());
  for (const char* word : {"--record", "108", "--key", "0,4,autoinc", "--key", "4,6,dup"}) argv.push_back(word);
  RunResult result = RunProgram(argv);
  return result.exit_code == 0 ? "" : "recman create exited " + std::to_string(result.exit_code) + ": " + result.output;
}

// The numbers a worker reported, one a line, until its output ends.
inline void ReadNumbers(Child& child, std::string& pending, std::vector<int64_t>* numbers) {
  char buffer[4096];
  for (ssize_t n; (n = read(child.output, buffer, sizeof buffer)) > 0;) {
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
      numbers->push_back(std::stoll(pending.substr(0, end)));
  }
}

// Every number stored, in key 0's order; an error message, or empty.
inline std::string StoredNumbers(const std::string& path, std::vector<int64_t>* numbers) {
  EngineFile file;
  if (uint16_t status = file.Open(path); status != ENGINE_STATUS_SUCCESS) return "open: status " + std::to_string(status);
  uint16_t status = file.Move(ENGINE_OP_GET_FIRST, 0);
  for (; status == ENGINE_STATUS_SUCCESS; status = file.Move(ENGINE_OP_GET_NEXT, 0)) {
    int32_t number;
    std::memcpy(&number, file.record().data(), sizeof number);
    numbers->push_back(number);
  }
  return status == ENGINE_STATUS_END_OF_FILE ? "" : "browse: status " + std::to_string(status);
}

}  // namespace engine_test

#endif  // TESTS_ENGINE_NUMBERED_FILE_H_
