// The local lock table on its own: the wait limit, key-value locks, and a
// companion that is not a lock table.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/mount.h>
#endif

#include "local/lock_table.h"

namespace engine {
namespace {

using std::chrono::milliseconds;

class LockTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder_);
    std::ofstream(path_) << "a data file";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::shared_ptr<FileLocks> Join() {
    std::shared_ptr<FileLocks> locks;
    EXPECT_EQ(JoinLockTable(path_, &locks), kOk);
    return locks;
  }

  std::string folder_ = std::filesystem::absolute("scratch/lock-table-" + std::string(
      ::testing::UnitTest::GetInstance()->current_test_info()->name())).string();
  std::string path_ = folder_ + "/data.mkd";
  LockOwner first_{1, 10, {}}, second_{2, 20, {}};
};

TEST_F(LockTableTest, AWaitEndsAtItsLimitWithNothingTaken) {
  auto locks = Join();
  ASSERT_EQ(locks->Acquire(first_, LockTarget::Record(7), LockKind::kSingle, LockWait::kNoWait, {}), kOk);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(locks->Acquire(second_, LockTarget::Record(7), LockKind::kSingle, LockWait::kWait, milliseconds(300)),
            kRecordLocked);
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(300));
  locks->ReleaseAll(first_);
  EXPECT_EQ(locks->Acquire(second_, LockTarget::Record(7), LockKind::kSingle, LockWait::kNoWait, {}), kOk);
  EXPECT_EQ(locks->CheckFree(first_, LockTarget::Record(7)), kRecordLocked);
  EXPECT_EQ(locks->CheckFree(second_, LockTarget::Record(7)), kOk);
}

// Key values lock by key number and value, apart from records and each other.
TEST_F(LockTableTest, KeyValuesLockByKeyAndValue) {
  auto locks = Join();
  ASSERT_EQ(locks->Acquire(first_, LockTarget::KeyValue(1, "A001"), LockKind::kTransaction, LockWait::kNoWait, {}),
            kOk);
  const struct {
    LockTarget target;
    Status expected;
  } cases[] = {
      {LockTarget::KeyValue(1, "A001"), kRecordLocked},
      {LockTarget::KeyValue(1, "A002"), kOk},
      {LockTarget::KeyValue(2, "A001"), kOk},
      {LockTarget::KeyValue(1, std::string("A001\0", 5)), kOk},
      {LockTarget::Record(1), kOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.sort_key + " key " + std::to_string(c.target.key));
    EXPECT_EQ(locks->Acquire(second_, c.target, LockKind::kTransaction, LockWait::kNoWait, {}), c.expected);
  }
  locks->Release(first_, LockTarget::KeyValue(1, "A001"));
  EXPECT_EQ(locks->Acquire(second_, LockTarget::KeyValue(1, "A001"), LockKind::kTransaction, LockWait::kNoWait, {}),
            kOk);
}

// Many locks at once, released one by one in another order: every one is
// found again (the table's deletion keeps each probe run whole).
TEST_F(LockTableTest, ManyLocksReleasedInAnyOrder) {
  auto locks = Join();
  constexpr int kCount = 3000;
  for (int i = 0; i < kCount; ++i)
    ASSERT_EQ(locks->Acquire(first_, LockTarget::Record(i * 7919), LockKind::kMultiple, LockWait::kNoWait, {}), kOk);
  for (int i = 0; i < kCount; i += 2) locks->Release(first_, LockTarget::Record(i * 7919));
  for (int i = 0; i < kCount; ++i)
    EXPECT_EQ(locks->CheckFree(second_, LockTarget::Record(i * 7919)), i % 2 ? kRecordLocked : kOk) << i;
}

// A companion that is not a lock table (a crash while it was first made,
// say) is written afresh, and serves.
TEST_F(LockTableTest, ForeignCompanionIsMadeAfresh) {
  std::ofstream(LockFileName(path_)) << "garbage, not a lock table";
  auto locks = Join();
  ASSERT_TRUE(locks);
  EXPECT_EQ(locks->Acquire(first_, LockTarget::Record(3), LockKind::kSingle, LockWait::kNoWait, {}), kOk);
  EXPECT_EQ(locks->CheckFree(second_, LockTarget::Record(3)), kRecordLocked);
}

#ifdef __linux__
// A disk with room for the data file but not for its lock table: the table
// is refused with a status (the file is still read and written without
// locks), where the map's first write used to kill the process (SIGBUS).
TEST_F(LockTableTest, ADiskWithoutRoomRefusesTheTableInsteadOfFaulting) {
  const std::string small = folder_ + "/small";
  umount2(small.c_str(), MNT_DETACH);  // one a run that died left
  std::filesystem::create_directories(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0)
    GTEST_SKIP() << "no small file system can be mounted here (that needs root)";
  const std::string data = small + "/data.mkd";
  std::ofstream(data) << "a data file";
  std::shared_ptr<FileLocks> locks;
  EXPECT_EQ(JoinLockTable(data, &locks), kIoError);
  EXPECT_FALSE(locks);
  umount2(small.c_str(), MNT_DETACH);
}
#endif

}  // namespace
}  // namespace engine
