#include "engine/data_file.h"

#include "core/definition.h"
#include "local/key_segments_table.h"
#include "platform/file_identity.h"
#include "local/new_file.h"
#include "server/link_file.h"
#include "server/server_store.h"
#include "local/sql.h"
#include "local/sqlite_handle.h"
#include "core/sort_key.h"
#include "local/sqlite_store.h"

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
  return rc;
}

std::string Described(const FileDefinition& definition) {
  std::string text = std::to_string(definition.record_length) + "-byte records";
  for (const KeyDefinition& key : definition.keys)
    text += ", key " + std::to_string(key.offset) + "," + std::to_string(key.length) + (key.duplicates ? ",dup" : "") +
            (key.modifiable ? "" : ",fixed");
  return text;
}

}  // namespace

Status CreateDataFile(const std::string& path, const FileDefinition& definition, std::string* error) {
  return CreateDataFile(path, definition, {}, error);
}

Status CreateDataFile(const std::string& path, const FileDefinition& definition,
                      std::string_view layout, std::string* error) {
  if (Status status = NewDefinitionStatus(definition, error); status != kOk) return status;
  // Every new data file is made here, by recman create and by Create alike.
  return MakeNewFile(path, "file", [&](Connection& db, std::string* failure) -> Status {
    // journal_mode cannot change inside a transaction; it is set first and persists.
    int rc = db.Exec(sql::kWal);
    if (rc == SQLITE_OK) rc = db.Exec(sql::kSynchronousFull);
    if (rc == SQLITE_OK) rc = db.Exec(sql::kBegin);
    if (rc == SQLITE_OK) rc = WriteTables(db, definition, layout);
    if (rc == SQLITE_OK) rc = db.Exec(sql::kCommit);
    if (rc != SQLITE_OK) {
      *failure = "cannot create the file: " + SqliteMessage(db);
      return StatusFromSqlite(rc);
    }
    return kOk;
  }, error);
}

Status ReplaceDataFile(const std::string& path, const FileDefinition& definition, std::string* error) {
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
  // its shared memory, which other connections hold on to by name.
  int rc = db.Exec(sql::kDropSchema);
  if (rc == SQLITE_OK) rc = WriteTables(db, definition, {});
  if (rc == SQLITE_OK) rc = db.Exec(sql::kCommit);
  if (rc != SQLITE_OK) {
    *error = "cannot replace the file: " + SqliteMessage(db);
    db.Exec(sql::kRollback);
    return StatusFromSqlite(rc);
  }
  return kOk;
}

namespace {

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

}  // namespace

// The link at `path` read, for the whole-file functions: kOk, or the
// failure's status with the problem remembered for LastLinkProblem().
static Status LinkAt(const std::string& path, Link* link) {
  std::string problem;
  Status status = ReadLinkFile(path, link, &problem);
  SetLinkProblem(problem);
  return status;
}

Status ReadDataFileStats(const std::string& path, DataFileStats* stats) {
  if (IsLinkFile(path)) {
    Link link;
    Status status = LinkAt(path, &link);
    return status == kOk ? ReadServerFileStats(link, stats) : status;
  }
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
  return StatusFromSqlite(rc);
}

Status ReadDataFileLayout(const std::string& path, std::string* layout) {
  if (IsLinkFile(path)) {
    Link link;
    Status status = LinkAt(path, &link);
    return status == kOk ? ReadServerFileLayout(link, layout) : status;
  }
  Connection db;
  FileDefinition definition;
  int format = 0;
  Status status = OpenExisting(path, &db, &definition, &format);
  return status == kOk ? ReadLayout(db, format, layout) : status;
}

Status CheckDataFile(const std::string& path, std::vector<std::string>* problems) {
  if (IsLinkFile(path)) {
    Link link;
    Status status = LinkAt(path, &link);
    if (status != kOk) problems->push_back(LastLinkProblem());
    return status == kOk ? CheckServerFile(link, problems) : status;
  }
  Connection db;
  FileDefinition definition;
  Status status = OpenExisting(path, &db, &definition);
  if (status == kIoError) problems->push_back("the file cannot be read: " + SqliteMessage(db));
  if (status != kOk) return status;

  // One read transaction: every count below sees the same state of the file.
  Statement begin, commit;
  int rc = begin.Prepare(db.get(), sql::kBeginRead);
  if (rc == SQLITE_OK) rc = commit.Prepare(db.get(), sql::kCommit);
  if (rc == SQLITE_OK) rc = Step(begin).Run();

  Statement integrity;
  if (rc == SQLITE_OK) rc = integrity.Prepare(db.get(), sql::kIntegrityCheck);
  if (rc == SQLITE_OK) {
    Step s(integrity);
    while ((rc = s.Next()) == SQLITE_ROW) {
      std::string line = s.ColumnBytes(0);
      if (line != "ok") problems->push_back("page check: " + line);
    }
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  Statement records, bad_length, missing, entries, stray, bad_seq;
  if (rc == SQLITE_OK) rc = records.Prepare(db.get(), sql::kCountRecords);
  if (rc == SQLITE_OK) rc = bad_length.Prepare(db.get(), sql::kCountBadLength);
  if (rc == SQLITE_OK) rc = missing.Prepare(db.get(), sql::kRecordsWithEntries);
  if (rc == SQLITE_OK) rc = entries.Prepare(db.get(), sql::kCountEntries);
  if (rc == SQLITE_OK) rc = stray.Prepare(db.get(), sql::kCountStrayEntries);
  if (rc == SQLITE_OK) rc = bad_seq.Prepare(db.get(), sql::kCountBadSeq);
  int64_t record_count = 0, count = 0;
  if (rc == SQLITE_OK) {
    Step s(records);
    rc = CountOf(s, &record_count);
  }
  if (rc == SQLITE_OK) {
    Step s(bad_length);
    s.Int(1, definition.record_length);
    rc = CountOf(s, &count);
    if (rc == SQLITE_OK && count)
      problems->push_back(std::to_string(count) + " records are not " +
                          std::to_string(definition.record_length) + " bytes long");
  }
  for (size_t i = 0; rc == SQLITE_OK && i < definition.keys.size(); ++i) {
    const KeyDefinition& key = definition.keys[i];
    const std::string which = "key " + std::to_string(i) + ": ";
    {
      // Each entry against the sort key computed from its record.
      const SortKeyMaker sort_key(Segments(key));
      std::string computed;
      int64_t missing_count = 0, invalid_count = 0;
      Step s(missing);
      s.Int(1, static_cast<int64_t>(i));
      while ((rc = s.Next()) == SQLITE_ROW) {
        const std::string data = s.ColumnBytes(0);
        if (data.size() != definition.record_length) continue;  // reported above
        if (!sort_key.FromRecord(data, &computed))
          ++invalid_count;
        else if (s.ColumnIsNull(1) || s.ColumnBytes(1) != computed)
          ++missing_count;
      }
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
      if (rc == SQLITE_OK && invalid_count)
        problems->push_back(which + std::to_string(invalid_count) +
                            " records hold a value not valid for the key's type");
      if (rc == SQLITE_OK && missing_count)
        problems->push_back(which + std::to_string(missing_count) + " records are missing from the index");
    }
    if (rc == SQLITE_OK) {
      Step s(entries);
      s.Int(1, static_cast<int64_t>(i));
      rc = CountOf(s, &count);
      if (rc == SQLITE_OK && count != record_count)
        problems->push_back(which + "the index has " + std::to_string(count) + " entries for " +
                            std::to_string(record_count) + " records");
    }
    if (rc == SQLITE_OK) {
      Step s(bad_seq);
      s.Int(1, static_cast<int64_t>(i));
      s.Int(2, key.duplicates ? 1 : 0);
      rc = CountOf(s, &count);
      if (rc == SQLITE_OK && count)
        problems->push_back(which + std::to_string(count) + " entries out of sequence");
    }
  }
  if (rc == SQLITE_OK) {
    Step s(stray);
    rc = CountOf(s, &count);
    if (rc == SQLITE_OK && count)
      problems->push_back(std::to_string(count) + " index entries name no record or no key");
  }
  if (rc == SQLITE_OK) rc = Step(commit).Run();
  if (rc != SQLITE_OK) {
    problems->push_back("the file cannot be read: " + SqliteMessage(db));
    return StatusFromSqlite(rc) == kFileBusy ? kFileBusy : kIoError;
  }
  return problems->empty() ? kOk : kIoError;
}

Status BackupDataFile(const std::string& path, const std::string& copy, std::string* error) {
  if (IsLinkFile(path)) {
    Link link;
    Status status = LinkAt(path, &link);
    if (status != kOk) *error = LastLinkProblem();
    return status == kOk ? BackupServerFile(link, copy, error) : status;
  }
  Connection source;
  FileDefinition definition;
  if (Status status = OpenExisting(path, &source, &definition); status != kOk) {
    *error = status == kNotARecordFile ? "cannot read the file: not a data file" : "cannot read the file";
    return status;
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

Status RestoreDataFile(const std::string& copy, const std::string& path, std::string* error) {
  if (IsLinkFile(path)) {
    Link link;
    Status status = LinkAt(path, &link);
    if (status != kOk) *error = LastLinkProblem();
    return status == kOk ? RestoreServerFile(copy, link, error) : status;
  }
  Connection source, target;
  FileDefinition from, to;
  int from_format = 0, to_format = 0;
  std::string from_layout, to_layout;
  Status status = OpenExisting(copy, &source, &from, &from_format);
  if (status == kOk) status = ReadLayout(source, from_format, &from_layout);
  if (status != kOk) {
    *error = "cannot read the copy " + copy;
    return status;
  }
  status = OpenConnection(path, &target, true);
  if (status == kOk) status = ReadDefinition(target, &to, &to_format);
  if (status == kOk) status = ReadLayout(target, to_format, &to_layout);
  if (status != kOk) {
    *error = "cannot open the file " + path + " for writing";
    return status;
  }
  const std::string from_text = Described(from), to_text = Described(to);
  if (from_text != to_text) {
    *error = "the definitions differ: the copy has " + from_text + ", the file " + to_text + "; nothing changed";
    return kInvalidOperation;
  }
  // The pages bring the copy's layout along: refused when it is not the
  // file's, so that a restore never drops or changes the layout load and dump
  // read the records by, nor takes a copy of another file of the same shape.
  if (from_layout != to_layout) {
    const char* how = from_layout.empty() ? "the copy keeps no layout, the file keeps one"
                      : to_layout.empty()   ? "the copy keeps a layout, the file keeps none"
                                            : "the copy keeps another layout than the file";
    *error = std::string("the layouts differ: ") + how + "; nothing changed";
    return kInvalidOperation;
  }
  // One step: every page of the copy in one write transaction on the file.
  sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
  if (!backup) {
    *error = "cannot restore: " + SqliteMessage(target);
    return kIoError;
  }
  int rc = sqlite3_backup_step(backup, -1);
  const int finish = sqlite3_backup_finish(backup);
  if (rc == SQLITE_DONE) rc = finish;
  if (rc != SQLITE_OK) {
    *error = "cannot restore, nothing changed: " + SqliteMessage(target);
    return StatusFromSqlite(rc);
  }
  target.Close();
  source.Close();
  std::vector<std::string> problems;
  status = CheckDataFile(path, &problems);
  if (status != kOk) {
    *error = "the restored file does not check clean";
    for (const std::string& problem : problems) *error += "; " + problem;
  }
  return status;
}

Status UpgradeDataFile(const std::string& path, int* from_format, std::string* error) {
  int format = 0;
  if (!from_format) from_format = &format;
  if (IsLinkFile(path)) {
    Link link;
    Status status = LinkAt(path, &link);
    if (status != kOk) *error = LastLinkProblem();
    return status == kOk ? UpgradeServerFile(link, from_format, error) : status;
  }
  return UpgradeLocalFile(path, from_format, error);
}

}  // namespace engine
