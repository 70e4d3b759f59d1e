// An auto-numbered key under several processes and under kills: programs
// inserting 0 at once each get a number no other got, never a duplicate
// key to retry on (a worker only waits again when the file stayed busy for
// the whole lock wait, as a loaded test machine can make it), and a
// writer killed at any moment never leaves a number given twice, in what
// it reported (each number logged before its next call) or in the file.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "customer_file.h"
#include "numbered_file.h"

namespace engine_test {
namespace {

constexpr int kWriters = 4;
constexpr int kInsertsPerWriter = 1000;

TEST(AutoNumberProcesses, FourProcessesInsertingZeroGetDistinctNumbers) {
  ScratchDir dir(ScratchRoot());
  const std::string path = dir.File("orders.dat");
  ASSERT_EQ(CreateNumberedFile(path), "");
  std::vector<Child> children;
  for (int writer = 0; writer < kWriters; ++writer)
    children.push_back(StartChild(
        {WorkerPath(), "number", path, std::to_string(kInsertsPerWriter), "W" + std::to_string(writer)}, true));
  std::vector<int64_t> reported;
  for (Child& child : children) {
    std::string pending;
    ReadNumbers(child, pending, &reported);
    EXPECT_EQ(WaitChild(child), 0) << "a worker was refused; its message is above";
  }
  const std::set<int64_t> distinct(reported.begin(), reported.end());
  EXPECT_EQ(reported.size(), size_t{kWriters * kInsertsPerWriter});
  EXPECT_EQ(distinct.size(), reported.size()) << "a number was given twice";
  std::vector<int64_t> stored;
  ASSERT_EQ(StoredNumbers(path, &stored), "");
  EXPECT_EQ(std::set<int64_t>(stored.begin(), stored.end()), distinct);
  // Locally the numbers are taken with the record: none is lost.
  EXPECT_EQ(*distinct.rbegin(), kWriters * kInsertsPerWriter);
  EXPECT_EQ(RunProgram({RecmanPath(), "check", path}).exit_code, 0);
}

TEST(AutoNumberProcesses, WriterKilledAtRandomMomentsNeverGivesANumberTwice) {
  constexpr int kRounds = 20;
  ScratchDir dir(ScratchRoot());
  const std::string path = dir.File("orders.dat");
  ASSERT_EQ(CreateNumberedFile(path), "");
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::vector<int64_t> reported;  // the log of every round
  for (int round = 0; round < kRounds; ++round) {
    Child child = StartChild({WorkerPath(), "number", path, "1000000", "K" + std::to_string(round)}, true);
    ASSERT_GE(child.pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60000)(random)));
    kill(child.pid, SIGKILL);
    std::string pending;
    ReadNumbers(child, pending, &reported);
    const int exit_code = WaitChild(child);
    ASSERT_EQ(exit_code, 128 + SIGKILL) << "the worker ended before its kill";
  }
  const std::set<int64_t> distinct(reported.begin(), reported.end());
  EXPECT_EQ(distinct.size(), reported.size()) << "a number was reported twice";
  std::vector<int64_t> stored;
  ASSERT_EQ(StoredNumbers(path, &stored), "");
  const std::set<int64_t> in_file(stored.begin(), stored.end());
  EXPECT_EQ(in_file.size(), stored.size()) << "a number is stored twice";
  for (int64_t number : distinct) EXPECT_TRUE(in_file.count(number)) << number << " was reported and is gone";
  // At most one record a round was stored without its report.
  EXPECT_LE(stored.size(), reported.size() + kRounds);
  EXPECT_GT(reported.size(), 0u) << "no round got as far as one insert";
  EXPECT_EQ(RunProgram({RecmanPath(), "check", path}).exit_code, 0);
  // The counter is past every number stored.
  Child last = StartChild({WorkerPath(), "number", path, "1", "LAST"}, true);
  std::string pending;
  std::vector<int64_t> next;
  ReadNumbers(last, pending, &next);
  ASSERT_EQ(WaitChild(last), 0);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_GT(next[0], *in_file.rbegin());
}

// Inside a transaction the number is taken outside it: a writer killed
// before End has stored nothing, and never gets a number again that it
// reported, nor does any later writer.
TEST(AutoNumberProcesses, WriterKilledInsideATransactionNeverGivesANumberTwice) {
  constexpr int kRounds = 10;
  ScratchDir dir(ScratchRoot());
  const std::string path = dir.File("orders.dat");
  ASSERT_EQ(CreateNumberedFile(path), "");
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::vector<int64_t> reported;
  for (int round = 0; round < kRounds; ++round) {
    Child child = StartChild({WorkerPath(), "number-in-transaction", path, "1000000", "T" + std::to_string(round)}, true);
    ASSERT_GE(child.pid, 0);
    // Killed once inside the transaction: after its first number, however
    // slowly it started.
    std::string pending;
    for (char c; pending.find('\n') == std::string::npos && read(child.output, &c, 1) == 1;) pending += c;
    if (!pending.empty() && pending.back() == '\n') reported.push_back(std::stoll(pending));
    pending.clear();
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random)));
    kill(child.pid, SIGKILL);
    ReadNumbers(child, pending, &reported);
    ASSERT_EQ(WaitChild(child), 128 + SIGKILL) << "the worker ended before its kill";
  }
  const std::set<int64_t> distinct(reported.begin(), reported.end());
  EXPECT_EQ(distinct.size(), reported.size()) << "a number was reported twice";
  ASSERT_GE(reported.size(), size_t{kRounds}) << "a round was killed before its first number";
  std::vector<int64_t> stored;
  ASSERT_EQ(StoredNumbers(path, &stored), "");
  EXPECT_EQ(stored, std::vector<int64_t>{}) << "a transaction that never ended stored a record";
  Child last = StartChild({WorkerPath(), "number", path, "1", "LAST"}, true);
  std::string pending;
  std::vector<int64_t> next;
  ReadNumbers(last, pending, &next);
  ASSERT_EQ(WaitChild(last), 0);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_GT(next[0], *distinct.rbegin());
  EXPECT_EQ(RunProgram({RecmanPath(), "check", path}).exit_code, 0);
}

}  // namespace
}  // namespace engine_test
