// The test run's own PostgreSQL server (scripts/pg-cluster, started by the
// CTest fixture named in the test's FIXTURES_REQUIRED) as the engine tests
// reach it: its connection string, and files on it made fresh for a test.
#ifndef ENGINE_TESTS_TEST_SERVER_H_
#define ENGINE_TESTS_TEST_SERVER_H_

#include <libpq-fe.h>

#include <string>

namespace engine_test {

// The folder the fixture's server left its files in (conninfo, pgpass, ...);
// `cluster` is the fixture's name.
std::string ServerFolder(const std::string& cluster = "pg");

// The connection string of the server over TCP on 127.0.0.1, without a
// password; PGPASSFILE is set to the run's password file.
std::string ServerConnectionString(const std::string& cluster = "pg");

// `path` as this program's system writes it: on Windows under wine, the
// Windows path of the Linux file (drive Z: is the Linux root), with forward
// slashes, which a connection string takes unescaped.
std::string NativePath(const std::string& path);

// Points PGPASSFILE at `path`. A Windows program is given it as a Windows
// path (wine's drive Z: is the Linux root), as a Windows user would write it.
void SetPasswordFile(const std::string& path);

// A server file name made from `path`, the same for the same path.
std::string ServerFileNameFor(const std::string& path);

// A direct libpq connection to the server, for what the engine cannot do
// (dropping a file, holding a lock, ending the engine's session). Fails
// the test when it cannot connect.
class ServerSession {
 public:
  explicit ServerSession(const std::string& cluster = "pg");
  ~ServerSession();
  ServerSession(const ServerSession&) = delete;
  ServerSession& operator=(const ServerSession&) = delete;

  // Runs SQL text; the first column of the first row of the result, "" when
  // there is none; fails the test on an error.
  std::string Exec(const std::string& sql);
  PGconn* get() const { return conn_; }

 private:
  PGconn* conn_ = nullptr;
};

// Ends every session of `application` on the server and waits until the
// server has let them go, so their clients have been told already. The
// number of sessions ended.
int EndSessionsOf(ServerSession& admin, const std::string& application);

// Removes the file `name` from the cluster's server, if it is there.
void DropServerFile(const std::string& name, const std::string& cluster = "pg");

}  // namespace engine_test

#endif  // ENGINE_TESTS_TEST_SERVER_H_
