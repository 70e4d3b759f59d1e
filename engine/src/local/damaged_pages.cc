/*
 * Finds the pages of a database whose checksums fail and salvages from them the row ids that rows
 * of one table may have had. FindDamagedPages first has PagesOfOtherTables walk the b-trees of the
 * other tables, then scans the pages in number order and tests each checksum. A failing page is
 * listed in either case, but LeafRowIds parses its cells only when that walk did not reach it. The
 * bytes parsed may be damaged, so cell offsets read from a page are checked against its usable end
 * before use.
 */
#include "local/damaged_pages.h"

#include <string_view>

#include "local/page_checksums.h"

namespace engine {

namespace {

constexpr int kTableLeaf = 13;

unsigned Be16(std::string_view p, size_t at) {
  // The casts to unsigned char come first because plain char may be signed: bytes 0x01 0x90 must
  // give 400.
  return static_cast<unsigned>(static_cast<unsigned char>(p[at])) << 8 | static_cast<unsigned char>(p[at + 1]);
}

// A SQLite varint at `*at` within `end`; false when it runs past it.
bool Varint(std::string_view p, size_t* at, size_t end, int64_t* value) {
  uint64_t v = 0;
  for (int i = 0; i < 9; ++i) {
    if (*at >= end) return false;
    const auto byte = static_cast<unsigned char>(p[(*at)++]);
    // The ninth byte gives all eight of its bits; the earlier ones give seven each, their high bit
    // saying that more follow. Bytes 0x81 0x00 give 1, then 1 << 7 | 0 = 128.
    if (i == 8) {
      v = (v << 8) | byte;
      break;
    }
    v = (v << 7) | (byte & 0x7f);
    if (!(byte & 0x80)) break;
  }
  *value = static_cast<int64_t>(v);
  return true;
}

// The row ids of the cells of a table leaf page, as far as they parse.
void LeafRowIds(std::string_view page, int64_t number, std::set<int64_t>* ids) {
  // Page 1 starts with the 100-byte database header, so its b-tree header comes after that.
  const size_t header = number == 1 ? 100 : 0;
  const size_t usable = page.size() - kPageChecksumBytes;
  if (header + 8 > usable || static_cast<unsigned char>(page[header]) != kTableLeaf) return;
  const unsigned cells = Be16(page, header + 3);
  for (unsigned i = 0; i < cells; ++i) {
    const size_t pointer = header + 8 + 2 * size_t{i};
    if (pointer + 2 > usable) return;
    size_t at = Be16(page, pointer);
    int64_t length = 0, id = 0;
    // A table leaf cell starts with its payload length, then the row id. A cell that does not
    // parse is skipped alone, since later pointers may still be good.
    if (at < header + 8 || !Varint(page, &at, usable, &length) || !Varint(page, &at, usable, &id)) continue;
    ids->insert(id);
  }
}

constexpr int kTableInterior = 5;

unsigned Be32(std::string_view p, size_t at) {
  return Be16(p, at) << 16 | Be16(p, at + 2);
}

std::string PageOf(sqlite3_stmt* read, int64_t number) {
  sqlite3_reset(read);
  sqlite3_bind_int64(read, 1, number);
  if (sqlite3_step(read) != SQLITE_ROW) return {};
  const auto* data = static_cast<const char*>(sqlite3_column_blob(read, 0));
  // Copied, because the blob's memory lasts only until the statement is stepped or reset again.
  return std::string(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(read, 0)));
}

// The pages the rowid tables other than `table` reach from their roots:
// the schema's (page 1) and each other table's the schema names, as far as
// their interior pages read.
std::set<int64_t> PagesOfOtherTables(sqlite3* db, const char* table) {
  std::set<int64_t> reached;
  std::vector<int64_t> pending = {1};
  sqlite3_stmt* roots = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE type = 'table' AND name <> ?1", -1, &roots,
                         nullptr) == SQLITE_OK) {
    sqlite3_bind_text(roots, 1, table, -1, SQLITE_STATIC);
    while (sqlite3_step(roots) == SQLITE_ROW) pending.push_back(sqlite3_column_int64(roots, 0));
  }
  sqlite3_finalize(roots);
  sqlite3_stmt* read = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT data FROM sqlite_dbpage WHERE pgno = ?1", -1, &read, nullptr) != SQLITE_OK)
    return reached;
  while (!pending.empty()) {
    const int64_t number = pending.back();
    pending.pop_back();
    // Drops root page 0, which virtual tables have, and pages already seen, so a damaged pointer
    // leading back up the tree cannot loop for ever.
    if (number <= 0 || !reached.insert(number).second) continue;
    const std::string page = PageOf(read, number);
    const size_t header = number == 1 ? 100 : 0;
    // A page that is not a table interior stays in the reached set but leads no further.
    if (page.size() <= header + 12 + kPageChecksumBytes ||
        static_cast<unsigned char>(page[header]) != kTableInterior)
      continue;
    const size_t usable = page.size() - kPageChecksumBytes;
    pending.push_back(Be32(page, header + 8));  // the right-most child
    const unsigned cells = Be16(page, header + 3);
    for (unsigned i = 0; i < cells; ++i) {
      const size_t pointer = header + 12 + 2 * size_t{i};
      if (pointer + 2 > usable) break;
      const size_t at = Be16(page, pointer);
      // An interior cell begins with the four-byte number of its left child.
      if (at + 4 <= usable) pending.push_back(Be32(page, at));
    }
  }
  sqlite3_finalize(read);
  return reached;
}

}  // namespace

DamagedPages FindDamagedPages(sqlite3* db, const char* table) {
  DamagedPages found;
  const std::set<int64_t> others = PagesOfOtherTables(db, table);
  sqlite3_stmt* pages = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT pgno, data FROM sqlite_dbpage ORDER BY pgno", -1, &pages, nullptr) != SQLITE_OK)
    return found;
  int rc;
  while ((rc = sqlite3_step(pages)) == SQLITE_ROW) {
    const int64_t number = sqlite3_column_int64(pages, 0);
    const auto* data = static_cast<const char*>(sqlite3_column_blob(pages, 1));
    const std::string_view page(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(pages, 1)));
    if (PageChecksumHolds(page)) continue;
    found.pages.push_back(number);
    if (!others.count(number)) LeafRowIds(page, number, &found.row_ids);
  }
  // An error midway leaves this false, while the pages found so far are kept.
  found.read = rc == SQLITE_DONE;
  sqlite3_finalize(pages);
  return found;
}

std::string PageList(const std::vector<int64_t>& pages) {
  if (pages.size() == 1) return "page " + std::to_string(pages[0]);
  std::string list = std::to_string(pages.size()) + " pages: ";
  for (size_t i = 0; i < pages.size() && i < 20; ++i) list += (i ? ", " : "") + std::to_string(pages[i]);
  return list + (pages.size() > 20 ? " and more" : "");
}

}  // namespace engine
