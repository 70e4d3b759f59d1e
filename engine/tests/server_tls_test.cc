// TLS to a server file's server: verify-full against the test server's own
// certificate (made for the run by scripts/pg-cluster with openssl) works;
// the same against a root that did not sign it is 20.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/client_api.h"
#include "engine/data_file.h"
#include "fixture.h"
#include "test_server.h"

namespace engine_test {
namespace {

// Creates one server file over a verified connection, then opens it through link files that differ
// only in the root certificate they name. The matching root must carry an insert, a read and a
// close. The other must fail both in the client's Open and in the direct statistics call, with a
// link problem that mentions the certificate.
TEST(ServerTls, VerifyFullAgainstTheServersOwnRootAndAWrongOne) {
  const std::string folder = ScratchFolder("ServerTls");
  const std::string tls = ServerFolder("pg_tls");
  const std::string server = ServerConnectionString("pg_tls");
  const std::string name = "tls_fixture";
  {
    // The schema name is fixed, so one left by an earlier run is dropped before the file is
    // created under it.
    ServerSession session("pg_tls");
    session.Exec("DROP SCHEMA IF EXISTS " + name + " CASCADE");
  }
  engine::FileDefinition definition{kRecordLength, {{0, 4, false}, {4, 4, true}, {8, 4, true}}};
  std::string error;
  ASSERT_EQ(engine::CreateServerDataFile(folder + "/made.lnk", server + " sslmode=verify-full sslrootcert=" + tls +
                                             "/root.crt",
                                         name, definition, {}, &error),
            ENGINE_STATUS_SUCCESS)
      << error;
  const struct {
    const char* root;
    uint16_t status;
  } cases[] = {{"root.crt", ENGINE_STATUS_SUCCESS}, {"wrong-root.crt", ENGINE_STATUS_SERVER_UNAVAILABLE}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.root);
    const std::string path = folder + "/tls.lnk";
    // The same path is rewritten for each case. The stream is a temporary, destroyed at the end of
    // this statement, so the text is flushed and closed before Open reads it.
    std::ofstream(path) << "recman-link 1\nserver=" << server << " sslmode=verify-full sslrootcert=" << tls << "/"
                        << test.root << "\nfile=" << name << "\n";
    Caller caller;
    EXPECT_EQ(caller.Open(path), test.status) << engine::LastLinkProblem();
    if (test.status == ENGINE_STATUS_SUCCESS) {
      // Inserted first so that Get First has a record to return.
      EXPECT_EQ(caller.Insert(Record("A001", "BB", "X1")), ENGINE_STATUS_SUCCESS);
      EXPECT_EQ(caller.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_SUCCESS);
      EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
    } else {
      engine::DataFileStats stats;
      EXPECT_EQ(engine::ReadDataFileStats(path, &stats), test.status);
      EXPECT_NE(engine::LastLinkProblem().find("certificate"), std::string::npos) << engine::LastLinkProblem();
    }
  }
}

}  // namespace
}  // namespace engine_test
