/*
 * Wraps SQLite's default VFS so that written bytes collect in memory and only a sync carries them
 * to the real file. Open ties each CutFile to the Pending entry of its name, which Write and
 * Truncate fill, Read and FileSize lay over the real file's contents, and Sync applies and then
 * empties. Write and Sync count an event before they change anything, so a kill at that event
 * leaves the real file as the sync before it did. One mutex guards the entries and the event
 * count, while locks and shared memory go straight to the real VFS. InstallPowerCutVfs has to run
 * first, as it sets the real VFS and the map that the other functions use.
 */
#include "power_cut_vfs.h"

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace engine_test {
namespace {

// What a file name holds beyond its durable bytes.
struct Pending {
  // The truncation comes before the held writes: Truncate trims those made earlier, so whatever is
  // left in `writes` belongs on top of the shortened file.
  bool truncated = false;
  sqlite3_int64 truncated_to = 0;
  // Writes may overlap, and the later one wins only because Read and Sync go through them in this
  // order.
  std::vector<std::pair<sqlite3_int64, std::string>> writes;  // in order
  bool entry_durable = true;  // false: made and never synced
};

sqlite3_vfs* real_vfs = nullptr;
sqlite3_vfs cut_vfs;
// Events are counted from 1, so a value of 0 never matches and no cut happens.
long cut_at = 0;
long events = 0;
std::mutex mutex;                          // SQLite may call from the engine's timer thread too
std::map<std::string, Pending>* pending;  // by name; never freed, as files outlive any scope

// SQLite knows only the sqlite3_file at the start, so `base` must stay the first member for the
// casts in Real and PendingOf to hold.
struct CutFile {
  sqlite3_file base;
  Pending* pending;
  sqlite3_file* real;  // the real VFS's file, right after this struct
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<CutFile*>(file)->real; }
Pending& PendingOf(sqlite3_file* file) { return *reinterpret_cast<CutFile*>(file)->pending; }

// The caller holds the mutex. With cut_at 3, two events return and the third does not.
void Event() {
  if (++events != cut_at) return;
  for (auto& [name, state] : *pending)
    if (!state.entry_durable) unlink(name.c_str());
  // SIGKILL can't be caught, so no destructor or exit handler gets to sync what is still held.
  kill(getpid(), SIGKILL);
}

int RealSize(sqlite3_file* file, sqlite3_int64* size) { return Real(file)->pMethods->xFileSize(Real(file), size); }

// The size the file has with what is pending.
int LogicalSize(sqlite3_file* file, sqlite3_int64* size) {
  // The caller holds the mutex. A real file of 8192 bytes truncated to 4096, with a held write of
  // 100 bytes at 5000, gives 5100.
  const Pending& state = PendingOf(file);
  int rc = RealSize(file, size);
  if (rc != SQLITE_OK) return rc;
  if (state.truncated) *size = std::min(*size, state.truncated_to);
  for (const auto& [offset, bytes] : state.writes) *size = std::max(*size, offset + static_cast<sqlite3_int64>(bytes.size()));
  return SQLITE_OK;
}

// What is pending stays with the name: a closed file's writes are still in the cache.
int Close(sqlite3_file* file) { return Real(file)->pMethods->xClose(Real(file)); }

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  std::lock_guard lock(mutex);
  const Pending& state = PendingOf(file);
  char* out = static_cast<char*>(buffer);
  // SQLite expects the part of the buffer beyond a short read to be zero; this also fills gaps
  // between the real bytes and the held writes.
  std::memset(out, 0, static_cast<size_t>(amount));
  sqlite3_int64 real_size = 0;
  if (int rc = RealSize(file, &real_size); rc != SQLITE_OK) return rc;
  // The real file still has the bytes past a held truncation, so they must be hidden here.
  if (state.truncated) real_size = std::min(real_size, state.truncated_to);
  if (offset < real_size) {
    const int from_real = static_cast<int>(std::min<sqlite3_int64>(amount, real_size - offset));
    int rc = Real(file)->pMethods->xRead(Real(file), out, from_real, offset);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
  }
  // Copies the overlap of each held write. For 4096 bytes held at 4096 and a read of 100 at 4090,
  // start is 4096 and end 4190, so 94 bytes go to out + 6.
  for (const auto& [at, bytes] : state.writes) {
    const sqlite3_int64 start = std::max(at, offset);
    const sqlite3_int64 end = std::min(at + static_cast<sqlite3_int64>(bytes.size()), offset + amount);
    if (start < end) std::memcpy(out + (start - offset), bytes.data() + (start - at), static_cast<size_t>(end - start));
  }
  sqlite3_int64 size = 0;
  if (int rc = LogicalSize(file, &size); rc != SQLITE_OK) return rc;
  return offset + amount <= size ? SQLITE_OK : SQLITE_IOERR_SHORT_READ;
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  std::lock_guard lock(mutex);
  Event();
  PendingOf(file).writes.emplace_back(offset, std::string(static_cast<const char*>(buffer), static_cast<size_t>(amount)));
  return SQLITE_OK;
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  std::lock_guard lock(mutex);
  Pending& state = PendingOf(file);
  sqlite3_int64 now = 0;
  if (int rc = LogicalSize(file, &now); rc != SQLITE_OK) return rc;
  // A size at or past the present end changes nothing; this never grows a file.
  if (size >= now) return SQLITE_OK;
  // The lowest cut since the last sync counts. After a truncation to 100, writes up to 300 and a
  // truncation to 200, it stays 100, or old real bytes from 100 on would show again.
  state.truncated_to = state.truncated ? std::min(state.truncated_to, size) : size;
  state.truncated = true;
  // Held writes are cut at the new end: 50 bytes at 100 with size 120 keep their first 20, and
  // those starting at 120 or later are emptied and then erased.
  for (auto& [at, bytes] : state.writes) {
    if (at >= size) bytes.clear();
    else if (at + static_cast<sqlite3_int64>(bytes.size()) > size) bytes.resize(static_cast<size_t>(size - at));
  }
  std::erase_if(state.writes, [](const auto& write) { return write.second.empty(); });
  return SQLITE_OK;
}

int Sync(sqlite3_file* file, int flags) {
  std::lock_guard lock(mutex);
  Event();
  Pending& state = PendingOf(file);
  sqlite3_file* real = Real(file);
  // Truncating after the writes would cut off bytes written since the truncation. An error on the
  // way returns with the entry intact, so another sync applies it all again from the start.
  if (state.truncated) {
    if (int rc = real->pMethods->xTruncate(real, state.truncated_to); rc != SQLITE_OK) return rc;
  }
  for (const auto& [at, bytes] : state.writes) {
    if (int rc = real->pMethods->xWrite(real, bytes.data(), static_cast<int>(bytes.size()), at); rc != SQLITE_OK)
      return rc;
  }
  // Also marks the folder entry durable again. The entry is reset in place, as open CutFiles point
  // to it.
  state = Pending{};
  // What the layer keeps is what survives; the real disk's own sync would
  // only slow the test.
  (void)flags;
  return SQLITE_OK;
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  std::lock_guard lock(mutex);
  return LogicalSize(file, size);
}

int Lock(sqlite3_file* file, int level) { return Real(file)->pMethods->xLock(Real(file), level); }
int Unlock(sqlite3_file* file, int level) { return Real(file)->pMethods->xUnlock(Real(file), level); }
int CheckReservedLock(sqlite3_file* file, int* out) { return Real(file)->pMethods->xCheckReservedLock(Real(file), out); }
int FileControl(sqlite3_file* file, int op, void* arg) {
  // A size hint would grow the real file past what is durable.
  if (op == SQLITE_FCNTL_SIZE_HINT || op == SQLITE_FCNTL_CHUNK_SIZE) return SQLITE_NOTFOUND;
  return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }
int DeviceCharacteristics(sqlite3_file* file) {
  // Nothing the real device promises holds here: every write may be lost.
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file)) &
         ~(SQLITE_IOCAP_ATOMIC | SQLITE_IOCAP_SAFE_APPEND | SQLITE_IOCAP_SEQUENTIAL | SQLITE_IOCAP_POWERSAFE_OVERWRITE |
           SQLITE_IOCAP_BATCH_ATOMIC);
}
int ShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
  return Real(file)->pMethods->xShmMap(Real(file), page, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }
int ShmUnmap(sqlite3_file* file, int remove) { return Real(file)->pMethods->xShmUnmap(Real(file), remove); }

// Version 2 offers the shared-memory methods that WAL needs but no xFetch, so SQLite can't map the
// file and read past the held writes.
const sqlite3_io_methods kMethods = {
    2,         Close,     Read,     Write,       Truncate,    Sync,     FileSize, Lock, Unlock, CheckReservedLock,
    FileControl, SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, nullptr, nullptr};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  CutFile* cut = reinterpret_cast<CutFile*>(file);
  cut->real = reinterpret_cast<sqlite3_file*>(cut + 1);
  // SQLite calls xClose after a failed open if pMethods is set, so it stays null until the open
  // has succeeded.
  cut->base.pMethods = nullptr;
  int exists = 1;
  // Asked before the real xOpen, which may create the file and so hide that it is new.
  if (name) real_vfs->xAccess(real_vfs, name, SQLITE_ACCESS_EXISTS, &exists);
  int rc = real_vfs->xOpen(real_vfs, name, cut->real, flags, out_flags);
  if (rc != SQLITE_OK) {
    // SQLite won't close the real file after a failure, since this file's own pMethods is null.
    if (cut->real->pMethods) cut->real->pMethods->xClose(cut->real);
    return rc;
  }
  std::lock_guard lock(mutex);
  static std::map<std::string, Pending> unnamed;  // temporary files: one shared, never cut
  if (name) {
    // An entry already there is kept, so a reopened file sees its unsynced writes. Map nodes don't
    // move, so the pointer stays good as other names are added.
    auto [it, added] = pending->try_emplace(name);
    if (!exists) it->second.entry_durable = false;
    cut->pending = &it->second;
  } else {
    cut->pending = &unnamed[""];
  }
  cut->base.pMethods = &kMethods;
  return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int sync_folder) {
  {
    std::lock_guard lock(mutex);
    // Dropping the entry keeps a later file of the same name from inheriting the old one's writes.
    // The deletion itself takes effect at once and is no event.
    pending->erase(name);
  }
  return real_vfs->xDelete(real_vfs, name, sync_folder);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return real_vfs->xAccess(real_vfs, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return real_vfs->xFullPathname(real_vfs, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return real_vfs->xDlOpen(real_vfs, name); }
void DlError(sqlite3_vfs*, int size, char* out) { real_vfs->xDlError(real_vfs, size, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return real_vfs->xDlSym(real_vfs, handle, symbol); }
void DlClose(sqlite3_vfs*, void* handle) { real_vfs->xDlClose(real_vfs, handle); }
int Randomness(sqlite3_vfs*, int size, char* out) { return real_vfs->xRandomness(real_vfs, size, out); }
int Sleep(sqlite3_vfs*, int microseconds) { return real_vfs->xSleep(real_vfs, microseconds); }
int CurrentTime(sqlite3_vfs*, double* out) { return real_vfs->xCurrentTime(real_vfs, out); }
int GetLastError(sqlite3_vfs*, int size, char* out) { return real_vfs->xGetLastError(real_vfs, size, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return real_vfs->xCurrentTimeInt64(real_vfs, out); }

}  // namespace

// Call it once: a second call would find this layer as the default and make it forward to itself.
bool InstallPowerCutVfs(long cut) {
  real_vfs = sqlite3_vfs_find(nullptr);
  if (!real_vfs) return false;
  pending = new std::map<std::string, Pending>;
  cut_at = cut;
  cut_vfs = sqlite3_vfs{};
  cut_vfs.iVersion = 2;
  // SQLite allocates this many bytes per file, and Open puts the real VFS's file right behind the
  // CutFile.
  cut_vfs.szOsFile = static_cast<int>(sizeof(CutFile)) + real_vfs->szOsFile;
  cut_vfs.mxPathname = real_vfs->mxPathname;
  cut_vfs.zName = "power-cut";
  cut_vfs.xOpen = Open;
  cut_vfs.xDelete = Delete;
  cut_vfs.xAccess = Access;
  cut_vfs.xFullPathname = FullPathname;
  cut_vfs.xDlOpen = DlOpen;
  cut_vfs.xDlError = DlError;
  cut_vfs.xDlSym = DlSym;
  cut_vfs.xDlClose = DlClose;
  cut_vfs.xRandomness = Randomness;
  cut_vfs.xSleep = Sleep;
  cut_vfs.xCurrentTime = CurrentTime;
  cut_vfs.xGetLastError = GetLastError;
  cut_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
  return sqlite3_vfs_register(&cut_vfs, 1) == SQLITE_OK;
}

}  // namespace engine_test
