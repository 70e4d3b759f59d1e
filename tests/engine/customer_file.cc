/*
 * Runs recman as a child process to create and check customer files, and reads a file back through
 * the engine to compare its keys with one another. A non-zero exit code from recman becomes a
 * message that carries the tool's output.
 */
#include "customer_file.h"

#include <algorithm>
#include <vector>

#include "child_process.h"
#include "engine_file.h"
#include "engine/client_api.h"
#include "workload.h"

namespace engine_test {

const char* RecmanPath() { return RECMAN_PATH; }
const char* WorkerPath() { return ENGINE_WORKER_PATH; }
const char* CommitWorkerPath() { return COMMIT_WORKER_PATH; }
const char* ScratchRoot() { return SCRATCH_ROOT; }

std::string CreateCustomerFile(const std::string& path) {
  std::vector<std::string> argv = {RecmanPath(), "create", path};
  for (const char* arg : kCustomerLayoutArgs) argv.push_back(arg);
  RunResult result = RunProgram(argv);
  return result.exit_code == 0 ? "" : "recman create exited " + std::to_string(result.exit_code) + ": " + result.output;
}

std::string CheckCustomerFile(const std::string& path) {
  RunResult result = RunProgram({RecmanPath(), "check", path});
  return result.exit_code == 0 ? "" : "recman check exited " + std::to_string(result.exit_code) + ": " + result.output;
}

std::string ReadCustomers(const std::string& path, std::map<uint32_t, Record>& customers) {
  // The map is filled from key 0 before keys 1 and 2 are compared, so after an error it can hold
  // some or all of the records.
  customers.clear();
  EngineFile file;
  if (uint16_t status = file.Open(path); status != ENGINE_STATUS_SUCCESS) return "open: status " + std::to_string(status);
  std::vector<Record> by_code;
  if (std::string error = ScanKey(file, 0, by_code); !error.empty()) return error;
  for (const Record& record : by_code) {
    uint32_t id = IdentifyCustomer(record)->id;
    // emplace keeps the first entry and reports false for a repeated id, so a duplicate in key 0
    // is not silently merged.
    if (!customers.emplace(id, record).second) return "key 0 holds customer " + std::to_string(id) + " twice";
  }
  // Each key returns its own order, so both sides are sorted by their bytes. Comparing vectors
  // also catches a record that one key returns twice.
  std::sort(by_code.begin(), by_code.end());
  for (int8_t key = 1; key < kKeyCount; ++key) {
    std::vector<Record> records;
    if (std::string error = ScanKey(file, key, records); !error.empty()) return error;
    std::sort(records.begin(), records.end());
    if (records != by_code)
      return "key " + std::to_string(key) + " holds " + std::to_string(records.size()) + " records, key 0 " +
             std::to_string(by_code.size()) + ", or other ones";
  }
  return "";
}

}  // namespace engine_test
