// Whole-file work on a server file, for the server kind (server_kind.cc):
// create, replace, describe, check, upgrade, its rows exported and
// imported (restores and backups go through core/file_kind.h), a rescue
// of its record rows, and the links to server files.
#include <algorithm>
#include <utility>

#include "core/auto_number.h"
#include "core/definition_layout.h"
#include "core/file_check.h"
#include "server/pg_connection.h"
#include "server/pg_sql.h"
#include "server/schema_shape.h"
#include "server/server_store.h"
#include "core/sort_key.h"

namespace engine {

namespace {

// A connection to the link's server and its file's quoted schema name.
struct ServerFile {
  PgConnection db;
  // Already quoted and pasted into statement texts by Sql(), since a schema name cannot be sent as
  // a parameter. Empty until Connect succeeds, so no text may be built before that.
  std::string schema;

  Status Connect(const Link& link, std::string* problem) {
    // The quoting is asked of the connection, so it can only follow a successful connect.
    if (Status status = db.Connect(link.server, problem); status != kOk) return status;
    schema = db.QuoteIdentifier(link.file);
    return kOk;
  }
  std::string Sql(const char* text) const { return pg_sql::ForSchema(text, schema); }
  // Runs a statement with integer parameters given as text; one count back.
  Status Count(const char* text, std::initializer_list<int64_t> values, int64_t* count, std::string* problem) {
    // The numbers go as text with no types named, so the server takes each type from where the
    // parameter stands in the statement. The result comes as text too, and std::stoll reads it:
    // the statement must give a number in the first column of its first row.
    PgParams params;
    for (int64_t value : values) params.Text(std::to_string(value));
    PgResult result(PQexecParams(db.get(), Sql(text).c_str(), params.count(), nullptr, params.values(),
                                 params.lengths(), params.formats(), 0));
    // libpq gives a null result when it could not send the statement at all. A statement that
    // succeeds without returning rows is a failure here as well, so one that writes must still
    // select a value.
    if (!result.get() || PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
      *problem = db.Message(result);
      // Callers pass a lost connection on under its own status, apart from a statement the server
      // refused.
      return db.broken() ? kConnectionLost : kIoError;
    }
    *count = std::stoll(result.Text(0, 0));
    return kOk;
  }
};

}  // namespace

namespace {

// Writes the schema of a new file of `definition` and `layout`, inside the
// caller's transaction; the file draws its identity as it is made.
Status WriteServerFile(ServerFile& file, const FileDefinition& definition, std::string_view layout,
                       PgResult* result, std::string* problem) {
  // The caller tells failures apart by `problem`: a failed Prepare puts its text there, while a
  // failed Exec or Run leaves it empty and the server's answer in `result`.
  Status status = file.db.Exec(file.Sql(pg_sql::kCreateSchema), result);
  if (status == kOk) status = file.db.Exec(file.Sql(pg_sql::kCreateFunctions), result);
  if (status != kOk) return status;
  // Prepared only now because the server looks up the tables when it prepares a statement, and
  // they exist only since the lines above.
  status = file.db.Prepare("definition", file.Sql(pg_sql::kInsertDefinition), problem);
  if (status == kOk) status = file.db.Prepare("key", file.Sql(pg_sql::kInsertKey), problem);
  if (status == kOk) status = file.db.Prepare("segment", file.Sql(pg_sql::kInsertSegment), problem);
  // The buffer is sized first and filled in place, so DefinitionLayoutSize and EncodeDefinition
  // must agree on the length. The facts are default ones: the row describes a file that holds
  // nothing yet.
  std::string encoded(DefinitionLayoutSize(definition), '\0');
  EncodeDefinition(definition, FileFacts{}, encoded.data());
  if (status == kOk)
    status = file.db.Run("definition",
                         PgParams()
                             .Int32(pg_sql::kServerFormat)
                             .Int32(static_cast<int32_t>(definition.record_length))
                             .Bytes(encoded)
                             .Bytes(layout),
                         result);
  // A key's number is its place in the definition, and a segment's number its place within the
  // key. Two keys, the first with two segments, give key rows 0 and 1 and segment rows (0,0),
  // (0,1) and (1,0). The check compares these tables with the definition in that order. The first
  // failure ends both loops through `status`.
  for (size_t i = 0; status == kOk && i < definition.keys.size(); ++i) {
    const KeyDefinition& key = definition.keys[i];
    const int32_t number = static_cast<int32_t>(i);
    status = file.db.Run("key", PgParams().Int32(number).Int32(key.duplicates ? 1 : 0).Int32(key.modifiable ? 1 : 0),
                         result);
    const std::vector<KeySegment> segments = Segments(key);
    for (size_t j = 0; status == kOk && j < segments.size(); ++j)
      status = file.db.Run("segment",
                           PgParams()
                               .Int32(number)
                               .Int32(static_cast<int32_t>(j))
                               .Int32(static_cast<int32_t>(segments[j].offset))
                               .Int32(static_cast<int32_t>(segments[j].length)),
                           result);
  }
  // A file with an auto-numbered key: its mark (the sequence is the counter).
  if (status == kOk && AutoNumberKey(definition) >= 0) {
    // The mark is written in the same transaction as the rest, so a file with such a key is not
    // seen without it.
    status = file.db.Prepare("mark", file.Sql(pg_sql::kInsertMark), problem);
    if (status == kOk) status = file.db.Run("mark", PgParams().Text(kMarkAutoNumberedKeys).Int64(1), result);
  }
  return status;
}

// A role that may not make or drop the file's schema.
constexpr const char* kInsufficientPrivilege = "42501";

}  // namespace

Status CreateServerFile(const Link& link, const FileDefinition& definition, std::string_view layout,
                        std::string* error) {
  // The definition and the name are judged before connecting, so a bad request costs no server
  // work and leaves nothing behind.
  if (Status status = NewDefinitionStatus(definition, error); status != kOk) return status;
  if (!IsServerFileName(link.file)) {
    *error = "the name must be 1 to 48 of a-z, 0-9 and _, starting with a letter";
    return kInvalidOperation;
  }
  ServerFile file;
  if (Status status = file.Connect(link, error); status != kOk) return status;
  PgResult result;
  std::string problem;
  Status status = file.db.Exec(pg_sql::kBegin);
  if (status == kOk) status = WriteServerFile(file, definition, layout, &result, &problem);
  // An empty `problem` means that an Exec or Run failed and `result` may hold its SQLSTATE. 42P06
  // is PostgreSQL's code for a schema that exists already: the create itself is the test, so
  // nobody can take the name between a look and the create. Anything but a lost connection is
  // reported as an invalid operation.
  if (status != kOk && problem.empty()) {
    *error = SqlState(result) == "42P06" ? "the server has a data file of that name already; it is left as it is"
                                         : "cannot create the file: " + file.db.Message(result);
    return status == kConnectionLost ? kConnectionLost : kInvalidOperation;
  }
  if (status == kOk) status = file.db.Exec(pg_sql::kCommit, &result);
  // A failed Prepare, which has its text in `problem`, and a failed commit, which has it in
  // `result`, both end here with their own status.
  if (status != kOk) {
    *error = "cannot create the file: " + (problem.empty() ? file.db.Message(result) : problem);
    return status;
  }
  return kOk;
}

namespace {

// Connects and reads the file's definition through the store's own open.
Status OpenForWholeFile(const Link& link, ServerFile* file, FileDefinition* definition, std::string* problem) {
  // Going through the store means that a file it refuses to open is refused for whole-file work
  // too. The definition is read before the caller has a transaction, so a caller that must rely on
  // it under a lock reads it again, as ServerImport::Begin does.
  std::unique_ptr<Store> store;
  if (Status status = OpenServerStore(link, true, &store); status != kOk) {
    *problem = LastLinkProblem();
    return status;
  }
  *definition = store->definition();
  // The store was needed for its checks and the definition only; the work runs on a connection of
  // its own.
  store.reset();
  return file->Connect(link, problem);
}

// The same for a file that may be damaged (schema_shape.h), which is read
// but never worked on: what differs from the engine's schema in `damage`.
Status OpenDamagedFile(const Link& link, ServerFile* file, FileDefinition* definition,
                       std::vector<std::string>* damage, std::string* problem) {
  // On failure `damage` may still hold lines that say why, and CheckServerFile shows them.
  if (Status status = ReadServerDefinition(link, definition, damage); status != kOk) {
    *problem = LastLinkProblem();
    return status;
  }
  return file->Connect(link, problem);
}

}  // namespace

Status ReplaceServerFile(const Link& link, const FileDefinition& definition, std::string* error) {
  ServerFile file;
  FileDefinition old;
  std::string problem;
  // Replacing drops a schema with all that is in it, so only one that opens as a file of this
  // engine may go. For the others the caller hears that the name is taken.
  if (Status status = OpenForWholeFile(link, &file, &old, &problem); status != kOk) {
    if (status == kNotARecordFile || status == kFileNotFound) {
      *error = "not a data file of this engine; it is left as it is";
      return kFileExists;
    }
    *error = problem;
    return status;
  }
  // In one transaction: the schema dropped and made again under its name,
  // with a new identity (so every open of it answers FILE_REPLACED) and the
  // ticket sequence where it was, so that no position is given twice.
  PgResult result, last;
  Status status = file.db.Exec(pg_sql::kBegin, &result);
  // The lock comes before the counters are read, so another replace, upgrade or import that locks
  // the definition waits until this one ends.
  if (status == kOk) status = file.db.Exec(file.Sql(pg_sql::kLockDefinition), &result);
  if (status == kOk) status = file.db.Exec(file.Sql(pg_sql::kLastTicket), &last);
  // Kept as text, since it is only handed back to the server further down. Without a single row
  // the new file starts from "0".
  const std::string given = status == kOk && last.rows() == 1 ? last.Text(0, 0) : "0";
  // And the numbers an auto-numbered key gave, when both definitions have one.
  int64_t numbered = 0;
  // Read before the drop, because the sequence goes with the schema. When only one of the two
  // definitions has an auto-numbered key, `numbered` stays 0 and nothing is carried over.
  if (status == kOk && AutoNumberKey(old) >= 0 && AutoNumberKey(definition) >= 0)
    status = file.Count(pg_sql::kNumberCounter, {}, &numbered, &problem);
  if (status == kOk) status = file.db.Exec(file.Sql(pg_sql::kDropSchema), &result);
  // The empty layout is deliberate: whatever layout the old file had is not carried to the new
  // definition.
  if (status == kOk) status = WriteServerFile(file, definition, {}, &result, &problem);
  // The value is copied into the parameter list before the call, so the same variable can take the
  // count that comes back. With 57 read above, 57 is what the new sequence is raised by this
  // statement to respect.
  if (status == kOk && numbered > 0) status = file.Count(pg_sql::kRaiseNumber, {numbered}, &numbered, &problem);
  if (status == kOk) {
    PgParams params;
    params.Text(given);
    // Stored in `result` so that the failure branch below finds the server's code and message
    // there.
    result = PgResult(PQexecParams(file.db.get(), file.Sql(pg_sql::kRaiseTickets).c_str(), params.count(), nullptr,
                                   params.values(), params.lengths(), params.formats(), 0));
    status = file.db.StatusOf(result);
  }
  if (status == kOk) status = file.db.Exec(pg_sql::kCommit, &result);
  if (status != kOk) {
    // Dropping and making a schema need rights that reading and writing records do not, so a role
    // that works on the file daily can still be refused here. That case gets a status of its own.
    if (SqlState(result) == kInsufficientPrivilege) {
      *error = "this role may not make tables on the server: the file is left as it is";
      status = kPermissionDenied;
    } else {
      *error = "cannot replace the file, nothing changed: " + (problem.empty() ? file.db.Message(result) : problem);
    }
    // PostgreSQL undoes dropped and created schemas as it does rows, so the old file is whole
    // again after this. On a broken connection nothing can be sent, and the server ends the
    // transaction itself.
    if (!file.db.broken()) file.db.Exec(pg_sql::kRollback);
    return status;
  }
  return kOk;
}

// Each figure is read by a statement of its own with no transaction around them, so on a file
// being written they can belong to different moments. On failure `stats` keeps what was filled in
// so far, and only the status says that the rest is missing.
Status ReadServerFileStats(const Link& link, DataFileStats* stats) {
  ServerFile file;
  std::string problem;
  if (Status status = OpenForWholeFile(link, &file, &stats->definition, &problem); status != kOk) return status;
  int64_t format = 0;
  if (Status status = file.Count(pg_sql::kFormatOf, {}, &format, &problem); status != kOk) return status;
  stats->format = static_cast<int>(format);
  if (Status status = file.Count(pg_sql::kCountRecords, {}, &stats->records, &problem); status != kOk) return status;
  PgParams name;
  // Here the name is a value and not part of the statement, so it goes unquoted and the text does
  // not pass through Sql().
  name.Text(link.file);
  PgResult result(PQexecParams(file.db.get(), pg_sql::kFileBytes, 1, nullptr, name.values(), name.lengths(),
                               name.formats(), 0));
  if (!result.get() || PQresultStatus(result.get()) != PGRES_TUPLES_OK) return kIoError;
  stats->file_bytes = std::stoll(result.Text(0, 0));
  // Asked only for a file that has such a key; for others the field stays as the caller left it.
  if (AutoNumberKey(stats->definition) >= 0) {
    if (Status status = file.Count(pg_sql::kNumberCounter, {}, &stats->auto_number_counter, &problem); status != kOk)
      return status;
  }
  return ReadServerFileLayout(link, &stats->layout);
}

Status ReadServerFileLayout(const Link& link, std::string* layout) {
  ServerFile file;
  FileDefinition definition;
  std::string problem;
  if (Status status = OpenForWholeFile(link, &file, &definition, &problem); status != kOk) return status;
  // The last argument asks for binary results, so the layout arrives as its raw bytes and not in
  // the server's text form of them.
  PgResult result(PQexecParams(file.db.get(), file.Sql(pg_sql::kReadLayout).c_str(), 0, nullptr, nullptr, nullptr,
                               nullptr, 1));
  if (Status status = file.db.StatusOf(result); status != kOk) return status;
  // A file without a layout still has its definition row. No row, or more than one, means that the
  // table does not describe one file.
  if (result.rows() != 1) return kNotARecordFile;
  *layout = result.Bytes(0, 0);
  return kOk;
}

namespace {

// What the check asks of a server file, inside the caller's snapshot.
class ServerCheckQueries final : public CheckQueries {
 public:
  // The file and the problem text are borrowed and must outlive this object. CheckServerFile reads
  // the text after CheckFile returns, since the queries themselves report only a status.
  ServerCheckQueries(ServerFile& file, std::vector<std::string> damage, std::string* problem)
      : file_(file), damage_(std::move(damage)), problem_(problem) {}

  // What the schema's shape showed, then the rows that say what the file is
  // and, on a schema that is not the engine's, what its primary keys refuse.
  Status KindProblems(const FileDefinition& definition, std::vector<std::string>* problems) override {
    // The shape's differences come first, as they often explain the problems listed after them.
    problems->insert(problems->end(), damage_.begin(), damage_.end());
    PgResult result;
    Status status = file_.db.Exec(file_.Sql(pg_sql::kKeyTables), &result);
    if (status != kOk) {
      *problem_ = file_.db.Message(result);
      return status;
    }
    for (std::string& problem : KeyTableProblems(definition, result.Text(0, 0), result.Text(0, 1)))
      problems->push_back(std::move(problem));
    PgParams length;
    length.Text(std::to_string(definition.record_length));
    // One row with two counts comes back: the rows in the table, and those whose record length is
    // not the one given. Both are compared as text, so "1" and "0" are what a sound file answers.
    result = PgResult(PQexecParams(file_.db.get(), file_.Sql(pg_sql::kDefinitionRows).c_str(), length.count(), nullptr,
                                   length.values(), length.lengths(), length.formats(), 0));
    if ((status = file_.db.StatusOf(result)) != kOk) {
      *problem_ = file_.db.Message(result);
      return status;
    }
    const std::string rows = result.Text(0, 0), other = result.Text(0, 1);
    if (rows != "1") problems->push_back("the table of the definition holds " + rows + " rows, not 1");
    if (other != "0")
      problems->push_back("the table of the definition gives another record length than the definition");
    // What the primary keys refuse can be there only when the schema is not the engine's.
    if (damage_.empty()) return kOk;
    int64_t count = 0;
    // A failure to count is no finding about the file: the status goes back with the text in
    // problem_, and the check stops.
    if ((status = file_.Count(pg_sql::kCountRepeatedIds, {}, &count, problem_)) != kOk) return status;
    if (count) problems->push_back(std::to_string(count) + " record ids are stored more than once");
    if ((status = file_.Count(pg_sql::kCountRepeatedEntries, {}, &count, problem_)) != kOk) return status;
    if (count) problems->push_back(std::to_string(count) + " index entries are stored more than once");
    return kOk;
  }
  Status CountRecords(int64_t* count) override { return file_.Count(pg_sql::kCountRecords, {}, count, problem_); }
  Status CountBadLength(uint32_t record_length, int64_t* count) override {
    return file_.Count(pg_sql::kCountBadLength, {record_length}, count, problem_);
  }
  Status EachRecordWithEntry(int key,
                             const std::function<void(std::string_view, const std::string*)>& each) override {
    PgParams params;
    params.Int32(key);
    // The rows are streamed, so a large file is not held in memory as one result.
    return file_.db.StreamParams(file_.Sql(pg_sql::kRecordsWithEntry), params, [&](const PgResult& row) {
      // A null entry means that the record has none under this key and is passed on as a null
      // pointer; an entry of zero bytes is passed as a pointer to an empty string. Both strings
      // live only for the call, so `each` must copy what it wants to keep.
      const std::string data = row.Bytes(0, 0), entry = row.null(0, 1) ? std::string() : row.Bytes(0, 1);
      each(data, row.null(0, 1) ? nullptr : &entry);
      return kOk;
    });
  }
  Status CountEntries(int key, int64_t* count) override {
    return file_.Count(pg_sql::kCountEntries, {key}, count, problem_);
  }
  Status CountBadSeq(int key, bool duplicates, int64_t* count) override {
    // Count takes integers only, so the flag goes as 1 or 0, the same values WriteServerFile
    // stores for a key.
    return file_.Count(pg_sql::kCountBadSeq, {key, duplicates ? 1 : 0}, count, problem_);
  }
  Status CountStrayEntries(int64_t* count) override {
    return file_.Count(pg_sql::kCountStrayEntries, {}, count, problem_);
  }
  Status NumberCounter(int64_t* counter) override {
    return file_.Count(pg_sql::kNumberCounter, {}, counter, problem_);
  }
  // Every id and ticket comes from the sequence: none may be above it.
  Status Counter(int64_t* counter, int64_t* highest, bool* applies) override {
    *applies = true;
    // If the first count fails, `highest` is left untouched and the status tells the caller to use
    // neither.
    Status status = file_.Count(pg_sql::kTicketCounter, {}, counter, problem_);
    if (status == kOk) status = file_.Count(pg_sql::kHighestStored, {}, highest, problem_);
    return status;
  }

 private:
  ServerFile& file_;
  const std::vector<std::string> damage_;
  std::string* problem_;
};

}  // namespace

Status CheckServerFile(const Link& link, std::vector<std::string>* problems) {
  ServerFile file;
  FileDefinition definition;
  std::string problem;
  std::vector<std::string> damage;
  if (Status status = OpenDamagedFile(link, &file, &definition, &damage, &problem); status != kOk) {
    problems->insert(problems->end(), damage.begin(), damage.end());
    // The general text is left out when damage lines came with kIoError, because they already say
    // what is wrong. With no damage, or with another status such as a lost connection, it is the
    // only line that names the cause and is added.
    if (damage.empty() || status != kIoError) problems->push_back(problem);
    return status;
  }
  // One snapshot: every count sees the same state of the file.
  Status status = file.db.Exec(pg_sql::kBeginSnapshot);
  // `damage` is moved away here, and KindProblems puts its lines into `problems` when CheckFile
  // asks for them.
  ServerCheckQueries queries(file, std::move(damage), &problem);
  if (status == kOk) status = CheckFile(definition, queries, problems);
  if (status == kOk) status = file.db.Exec(pg_sql::kCommit);
  if (status != kOk) {
    problems->push_back("the file cannot be read: " + (problem.empty() ? file.db.Message(PgResult()) : problem));
    return status == kConnectionLost ? kConnectionLost : kIoError;
  }
  // A file that was read to the end but has problems returns the same status as one that could not
  // be read; the lines in `problems` tell the two apart.
  return problems->empty() ? kOk : kIoError;
}

}  // namespace engine

namespace engine {

namespace {

// The link's parts checked before anything is sent or written.
Status CheckLinkParts(const std::string& path, const Link& link, std::string* error) {
  // The checks run from the cheapest to the dearest, and the first that fails decides the message.
  if (!IsServerFileName(link.file)) {
    *error = "the name must be 1 to 48 of a-z, 0-9 and _, starting with a letter";
    return kInvalidOperation;
  }
  // A carriage return or line feed anywhere in the string refuses it, at its end too: "host=db"
  // passes, the same text followed by a line feed does not.
  if (link.server.empty() || link.server.find_first_of("\r\n") != std::string::npos) {
    *error = "the connection string must be one non-empty line";
    return kInvalidOperation;
  }
  // An unavailable server keeps its status, so that a caller can tell it from a string that is
  // wrong in itself. Other failures become an invalid operation.
  if (Status status = CheckConnectionString(link.server, error); status != kOk)
    return status == kServerUnavailable ? kServerUnavailable : kInvalidOperation;
  std::string head;
  // An existing path is never overwritten, whatever it holds.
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
  // Nothing is made on the server for a link that could not be written.
  if (!CanWriteNewLinkFile(path, error)) return kInvalidOperation;
  // Once this returns kOk the file is committed on the server. A link that then fails to be
  // written does not undo it, which is why that error tells how to get a link.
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
  // The link is written only after the file it names has opened, so a mistyped server or name
  // leaves no link behind.
  if (Status status = OpenServerStore(link, true, &store); status != kOk) {
    *error = LastLinkProblem();
    return status;
  }
  store.reset();
  return WriteNewLinkFile(path, link, error) ? kOk : kIoError;
}

}  // namespace engine

// A server file's rows for the file-kind interface (core/file_kind.h): an
// export reads them in one snapshot; an import replaces them in one server
// transaction that also draws a new identity, so that every open of the
// file answers FILE_REPLACED from its next call, and raises the ticket
// sequence past every ticket and id of the copy and of the file itself.
// Readers see the old rows or the new, never a mix.
namespace engine {

namespace {

// The definition stored in the file's row, read in the caller's transaction.
Status ReadStoredDefinition(ServerFile& file, FileDefinition* definition, std::string* layout, int* format) {
  // Runs inside the caller's transaction, after its locks where it took them. `format` and
  // `layout` may be set even when the call fails, so they count only with kOk.
  std::string stored;
  int rows = 0;
  Status status = file.db.Stream(file.Sql(pg_sql::kReadDefinitionAndLayout), [&](const PgResult& row) {
    ++rows;
    *format = row.Int32(0, 0);
    stored = row.Bytes(0, 1);
    *layout = row.Bytes(0, 2);
    return kOk;
  });
  if (status != kOk) return status;
  // The rows are counted because a stream reports success for none or for several as well. With
  // two rows the strings would hold the second, and the count refuses it.
  if (rows != 1 || DecodeDefinition(stored.data(), static_cast<uint32_t>(stored.size()), definition) != kOk)
    return kNotARecordFile;
  return kOk;
}

// The order is Begin, then Record and Entry for the rows, then Commit, all on one connection and
// in one transaction. Destroying the object without a successful Commit rolls the transaction
// back, so a caller gives up an import simply by letting it go.
class ServerImport final : public RowImport {
 public:
  Status Begin(const Link& link, std::string* error) {
    // Used only to see that the file opens. The definition that counts is read again under the
    // locks below, since the file may have been replaced in between.
    FileDefinition opened;
    if (Status status = OpenForWholeFile(link, &file_, &opened, error); status != kOk) return status;
    PgResult result;
    int format = 0;
    Status status = file_.db.Exec(pg_sql::kBegin, &result);
    // Set only once a transaction is open, so the destructor rolls back only when there is one.
    if (status == kOk) begun_ = true;
    // The definition row and the rows locked first: no replace, upgrade or
    // other restore meanwhile, and what this import compares is what it replaces.
    if (status == kOk) status = file_.db.Exec(file_.Sql(pg_sql::kLockDefinition), &result);
    if (status == kOk) status = file_.db.Exec(file_.Sql(pg_sql::kLockForRestore), &result);
    if (status == kOk) status = ReadStoredDefinition(file_, &definition_, &layout_, &format);
    if (status == kOk) status = file_.db.Exec(file_.Sql(pg_sql::kEmpty), &result);
    // Files of an older format have no identity column, and the statement would fail on them and
    // abort the import.
    if (status == kOk && format >= pg_sql::kIdentityServerFormat)
      status = file_.db.Exec(file_.Sql(pg_sql::kNewIdentity), &result);
    std::string problem;
    // These are prepared once and then run for each row, which spares the server from parsing the
    // text again. The names belong to this connection, so imports running side by side do not
    // clash.
    if (status == kOk) status = file_.db.Prepare("copy_record", file_.Sql(pg_sql::kCopyRecord), &problem);
    if (status == kOk) status = file_.db.Prepare("copy_entry", file_.Sql(pg_sql::kCopyEntry), &problem);
    if (status == kOk) status = file_.db.Prepare("raise_tickets", file_.Sql(pg_sql::kRaiseTickets), &problem);
    if (status != kOk)
      *error = "cannot write the server file, nothing changed: " + (problem.empty() ? file_.db.Message(result) : problem);
    return status;
  }
  ~ServerImport() override {
    if (begun_ && !file_.db.broken()) file_.db.Exec(pg_sql::kRollback);
  }

  const FileDefinition& definition() const override { return definition_; }
  const std::string& layout() const override { return layout_; }
  Status Record(int64_t id, int64_t version, std::string_view data) override {
    PgResult result;
    // The id and version are those of the copy and are not drawn anew. When a row fails,
    // PostgreSQL refuses the rest of the transaction, so even a caller that went on to Commit
    // would leave the file unchanged.
    return file_.db.Run("copy_record", PgParams().Int64(id).Int64(version).Bytes(data), &result);
  }
  Status Entry(int key, std::string_view value, int64_t seq, int64_t id) override {
    PgResult result;
    return file_.db.Run("copy_entry", PgParams().Int32(key).Bytes(value).Int64(seq).Int64(id), &result);
  }
  Status Commit(int64_t highest_given, std::string* error) override {
    PgResult result;
    // The sequence is raised before the commit, so other sessions never see the copied rows while
    // it still stands behind them. With 900 as the highest of the copy and 400 given here so far,
    // a commit first could let a writer draw 401, which a copied record may hold.
    Status status = file_.db.Run("raise_tickets", PgParams().Int64(highest_given), &result);
    if (status == kOk) status = file_.db.Exec(pg_sql::kCommit, &result);
    // A transaction a failed statement aborted ends in a rollback, reported as done.
    if (status == kOk && std::string_view(PQcmdStatus(result.get())) != pg_sql::kCommitted) status = kIoError;
    // Nothing is left to undo, so the destructor sends no rollback.
    if (status == kOk) begun_ = false;
    else *error = "cannot write the server file, nothing changed: " + file_.db.Message(result);
    return status;
  }

 private:
  ServerFile file_;
  FileDefinition definition_;
  std::string layout_;
  bool begun_ = false;
};

}  // namespace

Status ExportServerRows(const Link& link, RowSink* sink, int64_t* highest_given, std::string* error) {
  ServerFile file;
  FileDefinition definition;
  if (Status status = OpenForWholeFile(link, &file, &definition, error); status != kOk) return status;
  PgResult result;
  // Records and entries are read by separate statements, and only a shared snapshot makes every
  // entry match the records sent before it while others write.
  Status status = file.db.Exec(pg_sql::kBeginSnapshot, &result);
  if (status == kOk)
    status = file.db.Stream(file.Sql(pg_sql::kAllRecords), [&](const PgResult& row) {
      // The sink's status is the callback's answer, so a sink that cannot take a row reports it
      // through the stream.
      return sink->Record(row.Int64(0, 0), row.Int64(0, 1), row.Bytes(0, 2));
    });
  if (status == kOk)
    status = file.db.Stream(file.Sql(pg_sql::kAllEntries), [&](const PgResult& row) {
      return sink->Entry(row.Int32(0, 0), row.Bytes(0, 1), row.Int64(0, 2), row.Int64(0, 3));
    });
  if (status == kOk) status = file.db.Exec(file.Sql(pg_sql::kHighestGiven), &result);
  if (status == kOk) *highest_given = std::stoll(result.Text(0, 0));
  // A text that is there already is kept, because it says more than the server's last answer
  // would.
  if (status != kOk && error->empty()) *error = "cannot read the server file: " + file.db.Message(result);
  // The transaction only read, so a rollback ends it as well as a commit, after success and
  // failure alike.
  if (!file.db.broken()) file.db.Exec(pg_sql::kRollback);
  return status;
}

Status OpenServerImport(const Link& link, std::unique_ptr<RowImport>* import, std::string* error) {
  auto opened = std::make_unique<ServerImport>();
  // `import` is set only for an import that is ready to take rows. On failure the local object
  // goes away and its destructor rolls back what was begun.
  if (Status status = opened->Begin(link, error); status != kOk) return status;
  *import = std::move(opened);
  return kOk;
}

}  // namespace engine

namespace engine {

// Passes the bytes of each record to `each` as they arrive, within one snapshot, so writes made
// meanwhile do not show. The caller learns of a failure by status only; the texts are not passed
// on.
Status ScanServerRecords(const Link& link, const std::function<Status(const std::string&)>& each) {
  ServerFile file;
  FileDefinition definition;
  std::string problem;
  if (Status status = OpenForWholeFile(link, &file, &definition, &problem); status != kOk) return status;
  Status status = file.db.Exec(pg_sql::kBeginSnapshot);
  if (status == kOk)
    status = file.db.Stream(file.Sql(pg_sql::kRecordsInOrder), [&](const PgResult& row) { return each(row.Bytes(0, 0)); });
  if (!file.db.broken()) file.db.Exec(pg_sql::kRollback);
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
  Status status = file.db.Exec(pg_sql::kBegin, &result);
  if (status == kOk) status = file.db.Exec(file.Sql(pg_sql::kLockDefinition), &result);
  // Read after the lock: of two upgrades started together the second waits, then sees the new
  // format and skips the work below. `from_format` is set in that case too, so the caller can tell
  // that nothing had to be done.
  if (status == kOk) status = file.Count(pg_sql::kFormatOf, {}, &format, error);
  if (status == kOk) *from_format = static_cast<int>(format);
  if (status == kOk && format < pg_sql::kServerFormat) {
    // The identity column must exist before kNewIdentity can fill it, so for the oldest files it
    // is added first.
    if (format < pg_sql::kIdentityServerFormat) status = file.db.Exec(file.Sql(pg_sql::kAddIdentity), &result);
    if (status == kOk) status = file.db.Exec(file.Sql(pg_sql::kCreateFunctions), &result);
    // A new identity makes stores that have the file open answer FILE_REPLACED from their next
    // call, so none goes on with what it learned of the old format.
    if (status == kOk) status = file.db.Exec(file.Sql(pg_sql::kNewIdentity), &result);
    if (status == kOk) {
      // The temporary parameters live until the end of the whole expression, which includes the
      // call, so the pointer to their values is still good while libpq reads it.
      PgResult set(PQexecParams(file.db.get(), file.Sql(pg_sql::kSetFormat).c_str(), 1, nullptr,
                                PgParams().Text(std::to_string(pg_sql::kServerFormat)).values(), nullptr, nullptr, 0));
      status = file.db.StatusOf(set);
      // Handed to the outer result because the failure branch takes the SQLSTATE and message from
      // there.
      if (status != kOk) result = std::move(set);
    }
  }
  // Reached with nothing to upgrade as well, where it only lets go of the lock.
  if (status == kOk) status = file.db.Exec(pg_sql::kCommit, &result);
  if (status != kOk) {
    // A failed Count or open has written its text already. Otherwise the last result decides, and
    // 42501, PostgreSQL's code for a missing privilege, changes the status as well as the message.
    if (error->empty()) {
      const std::string state = SqlState(result);
      *error = state == "42501" ? "only the file's owner role may move it to the new format"
                                                    : "cannot move the file to the new format: " + file.db.Message(result);
      if (state == "42501") status = kPermissionDenied;
    }
    if (!file.db.broken()) file.db.Exec(pg_sql::kRollback);
    return status;
  }
  return kOk;
}

}  // namespace engine

// The rescue of a damaged server file (RecordSalvage): the record rows one
// by one through a cursor, into a local NEW (recman recover LINK NEW).
namespace engine {

namespace {

// Open comes first, then Next until it answers kEndOfFile. What could not be saved is not an error
// of Next: it is counted in unreadable() and told in problems(), to be read at the end.
class ServerRecordSalvage final : public RecordSalvage {
 public:
  Status Open(const Link& link) {
    std::string problem;
    // A damaged file is what a rescue is for: its records are read whatever
    // else was done to its schema.
    std::vector<std::string> damage;
    if (Status status = OpenDamagedFile(link, &file_, &definition_, &damage, &problem); status != kOk) return status;
    // The layout is read before the transaction begins, so a failure here cannot abort the one the
    // records are read in. The rescue goes on without it.
    PgResult layout(PQexecParams(file_.db.get(), file_.Sql(pg_sql::kReadLayout).c_str(), 0, nullptr, nullptr, nullptr,
                                 nullptr, 1));
    const bool read = file_.db.StatusOf(layout) == kOk && layout.rows() == 1;
    if (read) layout_ = layout.Bytes(0, 0);
    if (!read || layout.bad()) {
      layout_.clear();
      problems_.push_back("the file's layout cannot be read; NEW keeps none");
    }
    PgResult result;
    Status status = file_.db.Exec(pg_sql::kBeginSnapshot, &result);
    // A cursor of this kind lives only as long as its transaction, so the transaction stays open
    // across the calls of Next and ends in the destructor.
    if (status == kOk) status = file_.db.Exec(file_.Sql(pg_sql::kSalvageCursor), &result);
    if (status != kOk) problems_.push_back("the records cannot be read: " + file_.db.Message(result));
    // The counter of an auto-numbered key, read in the same snapshot.
    if (status == kOk && AutoNumberKey(definition_) >= 0 &&
        file_.Count(pg_sql::kNumberCounter, {}, &counter_, &problem) != kOk) {
      counter_ = -1;
      problems_.push_back("the counter of the autoinc key cannot be read: NEW's starts past the numbers saved");
    }
    // Only the cursor decides the outcome: a missing layout or counter leaves a line in problems_
    // but does not stop the rescue.
    return status == kConnectionLost ? kConnectionLost : status == kOk ? kOk : kIoError;
  }
  ~ServerRecordSalvage() override {
    // Also closes the cursor. When Open failed before the transaction began, PostgreSQL answers a
    // rollback with a mere warning.
    if (!file_.db.broken()) file_.db.Exec(pg_sql::kRollback);
  }

  const FileDefinition& definition() const override { return definition_; }
  const std::string& layout() const override { return layout_; }
  int64_t unreadable() const override { return unreadable_; }
  // Every row the server's snapshot holds is read or counted.
  bool losses_counted() const override { return true; }
  const std::vector<std::string>& problems() const override { return problems_; }
  int64_t auto_number_counter() const override { return counter_; }

  // Hands out rows from the last batch and fetches another when it is used up. After a batch of
  // three, row_ is 3 and a fetch follows; if that brings no rows, done_ is set and the next turn
  // of the loop returns kEndOfFile.
  Status Next(std::string* record) override {
    while (true) {
      if (row_ < batch_.rows()) {
        // row_ moves on before the row is judged, so one that is skipped is not met again.
        const int row = row_++;
        std::string data = batch_.Bytes(row, 1);
        if (data.size() == definition_.record_length) {
          *record = std::move(data);
          return kOk;
        }
        // Only a record of exactly the defined length can go into the new file. With a length of
        // 100, a row of 96 bytes is counted and named by its id, and the loop goes on to the next.
        ++unreadable_;
        problems_.push_back("record " + std::to_string(batch_.Int64(row, 0)) + " is " + std::to_string(data.size()) +
                            " bytes long, not " + std::to_string(definition_.record_length));
        continue;
      }
      if (done_) return kEndOfFile;
      Status status = file_.db.Exec(pg_sql::kSalvageFetch, &batch_);
      row_ = 0;
      if (status != kOk) {
        // A failed fetch ends the reading as the last record does, so that the records handed out
        // before it can be kept; the reason stands in problems_. The emptied batch and done_ make
        // later calls answer kEndOfFile without asking the server.
        problems_.push_back("the server stopped the reading: " + file_.db.Message(batch_));
        batch_ = PgResult();
        done_ = true;
        return kEndOfFile;
      }
      if (batch_.rows() == 0) done_ = true;
    }
  }

 private:
  ServerFile file_;
  FileDefinition definition_;
  std::string layout_;
  // The rows of the last fetch, of which row_ is the next to hand out. An empty batch with row_ at
  // 0 makes the first Next fetch at once.
  PgResult batch_;
  int row_ = 0;
  bool done_ = false;
  int64_t unreadable_ = 0;
  std::vector<std::string> problems_;
  // Stays -1 when the file has no auto-numbered key or its counter could not be read, so a caller
  // must not take it for a number that was given.
  int64_t counter_ = -1;
};

}  // namespace

Status OpenServerSalvage(const Link& link, std::unique_ptr<RecordSalvage>* salvage) {
  auto opened = std::make_unique<ServerRecordSalvage>();
  // `salvage` is set only when the cursor over the records is open, so Next may be called on it at
  // once.
  if (Status status = opened->Open(link); status != kOk) return status;
  *salvage = std::move(opened);
  return kOk;
}

}  // namespace engine
