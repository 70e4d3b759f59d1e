// A checksum on every page of a data file, kept in the page's reserved bytes
// and checked by a VFS layer every connection of the engine opens through.
//
// The invariants:
//   1. A file carries checksums when its header reserves kPageChecksumBytes
//      at the end of every page (header byte 20); files without keep working
//      through the same layer untouched. The mark kMarkPageChecksums says
//      the same in the file's own tables, so a header that lost it is found.
//   2. The reserved bytes of a page: its checksum (8 bytes, over every byte
//      before the reserved ones), then 8 bytes of balance. The layer fills
//      both on every write of a whole page, to the file or to a frame of its
//      -wal; SQLite itself never reads them. A page holding the checksum
//      of the first function (files made before the current one) passes
//      too; every write stamps the current one.
//   3. SQLite sums each -wal frame (its header and page) before it hands the
//      page over, and a log recovery drops every frame from the first one
//      whose sum fails. The balance bytes are chosen so that the frame's sum
//      over the written page equals SQLite's sum over the page it had:
//      whatever the running sum before them, the log's sum reads the last 16
//      bytes as two pairs of words, and two pairs have room to carry our
//      checksum in the first and undo its change in the second. So no frame
//      SQLite wrote stops checking because of the checksum (the fault of a
//      checksum written after the log summed the frame: commits lost at the
//      next recovery).
//      A frame SQLite writes in two pieces (split at its sync point on a
//      device without power-safe overwrites: only padding frames, copies of
//      the commit frame) is stamped at its second piece, with its first piece
//      read back from the -wal.
//   4. A page of zeros passes (a file grown by a truncate has them; SQLite's
//      own checks refuse one on a tree). A read of a whole page from the
//      file, or of a frame's page from the -wal, whose checksum fails answers
//      SQLITE_IOERR_DATA: no caller gets the damaged bytes. A frame read
//      with its header (log recovery) is not checked: its page is checked
//      when it is read as a page.
//   5. The layer serves no memory-mapped pages (its methods stop before
//      xFetch), so every page comes through a checked read.
//   6. Check and recover turn the checks off for their own connection and
//      judge every page themselves (PageChecksumHolds).
#ifndef ENGINE_SRC_LOCAL_PAGE_CHECKSUMS_H_
#define ENGINE_SRC_LOCAL_PAGE_CHECKSUMS_H_

#include <sqlite3.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

inline constexpr int kPageChecksumBytes = 16;

// The name of the checking layer, registered on the first call (never as
// SQLite's default: it runs on whatever the default is when a file opens).
const char* PageChecksumVfs();

// On a connection to a file not yet written: every page gets its checksum.
int ReservePageChecksums(sqlite3* db);
// Whether the main file of `db` carries checksums (its header says so).
bool HasPageChecksums(sqlite3* db);
// Turns the checks of reads off (or on again) for the file of `db`.
int CheckPageReads(sqlite3* db, bool on);

// The checksum of the page `page` (its whole image), as every write stamps it.
uint64_t PageChecksumOf(std::string_view page);
// PageChecksumOf computed by every way this processor has (its vector
// units, and none): each must give the same value.
std::vector<uint64_t> PageChecksumByEveryWay(std::string_view page);
// The first checksum, still accepted on a read (invariant 2).
uint64_t FirstPageChecksumOf(std::string_view page);
// Whether the checksum the page `page` holds is its own.
bool PageChecksumHolds(std::string_view page);
// Writes the checksum of `page` (size bytes) into its reserved bytes, with
// the balance that keeps the -wal's sum over it (invariant 3) for a log
// whose sums read big-endian words (`big_endian`) or little-endian ones.
void StampPageChecksum(unsigned char* page, int size, bool big_endian);

}  // namespace engine

#endif  // ENGINE_SRC_LOCAL_PAGE_CHECKSUMS_H_
