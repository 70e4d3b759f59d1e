// The pages of a checksummed data file whose checksums fail
// (page_checksums.h), for check and recover, which read the file with the
// checks of reads off.
#ifndef ENGINE_SRC_LOCAL_DAMAGED_PAGES_H_
#define ENGINE_SRC_LOCAL_DAMAGED_PAGES_H_

#include <sqlite3.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace engine {

struct DamagedPages {
  bool read = false;            // every page was read (through sqlite_dbpage)
  std::vector<int64_t> pages;   // the pages whose checksums fail, in order
  // The row ids the cells of those of them that are table leaves of no
  // table but `table` still name, as far as their cells parse: the rows of
  // `table` that may have changed.
  std::set<int64_t> row_ids;
};

// Every page of the main file of `db` as its current state has it (the
// -wal's frames included), judged by its checksum. Inside the caller's read
// transaction, if any; for a file with checksums only. A damaged table leaf
// is taken for one of `table` unless the tree of another table (the schema
// on page 1, or a table the schema names) reaches it.
DamagedPages FindDamagedPages(sqlite3* db, const char* table = "records");

// "page 5", "3 pages: 5, 6, 15" (the first 20 named).
std::string PageList(const std::vector<int64_t>& pages);

}  // namespace engine

#endif  // ENGINE_SRC_LOCAL_DAMAGED_PAGES_H_
