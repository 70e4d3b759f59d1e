// Record locks of a server file that a transaction keeps, waits that outlive
// the session's limits, and what a locked read costs, on the test run's own
// server with the limits shortened for this program (RECLINK_SERVER_LIMITS:
// lock_timeout 1 s, statement_timeout 2 s, the call limit 3 s), so that "at
// once" (84) and "after the lock timeout" (85) are told apart quickly.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <future>
#include <string>
#include <thread>
#include <tuple>
#include <vector>
#include <memory>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/client_api.h"
#include "engine/data_file.h"
#include "fixture.h"
#include "server_block.h"
#include "server/pg_connection.h"
#include "test_server.h"

namespace engine_test {
namespace {

const bool kShortLimits = setenv("RECLINK_SERVER_LIMITS", "1000,2000,3000", 1) == 0;
constexpr auto kLockTimeout = std::chrono::milliseconds(1000);
constexpr auto kCallLimit = std::chrono::milliseconds(3000);
// Well inside the lock timeout: an answer given without waiting for it.
constexpr auto kAtOnce = std::chrono::milliseconds(800);

using Clock = std::chrono::steady_clock;


class ServerTransactionLocks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kShortLimits);
    ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path_));
  }
  void TearDown() override { EngineStop(); }
  std::string path_ = ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/fixture.lnk";
};

// What another client meets while a transaction runs that updated A002,
// deleted A003, inserted B001, changed A004's code to B004 and was refused
// (5) changing A005's code to A001; and what the same call meets after End.
// -1: not tried after End.
struct Case {
  const char* what;
  std::function<uint16_t(Block&)> call;
  int during, after;
};

TEST_F(ServerTransactionLocks, WhatATransactionChangedStaysLockedUntilEnd) {
  const Case cases[] = {
      {"a no-wait single-lock read of a record it updated", [](Block& b) { return b.Read("A002", 200); }, 84, 0},
      {"a no-wait multiple-lock read of a record it updated", [](Block& b) { return b.Read("A002", 400); }, 84, 0},
      {"a read without a bias of a record it updated", [](Block& b) { return b.Read("A002"); }, 0, 0},
      {"an update of a record it updated", [](Block& b) { return b.Change("A002", Record("A002", "AA", "X2", "oth")); },
       84, 0},
      {"a delete of a record it updated", [](Block& b) { return b.Change("A002", ""); }, 84, -1},
      {"a no-wait read of a record it deleted", [](Block& b) { return b.Read("A003", 200); }, 84, 4},
      {"an update of a record it deleted", [](Block& b) { return b.Change("A003", Record("A003", "BB", "X1", "oth")); },
       84, 4},
      {"an insert of a value it inserted", [](Block& b) { return b.Insert(Record("B001", "ZZ", "Z1")); }, 84, 5},
      {"an insert of a value it deleted", [](Block& b) { return b.Insert(Record("A003", "ZZ", "Z1")); }, 84, 0},
      {"an insert of a value it changed away", [](Block& b) { return b.Insert(Record("A004", "ZZ", "Z1")); }, 84, 0},
      {"an insert of a value it changed to", [](Block& b) { return b.Insert(Record("B004", "ZZ", "Z1")); }, 84, 5},
      {"an update of another record to a value it inserted",
       [](Block& b) { return b.Change("A001", Record("B001", "BB", "X1")); }, 84, 5},
      {"an update of the record whose change it was refused",
       [](Block& b) { return b.Change("A005", Record("A005", "BB", "X3", "oth")); }, 0, 0},
      {"a no-wait read of a record it did not change", [](Block& b) { return b.Read("A001", 200); }, 0, 0},
      {"an insert of a value nobody holds", [](Block& b) { return b.Insert(Record("C001", "ZZ", "Z1")); }, 0, 5},
  };
  Block mine('t');
  ASSERT_EQ(mine.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(mine.Call(ENGINE_OP_BEGIN_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(mine.Change("A002", Record("A002", "AA", "X2", "tx")), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(mine.Change("A003", ""), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(mine.Insert(Record("B001", "BB", "X1", "tx")), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(mine.Change("A004", Record("B004", "CC", "X2", "tx")), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(mine.Change("A005", Record("A001", "BB", "X3", "tx")), ENGINE_STATUS_DUPLICATE_KEY);

  // A client of its own for each case, so no case's lock stands in another's way.
  std::vector<std::unique_ptr<Block>> others;
  for (const Case& test : cases) {
    others.push_back(std::make_unique<Block>(static_cast<char>('a' + others.size())));
    Block& other = *others.back();
    ASSERT_EQ(other.Open(path_), ENGINE_STATUS_SUCCESS);
    const auto start = Clock::now();
    EXPECT_EQ(test.call(other), test.during) << test.what;
    EXPECT_LT(Clock::now() - start, kAtOnce) << test.what << ": not at once";
    other.Call(ENGINE_OP_UNLOCK, 0);
    other.Call(ENGINE_OP_UNLOCK, ENGINE_UNLOCK_ALL);
  }
  EXPECT_EQ(others[2]->Payload(), "p2  ") << "a read without a bias saw the running transaction's change";
  ASSERT_EQ(mine.Call(ENGINE_OP_END_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);

  for (size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].after < 0) continue;
    EXPECT_EQ(cases[i].call(*others[i]), cases[i].after) << cases[i].what << ", after End";
    others[i]->Call(ENGINE_OP_UNLOCK, 0);
    others[i]->Call(ENGINE_OP_UNLOCK, ENGINE_UNLOCK_ALL);
  }
  EXPECT_EQ(others[2]->Payload(), "tx  ");
}

// Abort lets go of what the transaction held, as End does, and nothing of
// it is left: the record as it was, the value it inserted free.
TEST_F(ServerTransactionLocks, AbortFreesWhatTheTransactionHeld) {
  Block mine('t'), other('o');
  ASSERT_EQ(mine.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(other.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(mine.Call(ENGINE_OP_BEGIN_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(mine.Change("A002", Record("A002", "AA", "X2", "tx")), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(mine.Insert(Record("B001", "BB", "X1", "tx")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(other.Change("A002", Record("A002", "AA", "X2", "oth")), ENGINE_STATUS_RECORD_LOCKED);
  EXPECT_EQ(other.Insert(Record("B001", "ZZ", "Z1", "oth")), ENGINE_STATUS_RECORD_LOCKED);
  // who tells the transaction's locks from a block's: A002 (position 2) and the inserted record.
  ASSERT_EQ(other.Read("A001", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  std::vector<engine::FileUser> users;
  ASSERT_EQ(engine::ListFileUsers(path_, &users), ENGINE_STATUS_SUCCESS);
  std::map<int64_t, std::string> kinds;  // position: kind
  for (const engine::FileUser& user : users)
    for (const engine::FileLock& lock : user.locks) kinds[lock.position] = lock.kind;
  ASSERT_EQ(kinds.size(), 3u);
  EXPECT_EQ(kinds[1], "record") << "a block's lock";
  EXPECT_EQ(kinds[2], "transaction");
  EXPECT_EQ(kinds.rbegin()->second, "transaction") << "the inserted record";
  ASSERT_EQ(other.Call(ENGINE_OP_UNLOCK, 0), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(mine.Call(ENGINE_OP_ABORT_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(other.Read("A002", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(other.Payload(), "p2  ");
  EXPECT_EQ(other.Update(Record("A002", "AA", "X2", "oth")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(other.Insert(Record("B001", "ZZ", "Z1", "oth")), ENGINE_STATUS_SUCCESS);
}

// A lock the server holds for something other than a record lock (here a
// session outside the engine holding the row) is no record lock: a no-wait
// read goes ahead, and a change waits the lock timeout and answers 85.
TEST_F(ServerTransactionLocks, FileBusyIsARowHeldOutsideTheRecordLocks) {
  Block caller('a');
  ASSERT_EQ(caller.Open(path_), ENGINE_STATUS_SUCCESS);
  ServerSession outside;
  outside.Exec("BEGIN");
  outside.Exec("SELECT id FROM \"" + ServerFileNameFor(path_) +
               "\".records WHERE substring(data FROM 1 FOR 4) = 'A002' FOR UPDATE");
  auto start = Clock::now();
  EXPECT_EQ(caller.Read("A002", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  EXPECT_LT(Clock::now() - start, kAtOnce);
  start = Clock::now();
  EXPECT_EQ(caller.Update(Record("A002", "AA", "X2", "mine")), ENGINE_STATUS_FILE_BUSY);
  EXPECT_GE(Clock::now() - start, kLockTimeout - std::chrono::milliseconds(50));
  outside.Exec("ROLLBACK");
  EXPECT_EQ(caller.Update(Record("A002", "AA", "X2", "mine")), ENGINE_STATUS_SUCCESS);
}

// A wait bias waits past the session's lock_timeout, statement_timeout and
// the call limit, which the waiting statement raises for itself, and gets
// the lock once the holder's transaction ends; a waiter inside a
// transaction of its own keeps it.
TEST_F(ServerTransactionLocks, AWaitOutlivesTheShortenedLimitsAndGetsTheLock) {
  Block holder('h'), waiter('w');
  ASSERT_EQ(holder.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(waiter.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(holder.Call(ENGINE_OP_BEGIN_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(holder.Change("A002", Record("A002", "AA", "X2", "held")), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(waiter.Call(ENGINE_OP_BEGIN_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(waiter.Insert(Record("C001", "ZZ", "Z1", "wait")), ENGINE_STATUS_SUCCESS);

  const auto start = Clock::now();
  auto waited = std::async(std::launch::async, [&] { return waiter.Read("A002", ENGINE_OP_SINGLE_WAIT_LOCK_BIAS); });
  const auto hold = kCallLimit + std::chrono::milliseconds(500);
  ASSERT_EQ(waited.wait_for(hold), std::future_status::timeout) << "the wait ended early: " << waited.get();
  ASSERT_EQ(holder.Call(ENGINE_OP_END_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(waited.get(), ENGINE_STATUS_SUCCESS);
  EXPECT_GE(Clock::now() - start, hold);
  EXPECT_EQ(waiter.Payload(), "held") << "the read after the wait was not done afresh";
  EXPECT_EQ(waiter.Update(Record("A002", "AA", "X2", "both")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(waiter.Call(ENGINE_OP_END_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);

  Block reader('r');
  ASSERT_EQ(reader.Open(path_), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(reader.Read("C001"), ENGINE_STATUS_SUCCESS) << "the wait ended the waiter's transaction";
  EXPECT_EQ(reader.Read("A002"), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(reader.Payload(), "both");
}

// Two transactions that wait for each other's records: the server tells
// one 78, whose transaction goes on (its wait ran under a savepoint); once
// it lets go, the other gets its lock; both transactions' changes are kept.
TEST_F(ServerTransactionLocks, ADeadlockInsideTransactionsLeavesBothTransactions) {
  Block first('f'), second('s');
  ASSERT_EQ(first.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(second.Open(path_), ENGINE_STATUS_SUCCESS);
  for (auto [block, code, record] : {std::tuple{&first, "A001", "C001"}, {&second, "A002", "C002"}}) {
    ASSERT_EQ(block->Call(ENGINE_OP_BEGIN_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(block->Insert(Record(record, "ZZ", "Z1")), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(block->Read(code, ENGINE_OP_MULTIPLE_WAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  }
  const auto start = Clock::now();
  const auto [one, other] = CrossedWaits(first, "A002", second, "A001");
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE((one == ENGINE_STATUS_DEADLOCK && other == ENGINE_STATUS_SUCCESS) ||
              (one == ENGINE_STATUS_SUCCESS && other == ENGINE_STATUS_DEADLOCK))
      << one << " and " << other;
  EXPECT_EQ(first.Call(ENGINE_OP_END_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(second.Call(ENGINE_OP_END_TRANSACTION, 0), ENGINE_STATUS_SUCCESS);
  Block reader('r');
  ASSERT_EQ(reader.Open(path_), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(reader.Read("C001"), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(reader.Read("C002"), ENGINE_STATUS_SUCCESS);
}

// Every kind of read that returns a record locks it in its own round trip:
// by key, by position and in order of position.
TEST_F(ServerTransactionLocks, EachKindOfReadLocksInItsRoundTrip) {
  struct Kind {
    const char* what;
    std::function<void(Block&)> before;  // puts the block where the read starts
    uint16_t operation;
    const char* code;  // the record it returns and locks
  };
  auto at = [](const char* code) { return [code](Block& b) { ASSERT_EQ(b.Read(code), ENGINE_STATUS_SUCCESS); }; };
  const Kind kinds[] = {
      {"Get Equal", [](Block& b) { std::memcpy(b.key, "A003", 4); }, ENGINE_OP_GET_EQUAL, "A003"},
      {"Get Next", at("A003"), ENGINE_OP_GET_NEXT, "A004"},
      {"Get Last", [](Block&) {}, ENGINE_OP_GET_LAST, "A005"},
      {"Step First", [](Block&) {}, ENGINE_OP_STEP_FIRST, "A001"},
      {"Step Next", at("A001"), ENGINE_OP_STEP_NEXT, "A002"},
      {"Get Direct", [](Block& b) {
         ASSERT_EQ(b.Read("A004"), ENGINE_STATUS_SUCCESS);
         ASSERT_EQ(b.Call(ENGINE_OP_GET_POSITION, 0), ENGINE_STATUS_SUCCESS);
       }, ENGINE_OP_GET_DIRECT, "A004"},
  };
  Block mine('m'), other('o');
  ASSERT_EQ(mine.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(other.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(mine.Read("A001", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);  // the open's mark
  ASSERT_EQ(mine.Call(ENGINE_OP_UNLOCK, 0), ENGINE_STATUS_SUCCESS);
  for (const Kind& kind : kinds) {
    ASSERT_NO_FATAL_FAILURE(kind.before(mine)) << kind.what;
    mine.length = kRecordLength;
    const uint64_t before = engine::RoundTrips();
    ASSERT_EQ(mine.Call(kind.operation + ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS, 0), ENGINE_STATUS_SUCCESS) << kind.what;
    EXPECT_EQ(engine::RoundTrips() - before, 1u) << kind.what;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mine.data), 4), kind.code) << kind.what;
    EXPECT_EQ(other.Read(kind.code, ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_RECORD_LOCKED) << kind.what;
    ASSERT_EQ(mine.Call(ENGINE_OP_UNLOCK, 0), ENGINE_STATUS_SUCCESS);
  }
}

// The releases a server file does inside another statement (the next
// single-lock read's, the Update's or Delete's), and the calls that must
// keep the lock: seen from another client's no-wait read of A001.
TEST_F(ServerTransactionLocks, ReleasesFoldedIntoOtherStatements) {
  struct Release {
    const char* what;
    uint16_t bias;
    std::function<uint16_t(Block&)> then;
    uint16_t status;  // what `then` answers
    bool released;
  };
  const Release cases[] = {
      {"a single lock, by the next single-lock read", 100, [](Block& b) { return b.Read("A002", 200); }, 0, true},
      {"a single lock, by the Update of its record", 100,
       [](Block& b) { return b.Update(Record("A001", "BB", "X1", "upd")); }, 0, true},
      {"a single lock, by the Delete of its record", 200, [](Block& b) { return b.Call(ENGINE_OP_DELETE, 0); }, 0,
       true},
      {"a single lock, not by a refused Update", 100,
       [](Block& b) { return b.Update(Record("A002", "BB", "X1")); }, ENGINE_STATUS_DUPLICATE_KEY, false},
      {"a single lock, not by a single-lock read that finds nothing", 100, [](Block& b) { return b.Read("Z999", 100); },
       ENGINE_STATUS_KEY_NOT_FOUND, false},
      {"a single lock, not by a single-lock read refused by another's lock", 100,
       [](Block& b) { return b.Read("A005", 200); }, ENGINE_STATUS_RECORD_LOCKED, false},
      {"a single lock, not by the same single lock again", 200, [](Block& b) { return b.Read("A001", 100); }, 0,
       false},
      {"a multiple lock, not by the Update of its record", 300,
       [](Block& b) { return b.Update(Record("A001", "BB", "X1", "upd")); }, 0, false},
  };
  int made = 0;
  for (const Release& test : cases) {
    // A file of its own for each case.
    const std::string path = ScratchFolder("Releases" + std::to_string(++made)) + "/fixture.lnk";
    ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
    Block holder('h'), probe('p'), keeper('k');
    ASSERT_EQ(holder.Open(path), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(probe.Open(path), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(keeper.Open(path), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(keeper.Read("A005", 400), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(holder.Read("A001", test.bias), ENGINE_STATUS_SUCCESS) << test.what;
    EXPECT_EQ(test.then(holder), test.status) << test.what;
    // A deleted record is not there to read (4): it is no longer locked either.
    const uint16_t seen = probe.Read("A001", 400);
    if (test.released)
      EXPECT_TRUE(seen == ENGINE_STATUS_SUCCESS || seen == ENGINE_STATUS_KEY_NOT_FOUND) << test.what << ": " << seen;
    else
      EXPECT_EQ(seen, ENGINE_STATUS_RECORD_LOCKED) << test.what;
  }
}

// An Update that releases a single lock another client waits for: the
// waiter, reading afresh once it has the lock, sees the change every time
// (the lock is free only once the change is committed).
TEST_F(ServerTransactionLocks, AWaiterForAnUpdatedRecordSeesTheUpdate) {
  Block holder('h'), waiter('w');
  ASSERT_EQ(holder.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(waiter.Open(path_), ENGINE_STATUS_SUCCESS);
  for (int round = 0; round < 20; ++round) {
    const std::string payload = "r" + std::to_string(round);
    ASSERT_EQ(holder.Read("A002", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
    auto waited = std::async(std::launch::async, [&] { return waiter.Read("A002", ENGINE_OP_SINGLE_WAIT_LOCK_BIAS); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(holder.Update(Record("A002", "AA", "X2", payload)), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(waited.get(), ENGINE_STATUS_SUCCESS);
    ASSERT_EQ(waiter.Payload(), Record("A002", "AA", "X2", payload).substr(12)) << "round " << round;
    ASSERT_EQ(waiter.Call(ENGINE_OP_UNLOCK, 0), ENGINE_STATUS_SUCCESS);
  }
}

// A read with a lock bias costs one round trip, whichever lock the block
// held before; the single lock it replaces is free for others at once.
TEST_F(ServerTransactionLocks, ALockedReadIsOneRoundTrip) {
  Block mine('m'), other('o');
  ASSERT_EQ(mine.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(other.Open(path_), ENGINE_STATUS_SUCCESS);
  struct Step {
    const char* what;
    const char* code;
    uint16_t bias;
    uint64_t round_trips;
  };
  const Step steps[] = {
      // The open's first lock also marks the file (a statement of its own, once per open).
      {"the open's first lock", "A005", ENGINE_OP_SINGLE_WAIT_LOCK_BIAS, 2},
      {"a single lock in place of another", "A001", ENGINE_OP_SINGLE_WAIT_LOCK_BIAS, 1},
      {"a no-wait single lock in place of another", "A002", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS, 1},
      {"the same single lock again", "A002", ENGINE_OP_SINGLE_WAIT_LOCK_BIAS, 1},
      {"a read without a bias", "A003", 0, 1},
  };
  for (const Step& step : steps) {
    const uint64_t before = engine::RoundTrips();
    ASSERT_EQ(mine.Read(step.code, step.bias), ENGINE_STATUS_SUCCESS) << step.what;
    EXPECT_EQ(engine::RoundTrips() - before, step.round_trips) << step.what;
  }
  for (const char* code : {"A005", "A001"}) {
    EXPECT_EQ(other.Read(code, ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS)
        << "the replaced single lock of " << code << " was kept";
  }
  EXPECT_EQ(other.Read("A002", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_RECORD_LOCKED);
  ASSERT_EQ(other.Call(ENGINE_OP_UNLOCK, 0), ENGINE_STATUS_SUCCESS);
  // The Update that releases a single lock releases it in its own round trip.
  ASSERT_EQ(mine.Read("A002", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  uint64_t changed = engine::RoundTrips();
  ASSERT_EQ(mine.Update(Record("A002", "AA", "X2", "mine")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(engine::RoundTrips() - changed, 1u) << "an Update releasing its single lock";
  EXPECT_EQ(other.Read("A002", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS) << "the lock was kept";
  EXPECT_EQ(mine.Read("A002", ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_RECORD_LOCKED);
  ASSERT_EQ(other.Call(ENGINE_OP_UNLOCK, 0), ENGINE_STATUS_SUCCESS);
  for (const char* code : {"A003", "A004"}) {
    const uint64_t before = engine::RoundTrips();
    ASSERT_EQ(mine.Read(code, ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(engine::RoundTrips() - before, 1u) << "a multiple lock of " << code;
  }
  // A change with its look at other sessions' locks is one statement too.
  uint64_t inserted = engine::RoundTrips();
  ASSERT_EQ(mine.Insert(Record("C001", "ZZ", "Z1")), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(engine::RoundTrips() - inserted, 1u) << "an Insert";
  // Refused at once, in the read's own round trip.
  const uint64_t before = engine::RoundTrips();
  EXPECT_EQ(other.Read("A004", ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS), ENGINE_STATUS_RECORD_LOCKED);
  EXPECT_EQ(engine::RoundTrips() - before, 1u);
}

}  // namespace
}  // namespace engine_test
