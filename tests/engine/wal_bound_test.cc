// A busy browser holds back no checkpoint: with 1, 2 and 4 processes browsing
// without pause and this process inserting as fast as it can, the -wal never
// grows past kWalBound. (The writer's commit rate against no browser is a
// row of the bench, not a timed test.)
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "customer_file.h"
#include "engine_file.h"
#include "engine/client_api.h"

namespace engine_test {
namespace {

// SQLite's checkpoint size: a commit that leaves the log this many frames
// long checkpoints it. A frame is a page and its 24-byte header.
constexpr int64_t kCheckpointFrames = 1000;
constexpr int64_t kPageSize = 4096;
constexpr int64_t kCheckpointBytes = kCheckpointFrames * (kPageSize + 24);
// The bound the engine keeps: a few times the checkpoint size.
constexpr int64_t kWalBound = 4 * kCheckpointBytes;
constexpr auto kWriting = std::chrono::milliseconds(1500);

int64_t SizeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

TEST(WalBound, BusyBrowsersHoldTheLogBelowTheBound) {
  ScratchDir dir(ScratchRoot());
  for (int browsers : {1, 2, 4}) {
    SCOPED_TRACE(std::to_string(browsers) + " browsers");
    const std::string path = dir.File("browsed" + std::to_string(browsers) + ".dat");
    const std::string stop = path + ".stop";
    ASSERT_EQ(CreateCustomerFile(path), "");
    EngineFile writer;
    ASSERT_EQ(writer.Open(path), ENGINE_STATUS_SUCCESS);
    uint32_t id = 1;
    for (; id <= 200; ++id) ASSERT_EQ(writer.Insert(MakeCustomer(id)), ENGINE_STATUS_SUCCESS);
    std::vector<Child> children;
    for (int i = 0; i < browsers; ++i) {
      children.push_back(StartChild({WorkerPath(), "browse", path, stop}, true));
      ASSERT_GE(children.back().output, 0);
      char ready[6];
      ASSERT_EQ(read(children.back().output, ready, sizeof ready), 6) << "the browser's message is above";
    }
    int64_t largest = 0, commits = 0;
    const auto until = std::chrono::steady_clock::now() + kWriting;
    while (std::chrono::steady_clock::now() < until) {
      ASSERT_EQ(writer.Insert(MakeCustomer(id++)), ENGINE_STATUS_SUCCESS);
      ++commits;
      largest = std::max(largest, SizeOf(path + "-wal"));
    }
    FILE* made = fopen(stop.c_str(), "w");
    ASSERT_NE(made, nullptr);
    fclose(made);
    for (Child& child : children) EXPECT_EQ(WaitChild(child), 0) << "the browser's message is above";
    std::printf("%d browsers: %lld commits, -wal at most %lld bytes (bound %lld)\n", browsers,
                static_cast<long long>(commits), static_cast<long long>(largest), static_cast<long long>(kWalBound));
    EXPECT_LT(largest, kWalBound);
  }
}

}  // namespace
}  // namespace engine_test
