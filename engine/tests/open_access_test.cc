// Opens the file system refuses or limits, on Linux: read-only folders and
// mounts, files another user owns, companion files another user made, and a
// process out of descriptors. Each case runs the engine in a forked child
// (under another user, or with a lowered limit) and gets the child's status
// back as its exit code.
//
// Root ignores file modes, so the cases between users need root to switch to
// the test user that scripts/setup makes (reclink-test) and to `nobody`; the
// read-only cases need root for chattr and mount. Without it they are skipped.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/client_api.h"
#include "fixture.h"

namespace engine_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTestUser = "reclink-test";

struct User {
  uid_t uid;
  gid_t gid;
};

bool FindUser(const char* name, User* user) {
  const passwd* entry = getpwnam(name);
  if (!entry) return false;
  *user = {entry->pw_uid, entry->pw_gid};
  return true;
}

// Runs `body` in a child process, as `user` (with `groups` besides its own)
// when given; the child's exit code is what `body` returned.
int InChild(const User* user, const std::function<int()>& body, std::vector<gid_t> groups = {}) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (user) {
      groups.push_back(user->gid);
      if (setgroups(groups.size(), groups.data()) != 0 || setgid(user->gid) != 0 || setuid(user->uid) != 0)
        _exit(250);
    }
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// One open of `path` in `mode`, then one read; the first status that is not success.
int OpenAndRead(const std::string& path, int16_t mode) {
  Caller caller;
  uint16_t status = caller.Open(path, mode);
  if (status != ENGINE_STATUS_SUCCESS) return status;
  status = caller.Get(ENGINE_OP_GET_FIRST, 0);
  caller.Close();
  return status;
}

// Through a read-only open where no lock table can be made: a lock bias
// answers 46, the same read without it goes on.
void ExpectNoLocksShared(const std::string& path) {
  Caller caller;
  ASSERT_EQ(caller.Open(path, ENGINE_OPEN_READ_ONLY), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Get(ENGINE_OP_GET_FIRST + ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS, 0), ENGINE_STATUS_READ_ONLY);
  EXPECT_EQ(caller.Get(ENGINE_OP_GET_FIRST, 0), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(caller.Code(), "A001");
  caller.Close();
}

// A folder in /tmp that every user may reach, removed afterwards.
class SharedFolder {
 public:
  SharedFolder() {
    char name[] = "/tmp/reclink-access-XXXXXX";
    path_ = mkdtemp(name) ? name : "";
    if (!path_.empty()) chmod(path_.c_str(), 0755);
  }
  ~SharedFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool IsRoot() { return geteuid() == 0; }

TEST(OpenAccess, ReadOnlyFolderIsReadableThroughAReadOnlyOpen) {
  if (!IsRoot()) GTEST_SKIP() << "needs root for chattr +i on the folder";
  const std::string folder = ScratchFolder("OpenAccessImmutable");
  const std::string path = folder + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));  // closed: no -wal, no -shm
  ASSERT_FALSE(fs::exists(path + "-wal"));
  fs::remove(path + "-lck");  // no lock table yet, and none can be made
  if (std::system(("chattr +i " + folder + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "the file system does not take chattr +i";
  EXPECT_EQ(OpenAndRead(path, ENGINE_OPEN_READ_ONLY), ENGINE_STATUS_SUCCESS);
  EXPECT_EQ(OpenAndRead(path, ENGINE_OPEN_NORMAL), ENGINE_STATUS_PERMISSION_DENIED);
  ExpectNoLocksShared(path);
  ASSERT_EQ(std::system(("chattr -i " + folder).c_str()), 0);
  EXPECT_EQ(OpenAndRead(path, ENGINE_OPEN_NORMAL), ENGINE_STATUS_SUCCESS);
}

TEST(OpenAccess, ReadOnlyMountIsReadableThroughAReadOnlyOpen) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to mount a file system";
  SharedFolder mount_point;
  ASSERT_FALSE(mount_point.path().empty());
  if (mount("reclink-test", mount_point.path().c_str(), "tmpfs", 0, "size=4m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string source = ScratchFolder("OpenAccessMount") + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(source));
  const std::string path = mount_point.path() + "/fixture.dat";
  fs::copy_file(source, path);
  const bool read_only =
      mount(nullptr, mount_point.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  if (read_only) {
    EXPECT_EQ(OpenAndRead(path, ENGINE_OPEN_READ_ONLY), ENGINE_STATUS_SUCCESS);
    EXPECT_EQ(OpenAndRead(path, ENGINE_OPEN_NORMAL), ENGINE_STATUS_PERMISSION_DENIED);
    ExpectNoLocksShared(path);
  }
  umount2(mount_point.path().c_str(), MNT_DETACH);
  if (!read_only) GTEST_SKIP() << "cannot remount the tmpfs read-only";
}

TEST(OpenAccess, FileTheUserMayNotReadOrWrite) {
  User user;
  if (!IsRoot()) GTEST_SKIP() << "needs root to run as the test user (root ignores file modes)";
  if (!FindUser(kTestUser, &user)) GTEST_SKIP() << "no user " << kTestUser << ": run scripts/setup";
  SharedFolder folder;
  ASSERT_FALSE(folder.path().empty());
  chmod(folder.path().c_str(), 01777);  // the user may make companion files here
  const std::string path = folder.path() + "/fixture.dat";
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(path));
  struct {
    mode_t mode;
    int16_t open_mode;
    int status;
  } cases[] = {
      {0600, ENGINE_OPEN_READ_ONLY, ENGINE_STATUS_PERMISSION_DENIED},
      {0600, ENGINE_OPEN_NORMAL, ENGINE_STATUS_PERMISSION_DENIED},
      {0644, ENGINE_OPEN_NORMAL, ENGINE_STATUS_PERMISSION_DENIED},  // not silently read-only
      {0644, ENGINE_OPEN_READ_ONLY, ENGINE_STATUS_SUCCESS},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE("mode " + std::to_string(test.mode) + ", open mode " + std::to_string(test.open_mode));
    ASSERT_EQ(chmod(path.c_str(), test.mode), 0);
    EXPECT_EQ(InChild(&user, [&] { return OpenAndRead(path, test.open_mode); }), test.status);
  }
  // A normal open beside the client's own read-only open of the file, which
  // shares its connection: refused all the same.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(InChild(&user,
                    [&] {
                      Caller reader, writer;
                      if (int status = reader.Open(path, ENGINE_OPEN_READ_ONLY)) return status;
                      const int status = writer.Open(path, ENGINE_OPEN_NORMAL);
                      const int read = reader.Get(ENGINE_OP_GET_FIRST, 0);
                      reader.Close();
                      return status == ENGINE_STATUS_PERMISSION_DENIED && read == ENGINE_STATUS_SUCCESS ? 0 : 100 + status;
                    }),
            0);
}

// A read-only open by a second user makes the -wal and -shm files, owned by
// that user. Where the users share no group, the owner's next normal open
// is refused with 94; in the set-up docs/recman.md describes (one group, a
// group-writable setgid folder and data file) the owner goes on writing.
TEST(OpenAccess, CompanionFilesMadeByASecondUser) {
  User owner, other;
  if (!IsRoot()) GTEST_SKIP() << "needs root to run as two users (root ignores file modes)";
  if (!FindUser(kTestUser, &owner)) GTEST_SKIP() << "no user " << kTestUser << ": run scripts/setup";
  if (!FindUser("nobody", &other)) GTEST_SKIP() << "no user nobody";
  struct {
    const char* setup;
    mode_t folder_mode, file_mode;
    std::vector<gid_t> other_groups;
    int owner_status;
  } cases[] = {
      {"no shared group", 01777, 0644, {}, ENGINE_STATUS_PERMISSION_DENIED},
      {"one shared group", 02770, 0660, {owner.gid}, ENGINE_STATUS_SUCCESS},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.setup);
    SharedFolder folder;
    ASSERT_FALSE(folder.path().empty());
    ASSERT_EQ(chown(folder.path().c_str(), owner.uid, owner.gid), 0);
    ASSERT_EQ(chmod(folder.path().c_str(), test.folder_mode), 0);
    const std::string path = folder.path() + "/fixture.dat";
    ASSERT_EQ(InChild(&owner, [&] {
                MakeFixtureFile(path);
                return chmod(path.c_str(), test.file_mode) == 0 && !::testing::Test::HasFailure() ? 0 : 1;
              }), 0);
    // The reader stays open while the owner tries: its companions exist.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t reader = fork();
    if (reader == 0) {
      close(pipe_ends[1]);
      std::vector<gid_t> groups = test.other_groups;
      groups.push_back(other.gid);
      if (setgroups(groups.size(), groups.data()) != 0 || setgid(other.gid) != 0 || setuid(other.uid) != 0)
        _exit(250);
      Caller caller;
      if (caller.Open(path, ENGINE_OPEN_READ_ONLY) != ENGINE_STATUS_SUCCESS) _exit(1);
      if (caller.Get(ENGINE_OP_GET_FIRST, 0) != ENGINE_STATUS_SUCCESS) _exit(2);
      char byte;
      while (read(pipe_ends[0], &byte, 1) < 0) {
      }
      _exit(caller.Close());
    }
    close(pipe_ends[0]);
    for (int i = 0; i < 500 && !fs::exists(path + "-shm"); ++i) usleep(10000);
    struct stat shm;
    ASSERT_EQ(stat((path + "-shm").c_str(), &shm), 0);
    EXPECT_EQ(shm.st_uid, other.uid);
    const int status = InChild(&owner, [&] {
      Caller caller;
      uint16_t result = caller.Open(path);
      if (result == ENGINE_STATUS_SUCCESS) result = caller.Insert(Record("A009", "ZZ", "ZZ"));
      caller.Close();
      return static_cast<int>(result);
    });
    EXPECT_EQ(status, test.owner_status);
    close(pipe_ends[1]);
    int reader_status = 0;
    waitpid(reader, &reader_status, 0);
    EXPECT_TRUE(WIFEXITED(reader_status) && WEXITSTATUS(reader_status) == 0) << "the reader failed";
  }
}

TEST(OpenAccess, OutOfDescriptorsGives97) {
  // A client's opens of one file share a connection: each open here is of
  // a file of its own, so that each costs descriptors.
  const std::string folder = ScratchFolder("OpenAccessDescriptors");
  ASSERT_NO_FATAL_FAILURE(MakeFixtureFile(folder + "/fixture.dat"));
  std::vector<std::string> paths;
  for (int i = 0; i < 64; ++i) {
    paths.push_back(folder + "/copy" + std::to_string(i) + ".dat");
    fs::copy_file(folder + "/fixture.dat", paths.back());
  }
  const int status = InChild(nullptr, [&] {
    // Room for a few opens beyond the descriptors in use, then none.
    int in_use = 0;
    for (int fd = 0; fd < 1024; ++fd) in_use += fcntl(fd, F_GETFD) != -1;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(in_use + 16);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 251;
    std::vector<Caller> callers(paths.size());
    for (size_t i = 0; i < callers.size(); ++i) {
      Caller& caller = callers[i];
      uint16_t result = caller.Open(paths[i]);
      if (result == ENGINE_STATUS_SUCCESS) result = caller.Get(ENGINE_OP_GET_FIRST, 0);
      if (result != ENGINE_STATUS_SUCCESS) return static_cast<int>(result);
    }
    return 0;  // every open went through: the limit did not hold
  });
  EXPECT_EQ(status, ENGINE_STATUS_TOO_MANY_FILES);
}

}  // namespace
}  // namespace engine_test
