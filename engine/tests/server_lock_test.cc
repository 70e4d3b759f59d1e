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
#include "platform/lock_file.h"
#include "test_server.h"

namespace engine_test {
namespace {

using Clock = std::chrono::steady_clock;

// One position block of the client named by `id` (its own server session).
struct Block {
  explicit Block(char id) { std::memset(client, id, sizeof client); }
  ~Block() { Call(ENGINE_OP_CLOSE, 0); }
  uint16_t Call(uint16_t operation, int key_number) {
    return EngineCallWithId(operation, block, data, &length, key, sizeof key, static_cast<EngineKeyNumber>(key_number),
                            client);
  }
  uint16_t Open(const std::string& path) {
    std::memset(key, ' ', sizeof key);
    std::memcpy(key, path.data(), path.size());
    length = 0;
    return Call(ENGINE_OP_OPEN, 0);
  }
  uint16_t Read(const std::string& code, uint16_t bias = 0) {
    std::memset(key, ' ', sizeof key);
    std::memcpy(key, code.data(), code.size());
    length = kRecordLength;
    return Call(ENGINE_OP_GET_EQUAL + bias, 0);
  }
  uint16_t Update(const std::string& record) {
    std::memcpy(data, record.data(), kRecordLength);
    length = kRecordLength;
    return Call(ENGINE_OP_UPDATE, 0);
  }
  uint16_t UnlockAll() { return Call(ENGINE_OP_UNLOCK, ENGINE_UNLOCK_ALL); }

  unsigned char client[ENGINE_CLIENT_ID_SIZE];
  unsigned char block[ENGINE_POSITION_BLOCK_SIZE] = {};
  unsigned char data[64] = {};
  uint32_t length = 0;
  unsigned char key[255] = {};
};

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
  auto wait_of = [](Block& block, const char* code) {
    return std::async(std::launch::async, [&block, code] {
      uint16_t status = block.Read(code, ENGINE_OP_MULTIPLE_WAIT_LOCK_BIAS);
      if (status == ENGINE_STATUS_DEADLOCK) block.UnlockAll();
      return status;
    });
  };
  auto a = wait_of(first, "A002");
  auto b = wait_of(second, "A001");
  const uint16_t one = a.get(), other = b.get();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE((one == ENGINE_STATUS_DEADLOCK && other == ENGINE_STATUS_SUCCESS) ||
              (one == ENGINE_STATUS_SUCCESS && other == ENGINE_STATUS_DEADLOCK))
      << one << " and " << other;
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
  // Only the session holding this file's record 3: other tests' sessions run beside it.
  admin.Exec("SELECT pg_terminate_backend(pid) FROM pg_locks WHERE locktype = 'advisory' AND granted"
             " AND pid <> pg_backend_pid() AND objid = 3 AND classid = '\"" + ServerFileNameFor(path_) +
             "\".records'::regclass::oid");
  EXPECT_EQ(other.Read("A003", ENGINE_OP_SINGLE_WAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(holder.Read("A004", ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_CONNECTION_LOST);
  EXPECT_EQ(holder.Read("A004", ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(holder.Read("A003", ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_RECORD_LOCKED);
}

}  // namespace
}  // namespace engine_test
