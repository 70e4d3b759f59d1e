// A customer file on a test server, for the tests of server files with
// several processes: made by the real recman through a link.
#ifndef TESTS_ENGINE_SERVER_CUSTOMER_FILE_H_
#define TESTS_ENGINE_SERVER_CUSTOMER_FILE_H_

#include <string>
#include <vector>

#include "child_process.h"
#include "customer_file.h"
#include "test_server.h"

namespace engine_test {

// A customer file on the cluster's server behind a link at `link`, made by recman.
inline std::string CreateServerCustomerFile(const std::string& link, const std::string& cluster) {
  const std::string name = ServerFileNameFor(link);
  {
    ServerSession session(cluster);
    session.Exec("DROP SCHEMA IF EXISTS \"" + name + "\" CASCADE");
  }
  std::vector<std::string> argv = {RecmanPath(), "create", link, "--server", ServerConnectionString(cluster),
                                   "--name", name};
  for (const char* arg : kCustomerLayoutArgs) argv.push_back(arg);
  RunResult result = RunProgram(argv);
  return result.exit_code == 0 ? "" : "recman create exited " + std::to_string(result.exit_code) + ": " + result.output;
}

}  // namespace engine_test

#endif  // TESTS_ENGINE_SERVER_CUSTOMER_FILE_H_
