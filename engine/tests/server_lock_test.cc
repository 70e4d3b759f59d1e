// Record locks on a server file: session advisory locks, across two
// connections (two clients), between blocks of one client, in a deadlock
// the server sees, and after the session that held them ended.
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/client_api.h"
#include "engine/data_file.h"
#include "fixture.h"
#include "server_block.h"
#include "platform/lock_file.h"
#include "test_server.h"

namespace engine_test {
namespace {

using Clock = std::chrono::steady_clock;


class ServerRecordLocks : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path_)); }
  void TearDown() override { EngineStop(); }
  std::string path_ = ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/fixture.lnk";
};

TEST_F(ServerRecordLocks, HeldAcrossTwoConnections) {
  Block mine('a'), other('b'), sibling('a');
  ASSERT_EQ(mine.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(other.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(sibling.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(mine.Read("A002", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(other.Read("A002", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_RECORD_LOCKED);
  EXPECT_EQ(other.Read("A002", ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_RECORD_LOCKED);
  // Another block of the holder's own client shares its session: refused here.
  EXPECT_EQ(sibling.Read("A002", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_RECORD_LOCKED);
  EXPECT_EQ(sibling.Read("A002", ENGINE_OP_SINGLE_WAIT_LOCK_BIAS), ENGINE_STATUS_DEADLOCK);
  ASSERT_EQ(other.Read("A002"), ENGINE_STATUS_SUCCESS) << "a read without a bias is never blocked";
  EXPECT_EQ(other.Update(Record("A002", "AA", "X2", "oth")), ENGINE_STATUS_RECORD_LOCKED);
  EXPECT_EQ(other.Call(ENGINE_OP_DELETE, 0), ENGINE_STATUS_RECORD_LOCKED);

  ServerSession admin;
  EXPECT_EQ(admin.Exec("SELECT count(*) FROM \"" + ServerFileNameFor(path_) + "\".marks WHERE name = 'record_locks'"),
            "1");

  // Who has the file open and holds what, from the server's views: the two
  // clients' sessions, both of this program, read back from the sessions'
  // names; the holder's client with its lock.
  std::vector<engine::FileUser> users;
  ASSERT_EQ(engine::ListFileUsers(path_, &users), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(users.size(), 2u);
  const engine::ProcessFacts me = engine::ThisProcess();
  for (const engine::FileUser& user : users) {
    EXPECT_EQ(user.process_id, me.process_id);
    EXPECT_EQ(user.windows_process, me.windows_process);
    EXPECT_FALSE(user.program.empty());
    EXPECT_EQ(me.program.substr(0, user.program.size()), user.program);
  }
  const engine::FileUser& holder = users[0].locks.empty() ? users[1] : users[0];
  EXPECT_TRUE((users[0].locks.empty() ? users[0] : users[1]).locks.empty()) << "the other client holds no lock";
  ASSERT_EQ(holder.locks.size(), 1u);
  EXPECT_EQ(holder.locks[0].position, 2);
  std::string client;  // 'a' sixteen times, in hex
  for (int i = 0; i < ENGINE_CLIENT_ID_SIZE; ++i) client += "61";
  EXPECT_EQ(holder.locks[0].client_id, client);
  EXPECT_NE(holder.locks[0].since, 0);

  // A wait ends when the holder's Update releases the lock, and reads afresh.
  auto waited = std::async(std::launch::async, [&] { return other.Read("A002", ENGINE_OP_SINGLE_WAIT_LOCK_BIAS); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(mine.Update(Record("A002", "AA", "X2", "min")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(waited.get(), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(other.data) + 12, 4), "min ");
  EXPECT_EQ(mine.Read("A002", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_RECORD_LOCKED);
}

// A client that has the file open is listed while the open lasts, also
// holding no lock; after its Close it is not.
TEST_F(ServerRecordLocks, WhoListsAnOpenUntilItsClose) {
  std::vector<engine::FileUser> users;
  {
    Block reader('r');
    ASSERT_EQ(reader.Open(path_), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(engine::ListFileUsers(path_, &users), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_TRUE(users[0].locks.empty());
    EXPECT_EQ(users[0].process_id, engine::ThisProcess().process_id);
  }
  ASSERT_EQ(engine::ListFileUsers(path_, &users), ENGINE_STATUS_SUCCESS);
  EXPECT_TRUE(users.empty()) << users.size() << " still listed after the Close";
}

TEST_F(ServerRecordLocks, DeadlockBetweenTwoConnectionsIs78ToOne) {
  Block first('a'), second('b');
  ASSERT_EQ(first.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(second.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(first.Read("A001", ENGINE_OP_MULTIPLE_WAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(second.Read("A002", ENGINE_OP_MULTIPLE_WAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  const auto start = Clock::now();
  const auto [one, other] = CrossedWaits(first, "A002", second, "A001");
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE((one == ENGINE_STATUS_DEADLOCK && other == ENGINE_STATUS_SUCCESS) ||
              (one == ENGINE_STATUS_SUCCESS && other == ENGINE_STATUS_DEADLOCK))
      << one << " and " << other;
}

// Ends the session that holds the lock on record `position` of the file
// `path` links to, and waits until the server has let it go.
void EndSessionHolding(ServerSession& admin, const std::string& path, int position) {
  const std::string pid = admin.Exec(
      "SELECT pid FROM pg_locks WHERE locktype = 'advisory' AND granted AND classid = '\"" + ServerFileNameFor(path) +
      "\".records'::regclass::oid AND objid = " + std::to_string(position) + " LIMIT 1");
  ASSERT_FALSE(pid.empty()) << "nobody holds record " << position;
  admin.Exec("SELECT pg_terminate_backend(" + pid + ")");
  for (int i = 0; i < 250 && admin.Exec("SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid) != "0"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// One client's session ends while several of its blocks hold locks, of both
// kinds and on two files of the server: each holder answers 95 once, at its
// next call, whatever that call is, and has done nothing; a block that held
// nothing goes on. Afterwards no block holds a lock it believes it has: the
// records are free for others, a later Update meets the version check, and
// locks are taken again on the new session.
TEST_F(ServerRecordLocks, EachBlockThatHeldALockOfALostSessionIsToldOnce) {
  const std::string second_file = ScratchFolder(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_2") + "/fixture.lnk";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(second_file));
  Block single('a'), multiple('a'), idle('a'), elsewhere('a'), other('b');
  for (Block* block : {&single, &multiple, &idle, &other}) ASSERT_EQ(block->Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(elsewhere.Open(second_file), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(single.Read("A001", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(multiple.Read("A002", ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(multiple.Read("A003", ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(elsewhere.Read("A004", ENGINE_OP_SINGLE_WAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(idle.Read("A004"), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(other.Read("A001", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_RECORD_LOCKED);

  ServerSession admin;
  ASSERT_NO_FATAL_FAILURE(EndSessionHolding(admin, path_, 1));

  // The block without locks meets the broken session first: it is made
  // again for it, and its read goes on from its position.
  ASSERT_EQ(idle.Next(), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(idle.Code(), "A005");

  // Each holder's next call, of every kind: 95, nothing done.
  EXPECT_EQ(single.Update(Record("A001", "BB", "X1", "lost")), ENGINE_STATUS_CONNECTION_LOST);
  EXPECT_EQ(multiple.UnlockOne(2), ENGINE_STATUS_CONNECTION_LOST);
  EXPECT_EQ(elsewhere.Next(), ENGINE_STATUS_CONNECTION_LOST);
  EXPECT_EQ(elsewhere.Code(), "A004") << "the call that told the loss read something";
  EXPECT_EQ(admin.Exec("SELECT count(*) FROM \"" + ServerFileNameFor(path_) +
                       "\".records WHERE substring(data FROM 13 FOR 4) = 'lost'"),
            "0");

  // Told once: later calls are served, and nobody holds what it held.
  for (const char* code : {"A001", "A002", "A003"})
    EXPECT_EQ(other.Read(code, ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS) << code << " still locked";
  EXPECT_EQ(other.UnlockAll(), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(multiple.UnlockOne(2), ENGINE_STATUS_LOCK_ERROR) << "the block still believes it holds A002";
  EXPECT_EQ(elsewhere.Next(), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(elsewhere.Code(), "A005");
  ASSERT_EQ(other.Read("A001"), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(other.Update(Record("A001", "BB", "X1", "oth")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(single.Update(Record("A001", "BB", "X1", "late")), ENGINE_STATUS_CONFLICT)
      << "an Update after the loss must meet the version check";

  // Locks are taken again on the new session, and hold.
  ASSERT_EQ(single.Read("A001", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(multiple.Read("A002", ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(other.Read("A001", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_RECORD_LOCKED);
  EXPECT_EQ(other.Read("A002", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_RECORD_LOCKED);
  EXPECT_EQ(idle.Read("A001", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_RECORD_LOCKED)
      << "a sibling block is refused by the new session's bookkeeping";
}

// The holder's session ends while the holder's own call waits on the
// server for another lock: that call answers 95, and it is the one telling:
// the next call is served, the locks of both being gone.
TEST_F(ServerRecordLocks, AHolderWhoseOwnCallMeetsTheBreakIsToldThere) {
  Block holder('a'), other('b');
  ASSERT_EQ(holder.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(other.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(holder.Read("A001", ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(other.Read("A002", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  auto waited = std::async(std::launch::async, [&] { return holder.Read("A002", ENGINE_OP_MULTIPLE_WAIT_LOCK_BIAS); });
  ServerSession admin;
  const std::string waiting = "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted AND classid = '\"" +
                              ServerFileNameFor(path_) + "\".records'::regclass::oid";
  for (int i = 0; i < 250 && admin.Exec(waiting) == "0"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NO_FATAL_FAILURE(EndSessionHolding(admin, path_, 1));
  EXPECT_EQ(waited.get(), ENGINE_STATUS_CONNECTION_LOST);
  EXPECT_EQ(holder.Read("A003", ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS) << "told twice";
  EXPECT_EQ(other.Read("A001", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS) << "A001 still locked";
  EXPECT_EQ(holder.Call(ENGINE_OP_UNLOCK, ENGINE_UNLOCK_ALL), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(other.Read("A003", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
}

// The server ends the holder's session: its locks are free at once, and the
// holder's next call answers 95 and holds nothing afterwards.
TEST_F(ServerRecordLocks, LostSessionFreesItsLocks) {
  Block holder('a'), other('b');
  ASSERT_EQ(holder.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(other.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(holder.Read("A003", ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(other.Read("A003", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_RECORD_LOCKED);
  ServerSession admin;
  ASSERT_NO_FATAL_FAILURE(EndSessionHolding(admin, path_, 3));
  EXPECT_EQ(other.Read("A003", ENGINE_OP_SINGLE_WAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(holder.Read("A004", ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_CONNECTION_LOST);
  EXPECT_EQ(holder.Read("A004", ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(holder.Read("A003", ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_RECORD_LOCKED);
}

}  // namespace
}  // namespace engine_test
