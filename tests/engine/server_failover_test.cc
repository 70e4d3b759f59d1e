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

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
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
#include "lock_block.h"
#include "numbered_file.h"
#include "server_customer_file.h"

namespace engine_test {
namespace {

using Clock = std::chrono::steady_clock;


// What a failover worker printed: for each word, the ids in the order given.
struct Lines {
  // Repeats are kept, so Count counts lines and a browsed record told twice shows as an extra
  // entry.
  std::map<std::string, std::vector<uint32_t>> ids;
  // ids loses the order between different words. The auto-number test needs it to tell the numbers
  // given after a failed insert from those given before.
  std::vector<std::pair<std::string, uint32_t>> in_order;  // every line
  // Bytes read after the last newline. They stay here between Read calls, so a line split over two
  // reads is parsed once, whole.
  std::string pending;
  // Stays at the clock's zero value until a change is parsed after Mark, so that value also means
  // "none yet".
  Clock::time_point first_change_after_mark{};
  Clock::time_point mark{};
  bool marked = false;

  // Reads until `until` holds or `deadline` passes.
  template <class Until>
  void Read(Child& child, Clock::time_point deadline, Until until) {
    char buffer[4096];
    // The condition is tested once per chunk, not per line, and one chunk can hold many lines.
    // Counts can therefore pass the target, which is why callers compare with >=.
    while (!until()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd poll_fd{child.output, POLLIN, 0};
      // A passed deadline, a timeout and a poll error all end the read without a word. Callers
      // find out by checking their own condition afterwards.
      if (left <= 0 || poll(&poll_fd, 1, static_cast<int>(left)) <= 0) return;
      ssize_t n = read(child.output, buffer, sizeof buffer);
      // Zero means the child closed its output. With a condition that is never true, this is how
      // Read drains a worker to its end.
      if (n <= 0) return;
      pending.append(buffer, static_cast<size_t>(n));
      size_t end;
      // One chunk may hold several lines and the start of another: "ins 7\nupd 7\nin" adds two
      // entries and leaves "in" pending.
      while ((end = pending.find('\n')) != std::string::npos) {
        std::istringstream line(pending.substr(0, end));
        pending.erase(0, end + 1);
        std::string word;
        uint32_t id = 0;
        // A line with no number after its word is recorded with id 0.
        line >> word >> id;
        ids[word].push_back(id);
        in_order.emplace_back(word, id);
        const bool change = word == "ins" || word == "upd" || word == "pair";
        if (change && marked && first_change_after_mark == Clock::time_point{}) first_change_after_mark = Clock::now();
      }
    }
  }
  size_t Count(const std::string& word) const {
    // Uses find, not [], so asking for a word never told leaves the map as it is.
    auto it = ids.find(word);
    return it == ids.end() ? 0 : it->second.size();
  }
  // Drops order and repeats, for membership checks against what the file holds.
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

// SetUp builds the pair and its connection string, CreateOnPair makes files through that string,
// and FailOver moves the primary role to the standby. FailOver does not bring the old primary
// back, so a test can use it once.
class ServerFailover : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name goes into both folder names, so no two tests of this fixture share a server.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    primary_ = ServerFolder("failover_" + name);
    standby_ = ServerFolder("failover_" + name + "_standby");
    RunResult started = RunProgram({"/bin/bash", Script(), "start", primary_});
    // A fatal failure in SetUp skips the test body, but TearDown still runs and stops whatever was
    // started.
    ASSERT_EQ(started.exit_code, 0) << started.output;
    RunResult made = RunProgram({"/bin/bash", Script(), "standby", standby_, primary_});
    ASSERT_EQ(made.exit_code, 0) << made.output;
    // The first line of this file is the connection string naming both hosts. If the file is
    // missing, pair_ stays empty and the assertion below ends the setup.
    std::ifstream in(standby_ + "/pair-conninfo");
    std::getline(in, pair_);
    ASSERT_FALSE(pair_.empty());
    // Both servers' lines: the standby's password file.
    SetPasswordFile(standby_ + "/pgpass");
  }
  void TearDown() override {
    // Results are not checked: after a failover the primary is already down, and after a failed
    // setup a server may never have run.
    RunProgram({"/bin/bash", Script(), "stop", standby_});
    RunProgram({"/bin/bash", Script(), "stop", primary_});
  }

  // A customer file named for `link`, on the pair, through a link naming both hosts.
  std::string CreateOnPair(const std::string& link) {
    // pair_ goes into the link, so programs opening it can reach whichever of the two servers is
    // read-write. Returns an empty string on success, otherwise recman's output.
    std::vector<std::string> argv = {RecmanPath(), "create", link, "--server", pair_, "--name", ServerFileNameFor(link)};
    for (const char* arg : kCustomerLayoutArgs) argv.push_back(arg);
    RunResult result = RunProgram(argv);
    return result.exit_code == 0 ? "" : result.output;
  }

  // Stops the primary at once, and promotes the standby a second later;
  // `lines` marks the moment of the promotion. `while_down` runs while no
  // server is primary.
  void FailOver(Lines& lines, const std::function<void()>& while_down = {}) {
    // ASSERT_EQ needs a function returning void, so a failure here is reported through the test's
    // state and not through a result.
    RunResult halt = RunProgram({"/bin/bash", Script(), "halt", primary_});
    ASSERT_EQ(halt.exit_code, 0) << halt.output;
    const auto halted = Clock::now();
    if (while_down) while_down();
    // The second is counted from the halt, not from the end of while_down: a callback taking 400
    // ms leaves 600 ms to sleep, and one taking longer than a second leaves none.
    std::this_thread::sleep_until(halted + std::chrono::seconds(1));
    // Marked before the promote command runs, so the time it takes is part of the measured outage.
    lines.Mark();
    RunResult promote = RunProgram({"/bin/bash", Script(), "promote", standby_});
    ASSERT_EQ(promote.exit_code, 0) << promote.output;
  }

  std::string primary_, standby_, pair_;
};

// The customers of a file, by id, with their versions, read on the new primary.
std::map<uint32_t, uint32_t> Versions(const std::string& link) {
  // An id in the result shows that its insert survived. In the writer test the version shows the
  // fate of the update: 0 as inserted, 1 once updated.
  std::map<uint32_t, Record> found;
  EXPECT_EQ(ReadCustomers(link, found), "");
  std::map<uint32_t, uint32_t> versions;
  for (const auto& [id, record] : found) versions[id] = IdentifyCustomer(record)->version;
  return versions;
}

// In the writer's output, "ins" and "upd" acknowledge a change, "none" and "noneupd" say an insert
// or an update was not made, and "doubt" names an insert whose outcome is unknown. Each group is
// held against the file once the writer has ended.
TEST_F(ServerFailover, AWriterLosesNothingAcknowledgedAndGoesOnAfterThePromotion) {
  ScratchDir dir(ScratchRoot());
  const std::string link = dir.File("orders.lnk"), stop = dir.File("stop");
  ASSERT_EQ(CreateOnPair(link), "");
  Child writer = StartChild({FailoverWorkerPath(), "write", link, "1", stop}, true);
  ASSERT_GE(writer.pid, 0);
  Lines lines;
  // Waits for a steady flow of changes, so that the failover strikes a writer at work.
  lines.Read(writer, Clock::now() + std::chrono::seconds(30), [&] { return lines.Count("upd") >= 100; });
  ASSERT_GE(lines.Count("upd"), 100u) << "the writer did not get going";

  FailOver(lines);
  const size_t before = lines.Count("ins");
  lines.Read(writer, Clock::now() + std::chrono::seconds(60), [&] { return lines.Count("ins") >= before + 100; });
  EXPECT_GE(lines.Count("ins"), before + 100) << "the writer did not go on after the promotion";
  { std::ofstream(stop.c_str()) << "stop\n"; }
  // Reads to the end of the output before waiting for the process. This collects the last lines,
  // and a writer blocked on a full pipe could never exit.
  lines.Read(writer, Clock::now() + std::chrono::seconds(30), [] { return false; });
  EXPECT_EQ(WaitChild(writer), 0) << "the writer gave up; its message is above";
  // With no change seen since the mark there is no time to report, and subtracting the zero value
  // would give nonsense.
  if (lines.first_change_after_mark != Clock::time_point{}) {
    const auto stopped = std::chrono::duration_cast<std::chrono::milliseconds>(lines.first_change_after_mark - lines.mark);
    std::printf("failover: first acknowledged change %lld ms after the promotion began; %zu inserts"
                " told not made, %zu unknown\n",
                static_cast<long long>(stopped.count()), lines.Count("none"), lines.Count("doubt"));
    // Puts the time into the test's report, where runs can be compared; no limit is checked.
    RecordProperty("first_change_after_promotion_ms", static_cast<int>(stopped.count()));
  }

  const std::map<uint32_t, uint32_t> versions = Versions(link);
  for (uint32_t id : lines.Set("ins")) EXPECT_TRUE(versions.count(id)) << "acknowledged insert " << id << " lost";
  for (uint32_t id : lines.Set("upd")) {
    auto it = versions.find(id);
    EXPECT_TRUE(it != versions.end() && it->second == 1) << "acknowledged update " << id << " lost";
  }
  for (uint32_t id : lines.Set("none")) EXPECT_FALSE(versions.count(id)) << "insert " << id << " told not made is there";
  // The insert itself must still be there: a missing customer fails this check just as version 1
  // does.
  for (uint32_t id : lines.Set("noneupd")) {
    auto it = versions.find(id);
    EXPECT_TRUE(it != versions.end() && it->second == 0) << "update " << id << " told not made is there";
  }
  // The reverse check: whatever is stored must have been told as inserted or in doubt. With "ins"
  // 1 and 2 and "doubt" 3, a file of 1, 2 or of 1, 2, 3 passes, but a stored 4 fails.
  std::set<uint32_t> told = lines.Set("ins");
  for (uint32_t id : lines.Set("doubt")) told.insert(id);
  for (const auto& [id, version] : versions) EXPECT_TRUE(told.count(id)) << "customer " << id << " stored untold";
  EXPECT_EQ(CheckCustomerFile(link), "");
}

// Each transaction puts the same id into both files, so comparing the ids of the two files shows
// any transaction that was split.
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
  // If the failover had interrupted no transaction, the all-or-nothing checks below would prove
  // nothing.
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
  // Both directions are needed, as an id may be missing from either file. This also covers
  // transactions in doubt: they may be in both files or in neither, but not in one.
  for (const auto& [id, version] : in_a) EXPECT_TRUE(in_b.count(id)) << "transaction " << id << " half made";
  for (const auto& [id, version] : in_b) EXPECT_TRUE(in_a.count(id)) << "transaction " << id << " half made";
  EXPECT_EQ(CheckCustomerFile(a), "");
  EXPECT_EQ(CheckCustomerFile(b), "");
}

TEST_F(ServerFailover, ABrowserGoesOnFromItsPositionWithoutAMissOrARepeat) {
  ScratchDir dir(ScratchRoot());
  const std::string link = dir.File("customers.lnk");
  ASSERT_EQ(CreateOnPair(link), "");
  // Far more than the 50 records awaited before the failover, so that much of the browse is still
  // to come when the primary stops.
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
  // There is no stop file here: the browser ends by itself, and its output is read until it does.
  lines.Read(browser, Clock::now() + std::chrono::seconds(90), [] { return false; });
  EXPECT_EQ(WaitChild(browser), 0) << "the browser gave up; its message is above";
  std::vector<uint32_t> expected;
  for (uint32_t id = 1; id <= kCount; ++id) expected.push_back(id);
  // Comparing the whole sequence with 1 to 400 catches a miss, a repeat and a wrong order alike.
  // Resuming after 57 at 57 again, or at 59, would fail.
  EXPECT_EQ(lines.ids["rec"], expected) << "a record was missed or repeated across the failover";
}

// Record locks held through a failover went with the old primary. Each
// holder is told 95 at its next call, once, also while no server is
// primary; a block that held none goes on from its position; afterwards no
// block holds a lock it believes it has, locks are taken again on the new
// primary, and recman who there lists exactly those.
TEST_F(ServerFailover, RecordLocksEndWithTheOldPrimaryAndAreTakenAgainOnTheNew) {
  ScratchDir dir(ScratchRoot());
  const std::string link = dir.File("customers.lnk");
  ASSERT_EQ(CreateOnPair(link), "");
  {
    EngineFile file;
    ASSERT_EQ(file.Open(link), ENGINE_STATUS_SUCCESS);
    for (uint32_t id = 1; id <= 6; ++id) ASSERT_EQ(file.Insert(MakeCustomer(id)), ENGINE_STATUS_SUCCESS);
  }
  constexpr uint16_t kSingle = ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS, kMultiple = ENGINE_OP_MULTIPLE_NOWAIT_LOCK_BIAS;
  // single, multiple and idle share the letter 'a'. With 'b' and 'c' that makes the three
  // processes that who is expected to list at the end.
  Block single('a'), multiple('a'), idle('a'), other('b'), taker('c');
  for (Block* block : {&single, &multiple, &idle, &other, &taker}) ASSERT_EQ(block->Open(link), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(single.Read(1, kSingle), ENGINE_STATUS_SUCCESS);
  // Positions are kept because Unlock and the output of who name a record by position, not by
  // customer id.
  const uint32_t first = single.Position();
  ASSERT_EQ(multiple.Read(2, kMultiple), ENGINE_STATUS_SUCCESS);
  const uint32_t second = multiple.Position();
  // multiple now holds two locks, so the calls after the failover show that losing both is told by
  // a single 95.
  ASSERT_EQ(multiple.Read(3, kMultiple), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(other.Read(4, ENGINE_OP_SINGLE_WAIT_LOCK_BIAS), ENGINE_STATUS_SUCCESS);
  const uint32_t fourth = other.Position();
  ASSERT_EQ(idle.Read(5), ENGINE_STATUS_SUCCESS);
  // Shows that the lock really shuts out another block before the failover; without this, the
  // successful reads afterwards would prove little.
  ASSERT_EQ(taker.Read(1, kSingle), ENGINE_STATUS_RECORD_LOCKED);

  Lines lines;
  FailOver(lines, [&] {
    // The first holder meets the loss while neither server is primary, the other two after the
    // promotion. It must hear that its lock is gone, not just that no server is available.
    EXPECT_EQ(single.Update(1, 1), ENGINE_STATUS_CONNECTION_LOST) << "a holder's call while no server is primary";
  });
  // The holders learn of the loss through different calls, here an unlock and then a browse step,
  // after the update above.
  EXPECT_EQ(multiple.Unlock(ENGINE_UNLOCK_ONE, second), ENGINE_STATUS_CONNECTION_LOST);
  EXPECT_EQ(other.Next(), ENGINE_STATUS_CONNECTION_LOST);
  uint16_t status;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  // idle had no lock to lose, so it may only be told that the server is unavailable until the new
  // primary answers. The failed calls must not move it: it stood on 5, so the first success has to
  // be 6.
  while ((status = idle.Next()) == ENGINE_STATUS_SERVER_UNAVAILABLE && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(status, ENGINE_STATUS_SUCCESS) << "the block that held no lock did not go on";
  EXPECT_EQ(idle.Id(), 6u);

  // Told once; nobody holds what was held, and the Update told 95 wrote nothing.
  EXPECT_EQ(multiple.Unlock(ENGINE_UNLOCK_ONE, second), ENGINE_STATUS_LOCK_ERROR)
      << "the block still believes it holds customer 2";
  // The Next that was answered 95 did not move the position either: other stood on 4 and now
  // reaches 5.
  ASSERT_EQ(other.Next(), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(other.Id(), 5u);
  for (uint32_t id = 1; id <= 4; ++id)
    EXPECT_EQ(taker.Read(id, kMultiple), ENGINE_STATUS_SUCCESS) << "customer " << id << " is still locked";
  // The taker must let go of customers 1 to 4 here, or the holders could not take their locks
  // again below.
  EXPECT_EQ(taker.Unlock(ENGINE_UNLOCK_ALL), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(taker.Read(1), ENGINE_STATUS_SUCCESS);
  // The refused Update would have left version 1.
  EXPECT_EQ(IdentifyCustomer(taker.data())->version, 0u) << "the Update told 95 was made";

  // The locks taken again hold on the new primary, and who lists them there.
  ASSERT_EQ(single.Read(1, kSingle), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(multiple.Read(2, kMultiple), ENGINE_STATUS_SUCCESS);
  ASSERT_EQ(other.Read(4, kSingle), ENGINE_STATUS_SUCCESS);
  for (uint32_t id : {1u, 2u, 4u}) EXPECT_EQ(taker.Read(id, kSingle), ENGINE_STATUS_RECORD_LOCKED) << id;
  // multiple took back only customer 2, so 3 is free. This is the fourth lock who has to list.
  EXPECT_EQ(taker.Read(3, kSingle), ENGINE_STATUS_SUCCESS);
  RunResult who = RunProgram({RecmanPath(), "who", link});
  ASSERT_EQ(who.exit_code, 0) << who.output;
  auto count = [&](const std::string& text) {
    size_t found = 0;
    for (size_t at = who.output.find(text); at != std::string::npos; at = who.output.find(text, at + 1)) ++found;
    return found;
  };
  // Counts lines that start with "process ": those after a newline, plus one if the output itself
  // starts so, which the newline search cannot see.
  EXPECT_EQ(count("\nprocess ") + (who.output.rfind("process ", 0) == 0), 3u) << who.output;
  // Customer 1 by single, 2 by multiple, 4 by other and 3 by taker.
  EXPECT_EQ(count(" lock on record "), 4u) << who.output;
  // The space after the number keeps position 1 from matching position 12. The positions were read
  // on the old primary, so this also checks that they are the same on the new one.
  for (uint32_t position : {first, second, fourth})
    EXPECT_EQ(count(" lock on record " + std::to_string(position) + " "), 1u) << position << "\n" << who.output;
}

// Auto-numbered keys inserted by two programs through the promotion: every
// acknowledged number is on the new primary, in the record of the program
// told it; no number is given twice; the counter never goes back: each
// program's numbers rise, and every number given after the failover lies
// above every one acknowledged before it.
TEST_F(ServerFailover, AutoNumberedKeysComeThroughWithNoNumberGivenTwice) {
  ScratchDir dir(ScratchRoot());
  const std::string link = dir.File("orders.lnk"), stop = dir.File("stop");
  ASSERT_EQ(CreateNumberedFile(link, {"--server", pair_, "--name", ServerFileNameFor(link)}), "");
  const std::vector<std::string> tags = {"W0", "W1"};
  std::vector<Child> workers;
  for (const std::string& tag : tags) {
    workers.push_back(StartChild({FailoverWorkerPath(), "number", link, tag, stop}, true));
    ASSERT_GE(workers.back().pid, 0);
  }
  // workers, tags and lines share one index throughout the test.
  std::vector<Lines> lines(tags.size());
  // Reads from every worker until each has told `more` numbers more.
  auto read_on = [&](std::chrono::seconds limit, size_t more) {
    // Targets are set from the counts at the time of the call, so each worker has to make progress
    // of its own; a fast one cannot make up for a stalled one.
    std::vector<size_t> target;
    for (const Lines& told : lines) target.push_back(told.Count("num") + more);
    const auto deadline = Clock::now() + limit;
    bool all = false;
    while (!all && Clock::now() < deadline) {
      all = true;
      for (size_t i = 0; i < workers.size(); ++i) {
        auto enough = [&] { return lines[i].Count("num") >= target[i]; };
        // Short turns of at most 50 ms keep a quiet worker from holding up the reading of the
        // other. A worker already at its target returns at once.
        lines[i].Read(workers[i], std::min(deadline, Clock::now() + std::chrono::milliseconds(50)), enough);
        all = all && enough();
      }
    }
    return all;
  };
  ASSERT_TRUE(read_on(std::chrono::seconds(30), 50)) << "the workers did not get going";
  // The highest number read from either worker before the failover. Numbers given afterwards must
  // lie above it, whichever worker gets them.
  uint32_t before = 0;
  for (const Lines& told : lines)
    for (uint32_t number : told.Set("num")) before = std::max(before, number);

  FailOver(lines[0]);
  EXPECT_TRUE(read_on(std::chrono::seconds(60), 50)) << "the workers did not go on after the promotion";
  { std::ofstream(stop.c_str()) << "stop\n"; }
  for (size_t i = 0; i < workers.size(); ++i) {
    lines[i].Read(workers[i], Clock::now() + std::chrono::seconds(30), [] { return false; });
    EXPECT_EQ(WaitChild(workers[i]), 0) << "worker " << tags[i] << " gave up; its message is above";
  }

  std::map<uint32_t, size_t> told_by;  // each number acknowledged, and to which worker
  bool met_failover = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    uint32_t last = 0;
    bool failed = false;
    for (const auto& [word, number] : lines[i].in_order) {
      // Any other word is an insert that did not succeed, taken as the failover. After "num 41",
      // "none", "num 60" with before at 44, 41 only has to rise above its predecessor, while 60
      // must also exceed 44.
      if (word != "num") {
        failed = true;
        continue;
      }
      EXPECT_GT(number, last) << "worker " << tags[i] << " was given a number below its previous one";
      last = number;
      // emplace refuses a number already present, whether the same worker or the other one was
      // told it.
      EXPECT_TRUE(told_by.emplace(number, i).second) << number << " was given twice";
      if (failed) {
        EXPECT_GT(number, before) << "after the failover " << number << " was given, below " << before;
      }
      // Set only when a number follows a failure, that is, when a worker met the failover and went
      // on.
      met_failover = met_failover || failed;
    }
  }
  EXPECT_TRUE(met_failover) << "no worker met the failover";
  size_t not_made = 0, unknown = 0;
  for (const Lines& told : lines) {
    not_made += told.Count("none");
    unknown += told.Count("doubt");
  }
  std::printf("failover: %zu numbers acknowledged, the highest before the failover %u; %zu inserts told not made,"
              " %zu unknown\n", told_by.size(), before, not_made, unknown);

  EngineFile file;
  ASSERT_EQ(file.Open(link), ENGINE_STATUS_SUCCESS);
  std::map<uint32_t, std::pair<std::string, uint32_t>> stored;  // number: the tag and attempt of its record
  uint16_t status = file.Move(ENGINE_OP_GET_FIRST, 0);
  for (; status == ENGINE_STATUS_SUCCESS; status = file.Move(ENGINE_OP_GET_NEXT, 0)) {
    const Record& record = file.record();
    int32_t number;
    // The key is the first four bytes. They are copied out because the record buffer need not be
    // aligned for an int32_t.
    std::memcpy(&number, record.data(), sizeof number);
    std::string tag(reinterpret_cast<const char*>(record.data()) + 4, 6);
    // The tag field is six bytes padded with spaces: "W1    " becomes "W1", and a field of spaces
    // only becomes empty.
    tag.erase(tag.find_last_not_of(' ') + 1);
    const uint32_t attempt = static_cast<uint32_t>(std::strtoul(reinterpret_cast<const char*>(record.data()) + 10, nullptr, 10));
    EXPECT_TRUE(stored.emplace(static_cast<uint32_t>(number), std::pair{tag, attempt}).second) << number << " stored twice";
  }
  // The loop stops at any status but success, and only end of file proves that every record was
  // seen.
  ASSERT_EQ(status, ENGINE_STATUS_END_OF_FILE);
  for (const auto& [number, worker] : told_by) {
    auto it = stored.find(number);
    // Finding the number is not enough: the tag shows that it sits in the record of the worker
    // that was told it.
    EXPECT_TRUE(it != stored.end() && it->second.first == tags[worker])
        << "acknowledged number " << number << " of " << tags[worker] << " is not its record";
  }
  for (const auto& [number, record] : stored) {
    const size_t worker = static_cast<size_t>(std::find(tags.begin(), tags.end(), record.first) - tags.begin());
    ASSERT_LT(worker, tags.size()) << "number " << number << " in a record of nobody's";
    // A worker in doubt never learned its number, so its "doubt" line gives the attempt, which the
    // record also holds. A number nobody acknowledged is accepted only if its record's attempt was
    // told in doubt by the worker its tag names.
    EXPECT_TRUE(told_by.count(number) || lines[worker].Set("doubt").count(record.second))
        << "number " << number << " stored untold";
  }
  RunResult check = RunProgram({RecmanPath(), "check", link});
  EXPECT_EQ(check.exit_code, 0) << check.output;
}

}  // namespace
}  // namespace engine_test
