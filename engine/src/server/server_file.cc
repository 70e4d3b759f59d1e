// Whole-file work on server files for the data tool (engine/data_file.h):
// create, describe, check.
#include <utility>

#include "core/definition_layout.h"
#include "server/pg_connection.h"
#include "server/pg_sql.h"
#include "server/server_store.h"
#include "core/sort_key.h"

namespace engine {

namespace {

// A connection to the link's server and its file's quoted schema name.
struct ServerFile {
  PgConnection db;
  std::string schema;

  Status Connect(const Link& link, std::string* problem) {
    if (Status status = db.Connect(link.server, problem); status != kOk) return status;
    schema = db.QuoteIdentifier(link.file);
    return kOk;
  }
  std::string Sql(const char* text) const { return pg_sql::ForSchema(text, schema); }
  // Runs a statement with integer parameters given as text; one count back.
  Status Count(const char* text, std::initializer_list<int64_t> values, int64_t* count, std::string* problem) {
    PgParams params;
    for (int64_t value : values) params.Text(std::to_string(value));
    PgResult result(PQexecParams(db.get(), Sql(text).c_str(), params.count(), nullptr, params.values(),
                                 params.lengths(), params.formats(), 0));
    if (!result.get() || PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
      *problem = db.Message(result);
      return db.broken() ? kConnectionLost : kIoError;
    }
    *count = std::stoll(result.Text(0, 0));
    return kOk;
  }
};

}  // namespace

Status CreateServerFile(const Link& link, const FileDefinition& definition, std::string_view layout,
                        std::string* error) {
  if (Status status = NewDefinitionStatus(definition, error); status != kOk) return status;
  if (!IsServerFileName(link.file)) {
    *error = "the name must be 1 to 48 of a-z, 0-9 and _, starting with a letter";
    return kInvalidOperation;
  }
  ServerFile file;
  if (Status status = file.Connect(link, error); status != kOk) return status;
  PgResult result;
  Status status = file.db.Exec("BEGIN");
  if (status == kOk) status = file.db.Exec(file.Sql(pg_sql::kCreateSchema), &result);
  if (status == kOk) status = file.db.Exec(file.Sql(pg_sql::kCreateFunctions), &result);
  if (status != kOk) {
    *error = SqlState(result) == "42P06" ? "the server has a data file of that name already; it is left as it is"
                                         : "cannot create the file: " + file.db.Message(result);
    return status == kConnectionLost ? kConnectionLost : kInvalidOperation;
  }
  std::string problem;
  status = file.db.Prepare("definition", file.Sql(pg_sql::kInsertDefinition), &problem);
  if (status == kOk) status = file.db.Prepare("key", file.Sql(pg_sql::kInsertKey), &problem);
  if (status == kOk) status = file.db.Prepare("segment", file.Sql(pg_sql::kInsertSegment), &problem);
  std::string encoded(DefinitionLayoutSize(definition), '\0');
  EncodeDefinition(definition, FileFacts{}, encoded.data());
  if (status == kOk)
    status = file.db.Run("definition",
                         PgParams()
                             .Int32(pg_sql::kServerFormat)
                             .Int32(static_cast<int32_t>(definition.record_length))
                             .Bytes(encoded)
                             .Bytes(layout),
                         &result);
  for (size_t i = 0; status == kOk && i < definition.keys.size(); ++i) {
    const KeyDefinition& key = definition.keys[i];
    const int32_t number = static_cast<int32_t>(i);
    status = file.db.Run("key", PgParams().Int32(number).Int32(key.duplicates ? 1 : 0).Int32(key.modifiable ? 1 : 0),
                         &result);
    const std::vector<KeySegment> segments = Segments(key);
    for (size_t j = 0; status == kOk && j < segments.size(); ++j)
      status = file.db.Run("segment",
                           PgParams()
                               .Int32(number)
                               .Int32(static_cast<int32_t>(j))
                               .Int32(static_cast<int32_t>(segments[j].offset))
                               .Int32(static_cast<int32_t>(segments[j].length)),
                           &result);
  }
  if (status == kOk) status = file.db.Exec("COMMIT", &result);
  if (status != kOk) {
    *error = "cannot create the file: " + (problem.empty() ? file.db.Message(result) : problem);
    return status;
  }
  return kOk;
}

namespace {

// Connects and reads the file's definition through the store's own open.
Status OpenForWholeFile(const Link& link, ServerFile* file, FileDefinition* definition, std::string* problem) {
  std::unique_ptr<Store> store;
  if (Status status = OpenServerStore(link, true, &store); status != kOk) {
    *problem = LastLinkProblem();
    return status;
  }
  *definition = store->definition();
  store.reset();
  return file->Connect(link, problem);
}

}  // namespace

Status ReadServerFileStats(const Link& link, DataFileStats* stats) {
  ServerFile file;
  std::string problem;
  if (Status status = OpenForWholeFile(link, &file, &stats->definition, &problem); status != kOk) return status;
  int64_t format = 0;
  if (Status status = file.Count(pg_sql::kFormatOf, {}, &format, &problem); status != kOk) return status;
  stats->format = static_cast<int>(format);
  if (Status status = file.Count(pg_sql::kCountRecords, {}, &stats->records, &problem); status != kOk) return status;
  PgParams name;
  name.Text(link.file);
  PgResult result(PQexecParams(file.db.get(), pg_sql::kFileBytes, 1, nullptr, name.values(), name.lengths(),
                               name.formats(), 0));
  if (!result.get() || PQresultStatus(result.get()) != PGRES_TUPLES_OK) return kIoError;
  stats->file_bytes = std::stoll(result.Text(0, 0));
  return ReadServerFileLayout(link, &stats->layout);
}

Status ReadServerFileLayout(const Link& link, std::string* layout) {
  ServerFile file;
  FileDefinition definition;
  std::string problem;
  if (Status status = OpenForWholeFile(link, &file, &definition, &problem); status != kOk) return status;
  PgResult result(PQexecParams(file.db.get(), file.Sql(pg_sql::kReadLayout).c_str(), 0, nullptr, nullptr, nullptr,
                               nullptr, 1));
  if (Status status = file.db.StatusOf(result); status != kOk) return status;
  if (result.rows() != 1) return kNotARecordFile;
  *layout = result.Bytes(0, 0);
  return kOk;
}

Status CheckServerFile(const Link& link, std::vector<std::string>* problems) {
  ServerFile file;
  FileDefinition definition;
  std::string problem;
  if (Status status = OpenForWholeFile(link, &file, &definition, &problem); status != kOk) {
    problems->push_back(problem);
    return status;
  }
  // One snapshot: every count below sees the same state of the file.
  Status status = file.db.Exec(pg_sql::kBeginSnapshot);
  int64_t record_count = 0, count = 0;
  if (status == kOk) status = file.Count(pg_sql::kCountRecords, {}, &record_count, &problem);
  if (status == kOk) {
    status = file.Count(pg_sql::kCountBadLength, {definition.record_length}, &count, &problem);
    if (status == kOk && count)
      problems->push_back(std::to_string(count) + " records are not " + std::to_string(definition.record_length) +
                          " bytes long");
  }
  for (size_t i = 0; status == kOk && i < definition.keys.size(); ++i) {
    const KeyDefinition& key = definition.keys[i];
    const int64_t number = static_cast<int64_t>(i);
    const std::string which = "key " + std::to_string(i) + ": ";
    {
      // Each entry against the sort key computed from its record.
      const SortKeyMaker sort_key(Segments(key));
      std::string computed;
      int64_t missing_count = 0, invalid_count = 0;
      const std::string sql = file.Sql(pg_sql::kRecordsWithEntry);
      PgParams params;
      params.Int32(static_cast<int32_t>(number));
      status = file.db.StreamParams(sql, params, [&](const PgResult& row) {
        const std::string data = row.Bytes(0, 0);
        if (data.size() != definition.record_length) return kOk;  // reported above
        if (!sort_key.FromRecord(data, &computed))
          ++invalid_count;
        else if (row.null(0, 1) || row.Bytes(0, 1) != computed)
          ++missing_count;
        return kOk;
      });
      if (status == kOk && invalid_count)
        problems->push_back(which + std::to_string(invalid_count) + " records hold a value not valid for the key's type");
      if (status == kOk && missing_count)
        problems->push_back(which + std::to_string(missing_count) + " records are missing from the index");
    }
    if (status == kOk) status = file.Count(pg_sql::kCountEntries, {number}, &count, &problem);
    if (status == kOk && count != record_count)
      problems->push_back(which + "the index has " + std::to_string(count) + " entries for " +
                          std::to_string(record_count) + " records");
    if (status == kOk) status = file.Count(pg_sql::kCountBadSeq, {number, key.duplicates ? 1 : 0}, &count, &problem);
    if (status == kOk && count) problems->push_back(which + std::to_string(count) + " entries out of sequence");
  }
  if (status == kOk) {
    status = file.Count(pg_sql::kCountStrayEntries, {}, &count, &problem);
    if (status == kOk && count) problems->push_back(std::to_string(count) + " index entries name no record or no key");
  }
  if (status == kOk) status = file.db.Exec("COMMIT");
  if (status != kOk) {
    problems->push_back("the file cannot be read: " + (problem.empty() ? file.db.Message(PgResult()) : problem));
    return status == kConnectionLost ? kConnectionLost : kIoError;
  }
  return problems->empty() ? kOk : kIoError;
}

}  // namespace engine

namespace engine {

namespace {

// The link's parts checked before anything is sent or written.
Status CheckLinkParts(const std::string& path, const Link& link, std::string* error) {
  if (!IsServerFileName(link.file)) {
    *error = "the name must be 1 to 48 of a-z, 0-9 and _, starting with a letter";
    return kInvalidOperation;
  }
  if (link.server.empty() || link.server.find_first_of("\r\n") != std::string::npos) {
    *error = "the connection string must be one non-empty line";
    return kInvalidOperation;
  }
  if (Status status = CheckConnectionString(link.server, error); status != kOk)
    return status == kServerUnavailable ? kServerUnavailable : kInvalidOperation;
  std::string head;
  if (ReadHead(path, 1, &head)) {
    *error = "the link's path exists already; it is left as it is";
    return kInvalidOperation;
  }
  return kOk;
}

}  // namespace

Status CreateServerDataFile(const std::string& path, const std::string& server, const std::string& name,
                            const FileDefinition& definition, std::string_view layout, std::string* error) {
  const Link link{server, name};
  if (Status status = CheckLinkParts(path, link, error); status != kOk) return status;
  if (Status status = CreateServerFile(link, definition, layout, error); status != kOk) return status;
  if (!WriteNewLinkFile(path, link, error)) {
    *error += " (the file was made on the server: `recman link` writes a link to it)";
    return kIoError;
  }
  return kOk;
}

Status WriteLinkFile(const std::string& path, const std::string& server, const std::string& name,
                     std::string* error) {
  const Link link{server, name};
  if (Status status = CheckLinkParts(path, link, error); status != kOk) return status;
  std::unique_ptr<Store> store;
  if (Status status = OpenServerStore(link, true, &store); status != kOk) {
    *error = LastLinkProblem();
    return status;
  }
  store.reset();
  return WriteNewLinkFile(path, link, error) ? kOk : kIoError;
}

}  // namespace engine

// The backup of a server file: a local data file (sqlite_store.h) holding
// the same records, versions, entries and tickets, read in one snapshot.
#include <filesystem>

#include "local/sql.h"
#include "local/sqlite_handle.h"
#include "local/sqlite_store.h"

namespace engine {

namespace {

Status CopyServerRows(ServerFile& file, Connection& db, std::string* error) {
  Statement record, entry, raise, set;
  int rc = record.Prepare(db.get(), sql::kCopyRecord);
  if (rc == SQLITE_OK) rc = entry.Prepare(db.get(), sql::kCopyEntry);
  if (rc == SQLITE_OK) rc = raise.Prepare(db.get(), sql::kRaiseTicket);
  if (rc == SQLITE_OK) rc = set.Prepare(db.get(), sql::kSetTicket);
  if (rc == SQLITE_OK) rc = db.Exec(sql::kBegin);
  if (rc != SQLITE_OK) {
    *error = std::string("cannot write the copy: ") + sqlite3_errmsg(db.get());
    return StatusFromSqlite(rc);
  }
  auto local = [&](int step_rc) -> Status {
    if (step_rc == SQLITE_OK) return kOk;
    *error = std::string("cannot write the copy: ") + sqlite3_errmsg(db.get());
    return StatusFromSqlite(step_rc);
  };
  Status status = file.db.Exec(pg_sql::kBeginSnapshot);
  if (status == kOk)
    status = file.db.Stream(file.Sql(pg_sql::kAllRecords), [&](const PgResult& row) {
      Step s(record);
      s.Int(1, row.Int64(0, 0));
      s.Int(2, row.Int64(0, 1));
      const std::string data = row.Bytes(0, 2);
      s.Blob(3, data);
      return local(s.Run());
    });
  if (status == kOk)
    status = file.db.Stream(file.Sql(pg_sql::kAllEntries), [&](const PgResult& row) {
      Step s(entry);
      s.Int(1, row.Int32(0, 0));
      const std::string k = row.Bytes(0, 1);
      s.Blob(2, k);
      s.Int(3, row.Int64(0, 2));
      s.Int(4, row.Int64(0, 3));
      return local(s.Run());
    });
  PgResult last;
  if (status == kOk) status = file.db.Exec(file.Sql(pg_sql::kLastTicket), &last);
  if (status == kOk) {
    const int64_t ticket = std::stoll(last.Text(0, 0));
    {
      Step s(raise);
      s.Int(1, ticket);
      status = local(s.Run());
    }
    if (status == kOk) {
      Step s(set);
      s.Int(1, ticket);
      status = local(s.Run());
    }
  }
  if (status == kOk) status = local(db.Exec(sql::kCommit));
  if (status != kOk) {
    if (error->empty()) *error = "cannot read the server file: " + file.db.Message(last);
    db.Exec(sql::kRollback);
  }
  file.db.Exec("ROLLBACK");
  return status;
}

}  // namespace

Status BackupServerFile(const Link& link, const std::string& copy, std::string* error) {
  ServerFile file;
  FileDefinition definition;
  if (Status status = OpenForWholeFile(link, &file, &definition, error); status != kOk) return status;
  std::string layout;
  if (Status status = ReadServerFileLayout(link, &layout); status != kOk) {
    *error = "cannot read the file's layout";
    return status;
  }
  if (Status status = CreateDataFile(copy, definition, layout, error); status != kOk) return status;
  Status status;
  {
    Connection db;
    status = OpenConnection(copy, &db, true);
    if (status == kOk) status = CopyServerRows(file, db, error);
    else *error = "cannot open the copy";
  }
  if (status != kOk) {
    // Nothing half made stays behind: the copy was new.
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(std::filesystem::u8path(copy + suffix), ignored);
  }
  return status;
}

}  // namespace engine

// A restore of a server file from a local data file (a backup, or the local
// file that moves to the server): the server file's records replaced by the
// local file's, versions, key orders and tickets as they are, in one server
// transaction; readers see the old records or the new, never a mix.
namespace engine {

namespace {

Status CopyLocalRows(Connection& db, ServerFile& file, std::string* error) {
  std::string problem;
  Status status = file.db.Prepare("copy_record", file.Sql(pg_sql::kCopyRecord), &problem);
  if (status == kOk) status = file.db.Prepare("copy_entry", file.Sql(pg_sql::kCopyEntry), &problem);
  if (status == kOk) status = file.db.Prepare("raise_tickets", file.Sql(pg_sql::kRaiseTickets), &problem);
  if (status != kOk) {
    *error = "cannot write the server file: " + problem;
    return status;
  }
  Statement records, entries, last;
  int rc = records.Prepare(db.get(), sql::kAllRecords);
  if (rc == SQLITE_OK) rc = entries.Prepare(db.get(), sql::kAllEntries);
  if (rc == SQLITE_OK) rc = last.Prepare(db.get(), sql::kLastTicket);
  if (rc == SQLITE_OK) rc = db.Exec(sql::kBeginRead);
  if (rc != SQLITE_OK) {
    *error = std::string("cannot read the local file: ") + sqlite3_errmsg(db.get());
    return StatusFromSqlite(rc);
  }
  PgResult result;
  status = file.db.Exec("BEGIN", &result);
  if (status == kOk) status = file.db.Exec(file.Sql(pg_sql::kLockForRestore), &result);
  if (status == kOk) status = file.db.Exec(file.Sql(pg_sql::kEmpty), &result);
  // Every open of the file answers FILE_REPLACED from its next call: the
  // positions it holds name other records now.
  int64_t format = 0;
  if (status == kOk) status = file.Count(pg_sql::kFormatOf, {}, &format, error);
  if (status == kOk && format >= pg_sql::kIdentityServerFormat)
    status = file.db.Exec(file.Sql(pg_sql::kNewIdentity), &result);
  {
    Step s(records);
    while (status == kOk && (rc = s.Next()) == SQLITE_ROW)
      status = file.db.Run("copy_record", PgParams().Int64(s.ColumnInt(0)).Int64(s.ColumnInt(1)).Bytes(s.ColumnBytes(2)),
                           &result);
  }
  if (status == kOk && rc != SQLITE_DONE) status = kIoError;
  {
    Step s(entries);
    while (status == kOk && (rc = s.Next()) == SQLITE_ROW)
      status = file.db.Run("copy_entry",
                           PgParams()
                               .Int32(static_cast<int32_t>(s.ColumnInt(0)))
                               .Bytes(s.ColumnBytes(1))
                               .Int64(s.ColumnInt(2))
                               .Int64(s.ColumnInt(3)),
                           &result);
  }
  if (status == kOk && rc != SQLITE_DONE) status = kIoError;
  if (status == kOk) {
    Step s(last);
    rc = s.Next();
    if (rc != SQLITE_ROW) status = kIoError;
    else status = file.db.Run("raise_tickets", PgParams().Int64(s.ColumnInt(0)), &result);
  }
  if (status == kOk) status = file.db.Exec("COMMIT", &result);
  db.Exec(sql::kCommit);
  if (status != kOk) {
    if (error->empty()) *error = "cannot restore: " + file.db.Message(result);
    if (!file.db.broken()) file.db.Exec("ROLLBACK");
  }
  return status;
}

}  // namespace

Status RestoreServerFile(const std::string& copy, const Link& link, std::string* error) {
  Connection db;
  FileDefinition local;
  int format = 0;
  std::string local_layout;
  Status status = OpenConnection(copy, &db, false);
  if (status == kOk) status = ReadDefinition(db, &local, &format);
  if (status == kOk) status = ReadLayout(db, format, &local_layout);
  if (status != kOk) {
    *error = "cannot read the local file " + copy;
    return status;
  }
  ServerFile file;
  FileDefinition remote;
  if (status = OpenForWholeFile(link, &file, &remote, error); status != kOk) return status;
  bool same = local.record_length == remote.record_length && local.keys == remote.keys;
  if (!same) {
    *error = "the two files' definitions differ (record length or keys); nothing is changed";
    return kInvalidOperation;
  }
  std::string remote_layout;
  if (Status read = ReadServerFileLayout(link, &remote_layout); read != kOk) {
    *error = "cannot read the server file's layout";
    return read;
  }
  if (remote_layout != local_layout) {
    *error = "the two files keep different layouts; nothing is changed";
    return kInvalidOperation;
  }
  if (Status copied = CopyLocalRows(db, file, error); copied != kOk) return copied;
  std::vector<std::string> problems;
  if (CheckServerFile(link, &problems) != kOk) {
    *error = "the restored file does not check clean:";
    for (const std::string& problem : problems) *error += " " + problem + ";";
    return kIoError;
  }
  return kOk;
}

}  // namespace engine

namespace engine {

Status ScanServerRecords(const Link& link, const std::function<Status(const std::string&)>& each) {
  ServerFile file;
  FileDefinition definition;
  std::string problem;
  if (Status status = OpenForWholeFile(link, &file, &definition, &problem); status != kOk) return status;
  Status status = file.db.Exec(pg_sql::kBeginSnapshot);
  if (status == kOk)
    status = file.db.Stream(file.Sql(pg_sql::kRecordsInOrder), [&](const PgResult& row) { return each(row.Bytes(0, 0)); });
  if (!file.db.broken()) file.db.Exec("ROLLBACK");
  return status;
}

}  // namespace engine

namespace engine {

Status UpgradeServerFile(const Link& link, int* from_format, std::string* error) {
  ServerFile file;
  FileDefinition definition;
  if (Status status = OpenForWholeFile(link, &file, &definition, error); status != kOk) return status;
  PgResult result;
  int64_t format = 0;
  // The definition row locked: one upgrade at a time, and no restore meanwhile.
  Status status = file.db.Exec("BEGIN", &result);
  if (status == kOk) status = file.db.Exec(file.Sql(pg_sql::kLockDefinition), &result);
  if (status == kOk) status = file.Count(pg_sql::kFormatOf, {}, &format, error);
  if (status == kOk) *from_format = static_cast<int>(format);
  if (status == kOk && format < pg_sql::kServerFormat) {
    if (format < pg_sql::kIdentityServerFormat) status = file.db.Exec(file.Sql(pg_sql::kAddIdentity), &result);
    if (status == kOk) status = file.db.Exec(file.Sql(pg_sql::kCreateFunctions), &result);
    if (status == kOk) status = file.db.Exec(file.Sql(pg_sql::kNewIdentity), &result);
    if (status == kOk) {
      PgResult set(PQexecParams(file.db.get(), file.Sql(pg_sql::kSetFormat).c_str(), 1, nullptr,
                                PgParams().Text(std::to_string(pg_sql::kServerFormat)).values(), nullptr, nullptr, 0));
      status = file.db.StatusOf(set);
      if (status != kOk) result = std::move(set);
    }
  }
  if (status == kOk) status = file.db.Exec("COMMIT", &result);
  if (status != kOk) {
    if (error->empty()) {
      const std::string state = SqlState(result);
      *error = state == "42501" ? "only the file's owner role may move it to the new format"
                                                    : "cannot move the file to the new format: " + file.db.Message(result);
      if (state == "42501") status = kPermissionDenied;
    }
    if (!file.db.broken()) file.db.Exec("ROLLBACK");
    return status;
  }
  return kOk;
}

}  // namespace engine
