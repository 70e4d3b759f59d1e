// The checking layer of page_checksums.h (its invariants are there).
#include "local/page_checksums.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace engine {

namespace {

constexpr const char* kVfsName = "reclink-checked-pages";
constexpr int kLogHeader = 32;    // the -wal's own header
constexpr int kFrameHeader = 24;  // before each page in the -wal
// Our own file controls (beyond SQLite's numbers): checks of reads on or off;
// whether the file carries checksums.
constexpr int kCheckReadsOp = 0x52430001;
constexpr int kHasChecksumsOp = 0x52430002;

uint64_t Rotl(uint64_t v, int n) { return (v << n) | (v >> (64 - n)); }
// A little-endian word, on any machine: a file's checksums read the same
// wherever it is moved.
uint64_t Load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}
uint32_t Word(const unsigned char* p, bool big_endian) {
  return big_endian ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                    : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
}
void PutWord(unsigned char* p, uint32_t v, bool big_endian) {
  for (int i = 0; i < 4; ++i) p[big_endian ? 3 - i : i] = static_cast<unsigned char>(v >> (8 * i));
}

// One file through the layer. The database's own state (page size, whether
// it carries checksums, whether reads are checked) is on its file; its -wal
// reads it there (`main`), as SQLite closes the -wal before the database.
struct CheckedFile {
  sqlite3_file base;
  sqlite3_file* real;
  CheckedFile* main;  // the database: itself; its -wal: the database's; else null
  bool log;           // a -wal
  int page_size;      // the database: from its header; 0 not yet read
  bool checked;       // the database: its header reserves the checksum
  bool check_reads;
  int log_order;      // a -wal: 1 sums over big-endian words, 0 little, -1 not yet read
  unsigned char* scratch;  // one page, for the stamped copy of a write
};

CheckedFile* Of(sqlite3_file* file) { return reinterpret_cast<CheckedFile*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return Of(file)->real; }

sqlite3_vfs checked_vfs;
sqlite3_vfs* first_parent = nullptr;

// The VFS underneath: SQLite's default when the call is made (a test's
// layer registered as the default later sits under this one).
sqlite3_vfs* Parent() {
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  return vfs && vfs != &checked_vfs ? vfs : first_parent;
}

// The database's header (its first bytes) says its page size and reserve.
void LearnHeader(CheckedFile* f, const unsigned char* header) {
  const int size = header[16] << 8 | header[17];
  const int page_size = size == 1 ? 65536 : size;
  const bool valid = std::memcmp(header, "SQLite format 3", 16) == 0 && page_size >= 512 && page_size <= 65536 &&
                     (page_size & (page_size - 1)) == 0;
  f->page_size = valid ? page_size : 0;
  f->checked = valid && header[20] == kPageChecksumBytes;
}

void LearnHeaderFromDisk(CheckedFile* f) {
  unsigned char header[24];
  if (f->real->pMethods->xRead(f->real, header, sizeof header, 0) == SQLITE_OK) LearnHeader(f, header);
}

bool IsFramePage(sqlite3_int64 offset, int page_size) {
  return offset >= kLogHeader + kFrameHeader && (offset - kLogHeader - kFrameHeader) % (page_size + kFrameHeader) == 0;
}

int Close(sqlite3_file* file) {
  CheckedFile* f = Of(file);
  int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
  sqlite3_free(f->real);
  sqlite3_free(f->scratch);
  f->real = nullptr;
  f->scratch = nullptr;
  return rc;
}

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  CheckedFile* f = Of(file);
  const int rc = f->real->pMethods->xRead(f->real, buffer, amount, offset);
  if (rc != SQLITE_OK) return rc;  // a short read (past the end) is zeros, no page
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  if (f->log) {
    if (offset == 0 && amount >= kLogHeader) f->log_order = bytes[3] & 1;
    const CheckedFile* m = f->main;
    if (m && m->checked && m->check_reads && amount == m->page_size && IsFramePage(offset, amount) &&
        !PageChecksumHolds({static_cast<const char*>(buffer), static_cast<size_t>(amount)}))
      return SQLITE_IOERR_DATA;
    return SQLITE_OK;
  }
  if (f->main) {
    if (offset == 0 && amount >= 24) LearnHeader(f, bytes);
    if (f->checked && f->check_reads && amount == f->page_size && offset % amount == 0 &&
        !PageChecksumHolds({static_cast<const char*>(buffer), static_cast<size_t>(amount)}))
      return SQLITE_IOERR_DATA;
  }
  return SQLITE_OK;
}

// Writes a stamped copy of the page `buffer`.
int WriteStamped(CheckedFile* f, const void* buffer, int amount, sqlite3_int64 offset, bool big_endian) {
  if (!f->scratch) {
    f->scratch = static_cast<unsigned char*>(sqlite3_malloc(65536));
    if (!f->scratch) return SQLITE_NOMEM;
  }
  std::memcpy(f->scratch, buffer, static_cast<size_t>(amount));
  StampPageChecksum(f->scratch, amount, big_endian);
  return f->real->pMethods->xWrite(f->real, f->scratch, amount, offset);
}

// The last `amount` bytes of the frame's page at `start` in the -wal of
// `f`: its first piece, written before, is read back to stamp the whole, and
// the end is written with the reserved bytes (some of them inside the first
// piece when the split fell among them: written again).
int WriteStampedEnd(CheckedFile* f, int page_size, const void* buffer, int amount, sqlite3_int64 offset,
                    sqlite3_int64 start) {
  if (!f->scratch) {
    f->scratch = static_cast<unsigned char*>(sqlite3_malloc(65536));
    if (!f->scratch) return SQLITE_NOMEM;
  }
  const int first = static_cast<int>(offset - start);
  if (f->real->pMethods->xRead(f->real, f->scratch, first, start) != SQLITE_OK) return SQLITE_IOERR_WRITE;
  if (f->log_order < 0) {
    unsigned char header[kLogHeader];
    if (f->real->pMethods->xRead(f->real, header, kLogHeader, 0) != SQLITE_OK) return SQLITE_IOERR_WRITE;
    f->log_order = header[3] & 1;
  }
  std::memcpy(f->scratch + first, buffer, static_cast<size_t>(amount));
  StampPageChecksum(f->scratch, page_size, f->log_order == 1);
  const int from = std::min(first, page_size - kPageChecksumBytes);
  return f->real->pMethods->xWrite(f->real, f->scratch + from, page_size - from, start + from);
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  CheckedFile* f = Of(file);
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  if (f->log) {
    if (offset == 0 && amount >= kLogHeader) f->log_order = bytes[3] & 1;
    CheckedFile* m = f->main;
    if (m && m->page_size == 0) LearnHeaderFromDisk(m);
    if (m && m->checked && amount == m->page_size && IsFramePage(offset, amount)) {
      if (f->log_order < 0) {
        unsigned char header[kLogHeader];
        if (f->real->pMethods->xRead(f->real, header, kLogHeader, 0) != SQLITE_OK) return SQLITE_IOERR_WRITE;
        f->log_order = header[3] & 1;
      }
      return WriteStamped(f, buffer, amount, offset, f->log_order == 1);
    }
    if (m && m->checked && amount < m->page_size) {
      // The end of a frame's page after its start: SQLite splits the frame
      // that crosses its sync point on a device without power-safe
      // overwrites, and syncs between the two writes.
      const sqlite3_int64 frame = (offset - kLogHeader) / (m->page_size + kFrameHeader);
      const sqlite3_int64 start = kLogHeader + frame * (m->page_size + kFrameHeader) + kFrameHeader;
      if (offset > start && offset + amount == start + m->page_size)
        return WriteStampedEnd(f, m->page_size, buffer, amount, offset, start);
    }
  } else if (f->main) {
    if (offset == 0 && amount >= 24) LearnHeader(f, bytes);
    else if (f->page_size == 0) LearnHeaderFromDisk(f);
    if (f->checked && amount == f->page_size && offset % amount == 0)
      return WriteStamped(f, buffer, amount, offset, false);
  }
  return f->real->pMethods->xWrite(f->real, buffer, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) { return Real(file)->pMethods->xTruncate(Real(file), size); }
int Sync(sqlite3_file* file, int flags) { return Real(file)->pMethods->xSync(Real(file), flags); }
int FileSize(sqlite3_file* file, sqlite3_int64* size) { return Real(file)->pMethods->xFileSize(Real(file), size); }
int Lock(sqlite3_file* file, int level) { return Real(file)->pMethods->xLock(Real(file), level); }
int Unlock(sqlite3_file* file, int level) { return Real(file)->pMethods->xUnlock(Real(file), level); }
int CheckReservedLock(sqlite3_file* file, int* out) {
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
  CheckedFile* f = Of(file);
  if (op == kCheckReadsOp) {
    if (f->main != f) return SQLITE_NOTFOUND;
    f->check_reads = *static_cast<int*>(arg) != 0;
    return SQLITE_OK;
  }
  if (op == kHasChecksumsOp) {
    if (f->main != f) return SQLITE_NOTFOUND;
    *static_cast<int*>(arg) = f->checked ? 1 : 0;
    return SQLITE_OK;
  }
  return f->real->pMethods->xFileControl(f->real, op, arg);
}
int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }
int DeviceCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return Real(file)->pMethods->xShmMap(Real(file), region, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }
int ShmUnmap(sqlite3_file* file, int remove) { return Real(file)->pMethods->xShmUnmap(Real(file), remove); }

// Version 2 at most: no memory-mapped pages (invariant 5). A real file of
// version 1 (no shared memory) gets version 1.
sqlite3_io_methods MethodsOfVersion(int version) {
  sqlite3_io_methods m{};
  m.iVersion = version;
  m.xClose = Close;
  m.xRead = Read;
  m.xWrite = Write;
  m.xTruncate = Truncate;
  m.xSync = Sync;
  m.xFileSize = FileSize;
  m.xLock = Lock;
  m.xUnlock = Unlock;
  m.xCheckReservedLock = CheckReservedLock;
  m.xFileControl = FileControl;
  m.xSectorSize = SectorSize;
  m.xDeviceCharacteristics = DeviceCharacteristics;
  if (version >= 2) {
    m.xShmMap = ShmMap;
    m.xShmLock = ShmLock;
    m.xShmBarrier = ShmBarrier;
    m.xShmUnmap = ShmUnmap;
  }
  return m;
}
const sqlite3_io_methods kMethods1 = MethodsOfVersion(1);
const sqlite3_io_methods kMethods2 = MethodsOfVersion(2);

bool IsOurs(const sqlite3_file* file) {
  return file && (file->pMethods == &kMethods1 || file->pMethods == &kMethods2);
}

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  CheckedFile* f = Of(file);
  std::memset(f, 0, sizeof *f);
  f->check_reads = true;
  f->log_order = -1;
  sqlite3_vfs* parent = Parent();
  f->real = static_cast<sqlite3_file*>(sqlite3_malloc(parent->szOsFile));
  if (!f->real) return SQLITE_NOMEM;
  std::memset(f->real, 0, static_cast<size_t>(parent->szOsFile));
  int rc = parent->xOpen(parent, name, f->real, flags, out_flags);
  if (rc != SQLITE_OK) {
    if (f->real->pMethods) f->real->pMethods->xClose(f->real);
    sqlite3_free(f->real);
    f->real = nullptr;
    file->pMethods = nullptr;
    return rc;
  }
  file->pMethods = f->real->pMethods->iVersion >= 2 ? &kMethods2 : &kMethods1;
  if (flags & SQLITE_OPEN_MAIN_DB) {
    f->main = f;
    LearnHeaderFromDisk(f);
  } else if ((flags & SQLITE_OPEN_WAL) && name) {
    sqlite3_file* database = sqlite3_database_file_object(name);
    f->log = true;
    f->main = IsOurs(database) ? Of(database) : nullptr;
  }
  return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int sync) { return Parent()->xDelete(Parent(), name, sync); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return Parent()->xAccess(Parent(), name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return Parent()->xFullPathname(Parent(), name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return Parent()->xDlOpen(Parent(), name); }
void DlError(sqlite3_vfs*, int size, char* out) { Parent()->xDlError(Parent(), size, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return Parent()->xDlSym(Parent(), handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) { Parent()->xDlClose(Parent(), handle); }
int Randomness(sqlite3_vfs*, int size, char* out) { return Parent()->xRandomness(Parent(), size, out); }
int Sleep(sqlite3_vfs*, int microseconds) { return Parent()->xSleep(Parent(), microseconds); }
int CurrentTime(sqlite3_vfs*, double* out) { return Parent()->xCurrentTime(Parent(), out); }
int GetLastError(sqlite3_vfs*, int size, char* out) { return Parent()->xGetLastError(Parent(), size, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  sqlite3_vfs* parent = Parent();
  if (parent->iVersion >= 2 && parent->xCurrentTimeInt64) return parent->xCurrentTimeInt64(parent, out);
  double now = 0;
  const int rc = parent->xCurrentTime(parent, &now);
  *out = static_cast<sqlite3_int64>(now * 86400000.0);
  return rc;
}

}  // namespace

const char* PageChecksumVfs() {
  static std::once_flag once;
  static bool registered = false;
  std::call_once(once, [] {
    if (sqlite3_initialize() != SQLITE_OK) return;
    first_parent = sqlite3_vfs_find(nullptr);
    if (!first_parent) return;
    checked_vfs = sqlite3_vfs{};
    checked_vfs.iVersion = 2;
    checked_vfs.szOsFile = static_cast<int>(sizeof(CheckedFile));
    checked_vfs.mxPathname = first_parent->mxPathname;
    checked_vfs.zName = kVfsName;
    checked_vfs.xOpen = Open;
    checked_vfs.xDelete = Delete;
    checked_vfs.xAccess = Access;
    checked_vfs.xFullPathname = FullPathname;
    checked_vfs.xDlOpen = DlOpen;
    checked_vfs.xDlError = DlError;
    checked_vfs.xDlSym = DlSym;
    checked_vfs.xDlClose = DlClose;
    checked_vfs.xRandomness = Randomness;
    checked_vfs.xSleep = Sleep;
    checked_vfs.xCurrentTime = CurrentTime;
    checked_vfs.xGetLastError = GetLastError;
    checked_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    registered = sqlite3_vfs_register(&checked_vfs, 0) == SQLITE_OK;
  });
  return registered ? kVfsName : nullptr;  // null: SQLite's default, unchecked
}

int ReservePageChecksums(sqlite3* db) {
  int reserve = kPageChecksumBytes;
  return sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
}

bool HasPageChecksums(sqlite3* db) {
  int has = 0;
  return sqlite3_file_control(db, "main", kHasChecksumsOp, &has) == SQLITE_OK && has;
}

int CheckPageReads(sqlite3* db, bool on) {
  int value = on ? 1 : 0;
  return sqlite3_file_control(db, "main", kCheckReadsOp, &value);
}

namespace {

constexpr uint64_t kPrime = 0x9e3779b97f4a7c15u, kMix = 0xff51afd7ed558ccdu;

// The end of both checksums: the lanes, in order, into one word.
uint64_t Fold(const uint64_t* lanes, int count, uint64_t h) {
  for (int i = 0; i < count; ++i) h = (Rotl(h, 27) ^ lanes[i]) * kMix;
  h ^= h >> 33;
  h *= kPrime;
  h ^= h >> 29;
  return h;
}

// The current checksum. Word i of the page (little-endian, 8 bytes) goes to
// lane i % 8: the lane's first sum takes w + lo(w) * hi(w) (its halves'
// product: a 32 x 32-bit multiply, which vector units do several at a time;
// a flipped bit always changes the term), its second sum the first after
// every 64 bytes (so where a word is counts). One pass, no carry from lane to
// lane: a vector unit of any width, or none, computes the same value.
struct Sums {
  uint64_t first[8], second[8];
};

uint64_t Term(uint64_t w) { return w + (w & 0xffffffffu) * (w >> 32); }

// Both sums over the page's whole 64-byte blocks (`blocks` of them), a word
// at a time: the definition, and the way on a processor with no vector unit.
void SumBlocksPlain(const unsigned char* p, size_t blocks, Sums& out) {
  uint64_t a[8] = {}, b[8] = {};
  for (size_t i = 0; i < blocks; ++i, p += 64)
    for (int k = 0; k < 8; ++k) {
      a[k] += Term(Load64(p + 8 * k));
      b[k] += a[k];
    }
  std::memcpy(out.first, a, sizeof a);
  std::memcpy(out.second, b, sizeof b);
}

#if defined(__x86_64__) || defined(__i386__)
// The same sums 2 and 4 lanes at a time (x86 is little-endian: a word's
// bytes load as they are).
[[gnu::target("sse2")]] void SumBlocksSse2(const unsigned char* p, size_t blocks, Sums& out) {
  __m128i a[4], b[4];
  for (int k = 0; k < 4; ++k) a[k] = b[k] = _mm_setzero_si128();
  for (size_t i = 0; i < blocks; ++i, p += 64)
    for (int k = 0; k < 4; ++k) {
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      a[k] = _mm_add_epi64(a[k], _mm_add_epi64(w, _mm_mul_epu32(w, _mm_srli_epi64(w, 32))));
      b[k] = _mm_add_epi64(b[k], a[k]);
    }
  for (int k = 0; k < 4; ++k) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.first + 2 * k), a[k]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.second + 2 * k), b[k]);
  }
}

[[gnu::target("avx2")]] void SumBlocksAvx2(const unsigned char* p, size_t blocks, Sums& out) {
  __m256i a0 = _mm256_setzero_si256(), a1 = a0, b0 = a0, b1 = a0;
  for (size_t i = 0; i < blocks; ++i, p += 64) {
    const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    a0 = _mm256_add_epi64(a0, _mm256_add_epi64(w0, _mm256_mul_epu32(w0, _mm256_srli_epi64(w0, 32))));
    a1 = _mm256_add_epi64(a1, _mm256_add_epi64(w1, _mm256_mul_epu32(w1, _mm256_srli_epi64(w1, 32))));
    b0 = _mm256_add_epi64(b0, a0);
    b1 = _mm256_add_epi64(b1, a1);
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.first), a0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.first + 4), a1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.second), b0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.second + 4), b1);
}
#endif

using SumBlocksFn = void (*)(const unsigned char*, size_t, Sums&);

// Every way this processor has, the widest first: each gives the same sums.
std::vector<SumBlocksFn> SumBlocksWays() {
  std::vector<SumBlocksFn> ways;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) ways.push_back(SumBlocksAvx2);
  if (__builtin_cpu_supports("sse2")) ways.push_back(SumBlocksSse2);
#endif
  ways.push_back(SumBlocksPlain);
  return ways;
}
const SumBlocksFn sum_blocks = SumBlocksWays().front();

uint64_t ChecksumWith(SumBlocksFn sum, std::string_view page) {
  const auto* p = reinterpret_cast<const unsigned char*>(page.data());
  const size_t covered = page.size() > kPageChecksumBytes ? page.size() - kPageChecksumBytes : 0;
  Sums sums;
  const size_t blocks = covered / 64;
  sum(p, blocks, sums);
  // The words after the last whole block: the same terms in lanes 0 up, as
  // one more block; any bytes short of a word, zero-filled, in lane 7.
  size_t at = blocks * 64;
  for (int k = 0; at + 8 <= covered; at += 8, ++k) sums.first[k] += Term(Load64(p + at));
  if (at < covered) {
    unsigned char rest[8] = {};
    std::memcpy(rest, p + at, covered - at);
    sums.first[7] += Term(Load64(rest));
  }
  if (blocks * 64 < covered)
    for (int k = 0; k < 8; ++k) sums.second[k] += sums.first[k];
  uint64_t lanes[16];
  std::memcpy(lanes, sums.first, sizeof sums.first);
  std::memcpy(lanes + 8, sums.second, sizeof sums.second);
  return Fold(lanes, 16, covered ^ 0x5ca1ab1e00000002u);
}

}  // namespace

uint64_t PageChecksumOf(std::string_view page) { return ChecksumWith(sum_blocks, page); }

std::vector<uint64_t> PageChecksumByEveryWay(std::string_view page) {
  std::vector<uint64_t> sums;
  for (SumBlocksFn way : SumBlocksWays()) sums.push_back(ChecksumWith(way, page));
  return sums;
}

uint64_t FirstPageChecksumOf(std::string_view page) {
  const auto* p = reinterpret_cast<const unsigned char*>(page.data());
  const size_t covered = page.size() > kPageChecksumBytes ? page.size() - kPageChecksumBytes : 0;
  // Eight independent lanes (multiplies in flight side by side), each step
  // a bijection of its lane: one changed word always changes the result.
  uint64_t lane[8] = {0x243f6a8885a308d3u, 0x13198a2e03707344u, 0xa4093822299f31d0u, 0x082efa98ec4e6c89u,
                      0x452821e638d01377u, 0xbe5466cf34e90c6cu, 0xc0ac29b7c97c50ddu, 0x3f84d5b5b5470917u};
  size_t at = 0;
  for (; at + 64 <= covered; at += 64)
    for (int k = 0; k < 8; ++k) lane[k] = (Rotl(lane[k], 31) ^ Load64(p + at + 8 * k)) * kPrime;
  for (; at + 8 <= covered; at += 8) lane[0] = (Rotl(lane[0], 31) ^ Load64(p + at)) * kPrime;
  for (; at < covered; ++at) lane[1] = (Rotl(lane[1], 31) ^ p[at]) * kPrime;
  return Fold(lane, 8, covered);
}

bool PageChecksumHolds(std::string_view page) {
  if (page.size() < 2 * kPageChecksumBytes) return false;
  const uint64_t held = Load64(reinterpret_cast<const unsigned char*>(page.data()) + page.size() - kPageChecksumBytes);
  if (held == PageChecksumOf(page)) return true;
  // A page stamped by the first checksum (files made before it changed).
  if (held == FirstPageChecksumOf(page)) return true;
  // A page of zeros was never written (a file grown by a truncate): SQLite
  // judges it as it judges any page, and it is no page of a tree.
  return page.find_first_not_of('\0') == std::string_view::npos;
}

void StampPageChecksum(unsigned char* page, int size, bool big_endian) {
  unsigned char* reserved = page + size - kPageChecksumBytes;
  const uint32_t x1 = Word(reserved, big_endian), y1 = Word(reserved + 4, big_endian);
  const uint32_t x2 = Word(reserved + 8, big_endian), y2 = Word(reserved + 12, big_endian);
  const uint64_t sum = PageChecksumOf({reinterpret_cast<const char*>(page), static_cast<size_t>(size)});
  for (int i = 0; i < 8; ++i) reserved[i] = static_cast<unsigned char>(sum >> (8 * i));
  // The -wal's sum reads (x1, y1), (x2, y2) as two steps s1 += x + s2,
  // s2 += y + s1. With dx = x1 - X1 and dy = y1 - Y1 for the new first pair
  // (X1, Y1), the pair (x2 + 2dx + dy, y2 + dx + dy) leaves both sums as they
  // were, whatever they were before.
  const uint32_t dx = x1 - Word(reserved, big_endian), dy = y1 - Word(reserved + 4, big_endian);
  PutWord(reserved + 8, x2 + 2 * dx + dy, big_endian);
  PutWord(reserved + 12, y2 + dx + dy, big_endian);
}

}  // namespace engine
