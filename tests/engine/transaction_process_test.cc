// A transaction seen from another process: nothing of it before End, all of
// it after; a writer killed inside one leaves the file exactly as it was
// before Begin; another process meanwhile changes other records at once and
// gets 84 at once on one the transaction changed, until the writer is gone.
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <vector>
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"
#include "customer_file.h"
#include "engine_file.h"
#include "engine/client_api.h"

namespace engine_test {
namespace {

constexpr uint32_t kFirstNew = 100, kNewCount = 50;

class TransactionAcrossProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateCustomerFile(path_), "");
    EngineFile file;
    ASSERT_EQ(file.Open(path_), ENGINE_STATUS_SUCCESS);
    for (uint32_t id = 1; id <= 5; ++id) ASSERT_EQ(file.Insert(MakeCustomer(id)), ENGINE_STATUS_SUCCESS);
  }

  // Starts the holding worker and waits until its transaction holds every change.
  Child StartHolder() {
    Child child = StartChild({WorkerPath(), "hold", path_, std::to_string(kFirstNew), std::to_string(kNewCount), go_},
                             true);
    std::string line;
    char c;
    while (read(child.output, &c, 1) == 1 && c != '\n') line += c;
    EXPECT_EQ(line, "ready") << "the worker's message is above";
    return child;
  }

  std::string Dump() {
    RunResult result = RunProgram({RecmanPath(), "dump", path_, "--raw"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return result.output;
  }

  ScratchDir dir_{ScratchRoot()};
  std::string path_ = dir_.File("customers.dat");
  std::string go_ = dir_.File("go");
};

TEST_F(TransactionAcrossProcesses, ChangesAreInvisibleUntilEndThenAllThere) {
  std::map<uint32_t, Record> before, during, after;
  ASSERT_EQ(ReadCustomers(path_, before), "");
  Child holder = StartHolder();
  ASSERT_EQ(ReadCustomers(path_, during), "");
  EXPECT_EQ(during, before) << "another process sees uncommitted changes";
  std::ofstream(go_).put('\n');
  ASSERT_EQ(WaitChild(holder), 0);

  ASSERT_EQ(ReadCustomers(path_, after), "");
  EXPECT_EQ(after.size(), before.size() - 1 + kNewCount);
  EXPECT_EQ(after[1], MakeCustomer(1, 1));
  EXPECT_EQ(after.count(2), 0u);
  for (uint32_t id = kFirstNew; id < kFirstNew + kNewCount; ++id) EXPECT_EQ(after[id], MakeCustomer(id)) << id;
  EXPECT_EQ(CheckCustomerFile(path_), "");
}

TEST_F(TransactionAcrossProcesses, WriterKilledInsideLeavesTheFileAsBeforeBegin) {
  Child holder = StartHolder();

  RunResult other = RunProgram({WorkerPath(), "change", path_, "3", "update"});
  EXPECT_EQ(other.exit_code, 0) << "another record: " << other.output;
  const std::string before = Dump();
  RunResult locked = RunProgram({WorkerPath(), "change", path_, "1", "update"});
  EXPECT_EQ(locked.exit_code, 1);
  EXPECT_NE(locked.output.find("update: status 84"), std::string::npos) << locked.output;

  kill(holder.pid, SIGKILL);
  EXPECT_EQ(WaitChild(holder), 128 + SIGKILL);
  EXPECT_EQ(CheckCustomerFile(path_), "");
  EXPECT_EQ(Dump(), before) << "a killed transaction left something behind";

  locked = RunProgram({WorkerPath(), "change", path_, "1", "update"});
  EXPECT_EQ(locked.exit_code, 0) << locked.output;
  std::map<uint32_t, Record> after;
  ASSERT_EQ(ReadCustomers(path_, after), "");
  EXPECT_EQ(after[1], MakeCustomer(1, 1));
  EXPECT_EQ(after[3], MakeCustomer(3, 1));
  EXPECT_EQ(after.size(), 5u);
}

// Records, not files: four processes change their own records in
// transactions of 10 at once while a fifth holds a transaction open on
// other records the whole time. None gets 85 or 84, none waits for the
// fifth (they all end before it does), and every change is there.
TEST_F(TransactionAcrossProcesses, FourWritersGoOnWhileAFifthHoldsATransactionOpen) {
  constexpr uint32_t kWriters = 4, kEach = 10, kRounds = 15, kFirst = 10;
  {
    EngineFile file;
    ASSERT_EQ(file.Open(path_), ENGINE_STATUS_SUCCESS);
    for (uint32_t id = kFirst; id < kFirst + kWriters * kEach; ++id)
      ASSERT_EQ(file.Insert(MakeCustomer(id)), ENGINE_STATUS_SUCCESS);
  }
  Child holder = StartHolder();
  std::vector<Child> writers;
  for (uint32_t w = 0; w < kWriters; ++w)
    writers.push_back(StartChild({WorkerPath(), "rounds", path_, std::to_string(kFirst + w * kEach),
                                  std::to_string(kEach), std::to_string(kRounds)},
                                 true));
  for (Child& writer : writers) {
    std::string output;
    char c;
    while (read(writer.output, &c, 1) == 1) output += c;
    EXPECT_EQ(WaitChild(writer), 0) << output;
  }
  // Only now does the fifth end its transaction.
  std::ofstream(go_).put('\n');
  ASSERT_EQ(WaitChild(holder), 0);

  std::map<uint32_t, Record> after;
  ASSERT_EQ(ReadCustomers(path_, after), "");
  for (uint32_t id = kFirst; id < kFirst + kWriters * kEach; ++id) EXPECT_EQ(after[id], MakeCustomer(id, kRounds)) << id;
  EXPECT_EQ(after[1], MakeCustomer(1, 1));
  EXPECT_EQ(after.count(2), 0u);
  for (uint32_t id = kFirstNew; id < kFirstNew + kNewCount; ++id) EXPECT_EQ(after[id], MakeCustomer(id)) << id;
  EXPECT_EQ(CheckCustomerFile(path_), "");
}

}  // namespace
}  // namespace engine_test
