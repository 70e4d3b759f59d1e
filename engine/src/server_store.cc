// The store on a PostgreSQL server: one schema per data file (pg_sql.h).
//
// Each instance owns one connection with its statements prepared once. A
// change is one statement, so one server transaction, committed before the
// call returns; a read is one statement and one round trip. A call during
// which the connection breaks gets kConnectionLost and is never retried;
// the next call reconnects once (positions are key values and sequences,
// so they hold across a new connection).
#include "server_store.h"

#include <utility>

#include "pg_connection.h"
#include "pg_sql.h"

namespace engine {

namespace {

// The names of the prepared statements, and their texts.
constexpr std::pair<const char*, const char*> kStatements[] = {
    {"insert", pg_sql::kInsert},         {"update", pg_sql::kUpdate},
    {"delete", pg_sql::kDelete},         {"find_first", pg_sql::kFindFirst},
    {"find_last", pg_sql::kFindLast},    {"find_after", pg_sql::kFindAfter},
    {"find_before", pg_sql::kFindBefore}, {"describe", pg_sql::kDescribe},
};

// The update function's outcomes are these statuses.
static_assert(kConflict == 80 && kKeyNotModifiable == 10 && kDuplicateKey == 5);

class ServerStore final : public Store {
 public:
  Status Open(const Link& link, std::string* problem);

  const FileDefinition& definition() const override { return definition_; }
  using Store::Insert;
  Status Insert(std::string_view record, int key, Entry* placed, int* refused_key) override;
  Status Update(const RecordRef& ref, std::string_view record, int key, Entry* placed) override;
  Status Delete(const RecordRef& ref) override;
  Status Seek(int key, Find how, const KeyPoint& from, Entry* found) override;
  Status Describe(FileFacts* facts) override;
  Status BeginBulk() override;
  Status CommitBulk() override;
  void RollbackBulk() override;

 private:
  // Connects, checks the file and prepares the statements.
  Status Connect(std::string* problem);
  // Before a call: a connection that broke is made again, once per call.
  Status Ready();
  Status Run(const char* name, const PgParams& params, PgResult* result) {
    if (Status status = Ready(); status != kOk) return status;
    return db_.Run(name, params, result);
  }

  Link link_;
  std::string schema_;  // quoted
  PgConnection db_;
  FileDefinition definition_;
  bool bulk_ = false;
};

Status ServerStore::Open(const Link& link, std::string* problem) {
  link_ = link;
  if (Status status = Connect(problem); status != kOk) return status;
  PgResult result;
  if (Status status = db_.Exec(pg_sql::ForSchema(pg_sql::kReadDefinition, schema_), &result); status != kOk) {
    *problem = db_.Message(result);
    return status == kFileNotFound ? kNotARecordFile : status;
  }
  if (result.rows() != 1 || std::stoi(result.Text(0, 0)) != pg_sql::kServerFormat) {
    *problem = "the file's definition is not one this engine reads";
    return kNotARecordFile;
  }
  FileDefinition read;
  read.record_length = static_cast<uint32_t>(std::stoul(result.Text(0, 1)));
  if (Status status = db_.Exec(pg_sql::ForSchema(pg_sql::kReadKeys, schema_), &result); status != kOk) {
    *problem = db_.Message(result);
    return status == kFileNotFound ? kNotARecordFile : status;
  }
  for (int row = 0; row < result.rows(); ++row) {
    if (std::stoi(result.Text(row, 0)) != row) return kNotARecordFile;
    read.keys.push_back({static_cast<uint32_t>(std::stoul(result.Text(row, 1))),
                         static_cast<uint32_t>(std::stoul(result.Text(row, 2))), result.Text(row, 3) == "t",
                         result.Text(row, 4) == "t"});
  }
  if (std::string bad = DefinitionProblem(read); !bad.empty()) {
    *problem = "the file's definition is damaged: " + bad;
    return kNotARecordFile;
  }
  definition_ = std::move(read);
  return kOk;
}

Status ServerStore::Connect(std::string* problem) {
  if (Status status = db_.Connect(link_.server, problem); status != kOk) return status;
  schema_ = db_.QuoteIdentifier(link_.file);
  PgResult result;
  PgParams name;
  name.Text(link_.file);
  if (Status status = db_.Prepare("schema_exists", pg_sql::kSchemaExists, problem); status != kOk) return status;
  if (Status status = db_.Run("schema_exists", name, &result); status != kOk) {
    *problem = db_.Message(result);
    return status;
  }
  if (result.rows() == 0) {
    *problem = "the server has no data file '" + link_.file + "'";
    return kFileNotFound;
  }
  for (const auto& [statement, text] : kStatements) {
    if (Status status = db_.Prepare(statement, pg_sql::ForSchema(text, schema_), problem); status != kOk)
      return status == kFileNotFound ? kNotARecordFile : status;
  }
  return kOk;
}

Status ServerStore::Ready() {
  if (!db_.broken()) return kOk;
  if (bulk_) return kConnectionLost;  // the load's transaction went with the connection
  std::string problem;
  Status status = Connect(&problem);
  if (status == kOk) return kOk;
  db_.Close();
  // Still no server: the call cannot be served, the next one tries again.
  return status == kServerUnavailable ? kConnectionLost : status;
}

Status ServerStore::Insert(std::string_view record, int key, Entry* placed, int* refused_key) {
  PgResult result;
  Status status = Run("insert", PgParams().Bytes(record), &result);
  if (status != kOk) return status;
  const int refused = result.Int32(0, 0);
  if (refused != -1) {
    if (refused >= 0) *refused_key = refused;
    return kDuplicateKey;
  }
  const int64_t id = result.Int64(0, 1);
  const KeyDefinition& browse = definition_.keys[static_cast<size_t>(key)];
  placed->point = {std::string(KeyValue(browse, record)), browse.duplicates ? id : 0};
  placed->ref = {id, 1};
  placed->record.assign(record);
  return kOk;
}

Status ServerStore::Update(const RecordRef& ref, std::string_view record, int key, Entry* placed) {
  PgResult result;
  Status status = Run("update", PgParams().Int64(ref.id).Int64(ref.version).Bytes(record).Int32(key), &result);
  if (status != kOk) return status;
  const int outcome = result.Int32(0, 0);
  if (outcome != kOk) return static_cast<Status>(outcome);
  if (result.null(0, 2)) return kIoError;  // the record has no entry in that key: damage
  placed->point = {std::string(KeyValue(definition_.keys[static_cast<size_t>(key)], record)),
                   result.Int64(0, 2)};
  placed->ref = {ref.id, result.Int64(0, 1)};
  placed->record.assign(record);
  return kOk;
}

Status ServerStore::Delete(const RecordRef& ref) {
  PgResult result;
  Status status = Run("delete", PgParams().Int64(ref.id).Int64(ref.version), &result);
  if (status != kOk) return status;
  return result.Int64(0, 0) == 1 ? kOk : kConflict;
}

Status ServerStore::Seek(int key, Find how, const KeyPoint& from, Entry* found) {
  const char* name = nullptr;
  PgParams params;
  params.Int32(key);
  switch (how) {
    case Find::kFirst: name = "find_first"; break;
    case Find::kLast: name = "find_last"; break;
    case Find::kAfter: name = "find_after"; break;
    case Find::kBefore: name = "find_before"; break;
  }
  if (how == Find::kAfter || how == Find::kBefore) params.Bytes(from.value).Int64(from.seq);
  PgResult result;
  if (Status status = Run(name, params, &result); status != kOk) return status;
  if (result.rows() == 0) return kEndOfFile;
  found->point = {result.Bytes(0, 0), result.Int64(0, 1)};
  found->ref = {result.Int64(0, 2), result.Int64(0, 3)};
  found->record = result.Bytes(0, 4);
  if (found->record.size() != definition_.record_length ||
      KeyValue(definition_.keys[static_cast<size_t>(key)], found->record) != found->point.value)
    return kIoError;  // the key order and the record disagree: damage
  return kOk;
}

Status ServerStore::Describe(FileFacts* facts) {
  PgResult result;
  if (Status status = Run("describe", PgParams(), &result); status != kOk) return status;
  facts->records = result.Int64(0, 0);
  facts->page_size = result.Int64(0, 1);
  return kOk;
}

Status ServerStore::BeginBulk() {
  if (Status status = Ready(); status != kOk) return status;
  Status status = db_.Exec("BEGIN");
  if (status == kOk) bulk_ = true;
  return status;
}

Status ServerStore::CommitBulk() {
  bulk_ = false;
  PgResult result;
  Status status = db_.Exec("COMMIT", &result);
  // A transaction a failed statement aborted ends in a rollback, reported as done.
  if (status == kOk && std::string_view(PQcmdStatus(result.get())) != "COMMIT") status = kIoError;
  if (status != kOk && !db_.broken()) db_.Exec("ROLLBACK");
  return status;
}

void ServerStore::RollbackBulk() {
  bulk_ = false;
  if (!db_.broken()) db_.Exec("ROLLBACK");
}

}  // namespace

Status OpenServerStore(const Link& link, bool /*read_only*/, std::unique_ptr<Store>* store) {
  auto opened = std::make_unique<ServerStore>();
  std::string problem;
  Status status = opened->Open(link, &problem);
  if (status != kOk) {
    SetLinkProblem(problem);
    return status;
  }
  *store = std::move(opened);
  return kOk;
}

Status OpenLinkedStore(const std::string& path, bool read_only, std::unique_ptr<Store>* store) {
  SetLinkProblem({});
  Link link;
  std::string problem;
  if (Status status = ReadLinkFile(path, &link, &problem); status != kOk) {
    SetLinkProblem(problem);
    return status;
  }
  return OpenServerStore(link, read_only, store);
}

}  // namespace engine
