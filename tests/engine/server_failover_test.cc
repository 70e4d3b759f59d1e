// A failover under load: each case makes a primary and a synchronous
// streaming standby of it (scripts/pg-cluster), in folders of its own; links name both hosts with
// target_session_attrs=read-write. The primary is stopped at once, the
// standby promoted a second later (and left with no synchronous standby of
// its own, as a failover manager does), and the programs go on by
// themselves. What each program was told is then held against the new
// primary: every acknowledged change is there, a change told "unknown" at
// most once, a change told "not made" not at all.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "customer_file.h"
#include "engine/client_api.h"
#include "engine_file.h"
#include "server_customer_file.h"

namespace engine_test {
namespace {

using Clock = std::chrono::steady_clock;


// What a failover worker printed: for each word, the ids in the order given.
struct Lines {
  std::map<std::string, std::vector<uint32_t>> ids;
  std::string pending;
  Clock::time_point first_change_after_mark{};
  Clock::time_point mark{};
  bool marked = false;

  // Reads until `until` holds or `deadline` passes.
  template <class Until>
  void Read(Child& child, Clock::time_point deadline, Until until) {
    char buffer[4096];
    while (!until()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd poll_fd{child.output, POLLIN, 0};
      if (left <= 0 || poll(&poll_fd, 1, static_cast<int>(left)) <= 0) return;
      ssize_t n = read(child.output, buffer, sizeof buffer);
      if (n <= 0) return;
      pending.append(buffer, static_cast<size_t>(n));
      size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        std::istringstream line(pending.substr(0, end));
        pending.erase(0, end + 1);
        std::string word;
        uint32_t id = 0;
        line >> word >> id;
        ids[word].push_back(id);
        const bool change = word == "ins" || word == "upd" || word == "pair";
        if (change && marked && first_change_after_mark == Clock::time_point{}) first_change_after_mark = Clock::now();
      }
    }
  }
  size_t Count(const std::string& word) const {
    auto it = ids.find(word);
    return it == ids.end() ? 0 : it->second.size();
  }
  std::set<uint32_t> Set(const std::string& word) const {
    auto it = ids.find(word);
    return it == ids.end() ? std::set<uint32_t>{} : std::set<uint32_t>(it->second.begin(), it->second.end());
  }
  void Mark() {
    mark = Clock::now();
    marked = true;
  }
};

std::string Script() { return PG_CLUSTER_SCRIPT; }
std::string FailoverWorkerPath() { return FAILOVER_WORKER_PATH; }

class ServerFailover : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    primary_ = ServerFolder("failover_" + name);
    standby_ = ServerFolder("failover_" + name + "_standby");
    RunResult started = RunProgram({"/bin/bash", Script(), "start", primary_});
    ASSERT_EQ(started.exit_code, 0) << started.output;
    RunResult made = RunProgram({"/bin/bash", Script(), "standby", standby_, primary_});
    ASSERT_EQ(made.exit_code, 0) << made.output;
    std::ifstream in(standby_ + "/pair-conninfo");
    std::getline(in, pair_);
    ASSERT_FALSE(pair_.empty());
    // Both servers' lines: the standby's password file.
    SetPasswordFile(standby_ + "/pgpass");
  }
  void TearDown() override {
    RunProgram({"/bin/bash", Script(), "stop", standby_});
    RunProgram({"/bin/bash", Script(), "stop", primary_});
  }

  // A customer file named for `link`, on the pair, through a link naming both hosts.
  std::string CreateOnPair(const std::string& link) {
    std::vector<std::string> argv = {RecmanPath(), "create", link, "--server", pair_, "--name", ServerFileNameFor(link)};
    for (const char* arg : kCustomerLayoutArgs) argv.push_back(arg);
    RunResult result = RunProgram(argv);
    return result.exit_code == 0 ? "" : result.output;
  }

  // Stops the primary at once, and promotes the standby a second later;
  // `lines` marks the moment of the promotion.
  void FailOver(Lines& lines) {
    RunResult halt = RunProgram({"/bin/bash", Script(), "halt", primary_});
    ASSERT_EQ(halt.exit_code, 0) << halt.output;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    lines.Mark();
    RunResult promote = RunProgram({"/bin/bash", Script(), "promote", standby_});
    ASSERT_EQ(promote.exit_code, 0) << promote.output;
  }

  std::string primary_, standby_, pair_;
};

// The customers of a file, by id, with their versions, read on the new primary.
std::map<uint32_t, uint32_t> Versions(const std::string& link) {
  std::map<uint32_t, Record> found;
  EXPECT_EQ(ReadCustomers(link, found), "");
  std::map<uint32_t, uint32_t> versions;
  for (const auto& [id, record] : found) versions[id] = IdentifyCustomer(record)->version;
  return versions;
}

TEST_F(ServerFailover, AWriterLosesNothingAcknowledgedAndGoesOnAfterThePromotion) {
  ScratchDir dir(ScratchRoot());
  const std::string link = dir.File("orders.lnk"), stop = dir.File("stop");
  ASSERT_EQ(CreateOnPair(link), "");
  Child writer = StartChild({FailoverWorkerPath(), "write", link, "1", stop}, true);
  ASSERT_GE(writer.pid, 0);
  Lines lines;
  lines.Read(writer, Clock::now() + std::chrono::seconds(30), [&] { return lines.Count("upd") >= 100; });
  ASSERT_GE(lines.Count("upd"), 100u) << "the writer did not get going";

  FailOver(lines);
  const size_t before = lines.Count("ins");
  lines.Read(writer, Clock::now() + std::chrono::seconds(60), [&] { return lines.Count("ins") >= before + 100; });
  EXPECT_GE(lines.Count("ins"), before + 100) << "the writer did not go on after the promotion";
  { std::ofstream(stop.c_str()) << "stop\n"; }
  lines.Read(writer, Clock::now() + std::chrono::seconds(30), [] { return false; });
  EXPECT_EQ(WaitChild(writer), 0) << "the writer gave up; its message is above";
  if (lines.first_change_after_mark != Clock::time_point{}) {
    const auto stopped = std::chrono::duration_cast<std::chrono::milliseconds>(lines.first_change_after_mark - lines.mark);
    std::printf("failover: first acknowledged change %lld ms after the promotion began; %zu inserts"
                " told not made, %zu unknown\n",
                static_cast<long long>(stopped.count()), lines.Count("none"), lines.Count("doubt"));
    RecordProperty("first_change_after_promotion_ms", static_cast<int>(stopped.count()));
  }

  const std::map<uint32_t, uint32_t> versions = Versions(link);
  for (uint32_t id : lines.Set("ins")) EXPECT_TRUE(versions.count(id)) << "acknowledged insert " << id << " lost";
  for (uint32_t id : lines.Set("upd")) {
    auto it = versions.find(id);
    EXPECT_TRUE(it != versions.end() && it->second == 1) << "acknowledged update " << id << " lost";
  }
  for (uint32_t id : lines.Set("none")) EXPECT_FALSE(versions.count(id)) << "insert " << id << " told not made is there";
  for (uint32_t id : lines.Set("noneupd")) {
    auto it = versions.find(id);
    EXPECT_TRUE(it != versions.end() && it->second == 0) << "update " << id << " told not made is there";
  }
  std::set<uint32_t> told = lines.Set("ins");
  for (uint32_t id : lines.Set("doubt")) told.insert(id);
  for (const auto& [id, version] : versions) EXPECT_TRUE(told.count(id)) << "customer " << id << " stored untold";
  EXPECT_EQ(CheckCustomerFile(link), "");
}

TEST_F(ServerFailover, ATwoFileTransactionIsAllOrNothingOnTheNewPrimary) {
  ScratchDir dir(ScratchRoot());
  const std::string a = dir.File("stock.lnk"), b = dir.File("orders.lnk"), stop = dir.File("stop");
  ASSERT_EQ(CreateOnPair(a), "");
  ASSERT_EQ(CreateOnPair(b), "");
  Child worker = StartChild({FailoverWorkerPath(), "pairs", a, b, "1", stop}, true);
  ASSERT_GE(worker.pid, 0);
  Lines lines;
  lines.Read(worker, Clock::now() + std::chrono::seconds(30), [&] { return lines.Count("pair") >= 50; });
  ASSERT_GE(lines.Count("pair"), 50u) << "the transactions did not get going";
  FailOver(lines);
  const size_t before = lines.Count("pair");
  lines.Read(worker, Clock::now() + std::chrono::seconds(60), [&] { return lines.Count("pair") >= before + 20; });
  EXPECT_GE(lines.Count("pair"), before + 20) << "the transactions did not go on after the promotion";
  EXPECT_GE(lines.Count("none") + lines.Count("doubt"), 1u) << "no transaction was told of the failover";
  { std::ofstream(stop.c_str()) << "stop\n"; }
  lines.Read(worker, Clock::now() + std::chrono::seconds(30), [] { return false; });
  EXPECT_EQ(WaitChild(worker), 0) << "the worker gave up; its message is above";

  const std::map<uint32_t, uint32_t> in_a = Versions(a), in_b = Versions(b);
  for (uint32_t id : lines.Set("pair")) {
    EXPECT_TRUE(in_a.count(id) && in_b.count(id)) << "acknowledged transaction " << id << " lost";
  }
  for (uint32_t id : lines.Set("none")) {
    EXPECT_FALSE(in_a.count(id) || in_b.count(id)) << "transaction " << id << " told not made is there";
  }
  for (const auto& [id, version] : in_a) EXPECT_TRUE(in_b.count(id)) << "transaction " << id << " half made";
  for (const auto& [id, version] : in_b) EXPECT_TRUE(in_a.count(id)) << "transaction " << id << " half made";
  EXPECT_EQ(CheckCustomerFile(a), "");
  EXPECT_EQ(CheckCustomerFile(b), "");
}

TEST_F(ServerFailover, ABrowserGoesOnFromItsPositionWithoutAMissOrARepeat) {
  ScratchDir dir(ScratchRoot());
  const std::string link = dir.File("customers.lnk");
  ASSERT_EQ(CreateOnPair(link), "");
  constexpr uint32_t kCount = 400;
  {
    EngineFile file;
    ASSERT_EQ(file.Open(link), ENGINE_STATUS_SUCCESS);
    for (uint32_t id = 1; id <= kCount; ++id) ASSERT_EQ(file.Insert(MakeCustomer(id)), ENGINE_STATUS_SUCCESS);
  }
  Child browser = StartChild({FailoverWorkerPath(), "browse", link, "10"}, true);
  ASSERT_GE(browser.pid, 0);
  Lines lines;
  lines.Read(browser, Clock::now() + std::chrono::seconds(30), [&] { return lines.Count("rec") >= 50; });
  ASSERT_GE(lines.Count("rec"), 50u) << "the browser did not get going";
  FailOver(lines);
  lines.Read(browser, Clock::now() + std::chrono::seconds(90), [] { return false; });
  EXPECT_EQ(WaitChild(browser), 0) << "the browser gave up; its message is above";
  std::vector<uint32_t> expected;
  for (uint32_t id = 1; id <= kCount; ++id) expected.push_back(id);
  EXPECT_EQ(lines.ids["rec"], expected) << "a record was missed or repeated across the failover";
}

}  // namespace
}  // namespace engine_test
