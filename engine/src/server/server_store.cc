// The store on a PostgreSQL server: one schema per data file (pg_sql.h).
//
// A client has one connection per server (a session), shared by all its
// opens of files there and closed with the last of them (at its Stop at the
// latest); each file's statements are prepared once on it. A change is one
// statement, so one server transaction, committed before the call returns;
// a read is one statement and one round trip. Positions are key values and
// sequences, so they hold across a new connection.
//
// What a broken connection means, and the invariants that keep it honest:
//   - A call never retries a statement. Before a call sends anything, a
//     session the server closed while idle is connected again, once, when
//     nothing depends on it; if that fails the call gets 20.
//   - Outside a client's transaction, a call whose connection broke gets 95
//     when its statement never reached the server in full, and a change
//     whose statement was sent but not answered gets 96 (it may be done).
//   - Once the session of a running transaction is lost, the transaction is
//     lost: every call of the client on that server, reads included, gets
//     95, and a server transaction is never begun again until End (95:
//     nothing of it was committed) or Abort. A COMMIT sent but not answered,
//     or answered with a warning (a synchronous standby that did not
//     confirm), makes End 96.
//   - A scan that must read one state (ReadOneState: dump, get) holds a
//     read-only REPEATABLE READ transaction from its first read to the
//     next ReadOneState or the store's end. The session holds one such read
//     at a time and ends it before anything else uses the session for a
//     change or a transaction; a read of the store whose held state ended
//     early (so, too, with a broken connection, never connected again
//     under it) answers 95 rather than read another state.
#include "server/server_store.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "core/auto_number.h"
#include "core/definition_layout.h"
#include "platform/lock_file.h"
#include "server/pg_connection.h"
#include "server/pg_sql.h"
#include "server/schema_shape.h"
#include "server/server_locks.h"
#include "server/session_name.h"

namespace engine {

namespace {

// The prepared statements of a file, by the name's last part: their texts
// for a file of format 1, the number of parameters they take, and for the
// changes their texts for a file with an identity (a read's is the same
// read checked, pg_sql::CheckedRead). Every change goes through the record
// locks (pg_sql::LockedChange). A read that returns a record has a second
// form that locks it (pg_sql::LockedRead): `position` is the record's
// position there, and `columns` how many columns the read has.
struct StatementText {
  const char* name;
  const char* text;
  int params;
  const char* checked_change;  // null for a read
  pg_sql::ChangeKind change = pg_sql::ChangeKind::kInsert;
  const char* position = nullptr;  // null for a read that cannot lock
  int columns = 0;
};
constexpr StatementText kStatements[] = {
    {"insert", pg_sql::kInsert, 2, pg_sql::kCheckedInsert, pg_sql::ChangeKind::kInsert},
    {"update", pg_sql::kUpdate, 5, pg_sql::kCheckedUpdate, pg_sql::ChangeKind::kUpdate},
    {"delete", pg_sql::kDelete, 2, pg_sql::kCheckedDelete, pg_sql::ChangeKind::kDelete},
    {"find_first", pg_sql::kFindFirst, 1, nullptr, {}, "r.id", 5},
    {"find_last", pg_sql::kFindLast, 1, nullptr, {}, "r.id", 5},
    {"find_after", pg_sql::kFindAfter, 3, nullptr, {}, "r.id", 5},
    {"find_before", pg_sql::kFindBefore, 3, nullptr, {}, "r.id", 5},
    {"describe", pg_sql::kDescribe, 0, nullptr},
    {"record_at", pg_sql::kRecordAt, 2, nullptr, {}, "$1", 4},
    {"step_first", pg_sql::kStepFirst, 0, nullptr, {}, "r.id", 3},
    {"step_last", pg_sql::kStepLast, 0, nullptr, {}, "r.id", 3},
    {"step_after", pg_sql::kStepAfter, 1, nullptr, {}, "r.id", 3},
    {"step_before", pg_sql::kStepBefore, 1, nullptr, {}, "r.id", 3},
    {"version_of", pg_sql::kVersionOf, 1, nullptr},
};
// The column of a found record's position in each read that can lock (-1:
// the read's first parameter).
constexpr int PositionColumn(const StatementText& statement) {
  return statement.position[0] == '$' ? -1 : statement.columns == 5 ? 2 : 0;
}
enum Statement {
  kInsertRecord, kUpdateRecord, kDeleteRecord, kFindFirst, kFindLast, kFindAfter, kFindBefore, kDescribeFile,
  kRecordAt, kStepFirst, kStepLast, kStepAfter, kStepBefore, kVersionOf,
};
constexpr size_t kStatementCount = std::size(kStatements);

// The counter statements of a file with an auto-numbered key (only such a
// file has the sequence), by the name's last part.
constexpr const char* kNextNumber = "next_number";
constexpr const char* kRaiseNumber = "raise_number";
// Numbers an Insert may pass over because other clients stored them.
constexpr int kNumberAttempts = 1000;

// The change functions' outcomes are these statuses; anything else from the
// server is damage.
// The record locks' check adds 84.
static_assert(kConflict == 80 && kKeyNotModifiable == 10 && kDuplicateKey == 5 && kFileBusy == 85 &&
              kFileReplaced == 98 && kRecordLocked == 84);
bool IsOutcome(Status outcome) {
  return outcome == kOk || outcome == kDuplicateKey || outcome == kKeyNotModifiable || outcome == kConflict ||
         outcome == kFileBusy || outcome == kFileReplaced || outcome == kRecordLocked;
}
// A change function's 2: the ticket it drew is stored already.
Status Damaged(Status outcome) {
  if (outcome == kIoError)
    SetLinkProblem("the file is damaged: its ticket counter is behind the records stored; recman check tells more");
  return kIoError;
}

// One connection to one server for one owner, and the files whose
// statements it has prepared. Used under the owner's serialization.
// A client's transaction covers every file of one server: it is the
// session's.
struct Session {
  std::string server;
  std::string application;  // the session's application_name (session_name.h)
  PgConnection db;
  std::set<std::string> prepared;  // file names with their format (StatementPrefix)
  std::set<std::string> numbering;  // the same, whose counter statements are prepared
  bool in_transaction = false;     // BEGIN sent, no COMMIT or ROLLBACK yet
  bool transaction_lost = false;   // the session broke after BEGIN: lost until End or Abort
  uint64_t number = 0;             // counts the connections made: a new one holds no earlier lock
  // The store whose reads hold one state (ReadOneState): a read-only
  // REPEATABLE READ transaction is open for it. Null when none is.
  const void* reader = nullptr;

  // Ends the held read before anything else uses the session: the store
  // that held it finds it gone at its next read (95).
  void EndRead() {
    if (!reader) return;
    reader = nullptr;
    if (!db.broken()) db.Exec(pg_sql::kRollback);
  }

  // Only when nothing depends on the session any more.
  Status Connect(std::string* problem) {
    prepared.clear();
    numbering.clear();
    ++number;
    return db.Connect(server, problem, application);
  }
  // The connection's number while it is up, 0 once it is down.
  uint64_t Live() { return !db.broken() && db.StillUp() ? number : 0; }
  // The client's transaction is gone with the session.
  void Lose() {
    reader = nullptr;
    db.Close();
    prepared.clear();
    numbering.clear();
    in_transaction = false;
    transaction_lost = true;
  }
  // What a call whose connection broke answers (see the top of the file).
  Status Broken(bool change) {
    if (in_transaction || transaction_lost) {
      Lose();
      return kConnectionLost;
    }
    return change && db.sent() ? kOutcomeUnknown : kConnectionLost;
  }
};

// The sessions of every owner, by owner and server. The mutex is held only to
// find or add one, never while a session talks to its server.
std::mutex sessions_mutex;
std::map<std::pair<std::string, std::string>, std::weak_ptr<Session>> sessions;

// The owner's session with `server`, connecting a new one when it has none.
Status SessionFor(const StoreOwner& owner, const std::string& server, std::shared_ptr<Session>* session,
                  std::string* problem) {
  if (owner.shared) {
    std::lock_guard lock(sessions_mutex);
    auto it = sessions.find({owner.name, server});
    if (it != sessions.end()) *session = it->second.lock();
  }
  // A session there already is the one for this file too, connected again
  // if it broke and nothing depends on it (its lost transaction answers).
  if (*session) {
    Session& found = **session;
    if (found.transaction_lost || found.in_transaction || found.db.StillUp()) return kOk;
    return found.Connect(problem);
  }
  auto made = std::make_shared<Session>();
  made->server = server;
  const ProcessFacts process = ThisProcess();
  made->application = MakeSessionName(SessionName{process.process_id, process.windows_process, owner.client_id,
                                                  process.program});
  if (Status status = made->Connect(problem); status != kOk) return status;
  if (owner.shared) {
    std::lock_guard lock(sessions_mutex);
    for (auto it = sessions.begin(); it != sessions.end();)
      it = it->second.expired() ? sessions.erase(it) : std::next(it);
    sessions[{owner.name, server}] = made;
  }
  *session = std::move(made);
  return kOk;
}

class ServerStore final : public Store {
 public:
  ~ServerStore() override {
    EndOwnRead();
    // The open's mark goes with it, where the session that took it is still there.
    if (marked_on_ != 0 && session_ && !session_->db.broken() && PQbackendPID(session_->db.get()) == marked_on_)
      session_->db.Exec(pg_sql::ForSchema(pg_sql::kUnmarkOpen, schema_));
  }
  Status Open(const Link& link, const StoreOwner& owner, bool read_only, std::string* problem);
  // An open only to read the definition of a file that may be damaged: what
  // differs from the engine's schema goes to `damage` instead of refusing it.
  void ListDamage(std::vector<std::string>* damage) { damage_ = damage; }

  const FileDefinition& definition() const override { return definition_; }
  const std::vector<SortKeyMaker>& sort_keys() const override { return sort_keys_; }
  using Store::Insert;
  Status Insert(std::string_view record, int key, Entry* placed, int* refused_key) override;
  Status Update(const RecordRef& ref, std::string_view record, int key, Entry* placed) override;
  Status Delete(const RecordRef& ref) override;
  Status Seek(int key, Find how, const KeyPoint& from, Entry* found) override;
  Status ReadOneState() override;
  Status Describe(FileFacts* facts) override;
  Status BeginBulk() override;
  Status CommitBulk() override;
  void RollbackBulk() override;
  Status BeginTransaction() override;
  Status CommitTransaction() override;
  void RollbackTransaction() override;
  Status ReadAt(int64_t id, int key, Entry* found) override;
  Status StepTo(Find how, int64_t from, Entry* found) override;
  Status VersionOf(int64_t id, int64_t* version) override;
  // The server decides who may write, and tells at the change.
  // What the role may do was read at Open.
  Status WriteAccess() override { return writable_ ? kOk : kPermissionDenied; }
  Status RaiseNumberCounter(int64_t number) override { return auto_key_ < 0 ? kOk : RaiseNumber(number); }
  // Once a statement found another identity than the open's (pg_sql.h).
  bool WasReplaced() override { return replaced_; }
  const void* TransactionScope() const override { return session_.get(); }
  bool LocksWholeFile() const override { return false; }
  // Record locks are the session's advisory locks (server_locks.h).
  std::shared_ptr<FileLocks> locks(Status* unavailable) override {
    if (!locks_)
      locks_ = std::make_shared<ServerLocks>(
          [this](Status* status) -> PgConnection* {
            *status = Ready();
            return *status == kOk ? &session_->db : nullptr;
          },
          [this] { return session_->Live(); }, schema_, [this] { return session_->in_transaction || bulk_; });
    *unavailable = kOk;
    return locks_;
  }
  // The mark, once per open, where the format has marks; a role that may
  // not write the table leaves the file unmarked (the locks work alike).
  // Never inside a transaction, whose Abort would take it back and which a
  // failed or waiting insert (another client's transaction marking too)
  // would end: the open's next lock outside one marks the file.
  void MarkRecordLocks() override {
    if (locks_marked_ || format_ < pg_sql::kServerFormat || replaced_ || session_->in_transaction || bulk_) return;
    locks_marked_ = true;
    EndOwnRead();
    session_->EndRead();
    if (Ready() != kOk) return;
    PgResult result;
    session_->db.Query(pg_sql::ForSchema(pg_sql::kSetMark, schema_).c_str(), PgParams().Text(kMarkRecordLocks),
                       &result);
  }

 private:
  // Checks that the server has the file and reads its definition (and
  // identity), once per open.
  Status ReadDefinition(bool read_only, std::string* problem);
  bool writable_ = true;  // the role may change the records
  // Prepares the file's statements on the session, once per connection;
  // for a file with an auto-numbered key its counter's statements too.
  Status Prepare(std::string* problem);
  Status PrepareNumbering(std::string* problem);
  // Runs a counter statement (`which` its name's last part), outside any
  // transaction's undo: a sequence never gives a number twice.
  Status RunNumbering(const char* which, const PgParams& params, PgResult* result) {
    if (replaced_) return kFileReplaced;
    EndOwnRead();
    session_->EndRead();
    if (Status status = Ready(); status != kOk) return status;
    if (session_->transaction_lost) return kConnectionLost;
    // A number drawn and lost with the connection is a gap, never a record.
    Status status = session_->db.Run((prefix_ + which).c_str(), params, result);
    return status == kConnectionLost ? session_->Broken(false) : status;
  }
  // A value of the auto-numbered key stays given: the counter is raised to it.
  Status RaiseNumber(int64_t value) {
    PgResult result;
    return value > 0 ? RunNumbering(kRaiseNumber, PgParams().Int64(value), &result) : kOk;
  }
  // Before a call: a connection that broke is made again, once per call;
  // never while this store's reads hold one state, which went with it.
  Status Ready();
  // The open's mark on the session, once per session (pg_sql::kMarkOpen).
  void MarkOpen();
  // The read-only transaction this store's ReadOneState began, ended.
  void EndOwnRead() {
    if (reading_ && session_ && session_->reader == this) session_->EndRead();
    reading_ = false;
  }
  Status Commit();
  // A read: its one row when found is true; kFileReplaced once the file's
  // identity is another.
  Status Run(Statement statement, PgParams params, PgResult* result, bool* found);
  // A change: one statement, whose outcome is the function's first column.
  // `position`: the record an Update or Delete changes (-1 for an Insert).
  Status Change(Statement statement, PgParams params, PgResult* result, int64_t position = -1) {
    if (replaced_) return kFileReplaced;
    EndOwnRead();
    session_->EndRead();
    if (Status status = Ready(); status != kOk) return status;
    if (!identity_.empty()) params.Text(identity_);
    params.Int32(session_->in_transaction ? 1 : 0);  // a transaction keeps its locks (pg_sql::LockedChange)
    // A block's single lock the change releases goes in the change's statement.
    ServerLocks* locks = locks_ ? static_cast<ServerLocks*>(locks_.get()) : nullptr;
    const int64_t let_go = locks && position >= 0 ? locks->LetGoWithChange(position) : -1;
    params.Int64(let_go);
    session_->db.TakeNotices();
    Status status = session_->db.Run(names_[statement].c_str(), params, result);
    if (let_go >= 0) locks->Changed(let_go, status == kOk && !result->bad() && result->Int32(0, 0) == kOk);
    if (status == kConnectionLost) return session_->Broken(true);
    // A change outside a transaction commits as it ends: a warning there is
    // a synchronous standby that did not confirm the commit.
    if (status == kOk && !session_->in_transaction && !bulk_ && session_->db.warned()) {
      SetLinkProblem(session_->db.TakeNotices());
      return kOutcomeUnknown;
    }
    if (status == kOk && result->Int32(0, 0) == kFileReplaced) replaced_ = true;
    return status;
  }

  Link link_;
  std::string schema_;  // quoted
  std::shared_ptr<Session> session_;
  std::string names_[kStatementCount];  // this file's statement names on the session
  std::string locking_names_[kStatementCount];  // the same of the reads' locking forms, else empty

  FileDefinition definition_;
  int format_ = 0;
  std::string identity_;  // the file's identity as the open found it; empty in format 1
  std::shared_ptr<FileLocks> locks_;  // made at the first use; uses this store's session
  bool locks_marked_ = false;         // MarkRecordLocks ran on this open
  bool replaced_ = false;
  std::vector<SortKeyMaker> sort_keys_;
  std::vector<std::string> values_;  // reused by Insert and Update
  bool bulk_ = false;
  int64_t lookup_id_ = -1;  // the position a read by position asks for
  int marked_on_ = 0;       // the server process whose session holds this open's mark (pg_sql::kMarkOpen)
  bool reading_ = false;  // ReadOneState began a read that holds one state
  int auto_key_ = -1;   // the auto-numbered key, if any
  std::string prefix_;  // of this file's statement names on the session
  std::vector<std::string>* damage_ = nullptr;  // ListDamage
};

Status ServerStore::Open(const Link& link, const StoreOwner& owner, bool read_only, std::string* problem) {
  link_ = link;
  if (Status status = SessionFor(owner, link.server, &session_, problem); status != kOk) return status;
  schema_ = session_->db.QuoteIdentifier(link_.file);
  if (Status status = ReadDefinition(read_only, problem); status != kOk) return status;
  if (damage_) return kOk;  // read, never worked on
  // The statements of the file's format, under names that tell the format.
  prefix_ = link.file + "/" + std::to_string(format_) + "/";
  for (size_t i = 0; i < kStatementCount; ++i) {
    names_[i] = prefix_ + kStatements[i].name;
    if (kStatements[i].position) locking_names_[i] = names_[i] + "+lock";
  }
  if (Status status = Prepare(problem); status != kOk) return status;
  MarkOpen();
  return kOk;
}

Status ServerStore::ReadDefinition(bool read_only, std::string* problem) {
  PgConnection& db = session_->db;
  PgResult result;
  PgParams name;
  name.Text(link_.file);
  // Catalog reads only, before any statement that could fail and so end a
  // client's running transaction.
  if (Status status = db.Query(pg_sql::kOpenChecks, name, &result); status != kOk) {
    *problem = db.Message(result);
    return status;
  }
  auto yes = [&](int column) { return !result.null(0, column) && result.Bool(0, column); };
  if (result.rows() != 1 || PQnfields(result.get()) != 6) return kIoError;
  if (!yes(0)) {
    *problem = "the server has no data file '" + link_.file + "'";
    return kFileNotFound;
  }
  if (!yes(1)) {
    *problem = "this role may not use the schema '" + link_.file + "' (it needs USAGE on it)";
    return kPermissionDenied;
  }
  if (!yes(2)) {
    *problem = "the schema '" + link_.file + "' is not a data file of this engine";
    return kNotARecordFile;
  }
  if (!yes(3)) {
    *problem = "this role may not read the file's tables";
    return kPermissionDenied;
  }
  writable_ = yes(4);
  if (!writable_ && !read_only && !damage_) {
    *problem = "this role may read the file but not change it: open it read-only";
    return kPermissionDenied;
  }
  const std::string shape = result.Bytes(0, 5);
  if (result.bad()) return kIoError;
  // The schema against what the engine makes for the format its tables
  // have: a file changed by hand is not worked on (it could be made worse),
  // but it is read for the check and a rescue.
  const int shape_format = ShapeFormat(shape);
  std::vector<std::string> damage = ShapeProblems(shape, shape_format, schema_);
  auto damaged = [&](const std::string& what) {
    *problem = "the file is damaged: " + what +
               (damage.size() > 1 ? " (and " + std::to_string(damage.size() - 1) + " more)" : "") +
               "; recman check tells each";
    return kIoError;
  };
  if (!DefinitionReadable(shape, shape_format)) {
    if (damage_) damage_->insert(damage_->end(), damage.begin(), damage.end());
    return damaged(damage.empty() ? "its definition cannot be read" : damage.front());
  }
  // Only what cannot fail on these tables is read; the key tables are read
  // too when the schema is the engine's.
  const bool sound = damage.empty() && !damage_;
  const char* read = !sound                                             ? pg_sql::kReadDefinition
                     : shape_format >= pg_sql::kIdentityServerFormat ? pg_sql::kReadOpenDefinition2
                                                                       : pg_sql::kReadOpenDefinition1;
  if (Status status = db.Exec(pg_sql::ForSchema(read, schema_), &result); status != kOk) {
    *problem = db.Message(result);
    return status == kFileNotFound ? kNotARecordFile : status;
  }
  int format = 0;
  if (result.rows() != 1 || !result.TextInt(0, 0, &format) || format < pg_sql::kOldestServerFormat ||
      format > pg_sql::kServerFormat) {
    *problem = "the file's definition is not one this engine reads";
    return kNotARecordFile;
  }
  // An upgrade between the two reads (the tables were sound as they were):
  // the next Open sees its tables.
  if (format > shape_format && damage.empty() && !damage_) {
    *problem = "the file changed while it was being opened";
    return kFileBusy;
  }
  // A definition of a later format than its tables: what that format has
  // and the tables lack; of an earlier one: the format itself.
  if (format > shape_format) damage = ShapeProblems(shape, format, schema_);
  else if (format != shape_format)
    damage.insert(damage.begin(), "the definition says format " + std::to_string(format) + ", its tables are of format " +
                                      std::to_string(shape_format));
  if (damage_) damage_->insert(damage_->end(), damage.begin(), damage.end());
  else if (!damage.empty()) return damaged(damage.front());
  if (format >= pg_sql::kIdentityServerFormat && sound) identity_ = result.Text(0, 2);
  format_ = format;
  // The definition as Create lays it out, stored as text-escaped bytea.
  if (PQnfields(result.get()) < 2 || result.null(0, 1)) {
    *problem = "the file's definition is damaged";
    return kNotARecordFile;
  }
  size_t size = 0;
  std::unique_ptr<unsigned char, decltype(&PQfreemem)> bytes(
      PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(result.get(), 0, 1)), &size), &PQfreemem);
  FileDefinition definition;
  if (!bytes || DecodeDefinition(bytes.get(), static_cast<uint32_t>(size), &definition) != kOk ||
      !DefinitionProblem(definition).empty()) {
    *problem = "the file's definition is damaged";
    return kNotARecordFile;
  }
  // The change functions go by the server's tables of keys and segments.
  if (sound) {
    damage = KeyTableProblems(definition, result.Text(0, 3), result.Text(0, 4));
    if (!damage.empty()) return damaged(damage.front());
  }
  definition_ = std::move(definition);
  sort_keys_.clear();
  for (const KeyDefinition& key : definition_.keys) sort_keys_.emplace_back(Segments(key));
  auto_key_ = AutoNumberKey(definition_);
  return kOk;
}

Status ServerStore::Prepare(std::string* problem) {
  const std::string prepared = names_[0].substr(0, names_[0].rfind('/'));
  if (session_->prepared.count(prepared)) return kOk;
  for (size_t i = 0; i < kStatementCount; ++i) {
    const StatementText& statement = kStatements[i];
    const bool checked = !identity_.empty();
    std::string text;
    if (statement.checked_change)
      text = pg_sql::LockedChange(statement.change, checked ? statement.checked_change : statement.text,
                                  statement.params + (checked ? 1 : 0));
    else
      text = checked ? pg_sql::CheckedRead(statement.text, statement.params) : std::string(statement.text);
    if (Status status = session_->db.Prepare(names_[i].c_str(), pg_sql::ForSchema(text, schema_), problem);
        status != kOk)
      return status == kFileNotFound ? kNotARecordFile : status;
    if (!statement.position) continue;
    // Its locking form takes two parameters more, before the identity.
    const std::string locking = pg_sql::LockedRead(statement.text, statement.params, statement.position);
    text = checked ? pg_sql::CheckedRead(locking, statement.params + 2) : locking;
    if (Status status = session_->db.Prepare(locking_names_[i].c_str(), pg_sql::ForSchema(text, schema_), problem);
        status != kOk)
      return status == kFileNotFound ? kNotARecordFile : status;
  }
  session_->prepared.insert(prepared);
  return PrepareNumbering(problem);
}

Status ServerStore::PrepareNumbering(std::string* problem) {
  if (auto_key_ < 0 || session_->numbering.count(prefix_)) return kOk;
  for (auto [which, text] : {std::pair{kNextNumber, pg_sql::kNextNumber}, {kRaiseNumber, pg_sql::kRaiseNumber}}) {
    if (Status status = session_->db.Prepare((prefix_ + which).c_str(), pg_sql::ForSchema(text, schema_), problem);
        status != kOk)
      return status == kFileNotFound ? kNotARecordFile : status;
  }
  session_->numbering.insert(prefix_);
  return kOk;
}

Status ServerStore::Run(Statement statement, PgParams params, PgResult* result, bool* found) {
  if (replaced_) return kFileReplaced;
  if (Status status = Ready(); status != kOk) return status;
  // A read with a lock bias locks the record it finds in the same round trip.
  ServerLocks* locks = locks_ ? static_cast<ServerLocks*>(locks_.get()) : nullptr;
  const StatementText& text = kStatements[statement];
  const bool locking = locks && text.position && locks->ReadLocks();
  int64_t position = -1;
  if (locking) {
    if (PositionColumn(text) < 0) position = params.count() > 0 ? lookup_id_ : -1;
    locks->AddReadParams(&params);
  }
  if (!identity_.empty()) params.Text(identity_);
  Status status =
      session_->db.Run(locking ? locking_names_[statement].c_str() : names_[statement].c_str(), params, result);
  if (status == kConnectionLost) return session_->Broken(false);
  if (status != kOk) return status;
  if (identity_.empty()) {
    *found = result->rows() > 0;
  } else {
    // The definition's one row, the read's columns before the identity's check.
    if (result->rows() != 1) return kIoError;
    *found = !result->null(0, 0);
    if (result->Int32(0, PQnfields(result->get()) - 1) == 0) {
      replaced_ = true;
      // A lock the read took is claimed by nobody: it goes back (EndLockedRead).
      if (locking && *found && PositionColumn(text) >= 0) position = result->Int64(0, PositionColumn(text));
      if (locking) locks->Looked(*found, position, *result, text.columns);
      return kFileReplaced;
    }
  }
  if (locking) {
    if (*found && PositionColumn(text) >= 0) position = result->Int64(0, PositionColumn(text));
    locks->Looked(*found, position, *result, text.columns);
  }
  return kOk;
}

Status ServerStore::Ready() {
  std::string problem;
  Session& session = *session_;
  if (session.transaction_lost) return kConnectionLost;
  // The state the reads hold is gone (the connection broke, or another open
  // on the session wrote): a read now would see another one.
  if (reading_ && session.reader != this) return kConnectionLost;
  if (!session.db.StillUp()) {
    if (reading_) {
      session.reader = nullptr;
      return kConnectionLost;
    }
    // The load's or the client's transaction went with the connection;
    // record locks did too, and each block that held one is told at its
    // next call (server_locks.h): the call of any other block goes on.
    if (bulk_ || session.in_transaction) return session.Broken(false);
    if (Status status = session.Connect(&problem); status != kOk) {
      session.db.Close();
      SetLinkProblem(problem);
      // Nothing was sent: the call is refused as an Open would be; the next one tries again.
      return status == kConnectionLost ? kServerUnavailable : status;
    }
  }
  Status status = Prepare(&problem);
  if (status == kConnectionLost) return session.Broken(false);
  if (status == kOk) MarkOpen();
  return status;
}

void ServerStore::MarkOpen() {
  const int session = PQbackendPID(session_->db.get());
  if (session == marked_on_) return;
  PgResult result;
  if (session_->db.Exec(pg_sql::ForSchema(pg_sql::kMarkOpen, schema_), &result) == kOk) marked_on_ = session;
}

Status ServerStore::Insert(std::string_view record, int key, Entry* placed, int* refused_key) {
  if (!SortKeysOf(record, &values_, refused_key)) return kInvalidKeyValue;
  std::string numbered(record);
  const KeyDefinition* counted = auto_key_ >= 0 ? &definition_.keys[static_cast<size_t>(auto_key_)] : nullptr;
  const bool numbering = counted && NumberIn(*counted, record) == 0;
  if (counted && !numbering) {
    if (Status status = RaiseNumber(NumberIn(*counted, record)); status != kOk) return status;
  }
  PgResult result;
  // A number another client stored meanwhile, above a counter not yet
  // raised past it, is passed over: the next one is taken.
  for (int attempt = 0;; ++attempt) {
    if (numbering) {
      if (Status status = RunNumbering(kNextNumber, PgParams(), &result); status != kOk) return status;
      const int64_t number = result.Int64(0, 0);
      if (result.bad()) return kIoError;
      if (number > HighestNumber(*counted)) {
        *refused_key = auto_key_;
        return kInvalidKeyValue;  // the counter has run out
      }
      PutNumber(*counted, number, &numbered);
      if (!SortKeysOf(numbered, &values_, refused_key)) return kInvalidKeyValue;
    }
    Status status = Change(kInsertRecord, PgParams().Bytes(numbered).BytesArray(values_), &result);
    if (status != kOk) return status;
    const Status outcome = static_cast<Status>(result.Int32(0, 0));
    const int32_t refused = result.Int32(0, 1);
    if (result.bad() || !IsOutcome(outcome)) return Damaged(outcome);
    if (outcome == kDuplicateKey && numbering && refused == auto_key_ && attempt < kNumberAttempts) continue;
    if (outcome != kOk) {
      if (outcome == kDuplicateKey && refused >= 0 && static_cast<size_t>(refused) < sort_keys_.size())
        *refused_key = refused;
      return outcome;
    }
    break;
  }
  const int64_t id = result.Int64(0, 2);
  const KeyDefinition& browse = definition_.keys[static_cast<size_t>(key)];
  placed->point = {values_[static_cast<size_t>(key)], browse.duplicates ? id : 0};
  placed->ref = {id, 1};
  placed->record = std::move(numbered);
  return kOk;
}

Status ServerStore::Update(const RecordRef& ref, std::string_view record, int key, Entry* placed) {
  int refused_key;
  if (!SortKeysOf(record, &values_, &refused_key)) return kInvalidKeyValue;
  if (auto_key_ >= 0) {
    const int64_t number = NumberIn(definition_.keys[static_cast<size_t>(auto_key_)], record);
    if (number == 0) return kInvalidKeyValue;  // 0 asks for a number: an Insert's, never an Update's
    if (Status status = RaiseNumber(number); status != kOk) return status;
  }
  PgResult result;
  Status status = Change(kUpdateRecord,
                      PgParams().Int64(ref.id).Int64(ref.version).Bytes(record).BytesArray(values_).Int32(key), &result,
                      ref.id);
  if (status != kOk) return status;
  const Status outcome = static_cast<Status>(result.Int32(0, 0));
  if (result.bad() || !IsOutcome(outcome)) return Damaged(outcome);
  if (outcome != kOk) return outcome;
  // With a key position (`key` >= 0) the record's new place in that key's order.
  if (key >= 0) {
    if (result.null(0, 2)) return kIoError;  // the record has no entry in that key: damage
    placed->point = {values_[static_cast<size_t>(key)], result.Int64(0, 2)};
  } else {
    placed->point = {};
  }
  placed->ref = {ref.id, result.Int64(0, 1)};
  if (result.bad()) return kIoError;
  placed->record.assign(record);
  return kOk;
}

Status ServerStore::Delete(const RecordRef& ref) {
  PgResult result;
  Status status = Change(kDeleteRecord, PgParams().Int64(ref.id).Int64(ref.version), &result, ref.id);
  if (status != kOk) return status;
  const Status outcome = static_cast<Status>(result.Int32(0, 0));
  return result.bad() || !IsOutcome(outcome) ? kIoError : outcome;
}

Status ServerStore::Seek(int key, Find how, const KeyPoint& from, Entry* found) {
  Statement name = kFindFirst;
  PgParams params;
  params.Int32(key);
  switch (how) {
    case Find::kFirst: name = kFindFirst; break;
    case Find::kLast: name = kFindLast; break;
    case Find::kAfter: name = kFindAfter; break;
    case Find::kBefore: name = kFindBefore; break;
  }
  if (how == Find::kAfter || how == Find::kBefore) params.Bytes(from.value).Int64(from.seq);
  PgResult result;
  bool any = false;
  if (Status status = Run(name, params, &result, &any); status != kOk) return status;
  if (!any) return kEndOfFile;
  found->point = {result.Bytes(0, 0), result.Int64(0, 1)};
  found->ref = {result.Int64(0, 2), result.Int64(0, 3)};
  found->record = result.Bytes(0, 4);
  if (result.bad()) return kIoError;
  return Agrees(key, *found);
}

Status ServerStore::Describe(FileFacts* facts) {
  PgResult result;
  bool any = false;
  if (Status status = Run(kDescribeFile, PgParams(), &result, &any); status != kOk) return status;
  facts->records = result.Int64(0, 0);
  facts->page_size = result.Int64(0, 1);
  return result.bad() ? kIoError : kOk;
}

Status ServerStore::ReadOneState() {
  // Inside a transaction its reads see its own state already.
  if (bulk_ || session_->in_transaction || session_->transaction_lost) return kOk;
  EndOwnRead();
  if (Status status = Ready(); status != kOk) return status;
  session_->EndRead();  // another open's: this session holds one read at a time
  Status status = session_->db.Exec(pg_sql::kBeginSnapshot);
  if (status == kConnectionLost) return session_->Broken(false);
  if (status != kOk) return status;
  session_->reader = this;
  reading_ = true;
  return kOk;
}

Status ServerStore::BeginTransaction() {
  EndOwnRead();
  session_->EndRead();
  if (session_->in_transaction || session_->transaction_lost) return Ready();  // begun through another file
  if (Status status = Ready(); status != kOk) return status;
  Status status = session_->db.Exec(pg_sql::kBegin);
  if (status == kOk) session_->in_transaction = true;
  // A BEGIN that got no answer binds the client's transaction to the lost session.
  if (status == kConnectionLost) session_->Lose();
  return status;
}

// Ends a COMMIT (of a client's transaction or of a load): 96 when it was
// sent and not answered, or answered with a warning.
Status ServerStore::Commit() {
  PgConnection& db = session_->db;
  db.TakeNotices();
  PgResult result;
  Status status = db.Exec(pg_sql::kCommit, &result);
  if (status == kConnectionLost) {
    if (!db.sent()) return kConnectionLost;
    SetLinkProblem(db.timed_out() ? "the commit got no answer within the call limit" : db.Message(result));
    return kOutcomeUnknown;
  }
  // A transaction a failed statement aborted ends in a rollback, reported as done.
  if (status == kOk && std::string_view(PQcmdStatus(result.get())) != pg_sql::kCommitted) status = kIoError;
  if (status == kOk && db.warned()) {
    SetLinkProblem(db.TakeNotices());
    return kOutcomeUnknown;
  }
  if (status != kOk && !db.broken()) db.Exec(pg_sql::kRollback);
  return status;
}

Status ServerStore::CommitTransaction() {
  if (session_->transaction_lost) {
    session_->transaction_lost = false;
    return kConnectionLost;
  }
  if (!session_->in_transaction) return kOk;
  session_->in_transaction = false;
  return Commit();
}

void ServerStore::RollbackTransaction() {
  session_->transaction_lost = false;
  if (!session_->in_transaction) return;
  session_->in_transaction = false;
  if (!session_->db.broken()) session_->db.Exec(pg_sql::kRollback);
}

Status ServerStore::ReadAt(int64_t id, int key, Entry* found) {
  PgResult result;
  bool any = false;
  lookup_id_ = id;
  if (Status status = Run(kRecordAt, PgParams().Int64(id).Int32(key), &result, &any); status != kOk) return status;
  if (!any) return kNoRecordAtPosition;
  found->ref = {id, result.Int64(0, 0)};
  found->record = result.Bytes(0, 1);
  if (result.null(0, 2)) return kIoError;  // a record missing from a key's order: damage
  found->point = {result.Bytes(0, 2), result.Int64(0, 3)};
  if (result.bad()) return kIoError;
  return Agrees(key, *found);
}

Status ServerStore::StepTo(Find how, int64_t from, Entry* found) {
  Statement name = kStepFirst;
  PgParams params;
  switch (how) {
    case Find::kFirst: name = kStepFirst; break;
    case Find::kLast: name = kStepLast; break;
    case Find::kAfter: name = kStepAfter; break;
    case Find::kBefore: name = kStepBefore; break;
  }
  if (how == Find::kAfter || how == Find::kBefore) params.Int64(from);
  PgResult result;
  bool any = false;
  if (Status status = Run(name, params, &result, &any); status != kOk) return status;
  if (!any) return kEndOfFile;
  found->point = {};
  found->ref = {result.Int64(0, 0), result.Int64(0, 1)};
  found->record = result.Bytes(0, 2);
  return !result.bad() && found->record.size() == definition_.record_length ? kOk : kIoError;
}

Status ServerStore::VersionOf(int64_t id, int64_t* version) {
  PgResult result;
  bool any = false;
  if (Status status = Run(kVersionOf, PgParams().Int64(id), &result, &any); status != kOk) return status;
  *version = any ? result.Int64(0, 0) : 0;
  return result.bad() ? kIoError : kOk;
}

Status ServerStore::BeginBulk() {
  EndOwnRead();
  session_->EndRead();
  if (Status status = Ready(); status != kOk) return status;
  Status status = session_->db.Exec(pg_sql::kBegin);
  if (status == kOk) bulk_ = true;
  return status;
}

Status ServerStore::CommitBulk() {
  bulk_ = false;
  if (session_->db.broken()) return kConnectionLost;
  return Commit();
}

void ServerStore::RollbackBulk() {
  bulk_ = false;
  if (!session_->db.broken()) session_->db.Exec(pg_sql::kRollback);
}

}  // namespace

Status OpenServerStore(const Link& link, bool read_only, const StoreOwner& owner, std::unique_ptr<Store>* store) {
  auto opened = std::make_unique<ServerStore>();
  std::string problem;
  Status status = opened->Open(link, owner, read_only, &problem);
  if (status != kOk) {
    SetLinkProblem(problem);
    return status;
  }
  *store = std::move(opened);
  return kOk;
}

Status ReadServerDefinition(const Link& link, FileDefinition* definition, std::vector<std::string>* damage) {
  ServerStore store;
  std::string problem;
  store.ListDamage(damage);
  Status status = store.Open(link, StoreOwner{}, true, &problem);
  SetLinkProblem(problem);
  if (status == kOk) *definition = store.definition();
  return status;
}

Status OpenLinkedStore(const std::string& path, bool read_only, const StoreOwner& owner,
                       std::unique_ptr<Store>* store) {
  SetLinkProblem({});
  Link link;
  std::string problem;
  if (Status status = ReadLinkFile(path, &link, &problem); status != kOk) {
    SetLinkProblem(problem);
    return status;
  }
  return OpenServerStore(link, read_only, owner, store);
}

}  // namespace engine
