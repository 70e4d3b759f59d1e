/*
 * Finds the test server through a folder on disk and talks to it over libpq. The folder's conninfo
 * file gives the connection string, and PGPASSFILE is pointed at its pgpass file before a session
 * connects, because libpq looks the password up then. The helpers that end sessions or drop a
 * schema do their work through ServerSession::Exec, which reports failures to the running test.
 */
#include "test_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <chrono>
#include <string>
#include <thread>

namespace engine_test {

std::string ServerFolder(const std::string& cluster) {
  const std::string variable = "RECLINK_PG_" + cluster + "_DIR";
#ifdef ENGINE_TEST_PG_ROOT
  return std::string(ENGINE_TEST_PG_ROOT) + "/" + cluster;
#else
  const char* folder = std::getenv(variable.c_str());
  return folder ? folder : "";
#endif
}

std::string NativePath(const std::string& path) {
#ifdef _WIN32
  return "Z:" + path;
#else
  return path;
#endif
}

void SetPasswordFile(const std::string& path) {
#ifdef _WIN32
  std::string windows = "Z:" + path;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  _putenv_s("PGPASSFILE", windows.c_str());
#else
  setenv("PGPASSFILE", path.c_str(), 1);
#endif
}

std::string ServerConnectionString(const std::string& cluster) {
  const std::string folder = ServerFolder(cluster);
  std::ifstream in(folder + "/conninfo");
  std::string conninfo;
  std::getline(in, conninfo);
  // EXPECT, because ASSERT cannot be used in a function that returns a value; the caller gets the
  // empty string and must check it.
  EXPECT_FALSE(conninfo.empty()) << "no test server in " << folder << " (its CTest fixture starts it)";
  SetPasswordFile(folder + "/pgpass");
  return conninfo;
}

std::string ServerFileNameFor(const std::string& path) {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  // As unsigned char, a byte above 0x7F gives the same hash whether or not plain char is signed.
  for (unsigned char c : path) hash = (hash ^ c) * 1099511628211ull;
  // Holds the letter, 16 zero-padded hex digits and the terminator: 18 bytes.
  char name[24];
  std::snprintf(name, sizeof name, "t%016llx", static_cast<unsigned long long>(hash));
  return name;
}

ServerSession::ServerSession(const std::string& cluster) {
  // Without the fixture's server nothing is tried: an empty string would
  // reach for the machine's default server.
  const std::string conninfo = ServerConnectionString(cluster);
  if (conninfo.empty()) return;
  conn_ = PQconnectdb(conninfo.c_str());
  EXPECT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
  PQclear(PQexec(conn_, "SET client_min_messages = warning"));
}

ServerSession::~ServerSession() { PQfinish(conn_); }

std::string ServerSession::Exec(const std::string& sql) {
  if (!conn_) {
    ADD_FAILURE() << "no connection to the test server for: " << sql;
    return {};
  }
  PGresult* result = PQexec(conn_, sql.c_str());
  ExecStatusType status = PQresultStatus(result);
  EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(conn_);
  // Copied into a string before PQclear, which frees the memory PQgetvalue points into.
  std::string value = status == PGRES_TUPLES_OK && PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
  PQclear(result);
  return value;
}

int EndSessionsOf(ServerSession& admin, const std::string& application) {
  const std::string ended = admin.Exec(
      "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = '" + application + "'");
  // pg_terminate_backend only signals a session, so its end is polled for: 250 tries 20 ms apart,
  // about 5 seconds at least before giving up.
  for (int i = 0; i < 250; ++i) {
    if (admin.Exec("SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + application + "'") == "0")
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::stoi(ended);
}

void DropServerFile(const std::string& name, const std::string& cluster) {
  ServerSession session(cluster);
  session.Exec("DROP SCHEMA IF EXISTS \"" + name + "\" CASCADE");
}

}  // namespace engine_test
