// A server whose synchronous standby is named and never there (fixture
// pg_standby, whose setting this test alone changes): a commit is done on
// the primary and then waits for a confirmation that never comes.
//
// The engine's limits are shortened for this program (RECLINK_SERVER_LIMITS,
// set before the first connection): 300 ms lock wait, 600 ms statement, 1.5 s
// call limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/client_api.h"
#include "engine/data_file.h"
#include "fixture.h"
#include "test_server.h"

namespace engine_test {
namespace {

constexpr int kCallLimitMs = 1500;
const bool kShortLimits = setenv("RECLINK_SERVER_LIMITS", "300,600,1500", 1) == 0;
using Clock = std::chrono::steady_clock;

// End, and a change outside a transaction, answer 96 within the call limit,
// and the records are there: the outcome is unknown, not lost.
TEST(ServerFaults, ACommitTheSynchronousStandbyNeverConfirmsIs96WithinTheLimit) {
  ASSERT_TRUE(kShortLimits);
  const std::string folder = ScratchFolder("ServerStandby");
  const std::string application = "rl_standby_" + std::to_string(getpid());
  const std::string file = "rl_standby_file_" + std::to_string(getpid());
  const std::string server = ServerConnectionString("pg_standby") + " application_name=" + application;
  engine::FileDefinition definition;
  definition.record_length = kRecordLength;
  definition.keys = {{0, 4, false}};
  std::string error;
  const std::string link = folder + "/file.lnk";
  ASSERT_EQ(engine::CreateServerDataFile(link, server, file, definition, "", &error), ENGINE_STATUS_SUCCESS) << error;
  ServerSession admin("pg_standby");
  admin.Exec("ALTER SYSTEM SET synchronous_standby_names = 'absent_standby'");
  admin.Exec("SELECT pg_reload_conf()");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  Caller caller;
  ASSERT_EQ(caller.Open(link), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(caller.Call(ENGINE_OP_BEGIN_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Insert(Record("B001", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Insert(Record("B002", "BB", "X1")), ENGINE_STATUS_SUCCESS);
  auto start = Clock::now();
  EXPECT_EQ(caller.Call(ENGINE_OP_END_TRANSACTION, 0), ENGINE_STATUS_OUTCOME_UNKNOWN);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kCallLimitMs + 3000));
  start = Clock::now();
  EXPECT_EQ(caller.Insert(Record("B003", "BB", "X1")), ENGINE_STATUS_OUTCOME_UNKNOWN);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kCallLimitMs + 3000));
  admin.Exec("ALTER SYSTEM RESET synchronous_standby_names");
  admin.Exec("SELECT pg_reload_conf()");
  EXPECT_EQ(admin.Exec("SELECT count(*) FROM \"" + file + "\".records"), "3") << "the commits the engine called in doubt are there";
  // Read again, as a program finds out what a 96 did.
  EXPECT_EQ(caller.Get(ENGINE_OP_GET_EQUAL, 0, "B003"), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Close(), ENGINE_STATUS_SUCCESS);
  admin.Exec("DROP SCHEMA \"" + file + "\" CASCADE");
}

}  // namespace
}  // namespace engine_test
