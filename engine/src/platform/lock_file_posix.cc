#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/lock_file.h"

namespace engine {

namespace {

// Where the lock bytes begin: far past any mapping.
constexpr off_t kFirstLockByte = off_t{1} << 40;

// Open-file-description locks: owned by the open, not by the process, so
// two opens in one process exclude each other too, and closing some other
// descriptor of the file drops nothing.
class PosixLockFile final : public LockFile {
 public:
  PosixLockFile(int fd, unsigned char* base, size_t size) : fd_(fd), base_(base), size_(size) {}
  ~PosixLockFile() override {
    munmap(base_, size_);
    close(fd_);
  }
  unsigned char* base() override { return base_; }
  bool TryLock(uint64_t offset) override { return Set(offset, F_WRLCK); }
  void Unlock(uint64_t offset) override { Set(offset, F_UNLCK); }

 private:
  bool Set(uint64_t offset, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kFirstLockByte + static_cast<off_t>(offset);
    lock.l_len = 1;
    int rc;
    do rc = fcntl(fd_, F_OFD_SETLK, &lock);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
  }

  int fd_;
  unsigned char* base_;
  size_t size_;
};

Status FailureOf(int error) {
  return error == EROFS || error == EACCES || error == EPERM ? kReadOnly : kIoError;
}

}  // namespace

Status OpenLockFile(const std::string& path, const std::string& data_file, size_t size,
                    std::unique_ptr<LockFile>* file) {
  struct stat data {};
  if (stat(data_file.c_str(), &data) != 0) return kIoError;
  const mode_t mode = data.st_mode & 0777;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return FailureOf(errno);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return kIoError;
  }
  // A file just made: the data file's mode whatever the umask, and its
  // owner when root made it, so that every user of the data file may use it.
  if (info.st_size == 0) {
    if ((info.st_mode & 0777) != mode) fchmod(fd, mode);
    if (geteuid() == 0 && (info.st_uid != data.st_uid || info.st_gid != data.st_gid))
      if (fchown(fd, data.st_uid, data.st_gid) != 0) { /* the mode still serves */ }
  }
  // Grown, never shrunk: bytes past the end read as zero once it is long enough.
  // Its room is taken on the disk now, so that a full disk fails this open
  // with a status instead of faulting (SIGBUS) on the first write to a page
  // of the map.
  if (static_cast<size_t>(info.st_size) < size) {
    int error = posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (error == EOPNOTSUPP || error == EINVAL) error = ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
    if (error != 0) {
      close(fd);
      return FailureOf(error);
    }
  }
  void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) {
    close(fd);
    return kIoError;
  }
  *file = std::make_unique<PosixLockFile>(fd, static_cast<unsigned char*>(base), size);
  return kOk;
}

ProcessFacts ThisProcess() {
  ProcessFacts facts;
  facts.process_id = getpid();
  if (const passwd* entry = getpwuid(geteuid())) facts.user = entry->pw_name;
  else facts.user = std::to_string(geteuid());
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) facts.host = host;
  std::ifstream comm("/proc/self/comm");
  std::getline(comm, facts.program);
  return facts;
}

void PauseFor(unsigned microseconds) { std::this_thread::sleep_for(std::chrono::microseconds(microseconds)); }

}  // namespace engine
