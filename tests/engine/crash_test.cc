// A writer killed at any moment loses nothing the engine told it was stored,
// and leaves a file that checks clean with no torn record in any key, its
// page checksums included.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"
#include "customer_file.h"

namespace engine_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 30;
constexpr uint32_t kIdsPerRound = 10000;  // more than a round can insert before its kill

// Reads the child's report lines into `ids` until `deadline`, until `ids` holds
// `enough` of them, or until the child is gone and its pipe drained.
void ReadReports(Child& child, Clock::time_point deadline, size_t enough, std::string& pending,
                 std::vector<uint32_t>& ids) {
  char buffer[4096];
  while (ids.size() < enough) {
    int wait_ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (wait_ms < 0) wait_ms = 0;
    pollfd poll_fd{child.output, POLLIN, 0};
    int ready = poll(&poll_fd, 1, deadline == Clock::time_point::max() ? -1 : wait_ms);
    if (ready <= 0) return;  // deadline passed
    ssize_t n = read(child.output, buffer, sizeof buffer);
    if (n <= 0) return;  // the child is gone and its pipe drained
    pending.append(buffer, static_cast<size_t>(n));
    size_t line_end;
    while ((line_end = pending.find('\n')) != std::string::npos) {
      ids.push_back(static_cast<uint32_t>(std::stoul(pending.substr(0, line_end))));
      pending.erase(0, line_end + 1);
    }
  }
}

constexpr size_t kAll = SIZE_MAX;

TEST(CrashSafety, WriterKilledAtRandomMomentsKeepsEveryReportedRecord) {
  ScratchDir dir(ScratchRoot());
  const std::string path = dir.File("customers.dat");
  ASSERT_EQ(CreateCustomerFile(path), "");
  {
    // A new file: every page carries its checksum, and a log recovery after
    // each kill must find every committed frame still summing right.
    std::ifstream file(path, std::ios::binary);
    char header[21] = {};
    file.read(header, sizeof header);
    ASSERT_EQ(header[20], 16) << "the file reserves no room for page checksums";
  }

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::mt19937 random(seed);

  std::set<uint32_t> reported;
  std::set<uint32_t> maybe_stored;  // per round, the insert that was under way at the kill
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const uint32_t first = static_cast<uint32_t>(round) * kIdsPerRound;
    Child child = StartChild({WorkerPath(), "insert", path, std::to_string(first), std::to_string(kIdsPerRound)}, true);
    ASSERT_GE(child.pid, 0);

    // Some rounds die while the worker starts or opens the file, most while it inserts.
    std::string pending;
    std::vector<uint32_t> ids;
    if (round % 4 == 0) {
      usleep(std::uniform_int_distribution<useconds_t>(0, 15000)(random));
    } else {
      ReadReports(child, Clock::now() + std::chrono::seconds(10), 1, pending, ids);  // the first insert
      ReadReports(child, Clock::now() + std::chrono::microseconds(
                                            std::uniform_int_distribution<int>(0, 60000)(random)),
                  kAll, pending, ids);
    }
    kill(child.pid, SIGKILL);
    ReadReports(child, Clock::time_point::max(), kAll, pending, ids);
    int exit_code = WaitChild(child);
    ASSERT_TRUE(exit_code == 128 + SIGKILL || exit_code == 0) << "worker exited " << exit_code;

    for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], first + i) << "reports out of sequence";
    reported.insert(ids.begin(), ids.end());
    maybe_stored.insert(first + static_cast<uint32_t>(ids.size()));
    ASSERT_EQ(CheckCustomerFile(path), "");
  }

  std::map<uint32_t, Record> stored;
  ASSERT_EQ(ReadCustomers(path, stored), "");
  for (uint32_t id : reported) {
    auto found = stored.find(id);
    ASSERT_NE(found, stored.end()) << "customer " << id << " was reported stored and is gone";
    EXPECT_EQ(found->second, MakeCustomer(id));
  }
  for (const auto& [id, record] : stored)
    EXPECT_TRUE(reported.count(id) || maybe_stored.count(id)) << "customer " << id << " was never inserted";
  EXPECT_GT(reported.size(), 0u) << "no round got as far as one insert";
}

}  // namespace
}  // namespace engine_test
