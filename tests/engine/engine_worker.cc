// A second (third, fourth...) process for the engine's crash and concurrency
// tests. Usage:
//   engine_worker insert FILE FIRST COUNT   insert, one stdout line per stored id
//   engine_worker churn FILE FIRST COUNT    insert and read while others do
//   engine_worker change FILE ID read|update|delete
//                                            read customer ID by its code, then
//                                            update it to version 1, delete it,
//                                            or leave it
// Exit 0 on success, 1 with a message on standard error otherwise.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine_file.h"
#include "engine/client_api.h"
#include "workload.h"

namespace {

using namespace engine_test;

std::string Change(const std::string& path, uint32_t id, const std::string& action) {
  EngineFile file;
  if (uint16_t status = file.Open(path); status != ENGINE_STATUS_SUCCESS) return "open: status " + std::to_string(status);
  if (uint16_t status = file.Seek(ENGINE_OP_GET_EQUAL, 0, CustomerCode(id)); status != ENGINE_STATUS_SUCCESS)
    return "get equal: status " + std::to_string(status);
  uint16_t status = ENGINE_STATUS_SUCCESS;
  if (action == "update") status = file.Update(MakeCustomer(id, 1));
  else if (action == "delete") status = file.Delete();
  else if (action != "read") return "unknown action " + action;
  return status == ENGINE_STATUS_SUCCESS ? "" : action + ": status " + std::to_string(status);
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  std::string error;
  if ((command == "insert" || command == "churn") && argc == 5) {
    uint32_t first = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    uint32_t count = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
    error = command == "insert" ? InsertCustomers(argv[2], first, count, STDOUT_FILENO)
                                : ChurnCustomers(argv[2], first, count);
  } else if (command == "change" && argc == 5) {
    error = Change(argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)), argv[4]);
  } else {
    error = "usage: engine_worker insert|churn FILE FIRST COUNT | change FILE ID read|update|delete";
  }
  if (!error.empty()) {
    std::fprintf(stderr, "engine_worker %s: %s\n", command.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
