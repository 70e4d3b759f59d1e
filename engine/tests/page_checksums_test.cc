// The page checksum layer on its own (local/page_checksums.h): the stamp
// keeps the -wal's frame sums, a log recovery keeps every commit of a
// checksummed file, a changed byte is found on read in the file and in the
// -wal, and a file made without checksums reads as before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "local/log_frames.h"
#include "local/page_checksums.h"
#include "local/sqlite_handle.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// The -wal's running sum over `bytes`, as its format defines it.
void LogSum(const unsigned char* bytes, size_t size, bool big_endian, uint32_t* s1, uint32_t* s2) {
  auto word = [&](size_t at) {
    const unsigned char* p = bytes + at;
    return big_endian ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                      : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
  };
  for (size_t at = 0; at < size; at += 8) {
    *s1 += word(at) + *s2;
    *s2 += word(at + 4) + *s1;
  }
}

TEST(PageChecksums, StampKeepsTheLogSumAndEveryChangedByteIsFound) {
  std::mt19937 random(7);
  for (int page_size : {512, 4096, 65536}) {
    for (bool big_endian : {false, true}) {
      SCOPED_TRACE(std::to_string(page_size) + (big_endian ? " big-endian" : " little-endian"));
      std::vector<unsigned char> page(static_cast<size_t>(page_size));
      for (auto& byte : page) byte = static_cast<unsigned char>(random());
      const uint32_t seed1 = random(), seed2 = random();
      uint32_t a1 = seed1, a2 = seed2, b1 = seed1, b2 = seed2;
      LogSum(page.data(), page.size(), big_endian, &a1, &a2);
      std::vector<unsigned char> stamped = page;
      StampPageChecksum(stamped.data(), page_size, big_endian);
      LogSum(stamped.data(), stamped.size(), big_endian, &b1, &b2);
      EXPECT_EQ(a1, b1);
      EXPECT_EQ(a2, b2);
      const std::string_view view(reinterpret_cast<const char*>(stamped.data()), stamped.size());
      EXPECT_TRUE(PageChecksumHolds(view));
      EXPECT_NE(std::memcmp(stamped.data() + page_size - 16, page.data() + page_size - 16, 8), 0);
      EXPECT_EQ(std::memcmp(stamped.data(), page.data(), static_cast<size_t>(page_size) - 16), 0)
          << "only the reserved bytes change";
      // Stamping again changes nothing.
      std::vector<unsigned char> again = stamped;
      StampPageChecksum(again.data(), page_size, big_endian);
      EXPECT_EQ(again, stamped);
      // A change anywhere before the balance bytes: one bit, in every lane and
      // the tail, the checksum itself.
      for (size_t at : {size_t{0}, size_t{8}, size_t{56}, size_t{64}, size_t{100}, page.size() / 2 + 3,
                        page.size() - 17, page.size() - 16, page.size() - 9}) {
        for (unsigned char bit : {0x01, 0x80}) {
          std::string changed(view);
          changed[at] = static_cast<char>(changed[at] ^ bit);
          EXPECT_FALSE(PageChecksumHolds(changed)) << "byte " << at << " bit " << int{bit};
        }
      }
      // Two top bits in one lane do not cancel.
      std::string two(view);
      two[7] = static_cast<char>(two[7] ^ 0x80);
      two[71] = static_cast<char>(two[71] ^ 0x80);
      EXPECT_FALSE(PageChecksumHolds(two));
    }
  }
}

// A page whose bytes follow from their place alone.
std::string FixedPage(size_t size) {
  std::string page(size, '\0');
  for (size_t i = 0; i < size; ++i) page[i] = static_cast<char>((i * 131 + i / 251 + 7) & 0xff);
  return page;
}

// Files move between machines and builds: the checksum of a fixed page is a
// fixed value (worked out apart from this code), by every way this processor
// computes it, and so is the first checksum, which pages of files made
// before it changed still hold.
TEST(PageChecksums, FixedPageHasFixedChecksums) {
  struct Case {
    size_t size;
    uint64_t current, first;
  };
  const Case cases[] = {
      {512, 0x6db769a7d222bcefu, 0xa37dc3b1ba835957u},
      {8192, 0xd43845ff440a490bu, 0x1184aa9db3e55c5eu},
      {65536, 0x5d1ee3493aa1f0b9u, 0xfae3420e9d50e6ffu},
      {8192 + 43, 0x8f7de9ed1e10fe0du, 0xdbf1c35d4ce4fd1du},  // words and bytes after the last whole block
      {20, 0x864741cbbbfcc24fu, 0x1223003d7cec8586u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string page = FixedPage(c.size);
    EXPECT_EQ(PageChecksumOf(page), c.current) << std::hex << PageChecksumOf(page);
    EXPECT_EQ(FirstPageChecksumOf(page), c.first) << std::hex << FirstPageChecksumOf(page);
    for (uint64_t way : PageChecksumByEveryWay(page)) EXPECT_EQ(way, c.current);
  }
  // Every way agrees on pages of random bytes too, at each tail length.
  std::mt19937 random(11);
  for (size_t size = 32; size <= 200; ++size) {
    std::string page(size, '\0');
    for (char& byte : page) byte = static_cast<char>(random());
    for (uint64_t way : PageChecksumByEveryWay(page)) EXPECT_EQ(way, PageChecksumOf(page)) << size;
  }
}

// A page stamped with the first checksum (a file made before it changed)
// still checks, and a changed byte in it is still found.
TEST(PageChecksums, PageOfTheFirstChecksumStillChecks) {
  for (size_t size : {size_t{4096}, size_t{8192}}) {
    std::string page = FixedPage(size);
    const uint64_t first = FirstPageChecksumOf(page);
    for (int i = 0; i < 8; ++i) page[size - 16 + i] = static_cast<char>(first >> (8 * i));
    EXPECT_TRUE(PageChecksumHolds(page));
    for (size_t at : {size_t{0}, size / 3, size - 17}) {
      std::string changed = page;
      changed[at] = static_cast<char>(changed[at] ^ 0x10);
      EXPECT_FALSE(PageChecksumHolds(changed)) << at;
    }
  }
}

class ChecksummedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("page-checksums-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string Path(const char* name) const { return (folder_ / name).string(); }

  // A file of `rows` rows of 300 bytes in transactions of 100, all in its
  // -wal (no checkpoint); `db` stays open.
  void Fill(Connection& db, const std::string& path, int rows, bool checksums) {
    ASSERT_EQ(db.Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), SQLITE_OK);
    if (checksums) {
      ASSERT_EQ(ReservePageChecksums(db.get()), SQLITE_OK);
    }
    ASSERT_EQ(db.Exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                      "CREATE TABLE t(id INTEGER PRIMARY KEY, data BLOB)"),
              SQLITE_OK);
    Statement insert;
    ASSERT_EQ(insert.Prepare(db.get(), "INSERT INTO t(id, data) VALUES (?1, ?2)"), SQLITE_OK);
    for (int id = 0; id < rows; ++id) {
      if (id % 100 == 0) {
        ASSERT_EQ(db.Exec("BEGIN"), SQLITE_OK);
      }
      const std::string data = Row(id);
      Step s(insert);
      s.Int(1, id);
      s.Blob(2, data);
      ASSERT_EQ(s.Run(), SQLITE_OK);
      if (id % 100 == 99 || id + 1 == rows) {
        ASSERT_EQ(db.Exec("COMMIT"), SQLITE_OK);
      }
    }
    EXPECT_EQ(HasPageChecksums(db.get()), checksums);
  }
  static std::string Row(int id) {
    return "ROW-" + std::to_string(id) + std::string(290, static_cast<char>('a' + id % 26));
  }

  // Every row as written, or the SQLite code of the failed read.
  static int ReadAll(Connection& db, int rows) {
    Statement read;
    if (int rc = read.Prepare(db.get(), "SELECT id, data FROM t ORDER BY id"); rc != SQLITE_OK) return rc;
    Step s(read);
    int id = 0, rc;
    while ((rc = s.Next()) == SQLITE_ROW) {
      if (s.ColumnInt(0) != id || s.ColumnBytes(1) != Row(id)) return -1;
      ++id;
    }
    if (rc != SQLITE_DONE) return rc;
    return id == rows ? SQLITE_OK : -2;
  }

  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Spill(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  fs::path folder_;
};

// The fault that loses commits: a checksum written after SQLite summed the
// frame makes the frame fail at the next log recovery. A copy of the file
// and its -wal taken while the writer holds them (as a kill leaves them,
// without the -shm) recovers every commit, and every page checks.
TEST_F(ChecksummedFile, LogRecoveryKeepsEveryCommit) {
  constexpr int kRows = 2000;
  Connection db;
  ASSERT_NO_FATAL_FAILURE(Fill(db, Path("f.db"), kRows, true));
  const std::string file = Slurp(Path("f.db")), log = Slurp(Path("f.db-wal"));
  ASSERT_GT(log.size(), 100000u) << "the rows are in the log";
  Spill(Path("copy.db"), file);
  Spill(Path("copy.db-wal"), log);
  db.Close();

  const LogFrames frames = ReadLogFrames(Path("copy.db"));
  EXPECT_EQ(frames.checking, frames.frames);
  EXPECT_EQ(frames.commits, kRows / 100 + 1) << "the table's and the rows' commits";
  const size_t page = 4096;
  for (int64_t frame = 0; frame < frames.frames; ++frame) {
    const size_t at = 32 + static_cast<size_t>(frame) * (page + 24) + 24;
    EXPECT_TRUE(PageChecksumHolds(std::string_view(log).substr(at, page))) << "frame " << frame + 1;
  }
  Connection copy;
  ASSERT_EQ(copy.Open(Path("copy.db"), SQLITE_OPEN_READWRITE), SQLITE_OK);
  EXPECT_EQ(ReadAll(copy, kRows), SQLITE_OK);
  // Folded into the file: every page of it checks.
  ASSERT_EQ(copy.Exec("PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
  copy.Close();
  const std::string folded = Slurp(Path("copy.db"));
  ASSERT_GT(folded.size(), kRows * 300u);
  for (size_t at = 0; at < folded.size(); at += page)
    EXPECT_TRUE(PageChecksumHolds(std::string_view(folded).substr(at, page))) << "page " << at / page + 1;
}

// One changed byte of a row, in the file or in a frame of the -wal that a
// reader with the writers' index reads: the read fails, never gives the row.
TEST_F(ChecksummedFile, ChangedByteIsFoundOnRead) {
  constexpr int kRows = 300;
  struct Case {
    const char* name;
    bool in_log;
  };
  for (const Case& test : {Case{"in the file", false}, Case{"in the log", true}}) {
    SCOPED_TRACE(test.name);
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(Path("d.db") + suffix);
    Connection writer;
    ASSERT_NO_FATAL_FAILURE(Fill(writer, Path("d.db"), kRows, true));
    if (!test.in_log) {
      ASSERT_EQ(writer.Exec("PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
      writer.Close();
    }
    const std::string name = Path("d.db") + (test.in_log ? "-wal" : "");
    std::string bytes = Slurp(name);
    // The last frame that holds the row is the one a reader reads.
    const size_t at = bytes.rfind("ROW-123");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 8] ^= 0x01;
    {
      std::fstream out(name, std::ios::in | std::ios::out | std::ios::binary);
      out.seekp(static_cast<std::streamoff>(at + 8));
      out.put(bytes[at + 8]);
    }
    Connection reader;
    ASSERT_EQ(reader.Open(Path("d.db"), SQLITE_OPEN_READWRITE), SQLITE_OK);
    EXPECT_EQ(ReadAll(reader, kRows), SQLITE_IOERR_DATA);
    EXPECT_EQ(StatusFromSqlite(SQLITE_IOERR_DATA), kIoError);
    // With the checks off the changed row is read as it now is.
    ASSERT_EQ(CheckPageReads(reader.get(), false), SQLITE_OK);
    EXPECT_EQ(ReadAll(reader, kRows), -1);
  }
}

// A device without power-safe overwrites and with 8 KiB sectors, under the
// checking layer, on a file of 512-byte pages: SQLite pads each commit to a
// sector and splits the frame that crosses it at the sync point, anywhere
// in the frame, some of the splits among its page's reserved bytes. Counts the splits that fell
// there (a write of SQLite's own ending in a frame page's last 16 bytes).
constexpr int kSmallPage = 512;  // frames far smaller than a sector: splits fall anywhere in them
sqlite3_vfs* real_vfs = nullptr;
sqlite3_vfs sector_vfs;
int splits_in_reserve = 0;
struct SectorFile {
  sqlite3_file base;
  sqlite3_file* real;
  bool log;
};
sqlite3_file* RealOf(sqlite3_file* file) { return reinterpret_cast<SectorFile*>(file)->real; }
int SectorClose(sqlite3_file* f) {
  int rc = RealOf(f)->pMethods->xClose(RealOf(f));
  sqlite3_free(RealOf(f));
  return rc;
}
int SectorRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
  return RealOf(f)->pMethods->xRead(RealOf(f), b, n, o);
}
int SectorWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  if (reinterpret_cast<SectorFile*>(f)->log && o >= 56) {
    const sqlite3_int64 end = o + n, frame = (end - 32 - 1) / (kSmallPage + 24);
    const sqlite3_int64 page_end = 32 + (frame + 1) * (kSmallPage + 24);
    if (page_end - end > 0 && page_end - end < 16 && end - (page_end - kSmallPage) > 16) ++splits_in_reserve;
  }
  return RealOf(f)->pMethods->xWrite(RealOf(f), b, n, o);
}
int SectorTruncate(sqlite3_file* f, sqlite3_int64 n) { return RealOf(f)->pMethods->xTruncate(RealOf(f), n); }
int SectorSync(sqlite3_file* f, int flags) { return RealOf(f)->pMethods->xSync(RealOf(f), flags); }
int SectorFileSize(sqlite3_file* f, sqlite3_int64* n) { return RealOf(f)->pMethods->xFileSize(RealOf(f), n); }
int SectorLock(sqlite3_file* f, int l) { return RealOf(f)->pMethods->xLock(RealOf(f), l); }
int SectorUnlock(sqlite3_file* f, int l) { return RealOf(f)->pMethods->xUnlock(RealOf(f), l); }
int SectorReserved(sqlite3_file* f, int* out) { return RealOf(f)->pMethods->xCheckReservedLock(RealOf(f), out); }
int SectorControl(sqlite3_file* f, int op, void* arg) { return RealOf(f)->pMethods->xFileControl(RealOf(f), op, arg); }
int SectorSize(sqlite3_file*) { return 8192; }
int SectorDevice(sqlite3_file* f) {
  return RealOf(f)->pMethods->xDeviceCharacteristics(RealOf(f)) & ~SQLITE_IOCAP_POWERSAFE_OVERWRITE;
}
int SectorShmMap(sqlite3_file* f, int r, int n, int e, void volatile** out) {
  return RealOf(f)->pMethods->xShmMap(RealOf(f), r, n, e, out);
}
int SectorShmLock(sqlite3_file* f, int o, int n, int flags) {
  return RealOf(f)->pMethods->xShmLock(RealOf(f), o, n, flags);
}
void SectorShmBarrier(sqlite3_file* f) { RealOf(f)->pMethods->xShmBarrier(RealOf(f)); }
int SectorShmUnmap(sqlite3_file* f, int d) { return RealOf(f)->pMethods->xShmUnmap(RealOf(f), d); }
const sqlite3_io_methods kSectorMethods = {
    2, SectorClose, SectorRead, SectorWrite, SectorTruncate, SectorSync, SectorFileSize, SectorLock, SectorUnlock,
    SectorReserved, SectorControl, SectorSize, SectorDevice, SectorShmMap, SectorShmLock, SectorShmBarrier,
    SectorShmUnmap, nullptr, nullptr};
int SectorOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out) {
  auto* f = reinterpret_cast<SectorFile*>(file);
  f->base.pMethods = nullptr;
  f->log = (flags & SQLITE_OPEN_WAL) != 0;
  f->real = static_cast<sqlite3_file*>(sqlite3_malloc(real_vfs->szOsFile));
  std::memset(f->real, 0, static_cast<size_t>(real_vfs->szOsFile));
  int rc = real_vfs->xOpen(real_vfs, name, f->real, flags, out);
  if (rc != SQLITE_OK) {
    if (f->real->pMethods) f->real->pMethods->xClose(f->real);
    sqlite3_free(f->real);
    return rc;
  }
  f->base.pMethods = &kSectorMethods;
  return SQLITE_OK;
}

TEST_F(ChecksummedFile, FramesSplitAtTheSyncPointKeepEveryCommit) {
  ASSERT_NE(PageChecksumVfs(), nullptr);  // registered over the real default
  real_vfs = sqlite3_vfs_find(nullptr);
  sector_vfs = *real_vfs;
  sector_vfs.zName = "sector-512";
  sector_vfs.szOsFile = static_cast<int>(sizeof(SectorFile));
  sector_vfs.xOpen = SectorOpen;
  sector_vfs.pNext = nullptr;
  ASSERT_EQ(sqlite3_vfs_register(&sector_vfs, 1), SQLITE_OK);  // the layer's parent from now on
  constexpr int kRows = 400;
  {
    Connection db;
    ASSERT_EQ(db.Open(Path("s.db"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), SQLITE_OK);
    // Small pages, not the sector's size SQLite would take.
    ASSERT_EQ(db.Exec(("PRAGMA page_size = " + std::to_string(kSmallPage)).c_str()), SQLITE_OK);
    ASSERT_EQ(ReservePageChecksums(db.get()), SQLITE_OK);
    ASSERT_EQ(db.Exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA wal_autocheckpoint = 0;"
                      "CREATE TABLE t(id INTEGER PRIMARY KEY, data BLOB)"),
              SQLITE_OK);
    Statement insert;
    ASSERT_EQ(insert.Prepare(db.get(), "INSERT INTO t(id, data) VALUES (?1, ?2)"), SQLITE_OK);
    for (int id = 0; id < kRows; ++id) {  // a commit each
      const std::string data = Row(id);
      Step s(insert);
      s.Int(1, id);
      s.Blob(2, data);
      ASSERT_EQ(s.Run(), SQLITE_OK);
    }
    Spill(Path("copy.db"), Slurp(Path("s.db")));
    Spill(Path("copy.db-wal"), Slurp(Path("s.db-wal")));
  }
  sqlite3_vfs_unregister(&sector_vfs);
  sqlite3_vfs_register(real_vfs, 1);
  EXPECT_GT(splits_in_reserve, 0) << "no split fell among the reserved bytes";
  const LogFrames frames = ReadLogFrames(Path("copy.db"));
  EXPECT_EQ(frames.broken_at, 0);
  EXPECT_EQ(frames.checking, frames.frames) << "every frame, the split ones too, sums right";
  Connection copy;
  ASSERT_EQ(copy.Open(Path("copy.db"), SQLITE_OPEN_READWRITE), SQLITE_OK);
  EXPECT_EQ(ReadAll(copy, kRows), SQLITE_OK);
}

// A file whose pages carry the first checksum (made before it changed)
// reads whole through the layer, a changed byte in it still answers
// SQLITE_IOERR_DATA, and a page it writes now carries the current one.
TEST_F(ChecksummedFile, FileOfTheFirstChecksumStillChecks) {
  constexpr int kRows = 300;
  {
    Connection writer;
    ASSERT_NO_FATAL_FAILURE(Fill(writer, Path("d.db"), kRows, true));
    ASSERT_EQ(writer.Exec("PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
  }
  std::string bytes = Slurp(Path("d.db"));
  const size_t page_size = size_t{static_cast<unsigned char>(bytes[16])} << 8 | static_cast<unsigned char>(bytes[17]);
  ASSERT_EQ(bytes.size() % page_size, 0u);
  for (size_t at = 0; at < bytes.size(); at += page_size) {
    const uint64_t first = FirstPageChecksumOf(std::string_view(bytes).substr(at, page_size));
    for (size_t i = 0; i < 8; ++i) bytes[at + page_size - 16 + i] = static_cast<char>(first >> (8 * i));
  }
  Spill(Path("d.db"), bytes);
  {
    Connection reader;
    ASSERT_EQ(reader.Open(Path("d.db"), SQLITE_OPEN_READWRITE), SQLITE_OK);
    EXPECT_EQ(ReadAll(reader, kRows), SQLITE_OK);
    ASSERT_EQ(reader.Exec("UPDATE t SET data = data || 'x' WHERE id = 0"), SQLITE_OK);
    ASSERT_EQ(reader.Exec("UPDATE t SET data = substr(data, 1, length(data) - 1) WHERE id = 0"), SQLITE_OK);
    ASSERT_EQ(reader.Exec("PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
  }
  const std::string updated = Slurp(Path("d.db"));
  size_t current = 0;
  for (size_t at = 0; at < updated.size(); at += page_size) {
    const std::string_view page = std::string_view(updated).substr(at, page_size);
    uint64_t held = 0;
    std::memcpy(&held, page.data() + page_size - 16, sizeof held);  // little-endian, as on every tested host
    if (held == PageChecksumOf(page)) ++current;
  }
  EXPECT_GT(current, 0u) << "a page written now carries the current checksum";
  bytes = updated;
  const size_t at = bytes.rfind("ROW-123");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 8] ^= 0x01;
  Spill(Path("d.db"), bytes);
  Connection reader;
  ASSERT_EQ(reader.Open(Path("d.db"), SQLITE_OPEN_READWRITE), SQLITE_OK);
  EXPECT_EQ(ReadAll(reader, kRows), SQLITE_IOERR_DATA);
}

TEST_F(ChecksummedFile, FileWithoutChecksumsReadsAsBefore) {
  Connection db;
  ASSERT_NO_FATAL_FAILURE(Fill(db, Path("old.db"), 300, false));
  ASSERT_EQ(db.Exec("PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
  db.Close();
  std::string bytes = Slurp(Path("old.db"));
  EXPECT_EQ(bytes[20], 0) << "no bytes reserved";
  const size_t at = bytes.find("ROW-123");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 8] ^= 0x01;
  Spill(Path("old.db"), bytes);
  ASSERT_EQ(db.Open(Path("old.db"), SQLITE_OPEN_READWRITE), SQLITE_OK);
  EXPECT_FALSE(HasPageChecksums(db.get()));
  EXPECT_EQ(ReadAll(db, 300), -1) << "no checksum: the change goes unseen, as before";
}

}  // namespace
}  // namespace engine
