// RecordSalvage (engine/data_file.h), on SQLite's recovery extension.
//
// The damaged file is never opened: it and its -wal are copied into a
// private folder, and the copy is read there. SQLite's recovery extension
// reads the copy page by page (through the sqlite_dbpage table) into a new
// database of the same tables, as much of each as its pages still hold:
// records from damaged pages, a truncated file, a broken schema. Rows that
// no table's tree reaches any more go into its lost_and_found table.
//
// What is saved and what is counted (the invariants):
//   1. Every record of the recovered records table, in id order, whatever
//      its length (a record of the wrong length is counted, not saved).
//   2. A row found only off the tree (lost_and_found, shaped as a records
//      row) is saved when a key entry names its id, never otherwise: pages
//      off every tree may be freelist pages, which hold deleted records.
//   3. Every id a key entry names that 1 and 2 did not give is lost, and
//      named with its position.
//   4. The losses are exact when the damaged file's records tree or its
//      entries tree reads through whole (a scan of it meets no error): every
//      record has an entry in every key, so either names them all. Else (a
//      truncation, say) a record no readable structure names may be
//      missing, and the count is a lower bound (losses_counted() false).
//   5. A part of a transaction over several files that waits in the file's
//      journal (live, its mark not in the file) is put into the recovered
//      copy first, as recovery would put it into the file, when its
//      transaction reached the commit point; one that did not is no part of
//      the file. One that cannot be decided or read has its records counted
//      lost; a journal that cannot be read leaves the count a lower bound.
//   6. In a file with page checksums (page_checksums.h; by its header or,
//      where the header lost them, by its mark) the copy is read with the
//      checks off, and every record whose id a cell of a table leaf page
//      with a failing checksum names, outside the trees of the other
//      tables, is given as doubtful(): it may have changed. A damaged page whose cells do not parse gives
//      none; its records are lost, or found off the tree (2), as before.
//   7. A definition whose page gives no row is rebuilt in the recovered
//      copy: the record length that most records read have (the others are
//      counted, as in 1), the format from the tables the file holds, the
//      keys and their segments from their own tables. Without a record it
//      cannot be, and the salvage says why; without the tables of records
//      and keys the file is none of ours (NOT_A_RECORD_FILE).
#include <sqlite3recover.h>

#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "engine/data_file.h"
#include "core/auto_number.h"
#include "core/definition.h"
#include "local/check_open.h"
#include "local/commit_journal.h"
#include "local/damaged_pages.h"
#include "local/journal_file.h"
#include "local/page_checksums.h"
#include "local/sql.h"
#include "local/sqlite_handle.h"
#include "local/sqlite_store.h"
#include "platform/file_identity.h"

namespace engine {

namespace {

constexpr size_t kMaxProblemLines = 100;
constexpr const char* kLostAndFound = "lost_and_found";
// Whether the file of `db` has the mark of page checksums.
bool MarkedForChecksums(Connection& db) {
  Statement mark;
  if (mark.Prepare(db.get(), sql::kMarkSet) != SQLITE_OK) return false;
  Step s(mark);
  s.Text(1, kMarkPageChecksums);
  return s.Next() == SQLITE_ROW;
}

// Whether the recovered copy `db` has a table of that name.
bool HasTable(Connection& db, const char* name) {
  Statement find;
  if (find.Prepare(db.get(), "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1") != SQLITE_OK)
    return false;
  Step s(find);
  s.Text(1, name);
  return s.Next() == SQLITE_ROW;
}

// The definition row of the recovered copy `db`, which has tables of
// records and keys, written again (7): the record length most records
// have, and the format the file's tables show. False, with `why`, when no
// record gives the length.
bool RebuildDefinitionRow(Connection& db, std::string* how, std::string* why) {
  Statement lengths;
  int64_t length = 0, having = 0, total = 0;
  if (lengths.Prepare(db.get(), "SELECT length(data), count(*), (SELECT count(*) FROM records) FROM records"
                                " GROUP BY 1 ORDER BY 2 DESC, 1 LIMIT 1") == SQLITE_OK) {
    Step s(lengths);
    if (s.Next() == SQLITE_ROW) {
      length = s.ColumnInt(0);
      having = s.ColumnInt(1);
      total = s.ColumnInt(2);
    }
  }
  if (length <= 0) {
    *why = "its definition's page is unreadable, and no record is left to tell the record length";
    return false;
  }
  const int format = HasTable(db, "marks")          ? kMarksFormatVersion
                     : HasTable(db, "key_segments") ? kSegmentsFormatVersion
                     : HasTable(db, "layout")       ? 2
                                                    : kOldestFormatVersion;
  if (!HasTable(db, "definition") &&
      db.Exec("CREATE TABLE definition(format INTEGER NOT NULL, record_length INTEGER NOT NULL)") != SQLITE_OK)
    return false;
  Statement insert;
  if (db.Exec("DELETE FROM definition") != SQLITE_OK || insert.Prepare(db.get(), sql::kInsertDefinition) != SQLITE_OK)
    return false;
  Step s(insert);
  s.Int(1, format);
  s.Int(2, length);
  if (s.Run() != SQLITE_OK) return false;
  *how = "record length " + std::to_string(length) + " (that of " + std::to_string(having) + " of the " +
         std::to_string(total) + " records read), format " + std::to_string(format) +
         " (the tables it holds), the keys from its table of keys";
  return true;
}

// True when every row `text` selects from `db` reads without an error.
bool TreeReads(Connection& db, const char* text) {
  Statement scan;
  if (scan.Prepare(db.get(), text) != SQLITE_OK) return false;
  Step s(scan);
  int rc;
  while ((rc = s.Next()) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE;
}

// The private folder, removed with what it holds when the salvage ends
// (after its connection and statements, declared after it, are closed).
struct FolderOfCopies {
  ~FolderOfCopies() {
    if (path.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
  std::string path;
};

class SqliteRecordSalvage final : public RecordSalvage {
 public:
  Status Open(const std::string& path, std::string* why);

  const FileDefinition& definition() const override { return definition_; }
  const std::string& layout() const override { return layout_; }
  Status Next(std::string* record) override;
  int64_t unreadable() const override { return unreadable_; }
  bool losses_counted() const override { return counted_; }
  const std::vector<std::string>& problems() const override { return problems_; }
  int64_t auto_number_counter() const override { return counter_; }
  int pending_parts_applied() const override { return parts_applied_; }
  bool doubtful() const override { return doubtful_now_; }

 private:
  // The parts pending in the journal of the file at `path`, into the copy (5).
  void ApplyPendingParts(const std::string& path);
  bool ApplyPart(const RedoPart& part);
  void Problem(std::string line);
  // A record read; false (counted) when it is of the wrong length.
  bool Take(int64_t id, std::string data, std::string* record);
  // After the last record: every named id not given is lost (3).
  void CountLost();

  FolderOfCopies folder_;
  Connection out_;
  FileDefinition definition_;
  std::string layout_;
  Statement records_, orphans_;
  int stage_ = 0;  // 0 records, 1 orphans, 2 done
  bool stage_orphans_ = true;
  std::set<int64_t> named_, given_;
  bool counted_ = true;
  int64_t unreadable_ = 0;
  std::vector<std::string> problems_;
  int64_t counter_ = -1;
  int parts_applied_ = 0;
  std::set<int64_t> doubtful_;  // ids on pages whose checksums fail (6)
  bool doubtful_now_ = false;
};

Status SqliteRecordSalvage::Open(const std::string& name, std::string* why) {
  std::string path;
  if (Status status = ResolveExistingFile(name, &path); status != kOk) return status;
  folder_.path = MakePrivateFolder();
  if (folder_.path.empty()) return kIoError;
  const std::string in_path = folder_.path + "/damaged", out_path = folder_.path + "/recovered";
  if (!CopyWithLog(path, in_path)) return kPermissionDenied;
  {
    Connection in;
    if (in.Open(in_path, SQLITE_OPEN_READWRITE) != SQLITE_OK) return kIoError;
    CheckPageReads(in.get(), false);
    // By the header, or by the mark where the header lost the reserve.
    if (HasPageChecksums(in.get()) || MarkedForChecksums(in)) {
      const DamagedPages damaged = FindDamagedPages(in.get());
      doubtful_ = damaged.row_ids;
      if (!damaged.pages.empty())
        Problem("the checksum fails on " + PageList(damaged.pages) + ": the bytes changed after they were written");
    }
    counted_ = TreeReads(in, sql::kSalvageRecordsTree) ||
               TreeReads(in, sql::kAllEntries);
    sqlite3_recover* recover = sqlite3_recover_init(in.get(), "main", out_path.c_str());
    if (!recover) return kIoError;
    int on = 1;
    sqlite3_recover_config(recover, SQLITE_RECOVER_ROWIDS, &on);
    sqlite3_recover_config(recover, SQLITE_RECOVER_LOST_AND_FOUND, const_cast<char*>(kLostAndFound));
    sqlite3_recover_run(recover);
    const int rc = sqlite3_recover_finish(recover);
    if (rc != SQLITE_OK) Problem(std::string("the page reader stopped early: ") + sqlite3_errstr(rc));
  }
  if (out_.Open(out_path, SQLITE_OPEN_READWRITE) != SQLITE_OK) return kIoError;
  // The recovered copy is ours; its header may not have come through.
  out_.Exec(sql::kSetApplicationId);
  int format = 0;
  if (Status status = ReadDefinition(out_, &definition_, &format); status != kOk) {
    // The definition's own page gave no row (7): rebuilt from the rest.
    std::string how;
    if (status != kNotARecordFile) return kIoError;
    // No table of records or keys: no data file of ours, or nothing of one left.
    if (!HasTable(out_, "records") || !HasTable(out_, "keys")) return kNotARecordFile;
    if (!RebuildDefinitionRow(out_, &how, why)) return kIoError;
    if (ReadDefinition(out_, &definition_, &format) != kOk) {
      *why = "its definition's row was rebuilt (" + how + "), but its table of keys cannot be read with it";
      return kIoError;
    }
    Problem("the definition cannot be read from its page; rebuilt from what the file still holds: " + how);
  }
  if (ReadLayout(out_, format, &layout_) != kOk) {
    layout_.clear();
    Problem("the layout the file keeps cannot be read");
  }
  ApplyPendingParts(path);
  {
    Statement named;
    if (named.Prepare(out_.get(), sql::kSalvageNamedIds) == SQLITE_OK) {
      Step s(named);
      int rc;
      while ((rc = s.Next()) == SQLITE_ROW) named_.insert(s.ColumnInt(0));
      if (rc != SQLITE_DONE) Problem("the key indexes cannot all be read");
    } else {
      Problem("the key indexes cannot be read");
    }
  }
  if (AutoNumberKey(definition_) >= 0) {
    Statement counter;
    if (counter.Prepare(out_.get(), sql::kNumberCounterOf) == SQLITE_OK) {
      Step s(counter);
      s.Text(1, kMarkAutoNumberedKeys);
      if (s.Next() == SQLITE_ROW) counter_ = s.ColumnInt(0);
    }
    if (counter_ < 0) Problem("the counter of the autoinc key cannot be read: the new file's starts past the numbers saved");
  }
  if (records_.Prepare(out_.get(), sql::kSalvageRecords) != SQLITE_OK) return kIoError;
  // No lost_and_found table when every page was on a tree.
  if (orphans_.Prepare(out_.get(), sql::kSalvageOrphans) != SQLITE_OK) stage_orphans_ = false;
  return kOk;
}

void SqliteRecordSalvage::ApplyPendingParts(const std::string& path) {
  const std::string name = path + kJournalSuffix;
  if (JournalSize(name) <= kEmptyJournalSize) return;
  JournalFile journal;
  std::string bytes;
  if (!journal.Open(name, false) || !journal.ReadAll(&bytes)) {
    counted_ = false;
    Problem("its journal " + name + " cannot be read: a transaction's part waiting there may be lost");
    return;
  }
  Statement mark;
  const bool marks_read = mark.Prepare(out_.get(), sql::kMarkOf) == SQLITE_OK;
  for (const JournalRecord& record : ParseJournal(bytes, nullptr)) {
    if (record.state != kRecordLive) continue;
    if (marks_read) {
      Step s(mark);
      const std::string mark_name = MarkName(record.txid);
      s.Blob(1, mark_name);
      if (s.Next() == SQLITE_ROW) continue;  // in the file already
    }
    const CommitPoint reached = ReachedCommitPoint(record, path);
    if (reached == CommitPoint::kNotReached) continue;
    RedoPart part;
    const bool decoded = DecodePart(record.part, &part);
    if (reached == CommitPoint::kReached && decoded && ApplyPart(part)) {
      ++parts_applied_;
      continue;
    }
    const int64_t records = decoded ? static_cast<int64_t>(part.records.size()) : 0;
    unreadable_ += records;
    if (!decoded) counted_ = false;
    Problem(std::string(reached == CommitPoint::kUnknown
                            ? "a transaction's part waiting in its journal cannot be decided (another file of the "
                              "transaction cannot be read)"
                            : "a committed transaction's part waiting in its journal cannot be put in") +
            ": its " + std::to_string(records) + " records are counted lost");
  }
}

// Each record as the transaction left it: the copy's row and entries
// replaced, or removed; all in one transaction of the copy.
bool SqliteRecordSalvage::ApplyPart(const RedoPart& part) {
  Statement delete_record, delete_entries, copy_record, insert_entry;
  if (delete_record.Prepare(out_.get(), sql::kDeleteRecord) != SQLITE_OK ||
      delete_entries.Prepare(out_.get(), sql::kDeleteEntries) != SQLITE_OK ||
      copy_record.Prepare(out_.get(), sql::kCopyRecord) != SQLITE_OK ||
      insert_entry.Prepare(out_.get(), sql::kInsertEntry) != SQLITE_OK || out_.Exec(sql::kBegin) != SQLITE_OK)
    return false;
  bool ok = true;
  for (const RedoRecord& record : part.records) {
    for (Statement* forget : {&delete_entries, &delete_record}) {
      Step s(*forget);
      s.Int(1, record.id);
      ok = ok && s.Run() == SQLITE_OK;
    }
  }
  for (const RedoRecord& record : part.records) {
    if (!ok || !record.present) continue;
    {
      Step s(copy_record);
      s.Int(1, record.id);
      s.Int(2, record.version);
      s.Blob(3, record.data);
      ok = s.Run() == SQLITE_OK;
    }
    for (const RedoEntry& entry : record.entries) {
      Step s(insert_entry);
      s.Int(1, entry.key);
      s.Blob(2, entry.value);
      s.Int(3, entry.seq);
      s.Int(4, record.id);
      ok = ok && s.Run() == SQLITE_OK;
    }
  }
  if (ok && out_.Exec(sql::kCommit) == SQLITE_OK) return true;
  out_.Exec(sql::kRollback);
  return false;
}

void SqliteRecordSalvage::Problem(std::string line) {
  if (problems_.size() < kMaxProblemLines) problems_.push_back(std::move(line));
}

bool SqliteRecordSalvage::Take(int64_t id, std::string data, std::string* record) {
  given_.insert(id);
  doubtful_now_ = doubtful_.count(id) > 0;
  if (data.size() == definition_.record_length) {
    *record = std::move(data);
    return true;
  }
  ++unreadable_;
  Problem("the record at position " + std::to_string(id) + " is " + std::to_string(data.size()) +
          " bytes long, not " + std::to_string(definition_.record_length));
  return false;
}

void SqliteRecordSalvage::CountLost() {
  int64_t lost = 0;
  std::string positions;
  for (int64_t id : named_) {
    if (given_.count(id)) continue;
    ++lost;
    if (lost <= 20) positions += (positions.empty() ? "" : ", ") + std::to_string(id);
  }
  if (lost == 0) return;
  unreadable_ += lost;
  Problem(std::to_string(lost) + " records a key index names cannot be read, at positions " + positions +
          (lost > 20 ? " and more" : ""));
}

Status SqliteRecordSalvage::Next(std::string* record) {
  for (;;) {
    Statement& statement = stage_ == 0 ? records_ : orphans_;
    if (stage_ == 2) return kEndOfFile;
    if (stage_ == 1 && !stage_orphans_) {
      ++stage_;
      if (stage_ == 2) CountLost();
      continue;
    }
    const int rc = sqlite3_step(statement.get());
    if (rc == SQLITE_ROW) {
      const int64_t id = sqlite3_column_int64(statement.get(), 0);
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement.get(), 1));
      std::string data(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(statement.get(), 1)));
      if (Take(id, std::move(data), record)) return kOk;
      continue;
    }
    sqlite3_reset(statement.get());
    if (rc != SQLITE_DONE) {
      counted_ = false;
      Problem("the recovered records cannot all be read");
    }
    ++stage_;
    if (stage_ == 2) CountLost();
  }
}

}  // namespace

Status OpenLocalSalvage(const std::string& path, std::unique_ptr<RecordSalvage>* salvage, std::string* why) {
  auto opened = std::make_unique<SqliteRecordSalvage>();
  if (Status status = opened->Open(path, why); status != kOk) return status;
  *salvage = std::move(opened);
  return kOk;
}

}  // namespace engine
