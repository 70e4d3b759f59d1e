// The local kind of data file (core/file_kind.h): a SQLite database of the
// tables of sql.h, made, replaced, described, checked, copied and moved to
// a newer format here, its rows exported and imported for restores and
// copies between kinds.
#include "local/local_file.h"

#include <algorithm>

#include "core/auto_number.h"
#include "core/definition.h"
#include "core/file_check.h"
#include "core/file_kind.h"
#include "core/sort_key.h"
#include "local/check_open.h"
#include "local/commit_journal.h"
#include "local/damaged_pages.h"
#include "local/key_segments_table.h"
#include "local/log_frames.h"
#include "local/new_file.h"
#include "local/page_checksums.h"
#include "local/sql.h"
#include "local/sqlite_handle.h"
#include "local/sqlite_store.h"
#include "platform/file_identity.h"

namespace engine {

namespace {

std::string SqliteMessage(Connection& db) { return db.get() ? sqlite3_errmsg(db.get()) : "out of memory"; }

// Runs a statement that yields one count.
int CountOf(Step& step, int64_t* count) {
  int rc = step.Next();
  if (rc != SQLITE_ROW) return rc;
  *count = step.ColumnInt(0);
  return SQLITE_OK;
}

Status OpenExisting(const std::string& path, Connection* db, FileDefinition* definition,
                    int* format = nullptr) {
  Status status = OpenConnection(path, db, false);
  if (status != kOk) return status;
  return ReadDefinition(*db, definition, format);
}

// One number from a statement of one row and column.
int NumberOf(Connection& db, const char* text, int64_t* number) {
  Statement statement;
  int rc = statement.Prepare(db.get(), text);
  if (rc != SQLITE_OK) return rc;
  Step s(statement);
  return CountOf(s, number);
}

// Raises the file's ticket counter to `given` at least, inside the caller's
// write transaction: no position or ticket below it is given again.
int RaiseCounter(Connection& db, int64_t given) {
  Statement raise, add;
  int rc = raise.Prepare(db.get(), sql::kRaiseCounter);
  if (rc == SQLITE_OK) rc = add.Prepare(db.get(), sql::kAddCounter);
  if (rc == SQLITE_OK) {
    Step s(raise);
    s.Int(1, given);
    rc = s.Run();
  }
  if (rc == SQLITE_OK) {
    Step s(add);
    s.Int(1, given);
    rc = s.Run();
  }
  return rc;
}

// The counter of the auto-numbered key of the file `db` (sql::kNumberCounterOf);
// -1 when the file has none.
int ReadNumberCounter(Connection& db, int64_t* counter) {
  Statement read;
  int rc = read.Prepare(db.get(), sql::kNumberCounterOf);
  if (rc != SQLITE_OK) return rc;
  Step s(read);
  s.Text(1, kMarkAutoNumberedKeys);
  rc = s.Next();
  *counter = rc == SQLITE_ROW ? s.ColumnInt(0) : -1;
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int RaiseNumberCounter(Connection& db, int64_t counter) {
  Statement raise;
  int rc = raise.Prepare(db.get(), sql::kRaiseNumberCounter);
  if (rc != SQLITE_OK) return rc;
  Step s(raise);
  s.Text(1, kMarkAutoNumberedKeys);
  s.Int(2, counter);
  return s.Run();
}

// Writes the tables of a new data file of `definition`, with `layout` as the
// data tool gave it, inside the caller's write transaction.
int WriteTables(Connection& db, const FileDefinition& definition, std::string_view layout) {
  int rc = db.Exec(sql::kCreateSchema);
  if (rc == SQLITE_OK) rc = db.Exec(sql::kCreateLayout);
  if (rc == SQLITE_OK) rc = db.Exec(sql::kCreateMarks);
  Statement insert_definition, insert_key, insert_layout;
  if (rc == SQLITE_OK) rc = insert_definition.Prepare(db.get(), sql::kInsertDefinition);
  if (rc == SQLITE_OK) rc = insert_key.Prepare(db.get(), sql::kInsertKey);
  if (rc == SQLITE_OK) rc = insert_layout.Prepare(db.get(), sql::kInsertLayout);
  if (rc == SQLITE_OK) {
    Step s(insert_layout);
    s.Blob(1, layout);
    rc = s.Run();
  }
  if (rc == SQLITE_OK) {
    Step s(insert_definition);
    s.Int(1, kFormatVersion);
    s.Int(2, definition.record_length);
    rc = s.Run();
  }
  for (size_t i = 0; rc == SQLITE_OK && i < definition.keys.size(); ++i) {
    const KeyDefinition& key = definition.keys[i];
    Step s(insert_key);
    s.Int(1, static_cast<int64_t>(i));
    s.Int(2, key.offset);
    s.Int(3, key.length);
    s.Int(4, key.duplicates ? 1 : 0);
    s.Int(5, key.modifiable ? 1 : 0);
    rc = s.Run();
  }
  if (rc == SQLITE_OK) rc = WriteKeySegments(db, definition);
  // A file with an auto-numbered key has its counter from the start.
  if (rc == SQLITE_OK && AutoNumberKey(definition) >= 0) {
    Statement add_counter;
    rc = add_counter.Prepare(db.get(), sql::kAddNumberCounter);
    if (rc == SQLITE_OK) {
      Step s(add_counter);
      s.Text(1, kMarkAutoNumberedKeys);
      rc = s.Run();
    }
  }
  return rc;
}

int SetMark(Connection& db, const char* name) {
  Statement set;
  int rc = set.Prepare(db.get(), sql::kSetMark);
  if (rc != SQLITE_OK) return rc;
  Step s(set);
  s.Text(1, name);
  return s.Run();
}

Status LocalCreate(const std::string& path, const FileDefinition& definition, std::string_view layout,
                   std::string* error) {
  if (Status status = NewDefinitionStatus(definition, error); status != kOk) return status;
  // Every new data file is made here, by recman create and by Create alike.
  return MakeNewFile(path, "file", [&](Connection& db, std::string* failure) -> Status {
    // Before the first page is written, and persisting: the page size, and
    // room on every page for its checksum. journal_mode cannot change
    // inside a transaction; it is set first and persists.
    int rc = db.Exec(sql::kNewFilePageSize);
    if (rc == SQLITE_OK) rc = ReservePageChecksums(db.get());
    if (rc == SQLITE_OK) rc = db.Exec(sql::kWal);
    if (rc == SQLITE_OK) rc = db.Exec(sql::kSynchronousFull);
    if (rc == SQLITE_OK) rc = db.Exec(sql::kBegin);
    if (rc == SQLITE_OK) rc = WriteTables(db, definition, layout);
    if (rc == SQLITE_OK) rc = SetMark(db, kMarkPageChecksums);
    if (rc == SQLITE_OK) rc = db.Exec(sql::kCommit);
    if (rc != SQLITE_OK) {
      *failure = "cannot create the file: " + SqliteMessage(db);
      return StatusFromSqlite(rc);
    }
    return kOk;
  }, error);
}

Status LocalReplace(const std::string& path, const FileDefinition& definition, std::string* error) {
  if (Status status = NewDefinitionStatus(definition, error); status != kOk) return status;
  Connection db;
  Status status = OpenConnection(path, &db, true);
  if (status == kOk) {
    // BEGIN IMMEDIATE reads the file's header: a file that is no database fails here.
    int rc = db.Exec(sql::kBegin);
    if (rc != SQLITE_OK) status = (rc & 0xff) == SQLITE_NOTADB ? kNotARecordFile : StatusFromSqlite(rc);
  }
  FileDefinition old;
  if (status == kOk) status = ReadDefinition(db, &old);
  if (status == kNotARecordFile || status == kFileNotFound) {
    *error = "not a data file of this engine; it is left as it is";
    return kFileExists;
  }
  if (status == kPermissionDenied) {
    *error = "this process may not write the file or its companion files; it is left as it is";
    return status;
  }
  if (status != kOk) {
    *error = "cannot read the file: " + SqliteMessage(db);
    return status;
  }
  // In place, in this one transaction: the file keeps its name, its log and
  // its shared memory, which other connections hold on to by name, and its
  // counter, so that no position or ticket it gave is given again.
  int64_t given = 0, numbered = -1;
  int rc = NumberOf(db, sql::kHighestGiven, &given);
  if (rc == SQLITE_OK && AutoNumberKey(old) >= 0) rc = ReadNumberCounter(db, &numbered);
  if (rc == SQLITE_OK) rc = db.Exec(sql::kDropSchema);
  if (rc == SQLITE_OK) rc = WriteTables(db, definition, {});
  // The pages keep their checksums: so does the mark that says so.
  if (rc == SQLITE_OK && HasPageChecksums(db.get())) rc = SetMark(db, kMarkPageChecksums);
  if (rc == SQLITE_OK) rc = RaiseCounter(db, given);
  // Nor a number its auto-numbered key gave, when the new definition has one.
  if (rc == SQLITE_OK && numbered > 0 && AutoNumberKey(definition) >= 0) rc = RaiseNumberCounter(db, numbered);
  if (rc == SQLITE_OK) rc = db.Exec(sql::kCommit);
  if (rc != SQLITE_OK) {
    *error = "cannot replace the file: " + SqliteMessage(db);
    db.Exec(sql::kRollback);
    return StatusFromSqlite(rc);
  }
  return kOk;
}

// Brings the file on `db` from `format` to the current one, inside the
// caller's write transaction: each step adds what its format brought.
int UpgradeTables(Connection& db, const FileDefinition& definition, int format) {
  int rc = SQLITE_OK;
  if (format < 2) rc = db.Exec(sql::kAddModifiable);
  if (rc == SQLITE_OK && format < 2) rc = db.Exec(sql::kCreateLayout);
  if (rc == SQLITE_OK && format < kSegmentsFormatVersion) rc = WriteKeySegments(db, definition);
  if (rc == SQLITE_OK && format < kMarksFormatVersion) rc = db.Exec(sql::kCreateMarks);
  Statement set_format;
  if (rc == SQLITE_OK) rc = set_format.Prepare(db.get(), sql::kSetFormat);
  if (rc == SQLITE_OK) {
    Step s(set_format);
    s.Int(1, kFormatVersion);
    rc = s.Run();
  }
  return rc;
}

Status UpgradeLocalFile(const std::string& path, int* from_format, std::string* error) {
  Connection db;
  Status status = OpenConnection(path, &db, true);
  if (status == kOk) {
    int rc = db.Exec(sql::kBegin);
    if (rc != SQLITE_OK) status = (rc & 0xff) == SQLITE_NOTADB ? kNotARecordFile : StatusFromSqlite(rc);
  }
  FileDefinition definition;
  if (status == kOk) status = ReadDefinition(db, &definition, from_format);
  if (status != kOk) {
    *error = status == kNotARecordFile ? "not a data file of this engine; it is left as it is"
             : status == kPermissionDenied ? "this process may not write the file or its companion files"
                                           : "cannot read the file";
    return status;
  }
  if (*from_format == kFormatVersion) {
    db.Exec(sql::kRollback);
    return kOk;
  }
  // The tables change: every other open of the file answers FILE_REPLACED
  // from its next call, and opens again to work on in the new format.
  int rc = UpgradeTables(db, definition, *from_format);
  if (rc == SQLITE_OK) rc = db.Exec(sql::kCommit);
  if (rc != SQLITE_OK) {
    *error = "cannot move the file to the new format, nothing changed: " + SqliteMessage(db);
    db.Exec(sql::kRollback);
    return StatusFromSqlite(rc);
  }
  return kOk;
}

Status LocalStats(const std::string& path, DataFileStats* stats) {
  Connection db;
  Status status = OpenExisting(path, &db, &stats->definition, &stats->format);
  if (status == kOk) status = ReadLayout(db, stats->format, &stats->layout);
  if (status != kOk) return status;
  Statement records, pages, page_size;
  int rc = records.Prepare(db.get(), sql::kCountRecords);
  if (rc == SQLITE_OK) rc = pages.Prepare(db.get(), sql::kPageCount);
  if (rc == SQLITE_OK) rc = page_size.Prepare(db.get(), sql::kPageSize);
  int64_t page_count = 0, page_bytes = 0;
  if (rc == SQLITE_OK) {
    Step s(records);
    rc = CountOf(s, &stats->records);
  }
  if (rc == SQLITE_OK) {
    Step s(pages);
    rc = CountOf(s, &page_count);
  }
  if (rc == SQLITE_OK) {
    Step s(page_size);
    rc = CountOf(s, &page_bytes);
  }
  stats->file_bytes = page_count * page_bytes;
  if (rc == SQLITE_OK && AutoNumberKey(stats->definition) >= 0) rc = ReadNumberCounter(db, &stats->auto_number_counter);
  return StatusFromSqlite(rc);
}

Status LocalLayout(const std::string& path, std::string* layout) {
  Connection db;
  FileDefinition definition;
  int format = 0;
  Status status = OpenExisting(path, &db, &definition, &format);
  return status == kOk ? ReadLayout(db, format, layout) : status;
}

// What the check asks of a local file, inside the caller's read transaction.
class LocalCheckQueries final : public CheckQueries {
 public:
  explicit LocalCheckQueries(Connection& db) : db_(db) {}

  Status KindProblems(const FileDefinition&, std::vector<std::string>* problems) override {
    Statement integrity;
    int rc = integrity.Prepare(db_.get(), sql::kIntegrityCheck);
    if (rc == SQLITE_OK) {
      Step s(integrity);
      while ((rc = s.Next()) == SQLITE_ROW) {
        std::string line = s.ColumnBytes(0);
        if (line != "ok") problems->push_back("page check: " + line);
      }
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    return Done(rc);
  }
  Status CountRecords(int64_t* count) override { return Count(sql::kCountRecords, {}, count); }
  Status CountBadLength(uint32_t record_length, int64_t* count) override {
    return Count(sql::kCountBadLength, {record_length}, count);
  }
  Status EachRecordWithEntry(int key,
                             const std::function<void(std::string_view, const std::string*)>& each) override {
    Statement statement;
    int rc = statement.Prepare(db_.get(), sql::kRecordsWithEntries);
    if (rc == SQLITE_OK) {
      Step s(statement);
      s.Int(1, key);
      while ((rc = s.Next()) == SQLITE_ROW) {
        const std::string data = s.ColumnBytes(0), entry = s.ColumnBytes(1);
        each(data, s.ColumnIsNull(1) ? nullptr : &entry);
      }
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    return Done(rc);
  }
  Status CountEntries(int key, int64_t* count) override { return Count(sql::kCountEntries, {key}, count); }
  Status CountBadSeq(int key, bool duplicates, int64_t* count) override {
    return Count(sql::kCountBadSeq, {key, duplicates ? 1 : 0}, count);
  }
  Status CountStrayEntries(int64_t* count) override { return Count(sql::kCountStrayEntries, {}, count); }
  Status NumberCounter(int64_t* counter) override { return Done(ReadNumberCounter(db_, counter)); }
  Status Counter(int64_t* counter, int64_t* highest, bool* applies) override {
    int64_t mark = 0;
    Status status = Count(sql::kTicketsMarkOf, {}, &mark);
    if (status == kOk) status = Count(sql::kLastTicket, {}, counter);
    if (status == kOk) status = Count(sql::kHighestStored, {}, highest);
    *applies = mark >= 1;
    return status;
  }

 private:
  Status Count(const char* text, std::initializer_list<int64_t> values, int64_t* count) {
    Statement statement;
    int rc = statement.Prepare(db_.get(), text);
    if (rc == SQLITE_OK) {
      Step s(statement);
      int n = 0;
      for (int64_t value : values) s.Int(++n, value);
      rc = CountOf(s, count);
    }
    return Done(rc);
  }
  static Status Done(int rc) {
    if (rc == SQLITE_OK) return kOk;
    return StatusFromSqlite(rc) == kFileBusy ? kFileBusy : kIoError;
  }

  Connection& db_;
};

// What SQLite would not read of the file's log, which a checkpoint would
// then drop for good.
void LogProblems(const std::string& name, std::vector<std::string>* problems) {
  std::string path;
  if (ResolveExistingFile(name, &path) != kOk) return;
  const LogFrames log = ReadLogFrames(path);
  if (!log.present) return;
  if (!log.header_checks) {
    problems->push_back("the log (-wal) has a damaged header: none of its commits is read");
    return;
  }
  if (log.broken_at != 0)
    problems->push_back("the log (-wal) stops checking at frame " + std::to_string(log.broken_at) + " of " +
                        std::to_string(log.frames) + ": " + std::to_string(log.whole_after) +
                        " later frames of it look whole, but their commits are not read (recover reads them; "
                        "a checkpoint would drop them)");
}

// The pages whose checksums fail, and a header that lost the room for them
// while the file's mark says it has them; inside the caller's read transaction.
void ChecksumProblems(Connection& db, int format, std::vector<std::string>* problems) {
  if (!HasPageChecksums(db.get())) {
    int64_t marked = 0;
    if (format >= kMarksFormatVersion) {
      Statement mark;
      if (mark.Prepare(db.get(), sql::kMarkSet) == SQLITE_OK) {
        Step s(mark);
        s.Text(1, kMarkPageChecksums);
        CountOf(s, &marked);
      }
    }
    if (marked)
      problems->push_back("the file carries page checksums, but its header says it has none: the header is damaged");
    return;
  }
  const DamagedPages damaged = FindDamagedPages(db.get());
  if (!damaged.read) problems->push_back("the pages cannot all be read: " + SqliteMessage(db));
  if (!damaged.pages.empty())
    problems->push_back("the checksum fails on " + PageList(damaged.pages) +
                        ": the bytes changed after they were written; a read there answers status 2");
}

Status LocalCheck(const std::string& path, std::vector<std::string>* problems) {
  // Nothing of the file or its companions is written (check_open.h).
  CheckOpen open;
  Connection& db = open.db();
  FileDefinition definition;
  int format = 0;
  Status status = open.Open(path);
  // Each page is judged by its checksum below, and read as it is by the
  // other checks: every kind of damage is reported, not the first one met.
  if (status == kOk) CheckPageReads(db.get(), false);
  if (status == kOk) status = ReadDefinition(db, &definition, &format);
  if (status == kIoError) problems->push_back("the file cannot be read: " + SqliteMessage(db));
  if (status != kOk) return status;
  LogProblems(path, problems);
  if (std::string canonical; ResolveExistingFile(path, &canonical) == kOk) {
    if (const int pending = PendingParts(canonical, db.get()); pending > 0)
      problems->push_back(std::to_string(pending) + " part(s) of a transaction of several files wait in its journal (" +
                          kJournalSuffix + "): the next open that may write the file puts them in place");
  }
  // One read transaction: every count sees the same state of the file.
  if (db.Exec(sql::kBeginRead) != SQLITE_OK) {
    problems->push_back("the file cannot be read: " + SqliteMessage(db));
    return kIoError;
  }
  ChecksumProblems(db, format, problems);
  LocalCheckQueries queries(db);
  status = CheckFile(definition, queries, problems);
  if (status != kOk) problems->push_back("the file cannot be read: " + SqliteMessage(db));
  db.Exec(sql::kCommit);  // a read transaction: nothing to fail
  if (status != kOk) return status;
  return problems->empty() ? kOk : kIoError;
}

Status LocalBackup(const std::string& path, const std::string& copy, std::string* error) {
  // The committed state: a part of a transaction of several files that a
  // dead process left in the journal goes into the file first (an open
  // that may write puts it there), or the copy is refused.
  {
    std::unique_ptr<Store> store;
    OpenSqliteStore(path, false, &store);
  }
  Connection source;
  FileDefinition definition;
  if (Status status = OpenExisting(path, &source, &definition); status != kOk) {
    *error = status == kNotARecordFile ? "cannot read the file: not a data file" : "cannot read the file";
    return status;
  }
  if (std::string canonical; ResolveExistingFile(path, &canonical) == kOk && PendingParts(canonical, source.get()) > 0) {
    *error = "a part of a transaction of several files waits in the file's journal, and this process may not put "
             "it in place; nothing copied";
    return kPermissionDenied;
  }
  Status status = MakeNewFile(copy, "copy", [&](Connection& target, std::string* failure) -> Status {
    // One step copies every page under one read transaction of the source:
    // writers may go on meanwhile, the copy shows one committed state.
    sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
    if (!backup) {
      *failure = "cannot copy: " + SqliteMessage(target);
      return kIoError;
    }
    int rc = sqlite3_backup_step(backup, -1);
    int finish = sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE) rc = finish;
    if (rc == SQLITE_OK) rc = target.Exec(sql::kWal);
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
      *failure = "cannot copy: " + SqliteMessage(target);
      return StatusFromSqlite(rc);
    }
    return kOk;
  }, error);
  // A backup has always refused an existing copy as an invalid operation.
  return status == kFileExists ? kInvalidOperation : status;
}

Status LocalExport(const std::string& path, RowSink* sink, int64_t* highest_given, std::string* error) {
  Connection db;
  FileDefinition definition;
  if (Status status = OpenExisting(path, &db, &definition); status != kOk) {
    *error = "cannot read " + path;
    return status;
  }
  // One read transaction: the rows and the counter of one state of the file.
  Statement records, entries;
  int rc = db.Exec(sql::kBeginRead);
  if (rc == SQLITE_OK) rc = records.Prepare(db.get(), sql::kAllRecords);
  if (rc == SQLITE_OK) rc = entries.Prepare(db.get(), sql::kAllEntries);
  Status status = kOk;
  if (rc == SQLITE_OK) {
    Step read(records);
    while (status == kOk && (rc = read.Next()) == SQLITE_ROW)
      status = sink->Record(read.ColumnInt(0), read.ColumnInt(1), read.ColumnBytes(2));
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (status == kOk && rc == SQLITE_OK) {
    Step read(entries);
    while (status == kOk && (rc = read.Next()) == SQLITE_ROW)
      status = sink->Entry(static_cast<int>(read.ColumnInt(0)), read.ColumnBytes(1), read.ColumnInt(2),
                           read.ColumnInt(3));
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (status == kOk && rc == SQLITE_OK) rc = NumberOf(db, sql::kHighestGiven, highest_given);
  if (status == kOk && rc != SQLITE_OK) {
    *error = "cannot read " + path + ": " + SqliteMessage(db);
    status = StatusFromSqlite(rc);
  }
  db.Exec(sql::kCommit);  // a read transaction: nothing to fail
  return status;
}

// The rows of a local file replaced in one write transaction: emptied at
// the start, and at the commit the counter raised and the schema changed,
// so that every other connection's store answers FILE_REPLACED (as after
// Create in place) and no position is given twice.
class LocalImport final : public RowImport {
 public:
  Status Begin(const std::string& path, std::string* error) {
    Status status = OpenConnection(path, &db_, true);
    if (status == kOk) {
      const int rc = db_.Exec(sql::kBegin);
      if (rc != SQLITE_OK) status = (rc & 0xff) == SQLITE_NOTADB ? kNotARecordFile : StatusFromSqlite(rc);
    }
    int format = 0;
    if (status == kOk) status = ReadDefinition(db_, &definition_, &format);
    if (status == kOk) status = ReadLayout(db_, format, &layout_);
    if (status != kOk) {
      *error = "cannot open the file " + path + " for writing; nothing changed";
      return status;
    }
    begun_ = true;
    int rc = db_.Exec(sql::kEmptyFile);
    if (rc == SQLITE_OK) rc = record_.Prepare(db_.get(), sql::kCopyRecord);
    if (rc == SQLITE_OK) rc = entry_.Prepare(db_.get(), sql::kInsertEntry);
    return Failed(rc, error);
  }
  ~LocalImport() override {
    if (begun_) db_.Exec(sql::kRollback);
  }

  const FileDefinition& definition() const override { return definition_; }
  const std::string& layout() const override { return layout_; }
  Status Record(int64_t id, int64_t version, std::string_view data) override {
    Step s(record_);
    s.Int(1, id);
    s.Int(2, version);
    s.Blob(3, data);
    return StatusFromSqlite(s.Run());
  }
  Status Entry(int key, std::string_view value, int64_t seq, int64_t id) override {
    Step s(entry_);
    s.Int(1, key);
    s.Blob(2, value);
    s.Int(3, seq);
    s.Int(4, id);
    return StatusFromSqlite(s.Run());
  }
  Status Commit(int64_t highest_given, std::string* error) override {
    int rc = RaiseCounter(db_, highest_given);
    if (rc == SQLITE_OK) rc = db_.Exec(sql::kTouchSchema);
    if (rc == SQLITE_OK) rc = db_.Exec(sql::kCommit);
    if (rc == SQLITE_OK) begun_ = false;
    return Failed(rc, error);
  }

 private:
  Status Failed(int rc, std::string* error) {
    if (rc == SQLITE_OK) return kOk;
    *error = "cannot write the file, nothing changed: " + SqliteMessage(db_);
    return StatusFromSqlite(rc);
  }

  Connection db_;
  FileDefinition definition_;
  std::string layout_;
  Statement record_, entry_;
  bool begun_ = false;
};

class LocalKind final : public FileKind {
 public:
  Status Create(const std::string& path, const FileDefinition& definition, std::string_view layout,
                std::string* error) const override {
    return LocalCreate(path, definition, layout, error);
  }
  Status Replace(const std::string& path, const FileDefinition& definition, std::string* error) const override {
    return LocalReplace(path, definition, error);
  }
  Status Stats(const std::string& path, DataFileStats* stats) const override { return LocalStats(path, stats); }
  Status Layout(const std::string& path, std::string* layout) const override { return LocalLayout(path, layout); }
  Status Check(const std::string& path, std::vector<std::string>* problems) const override {
    return LocalCheck(path, problems);
  }
  Status Backup(const std::string& path, const std::string& copy, std::string* error) const override {
    return LocalBackup(path, copy, error);
  }
  Status Upgrade(const std::string& path, int* from_format, std::string* error) const override {
    return UpgradeLocalFile(path, from_format, error);
  }
  Status ExportRows(const std::string& path, RowSink* sink, int64_t* highest_given,
                    std::string* error) const override {
    return LocalExport(path, sink, highest_given, error);
  }
  Status OpenImport(const std::string& path, std::unique_ptr<RowImport>* import, std::string* error) const override {
    auto opened = std::make_unique<LocalImport>();
    if (Status status = opened->Begin(path, error); status != kOk) return status;
    *import = std::move(opened);
    return kOk;
  }
  Status OpenStore(const std::string& path, bool read_only, const StoreOwner&,
                   std::unique_ptr<Store>* store) const override {
    return OpenSqliteStore(path, read_only, store);
  }
  Status OpenSalvage(const std::string& path, std::unique_ptr<RecordSalvage>* salvage,
                     std::string* why) const override {
    return OpenLocalSalvage(path, salvage, why);
  }
};

}  // namespace

const FileKind& LocalFileKind() {
  static const LocalKind kind;
  return kind;
}

}  // namespace engine
