// Several writers and readers on one file at once, in processes and in
// threads, and the no-lost-update rule across two processes.
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "customer_file.h"
#include "engine_file.h"
#include "engine/client_api.h"
#include "workload.h"

namespace engine_test {
namespace {

constexpr int kWriters = 4;
constexpr uint32_t kIdsPerWriter = 120;

class CustomerFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CreateCustomerFile(path_), ""); }

  // Writers own adjacent ranges of key 0; in keys 1 and 2 their records interleave.
  static uint32_t First(int writer) { return 1000 + static_cast<uint32_t>(writer) * kIdsPerWriter; }

  // Every writer's ids are there, whole and unchanged, in every key, and recman finds no damage.
  void ExpectEveryWriterComplete() {
    std::map<uint32_t, Record> stored;
    ASSERT_EQ(ReadCustomers(path_, stored), "");
    EXPECT_EQ(stored.size(), kWriters * kIdsPerWriter);
    for (int writer = 0; writer < kWriters; ++writer)
      for (uint32_t id = First(writer); id < First(writer) + kIdsPerWriter; ++id)
        EXPECT_TRUE(stored.count(id) && stored[id] == MakeCustomer(id)) << "customer " << id;
    EXPECT_EQ(CheckCustomerFile(path_), "");
  }

  ScratchDir dir_{ScratchRoot()};
  std::string path_ = dir_.File("customers.dat");
};

using ConcurrentWriters = CustomerFileTest;

TEST_F(ConcurrentWriters, FourProcessesInsertAndReadAtOnce) {
  std::vector<Child> children;
  for (int writer = 0; writer < kWriters; ++writer)
    children.push_back(StartChild(
        {WorkerPath(), "churn", path_, std::to_string(First(writer)), std::to_string(kIdsPerWriter)}, false));
  for (Child& child : children) EXPECT_EQ(WaitChild(child), 0) << "a worker failed; its message is above";
  ExpectEveryWriterComplete();
}

TEST_F(ConcurrentWriters, FourThreadsInsertAndReadAtOnce) {
  std::vector<std::string> errors(kWriters);
  std::vector<std::thread> threads;
  for (int writer = 0; writer < kWriters; ++writer)
    threads.emplace_back([&, writer] { errors[writer] = ChurnCustomers(path_, First(writer), kIdsPerWriter); });
  for (std::thread& thread : threads) thread.join();
  for (const std::string& error : errors) EXPECT_EQ(error, "");
  ExpectEveryWriterComplete();
}

// Each hard link of a data file would get its own companion files, and
// writers by two links would not see each other's log: both names are refused
// while the second link exists. Writers by a symbolic link and by the name
// itself share one log: every record arrives, and the file stays clean.
TEST_F(ConcurrentWriters, SecondHardLinkIsRefusedAndOtherSpellingsShareTheFile) {
  const std::string hard_link = dir_.File("second-name.dat");
  std::filesystem::create_hard_link(path_, hard_link);
  std::vector<Child> refused;
  for (const std::string& name : {path_, hard_link})
    refused.push_back(StartChild({WorkerPath(), "churn", name, "1", "5"}, false));
  for (Child& child : refused) EXPECT_EQ(WaitChild(child), 1) << "a worker wrote through a file with two links";
  RunResult message = RunProgram({WorkerPath(), "churn", hard_link, "1", "5"});
  EXPECT_NE(message.output.find("status 31"), std::string::npos) << message.output;
  std::filesystem::remove(hard_link);

  const std::string symbolic_link = dir_.File("link.dat");
  std::filesystem::create_symlink(path_, symbolic_link);
  const std::string spellings[kWriters] = {path_, symbolic_link, dir_.path() + "/./customers.dat",
                                           dir_.path() + "\\customers.dat"};
  std::vector<Child> children;
  for (int writer = 0; writer < kWriters; ++writer)
    children.push_back(StartChild(
        {WorkerPath(), "churn", spellings[writer], std::to_string(First(writer)), std::to_string(kIdsPerWriter)},
        false));
  for (Child& child : children) EXPECT_EQ(WaitChild(child), 0) << "a worker failed; its message is above";
  ExpectEveryWriterComplete();
}

// Process A (this test) reads customer 3; another process then does `other` to
// customer `other_id`; A's `ours` on customer 3 must get `expected`.
struct LostUpdateCase {
  const char* other;
  uint32_t other_id;
  const char* ours;
  uint16_t expected;
};

void PrintTo(const LostUpdateCase& c, std::ostream* out) {
  *out << "other " << c.other << " of customer " << c.other_id << ", ours " << c.ours << ", expect " << c.expected;
}

class LostUpdate : public CustomerFileTest, public ::testing::WithParamInterface<LostUpdateCase> {
 protected:
  static constexpr uint32_t kTarget = 3;
  void SetUp() override {
    CustomerFileTest::SetUp();
    EngineFile file;
    ASSERT_EQ(file.Open(path_), ENGINE_STATUS_SUCCESS);
    for (uint32_t id = 1; id <= 5; ++id) ASSERT_EQ(file.Insert(MakeCustomer(id)), ENGINE_STATUS_SUCCESS);
  }
};

TEST_P(LostUpdate, ChangeByAnotherProcessSinceOurReadIsRefused) {
  const LostUpdateCase& c = GetParam();
  EngineFile ours;
  ASSERT_EQ(ours.Open(path_), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(ours.Seek(ENGINE_OP_GET_EQUAL, 0, CustomerCode(kTarget)), ENGINE_STATUS_SUCCESS);

  RunResult other = RunProgram({WorkerPath(), "change", path_, std::to_string(c.other_id), c.other});
  ASSERT_EQ(other.exit_code, 0) << other.output;

  const bool update = std::string(c.ours) == "update";
  const Record our_version = MakeCustomer(kTarget, 2);
  EXPECT_EQ(update ? ours.Update(our_version) : ours.Delete(), c.expected);

  // What the file holds now: our change when it was allowed, otherwise exactly the other process's.
  EngineFile reader;
  ASSERT_EQ(reader.Open(path_), ENGINE_STATUS_SUCCESS);
  uint16_t found = reader.Seek(ENGINE_OP_GET_EQUAL, 0, CustomerCode(kTarget));
  if (c.expected == ENGINE_STATUS_SUCCESS) {
    if (update) {
      ASSERT_EQ(found, ENGINE_STATUS_SUCCESS);
      EXPECT_EQ(reader.record(), our_version);
    } else {
      EXPECT_EQ(found, ENGINE_STATUS_KEY_NOT_FOUND);
    }
  } else if (std::string(c.other) == "update") {
    ASSERT_EQ(found, ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(reader.record(), MakeCustomer(kTarget, 1)) << "the refused call wrote something";
    // Reading again brings our block up to date: the refusal is not sticky.
    ASSERT_EQ(ours.Seek(ENGINE_OP_GET_EQUAL, 0, CustomerCode(kTarget)), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(update ? ours.Update(our_version) : ours.Delete(), ENGINE_STATUS_SUCCESS);
  } else {
    EXPECT_EQ(found, ENGINE_STATUS_KEY_NOT_FOUND);
  }
  EXPECT_EQ(CheckCustomerFile(path_), "");
}

INSTANTIATE_TEST_SUITE_P(
    TwoProcesses, LostUpdate,
    ::testing::Values(LostUpdateCase{"read", 3, "update", ENGINE_STATUS_SUCCESS},
                      LostUpdateCase{"read", 3, "delete", ENGINE_STATUS_SUCCESS},
                      LostUpdateCase{"update", 4, "update", ENGINE_STATUS_SUCCESS},
                      LostUpdateCase{"delete", 4, "delete", ENGINE_STATUS_SUCCESS},
                      LostUpdateCase{"update", 3, "update", ENGINE_STATUS_CONFLICT},
                      LostUpdateCase{"update", 3, "delete", ENGINE_STATUS_CONFLICT},
                      LostUpdateCase{"delete", 3, "update", ENGINE_STATUS_CONFLICT},
                      LostUpdateCase{"delete", 3, "delete", ENGINE_STATUS_CONFLICT}),
    [](const ::testing::TestParamInfo<LostUpdateCase>& info) {
      return std::string("Other") + info.param.other + std::to_string(info.param.other_id) + "Ours" +
             info.param.ours;
    });

}  // namespace
}  // namespace engine_test
