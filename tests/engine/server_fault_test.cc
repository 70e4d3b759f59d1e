// A server stopped at once (as a crash would) under a writer that reports
// every record it was told is stored: after the restart each of them is
// there once and the file checks clean; meanwhile the writer's calls fail
// with a status, and it goes on once the server is back. The server is a
// cluster of this test's own (fixture pg_fault), which it stops and starts.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"
#include "customer_file.h"
#include "server_customer_file.h"

namespace engine_test {
namespace {

using Clock = std::chrono::steady_clock;

// Report lines of the outages worker, read until `until` says enough or the
// deadline passes.
struct Reports {
  std::set<uint32_t> stored;  // "ok" and "kept"
  int lost = 0;
  std::string pending;

  template <class Until>
  void Read(Child& child, Clock::time_point deadline, Until until) {
    char buffer[4096];
    while (!until()) {
      const int wait_ms = static_cast<int>(
          std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
      pollfd poll_fd{child.output, POLLIN, 0};
      if (poll(&poll_fd, 1, wait_ms) <= 0) return;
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
        if (word == "lost") ++lost;
        else stored.insert(id);
      }
    }
  }
};

TEST(ServerFault, ServerStoppedAtOnceWhileAWriterInsertsLosesNothingReported) {
  ScratchDir dir(ScratchRoot());
  const std::string link = dir.File("customers.lnk");
  ASSERT_EQ(CreateServerCustomerFile(link, "pg_fault"), "");
  constexpr uint32_t kCount = 600;
  Child writer = StartChild({WorkerPath(), "outages", link, "1", std::to_string(kCount)}, true);
  ASSERT_GE(writer.pid, 0);
  Reports reports;
  reports.Read(writer, Clock::now() + std::chrono::seconds(30), [&] { return reports.stored.size() >= 100; });
  ASSERT_GE(reports.stored.size(), 100u) << "the writer did not get going";

  const std::string cluster = ServerFolder("pg_fault");
  RunResult halt = RunProgram({"/bin/bash", PG_CLUSTER_SCRIPT, "halt", cluster});
  ASSERT_EQ(halt.exit_code, 0) << halt.output;
  reports.Read(writer, Clock::now() + std::chrono::seconds(20), [&] { return reports.lost >= 3; });
  EXPECT_GE(reports.lost, 3) << "the writer's calls did not fail while the server was down";
  RunResult start = RunProgram({"/bin/bash", PG_CLUSTER_SCRIPT, "start", cluster});
  ASSERT_EQ(start.exit_code, 0) << start.output;

  reports.Read(writer, Clock::now() + std::chrono::seconds(60), [] { return false; });
  EXPECT_EQ(WaitChild(writer), 0) << "the writer did not go on after the restart; its message is above";
  EXPECT_EQ(reports.stored.size(), kCount);

  std::map<uint32_t, Record> found;
  ASSERT_EQ(ReadCustomers(link, found), "");
  for (uint32_t id : reports.stored) EXPECT_TRUE(found.count(id)) << "customer " << id << " was reported stored";
  EXPECT_EQ(found.size(), kCount) << "a lost insert was stored twice or one too many";
  EXPECT_EQ(CheckCustomerFile(link), "");
}

}  // namespace
}  // namespace engine_test
