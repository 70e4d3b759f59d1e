// Record locks on a local file: who is refused, who waits, what releases a
// lock; deadlocks between clients and between processes; a holder killed.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "child_process.h"
#include "customer_file.h"
#include "engine/client_api.h"
#include "lock_block.h"

namespace engine_test {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kSingleWait = ENGINE_OP_SINGLE_WAIT_LOCK_BIAS, kSingleNoWait = ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS,
                   kMultipleWait = ENGINE_OP_MULTIPLE_WAIT_LOCK_BIAS,
                   kMultipleNoWait = ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS;

class RecordLocks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateCustomerFile(path_), "");
    Block writer('w');
    ASSERT_EQ(writer.Open(path_), ENGINE_STATUS_SUCCESS);
    for (uint32_t id = 1; id <= 5; ++id) ASSERT_EQ(writer.Insert(id), ENGINE_STATUS_SUCCESS);
  }
  void TearDown() override { EngineStop(); }

  // A worker process that reads customer `id` with `operation`, prints the
  // status, waits for Go(), then does the second read if any.
  Child StartWorker(uint16_t operation, uint32_t id, uint16_t second_operation = 0, uint32_t second_id = 0) {
    std::vector<std::string> argv = {WorkerPath(), "lock", path_, go_, std::to_string(operation), std::to_string(id)};
    if (second_operation) {
      argv.push_back(std::to_string(second_operation));
      argv.push_back(std::to_string(second_id));
    }
    return StartChild(argv, true);
  }
  static std::string Line(Child& child) {
    std::string line;
    char c;
    while (read(child.output, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  void Go() { std::ofstream(go_).put('\n'); }

  ScratchDir dir_{ScratchRoot()};
  std::string path_ = dir_.File("customers.dat");
  std::string go_ = dir_.File("go");
};

// Who holds customer 1 while a second block acts on it.
enum class Holder { kSameBlock, kOtherBlock, kOtherClient, kOtherProcess };
const char* NameOf(Holder holder) {
  switch (holder) {
    case Holder::kSameBlock: return "SameBlock";
    case Holder::kOtherBlock: return "OtherBlockOfTheClient";
    case Holder::kOtherClient: return "OtherClient";
    case Holder::kOtherProcess: return "OtherProcess";
  }
  return "";
}

// What the second caller does; kNone is a read without a bias.
enum class Act { kRead, kUpdate, kDelete };

struct LockCase {
  uint16_t held_with;  // the holder's bias
  Holder holder;
  Act act;
  uint16_t bias;       // the second caller's read bias (kRead)
  uint16_t expected;
};

std::string CaseName(const ::testing::TestParamInfo<LockCase>& info) {
  const LockCase& c = info.param;
  std::string act = c.act == Act::kUpdate ? "Update" : c.act == Act::kDelete ? "Delete" : "Read" + std::to_string(c.bias);
  return "Held" + std::to_string(c.held_with) + "By" + NameOf(c.holder) + "Then" + act;
}

// Every bias of the holder against every holder and every act. A wait bias
// against another client or process waits until the holder lets go (then
// gets the record); against another block of its own client it would never
// end: 78 at once.
std::vector<LockCase> LockCases() {
  std::vector<LockCase> cases;
  for (uint16_t held : {kSingleWait, kSingleNoWait, kMultipleWait, kMultipleNoWait}) {
    const bool single = held < kMultipleWait;
    for (Holder holder : {Holder::kSameBlock, Holder::kOtherBlock, Holder::kOtherClient, Holder::kOtherProcess}) {
      const bool same = holder == Holder::kSameBlock;
      for (uint16_t bias : {uint16_t{0}, kSingleWait, kSingleNoWait, kMultipleWait, kMultipleNoWait}) {
        const bool asks_single = bias == kSingleWait || bias == kSingleNoWait;
        const bool waits = bias == kSingleWait || bias == kMultipleWait;
        uint16_t expected = ENGINE_STATUS_SUCCESS;
        if (bias == 0) expected = ENGINE_STATUS_SUCCESS;
        else if (same) expected = asks_single == single ? ENGINE_STATUS_SUCCESS : ENGINE_STATUS_LOCK_ERROR;
        else if (!waits) expected = ENGINE_STATUS_RECORD_LOCKED;
        else if (holder == Holder::kOtherBlock) expected = ENGINE_STATUS_DEADLOCK;
        cases.push_back({held, holder, Act::kRead, bias, expected});
      }
      for (Act act : {Act::kUpdate, Act::kDelete})
        cases.push_back({held, holder, act, 0, same ? uint16_t{ENGINE_STATUS_SUCCESS} : uint16_t{ENGINE_STATUS_RECORD_LOCKED}});
    }
  }
  return cases;
}

class LockTable : public RecordLocks, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockTable, SecondCallerGetsItsStatus) {
  const LockCase& c = GetParam();
  Block mine('a'), other_block('a'), other_client('b');
  ASSERT_EQ(mine.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(other_block.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(other_client.Open(path_), ENGINE_STATUS_SUCCESS);
  Block* holder = c.holder == Holder::kSameBlock ? &mine
                  : c.holder == Holder::kOtherBlock ? &other_block
                  : c.holder == Holder::kOtherClient ? &other_client
                                                     : nullptr;
  Child worker;
  if (holder) {
    ASSERT_EQ(holder->Read(1, c.held_with), ENGINE_STATUS_SUCCESS);
  } else {
    worker = StartWorker(ENGINE_OP_GET_EQUAL + c.held_with, 1);
    ASSERT_EQ(Line(worker), "status 0");
  }
  // The holder lets go a moment later, for the waits that must end.
  const bool waits_for_release = c.expected == ENGINE_STATUS_SUCCESS && c.holder != Holder::kSameBlock &&
                                 c.act == Act::kRead && c.bias != 0;
  std::thread release;
  if (waits_for_release) {
    release = std::thread([&] {
      std::this_thread::sleep_for(milliseconds(300));
      if (holder) {
        // Another client's block, driven from this thread: its client's calls are its own.
        holder->Unlock(c.held_with < kMultipleWait ? 0 : ENGINE_UNLOCK_ALL);
      } else {
        Go();
      }
    });
  }
  if (c.act == Act::kRead) {
    ASSERT_EQ(mine.Read(2), ENGINE_STATUS_SUCCESS);  // a position elsewhere, to see it kept
    const Record before = mine.data();
    const auto start = Clock::now();
    EXPECT_EQ(mine.Read(1, c.bias), c.expected);
    if (waits_for_release) {
      EXPECT_GE(Clock::now() - start, milliseconds(200)) << "did not wait";
    }
    if (c.expected == ENGINE_STATUS_SUCCESS) {
      EXPECT_EQ(mine.Id(), 1u);
    } else {
      EXPECT_EQ(mine.data(), before) << "a refused read wrote the data buffer";
      EXPECT_EQ(mine.Next(), ENGINE_STATUS_SUCCESS);
      EXPECT_EQ(mine.Id(), 3u) << "a refused read moved the position";
    }
  } else {
    ASSERT_EQ(mine.Read(1), ENGINE_STATUS_SUCCESS);  // reads without a bias are never blocked
    EXPECT_EQ(c.act == Act::kUpdate ? mine.Update(1, 9) : mine.Delete(), c.expected);
    Block look('z');
    ASSERT_EQ(look.Open(path_), ENGINE_STATUS_SUCCESS);
    if (c.expected == ENGINE_STATUS_SUCCESS) {
      if (c.act == Act::kDelete) {
        EXPECT_EQ(look.Read(1), ENGINE_STATUS_KEY_NOT_FOUND);
      }
    } else {
      ASSERT_EQ(look.Read(1), ENGINE_STATUS_SUCCESS) << "a refused change wrote";
      EXPECT_EQ(look.data(), MakeCustomer(1)) << "a refused change wrote";
    }
  }
  if (release.joinable()) release.join();
  if (!holder) {
    Go();
    EXPECT_EQ(WaitChild(worker), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LockTable, ::testing::ValuesIn(LockCases()), CaseName);

// Each way a lock is released and each way it is not, seen from another
// client's no-wait read: 84 while held, 0 once free.
struct ReleaseCase {
  const char* name;
  uint16_t bias;
  std::function<void(Block&)> then;
  bool released;
};

class Release : public RecordLocks, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(Release, OfCustomerOne) {
  const ReleaseCase& c = GetParam();
  Block holder('a'), probe('b');
  ASSERT_EQ(holder.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(probe.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(holder.Read(1, c.bias), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(probe.Read(1, kSingleNoWait), ENGINE_STATUS_RECORD_LOCKED);
  c.then(holder);
  const uint16_t expected = c.released ? ENGINE_STATUS_SUCCESS : ENGINE_STATUS_RECORD_LOCKED;
  EXPECT_EQ(probe.Read(1, kMultipleNoWait), expected);
}

const ReleaseCase kReleaseCases[] = {
    // A single lock.
    {"SingleByTheNextSingleLockRead", kSingleWait, [](Block& b) { EXPECT_EQ(b.Read(2, kSingleNoWait), 0); }, true},
    {"SingleByUpdate", kSingleWait, [](Block& b) { EXPECT_EQ(b.Update(1, 1), 0); }, true},
    {"SingleByUnlockOfKeyZero", kSingleWait, [](Block& b) { EXPECT_EQ(b.Unlock(0), 0); }, true},
    {"SingleByUnlockOfKeyTwo", kSingleWait, [](Block& b) { EXPECT_EQ(b.Unlock(2), 0); }, true},
    {"SingleByClose", kSingleWait, [](Block& b) { EXPECT_EQ(b.Close(), 0); }, true},
    {"SingleByStop", kSingleWait, [](Block& b) { EXPECT_EQ(b.Stop(), 0); }, true},
    {"SingleNotByARead", kSingleWait, [](Block& b) { EXPECT_EQ(b.Read(2), 0); }, false},
    {"SingleNotByAFailedSingleLockRead", kSingleWait,
     [](Block& b) { EXPECT_EQ(b.Read(77, kSingleWait), ENGINE_STATUS_KEY_NOT_FOUND); }, false},
    {"SingleNotByAFailedUpdate", kSingleWait,
     [](Block& b) { EXPECT_EQ(b.Update(2, 0), ENGINE_STATUS_DUPLICATE_KEY); }, false},
    {"SingleNotByUnlockAll", kSingleWait, [](Block& b) { EXPECT_EQ(b.Unlock(ENGINE_UNLOCK_ALL), 0); }, false},
    {"SingleNotByUnlockOne", kSingleWait,
     [](Block& b) { EXPECT_EQ(b.Unlock(ENGINE_UNLOCK_ONE, 1), ENGINE_STATUS_LOCK_ERROR); }, false},
    {"SingleNotByAMultipleLockRead", kSingleWait,
     [](Block& b) { EXPECT_EQ(b.Read(2, kMultipleWait), ENGINE_STATUS_LOCK_ERROR); }, false},
    // Multiple locks.
    {"MultipleByUnlockOne", kMultipleWait, [](Block& b) { EXPECT_EQ(b.Unlock(ENGINE_UNLOCK_ONE, 1), 0); }, true},
    {"MultipleByUnlockAll", kMultipleNoWait, [](Block& b) {
       EXPECT_EQ(b.Read(3, kMultipleNoWait), 0);
       EXPECT_EQ(b.Unlock(ENGINE_UNLOCK_ALL), 0);
     }, true},
    {"MultipleByClose", kMultipleWait, [](Block& b) { EXPECT_EQ(b.Close(), 0); }, true},
    {"MultipleByStop", kMultipleWait, [](Block& b) { EXPECT_EQ(b.Stop(), 0); }, true},
    {"MultipleNotByAnotherMultipleLockRead", kMultipleWait, [](Block& b) { EXPECT_EQ(b.Read(2, kMultipleWait), 0); }, false},
    {"MultipleNotByUpdate", kMultipleWait, [](Block& b) { EXPECT_EQ(b.Update(1, 1), 0); }, false},
    {"MultipleNotByUnlockOfAKey", kMultipleWait, [](Block& b) { EXPECT_EQ(b.Unlock(0), 0); }, false},
    {"MultipleNotByUnlockOneOfAnother", kMultipleWait,
     [](Block& b) { EXPECT_EQ(b.Unlock(ENGINE_UNLOCK_ONE, 2), ENGINE_STATUS_LOCK_ERROR); }, false},
    {"MultipleNotByUnlockWithAShortBuffer", kMultipleWait,
     [](Block& b) { EXPECT_EQ(b.Unlock(ENGINE_UNLOCK_ONE, 1, 3), ENGINE_STATUS_DATA_LENGTH_WRONG); }, false},
    {"MultipleNotByUnlockBelowMinusTwo", kMultipleWait,
     [](Block& b) { EXPECT_EQ(b.Unlock(-3, 1), ENGINE_STATUS_INVALID_OPERATION); }, false},
    {"MultipleNotByASingleLockRead", kMultipleWait,
     [](Block& b) { EXPECT_EQ(b.Read(2, kSingleWait), ENGINE_STATUS_LOCK_ERROR); }, false},
};

INSTANTIATE_TEST_SUITE_P(Ways, Release, ::testing::ValuesIn(kReleaseCases),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.name); });

// A single-lock read of a record the block holds already keeps the lock;
// a second single-lock read moves it.
TEST_F(RecordLocks, SingleLockMovesWithTheNextSingleLockRead) {
  Block holder('a'), probe('b');
  ASSERT_EQ(holder.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(probe.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(holder.Read(1, kSingleWait), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(holder.Read(1, kSingleNoWait), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(probe.Read(1, kSingleNoWait), ENGINE_STATUS_RECORD_LOCKED);
  ASSERT_EQ(holder.Next(kSingleNoWait), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(holder.Id(), 2u);
  EXPECT_EQ(probe.Read(1, kSingleNoWait), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(probe.Read(2, kSingleNoWait), ENGINE_STATUS_RECORD_LOCKED);
}

// After a wait the read is done afresh: the record it waited for was
// changed meanwhile, and the waiter gets it as it is now.
TEST_F(RecordLocks, ReadAfterAWaitSeesTheHoldersChange) {
  Block holder('a'), waiter('b');
  ASSERT_EQ(holder.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(waiter.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(holder.Read(1, kSingleWait), ENGINE_STATUS_SUCCESS);
  std::thread change([&] {
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(holder.Update(1, 4), ENGINE_STATUS_SUCCESS);
  });
  EXPECT_EQ(waiter.Read(1, kSingleWait), ENGINE_STATUS_SUCCESS);
  change.join();
  EXPECT_EQ(waiter.data(), MakeCustomer(1, 4));
  EXPECT_EQ(waiter.Update(1, 5), ENGINE_STATUS_SUCCESS) << "the fresh read's version is current";
}

// Two clients of one process, each holding what the other waits for: one
// gets 78 within the bound, the other its lock once the first lets go.
TEST_F(RecordLocks, DeadlockBetweenTwoClientsOfOneProcess) {
  Block first('a'), second('b');
  ASSERT_EQ(first.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(second.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(first.Read(1, kMultipleWait), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(second.Read(2, kMultipleWait), ENGINE_STATUS_SUCCESS);
  const auto start = Clock::now();
  auto wait_of = [&](Block& block, uint32_t id) {
    return std::async(std::launch::async, [&block, id] {
      uint16_t status = block.Read(id, kMultipleWait);
      if (status == ENGINE_STATUS_DEADLOCK) block.Unlock(ENGINE_UNLOCK_ALL);  // as a program would
      return status;
    });
  };
  auto a = wait_of(first, 2);
  auto b = wait_of(second, 1);
  const uint16_t one = a.get(), other = b.get();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE((one == ENGINE_STATUS_DEADLOCK && other == ENGINE_STATUS_SUCCESS) ||
              (one == ENGINE_STATUS_SUCCESS && other == ENGINE_STATUS_DEADLOCK))
      << one << " and " << other;
}

TEST_F(RecordLocks, DeadlockBetweenTwoProcesses) {
  Child first = StartWorker(ENGINE_OP_GET_EQUAL + kMultipleWait, 1, ENGINE_OP_GET_EQUAL + kMultipleWait, 2);
  Child second = StartWorker(ENGINE_OP_GET_EQUAL + kMultipleWait, 2, ENGINE_OP_GET_EQUAL + kMultipleWait, 1);
  ASSERT_EQ(Line(first), "status 0");
  ASSERT_EQ(Line(second), "status 0");
  const auto start = Clock::now();
  Go();
  // The one told 78 ends, and with it its locks: the other then gets its lock.
  const std::string one = Line(first), other = Line(second);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE((one == "status 78" && other == "status 0") || (one == "status 0" && other == "status 78"))
      << one << " and " << other;
  EXPECT_EQ(WaitChild(first), 0);
  EXPECT_EQ(WaitChild(second), 0);
}

// A holder killed: the waiter gets the lock at once, and the file is sound.
TEST_F(RecordLocks, HolderKilledFreesItsLocksAtOnce) {
  Child holder = StartWorker(ENGINE_OP_GET_EQUAL + kSingleWait, 1);
  ASSERT_EQ(Line(holder), "status 0");
  Block waiter('a');
  ASSERT_EQ(waiter.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(waiter.Read(1, kSingleNoWait), ENGINE_STATUS_RECORD_LOCKED);
  auto waited = std::async(std::launch::async, [&] { return waiter.Read(1, kSingleWait); });
  std::this_thread::sleep_for(milliseconds(200));
  const auto killed = Clock::now();
  kill(holder.pid, SIGKILL);
  EXPECT_EQ(waited.get(), ENGINE_STATUS_SUCCESS);
  EXPECT_LT(Clock::now() - killed, std::chrono::seconds(2));
  EXPECT_EQ(WaitChild(holder), 128 + SIGKILL);
  EXPECT_EQ(waiter.Update(1, 2), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(CheckCustomerFile(path_), "");
}

// A lock through a read-only open works and is seen by a normal one.
TEST_F(RecordLocks, ReadOnlyOpenLocksToo) {
  Block reader('a'), writer('b');
  ASSERT_EQ(writer.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(reader.Open(path_, ENGINE_OPEN_READ_ONLY), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(reader.Read(3, kSingleNoWait), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(writer.Read(3), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(writer.Delete(), ENGINE_STATUS_RECORD_LOCKED);
}

// recman who names the holding process and what it holds; a program that
// has the file open without a lock is listed too.
TEST_F(RecordLocks, WhoListsHoldersAndTheirLocks) {
  Child holder = StartWorker(ENGINE_OP_GET_EQUAL + kMultipleNoWait, 3);
  ASSERT_EQ(Line(holder), "status 0");
  Child reader = StartWorker(ENGINE_OP_GET_EQUAL, 2);
  ASSERT_EQ(Line(reader), "status 0");
  RunResult who = RunProgram({RecmanPath(), "who", path_});
  const pid_t holder_pid = holder.pid, reader_pid = reader.pid;
  Go();
  EXPECT_EQ(WaitChild(holder), 0);
  EXPECT_EQ(WaitChild(reader), 0);
  ASSERT_EQ(who.exit_code, 0) << who.output;
  const std::string holder_line = "process " + std::to_string(holder_pid) + "  user ";
  const size_t at = who.output.find(holder_line);
  ASSERT_NE(at, std::string::npos) << who.output;
  EXPECT_NE(who.output.find("program engine_worker", at), std::string::npos) << who.output;
  EXPECT_NE(who.output.find("  multiple lock on record 3  client " + std::string(32, '0')), std::string::npos)
      << who.output;
  EXPECT_NE(who.output.find("process " + std::to_string(reader_pid) + "  user "), std::string::npos) << who.output;
  EXPECT_EQ(who.output.find("lock on record 2"), std::string::npos) << who.output;
  // Once both are gone, nobody.
  RunResult after = RunProgram({RecmanPath(), "who", path_});
  EXPECT_NE(after.output.find("no other program has the file open"), std::string::npos) << after.output;
}

// recman meeting a value another process's transaction holds names who
// has the file open.
TEST_F(RecordLocks, RecmanNamesTheHolderOfALockedValue) {
  Child holder = StartChild({WorkerPath(), "hold", path_, "100", "1", go_}, true);
  ASSERT_EQ(Line(holder), "ready");
  const pid_t holder_pid = holder.pid;
  const std::string source = dir_.File("customer100.raw");
  {
    const Record held = MakeCustomer(100);
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(held.data()), held.size());
  }
  RunResult load = RunProgram({RecmanPath(), "load", path_, source, "--raw"});
  Go();
  EXPECT_EQ(WaitChild(holder), 0);
  EXPECT_NE(load.exit_code, 0);
  EXPECT_NE(load.output.find("status 84"), std::string::npos) << load.output;
  EXPECT_NE(load.output.find("is open in process " + std::to_string(holder_pid) + " (engine_worker"), std::string::npos)
      << load.output;
}

// The number of `record_locks` rows in the file's table of marks.
int LockMarks(const std::string& path) {
  sqlite3* db = nullptr;
  int count = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM marks WHERE name = 'record_locks'", -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      count = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return count;
}

// A file gets the lock mark with the first lock a program takes on it, and
// keeps it; reads without a lock leave the file as it was.
TEST_F(RecordLocks, FirstLockMarksTheFile) {
  Block block('a');
  ASSERT_EQ(block.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(block.Read(1), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(LockMarks(path_), 0);
  ASSERT_EQ(block.Read(1, kSingleNoWait), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(LockMarks(path_), 1);
  ASSERT_EQ(block.Unlock(0), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(block.Read(2, kMultipleWait), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(LockMarks(path_), 1);
}

}  // namespace
}  // namespace engine_test
