#include "local/sqlite_store.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/auto_number.h"
#include "local/commit_journal.h"
#include "local/journal_file.h"

#include "platform/file_identity.h"
#include "local/key_segments_table.h"
#include "local/lock_table.h"
#include "platform/open_failure.h"
#include "local/read_snapshot.h"
#include "local/transaction_store.h"
#include "local/page_checksums.h"
#include "local/sql.h"
#include "core/store.h"

namespace engine {

namespace {

// A result code met while finding out whether a file is ours.
Status OpeningStatus(int rc) {
  switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_ERROR: return kNotARecordFile;  // not a database, or no tables of ours
    default: return StatusFromSqlite(rc);
  }
}

}  // namespace

namespace {

// Opens and reads the file's header: the first read is where SQLite opens
// or makes the -wal and -shm files.
int OpenAndRead(Connection* db, const std::string& path, int flags, bool immutable) {
  int rc = immutable ? db->OpenImmutable(path) : db->Open(path, flags);
  if (rc != SQLITE_OK) return rc;
  Statement first;
  rc = first.Prepare(db->get(), sql::kApplicationIdOf);
  if (rc != SQLITE_OK) return rc;
  Step s(first);
  rc = s.Next();
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// A blob column of the row `statement` stands on, into `out`: a read that
// reuses its Entry reuses the strings' room too, and allocates nothing.
void ColumnInto(sqlite3_stmt* statement, int column, std::string* out) {
  const void* data = sqlite3_column_blob(statement, column);
  const int size = sqlite3_column_bytes(statement, column);
  if (data && size > 0) out->assign(static_cast<const char*>(data), static_cast<size_t>(size));
  else out->clear();
}

// A failure a read-only open may get past: companions it cannot make.
bool CannotOpen(int rc) { return (rc & 0xff) == SQLITE_CANTOPEN || (rc & 0xff) == SQLITE_READONLY; }

}  // namespace

Status OpenConnection(const std::string& name, Connection* db, bool write) {
  std::string path;
  if (Status status = ResolveExistingFile(name, &path); status != kOk) return status;
  int rc = OpenAndRead(db, path, SQLITE_OPEN_READWRITE, false);
  if (rc != SQLITE_OK) {
    const int system_error = db->SystemError();
    // Reading only: a file whose folder this process may not write can be
    // read beside its existing companions, and one on read-only media as it is.
    if (!write && CannotOpen(rc)) {
      rc = OpenAndRead(db, path, SQLITE_OPEN_READONLY, false);
      if (rc != SQLITE_OK && NoWriterCanExist(path)) rc = OpenAndRead(db, path, 0, true);
    }
    if (rc != SQLITE_OK) {
      const int code = (rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_ERROR ? rc : SQLITE_CANTOPEN;
      return code == SQLITE_CANTOPEN ? OpenFailureStatus(path, rc, system_error) : OpeningStatus(rc);
    }
  }
  if (write && (sqlite3_db_readonly(db->get(), "main") == 1 || WritableStatus(path) != kOk))
    return kPermissionDenied;
  rc = db->Exec(sql::kSynchronousFull);
  if (rc == SQLITE_OK) rc = db->Exec(sql::kCacheSettings);
  return rc == SQLITE_OK ? kOk : OpeningStatus(rc);
}

Status ReadDefinition(Connection& db, FileDefinition* definition, int* format) {
  Statement app, def, keys;
  int rc = app.Prepare(db.get(), sql::kApplicationIdOf);
  if (rc != SQLITE_OK) return OpeningStatus(rc);
  {
    Step s(app);
    rc = s.Next();
    if (rc != SQLITE_ROW) return OpeningStatus(rc);
    if (s.ColumnInt(0) != sql::kApplicationId) return kNotARecordFile;
  }
  if ((rc = def.Prepare(db.get(), sql::kReadDefinition)) != SQLITE_OK) return OpeningStatus(rc);
  FileDefinition read;
  int64_t version = 0;
  {
    Step s(def);
    rc = s.Next();
    if (rc == SQLITE_DONE) return kNotARecordFile;
    if (rc != SQLITE_ROW) return OpeningStatus(rc);
    version = s.ColumnInt(0);
    if (version < kOldestFormatVersion || version > kFormatVersion) return kNotARecordFile;
    int64_t length = s.ColumnInt(1);
    if (length <= 0 || length > kMaxRecordLength) return kNotARecordFile;
    read.record_length = static_cast<uint32_t>(length);
  }
  rc = keys.Prepare(db.get(), version == 1 ? sql::kReadKeysFormat1 : sql::kReadKeys);
  if (rc != SQLITE_OK) return OpeningStatus(rc);
  {
    Step s(keys);
    while ((rc = s.Next()) == SQLITE_ROW) {
      if (s.ColumnInt(0) != static_cast<int64_t>(read.keys.size())) return kNotARecordFile;
      int64_t offset = s.ColumnInt(1), length = s.ColumnInt(2);
      if (offset < 0 || offset > kMaxRecordLength || length < 0 || length > kMaxKeyLength)
        return kNotARecordFile;
      read.keys.push_back({static_cast<uint32_t>(offset), static_cast<uint32_t>(length),
                           s.ColumnInt(3) != 0, s.ColumnInt(4) != 0});
    }
    if (rc != SQLITE_DONE) return OpeningStatus(rc);
  }
  if (version >= kSegmentsFormatVersion) {
    if (Status status = ReadKeySegments(db, &read); status != kOk) return status;
  }
  if (!DefinitionProblem(read).empty()) return kNotARecordFile;
  *definition = std::move(read);
  if (format) *format = static_cast<int>(version);
  return kOk;
}

Status ReadLayout(Connection& db, int format, std::string* layout) {
  layout->clear();
  if (format < 2) return kOk;
  Statement read;
  int rc = read.Prepare(db.get(), sql::kReadLayout);
  if (rc != SQLITE_OK) return OpeningStatus(rc);
  Step s(read);
  rc = s.Next();
  if (rc == SQLITE_ROW) *layout = s.ColumnBytes(0);
  else if (rc != SQLITE_DONE) return StatusFromSqlite(rc);
  return kOk;
}

namespace {

class SqliteStore final : public ChangeBase, public JournalParticipant {
 public:
  Status Open(const std::string& path, bool read_only);

  const FileDefinition& definition() const override { return definition_; }
  const std::vector<SortKeyMaker>& sort_keys() const override { return sort_keys_; }
  using Store::Insert;
  Status Insert(std::string_view record, int key, Entry* placed, int* refused_key) override;
  Status Update(const RecordRef& ref, std::string_view record, int key, Entry* placed) override;
  Status Delete(const RecordRef& ref) override;
  Status Seek(int key, Find how, const KeyPoint& from, Entry* found) override;
  Status Describe(FileFacts* facts) override;
  Status BeginBulk() override;
  Status CommitBulk() override;
  void RollbackBulk() override;
  Status BeginTransaction() override;
  Status CommitTransaction() override;
  void RollbackTransaction() override;
  Status ReadAt(int64_t id, int key, Entry* found) override;
  Status RecordAt(int64_t id, int key, Entry* found) override;
  Status StepTo(Find how, int64_t from, Entry* found) override;
  Status VersionOf(int64_t id, int64_t* version) override;
  bool WasReplaced() override;
  Status WriteAccess() override;
  JournalParticipant* participant() override { return this; }
  bool InPendingPart(int64_t id) override;

  const std::string& CanonicalPath() const override { return path_; }
  bool CanJoinMany() const override { return format_ >= kMarksFormatVersion && !path_.empty(); }
  Status PreparePart(std::string_view txid, std::string* part) override;
  Status CommitPart() override { return CommitTransaction(); }
  void RollbackPart() override { RollbackTransaction(); }
  Status ReadOneState() override;
  Status RaiseNumberCounter(int64_t number) override {
    std::lock_guard in_use(snapshot_.use());
    return auto_key_ < 0 ? kOk : Write([&] { return RaiseCounter(number); });
  }
  std::shared_ptr<FileLocks> locks(Status* unavailable) override {
    *unavailable = locks_status_;
    return locks_;
  }
  void MarkRecordLocks() override;
  Status ReservePositions(int64_t count, int64_t* first) override;
  Status NumberRecord(std::string* record, int* refused_key) override {
    std::lock_guard in_use(snapshot_.use());
    if (auto_key_ < 0) return kOk;
    bool numbered = false;
    return Write([&] { return Number(record, refused_key, &numbered); });
  }
  Status WriteChanges(const RedoPart& changes, const std::vector<RecordRef>& expected, int64_t reserved) override;
  void GiveBackPositions(int64_t given, int64_t reserved) override;
  Status HolderOf(int key, const std::string& value, int64_t* id) override;
  Status ResolvePendingParts() override {
    std::lock_guard in_use(snapshot_.use());
    return ResolvePending();
  }

 private:
  // Puts one record of a part in place with its entries (its old self gone already).
  Status PutRecord(const RedoRecord& record);
  // `record`'s row (id, version, data) through `statement`: kCopyRecord's
  // insert or kRewriteRecord's update in place.
  Status WriteRecordRow(Statement& statement, const RedoRecord& record);
  // One entry of record `id`, as the part gives it.
  Status InsertRedoEntry(int64_t id, const RedoEntry& entry);
  // End's write of the records the transaction added (`added`, by
  // position): the records, then their entries, many rows a statement
  // (one statement's setup instead of one a row; a failing row fails the
  // whole write, as it would one row at a time).
  Status PutAddedRecords(const std::vector<const RedoRecord*>& added);
  // The statement inserting `rows` rows (one of kBatchRows) into records
  // (`entries` false) or entries, prepared at its first use.
  Status BatchStatement(bool entries, int rows, Statement** statement);
  // Past every number `record` stores in the auto-numbered key.
  Status RaiseCounterPast(const RedoRecord& record);
  // Recovery (commit_journal.cc): decides every live record of the file's
  // journal, putting in place each part whose transaction reached its
  // commit point. Outside any write transaction of this connection; a
  // no-op, one system call, while the journal is empty.
  // Recovery of the parts the journal holds (commit_journal.cc). A journal
  // found settled is cut at the open's first (`at_open`), which may open
  // other participants' files for their marks, past kJournalSettleSize,
  // and when its marks are to be pruned; else it is left for CommitAcross
  // to write over in place: a journal that keeps its size and blocks syncs
  // its data alone.
  Status ResolvePending(bool at_open = false);
  // The same for a read, which never waits: only when the journal holds a
  // live record and the write lock is free at once (a live writer holds it
  // until its part is in place); else the read sees the file as it is.
  void ResolveWhileReading();
  // Inside recovery's write transaction, once the journal was cut: the
  // marks of transactions go when there are more than kMarksKept.
  // The transactions' marks the file holds (0 when they cannot be counted).
  int64_t MarkCount();
  Status PruneMarks(JournalFile& journal);
  // Puts a part in place with its mark, inside the open write transaction.
  Status ApplyPart(const JournalRecord& record);
  // Whether this file holds the mark of `txid`, inside a transaction.
  Status HoldsMark(std::string_view txid, bool* holds);
  // Reads the definition and prepares the statements (Open).
  Status Prepare();
  Status PrepareStatements();
  // For a store that may not write the file, at a fresh snapshot: its
  // reads see each committed part waiting in the journal as the part
  // leaves it (temp tables over main's, sql::kMakeOverlay), until a
  // process that may write puts the parts in place.
  void FollowWaitingParts();
  bool MakeOverlay(const std::vector<WaitingPart>& waiting);
  // The statements prepared again after the temp schema changed, so that
  // none takes the change for a replacement of the file.
  Status PrepareAgain();
  // Before a read: the connection's snapshot (read_snapshot.h), unless a
  // write transaction is open here, whose reads are its own.
  // A read that begins a fresh snapshot first meets a part a dead process
  // left pending in the journal, as a write would (ResolveWhileReading).
  Status EnterRead() {
    if (bulk_ || transaction_) return kOk;
    if (!snapshot_.held()) {
      ResolveWhileReading();
      FollowWaitingParts();
    }
    return StatusFromSqlite(snapshot_.Enter());
  }
  // After a read's step: a failed one gives its snapshot up.
  void AfterRead(int rc) {
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && !bulk_ && !transaction_) snapshot_.End();
  }
  // Runs `body` in one write transaction (or inside the bulk one, or as one
  // savepoint of the client's transaction).
  template <class Body>
  Status Write(Body&& body);
  static Status Run(Statement& statement) { return StatusFromSqlite(Step(statement).Run()); }
  // The record's current data, if `ref` still names its version.
  Status CurrentData(const RecordRef& ref, std::string* data);
  // Adds the entry of record `id` in key `key`; its seq goes to `seq`.
  // `ticket` is a number the file has never given before (see kInsertEntry).
  Status AddEntry(int key, std::string_view value, int64_t id, int64_t ticket, int64_t* seq);
  // At the start of a write transaction: makes sure a ticket alone orders
  // duplicates in this file (sql::kTicketsMarkOf).
  Status EnsureTickets();
  // Removes record `id` and its entries, inside the current transaction.
  Status Forget(int64_t id);
  // Draws a new ticket for an update; 0 if the file has no counter yet.
  Status NextTicket(int64_t* ticket);
  // True once the file was replaced since this store read its definition:
  // a replacement rewrites the tables (sql::kDropSchema), so SQLite prepares
  // a statement again at its first step after it. Whatever that step
  // returned belongs to the new file and is dropped: the caller gets
  // kFileReplaced, now and at every later call.
  bool Replaced();
  // The same, asking only the statement a read just stepped (with every
  // step followed by one check or the other, a replacement any statement
  // met is known already).
  bool Replaced(Statement& stepped) {
    if (!replaced_ && sqlite3_stmt_status(stepped.get(), SQLITE_STMTSTATUS_REPREPARE, 0) != 0) replaced_ = true;
    return replaced_;
  }
  // What a read's step `rc` of `stepped` means: kOk for a row, `at_end`
  // when there is none, kFileReplaced or the step's error otherwise.
  Status ReadStatus(Statement& stepped, int rc, Status at_end) {
    AfterRead(rc);
    if (Replaced(stepped)) return kFileReplaced;
    if (rc == SQLITE_DONE) return at_end;
    return rc == SQLITE_ROW ? kOk : StatusFromSqlite(rc);
  }
  // Inside a write: numbers `record` when its auto-numbered value is 0 (its
  // sort keys then made again into values_), else raises the counter to
  // the value. kInvalidKeyValue when the counter has run out for the key's
  // width. `numbered` says whether a number was given.
  Status Number(std::string* record, int* refused_key, bool* numbered);
  Status RaiseCounter(int64_t value);
  // After a rollback of a bulk load: the numbers it gave stay given
  // (auto_number.h), the counter raised past them again.
  void KeepNumbersGiven();

  Connection db_;
  FileDefinition definition_;
  std::vector<SortKeyMaker> sort_keys_;
  std::vector<std::string> values_, old_values_;  // reused by Insert and Update
  bool bulk_ = false;
  bool replaced_ = false;
  bool writable_ = false;  // known to be writable (WriteAccess)
  std::string path_;       // the canonical path
  std::string journal_;    // its journal companion (commit_journal.h)
  std::string overlay_;    // the txids of the parts the reads see over the file's (FollowWaitingParts)
  std::vector<int64_t> touched_;  // records End's write put in place, by position (the redo PreparePart reads)
  std::shared_ptr<FileLocks> locks_;  // joined at Open; null where it could not be (locks_status_ says why)
  Status locks_status_ = kIoError;
  int format_ = 0;             // the file's format version
  bool locks_marked_ = false;  // the file carries kMarkRecordLocks, or cannot
  bool transaction_ = false;  // End's write transaction is open on this connection
  bool tickets_marked_ = false;  // seen committed: every seq is below the ticket counter
  Statement begin_, commit_, rollback_;
  Statement insert_record_, insert_entry_, record_by_id_, update_record_, delete_record_;
  Statement entry_of_record_, delete_entry_, delete_entries_, next_ticket_, holder_of_value_;
  Statement find_first_, find_last_, find_after_, find_before_;
  Statement record_at_, step_first_, step_last_, step_after_, step_before_;
  Statement count_records_, page_size_, read_definition_;
  Statement tickets_mark_of_, highest_seq_, raise_counter_, add_counter_, reserve_positions_, give_back_positions_;
  int auto_key_ = -1;               // the auto-numbered key, if any
  Statement number_counter_of_, raise_number_counter_;  // prepared only with such a key
  int64_t given_in_transaction_ = 0;  // the highest number a running bulk load gave
  std::string numbered_;              // the record as Insert stores it
  Statement mark_of_, add_mark_, entries_of_, counter_of_, copy_record_, rewrite_record_, delete_entry_at_;
  // End's many-row inserts (PutAddedRecords): [records, entries][size].
  static constexpr int kBatchRows[] = {64, 8};
  Statement batches_[2][std::size(kBatchRows)];
  // Every statement above, for Replaced().
  std::vector<Statement*> statements_;
  // A find statement left unreset after the row it gave, one per direction:
  // the next seek from exactly that row, in that key and direction, in the
  // same snapshot (no renewal, no write through this connection: either
  // changes the snapshot's generation) steps it instead of seeking again,
  // which gives the very row the seek would. Only while a snapshot is held
  // across calls; never inside a write transaction.
  struct Cursor {
    Statement* active = nullptr;  // null: nothing to step on
    int key = -1;
    KeyPoint last;
    uint64_t generation = 0;
    // The value the direction's After or Before statement is bound to, not
    // copied by SQLite: changed only while that statement is reset.
    std::string bound;
  };
  Cursor forward_, backward_;
  // The same for steps in physical order: the statement of the last Step
  // Next or Step Previous, left after the row of record `last_id`.
  struct StepCursor {
    Statement* active = nullptr;
    int64_t last_id = 0;
    uint64_t generation = 0;
  };
  StepCursor step_cursor_;
  // Last: gone (and out of the idle timer's reach) before the statements
  // and the connection it uses.
  ReadSnapshot snapshot_;
};

Status SqliteStore::Open(const std::string& path, bool read_only) {
  Status status = OpenConnection(path, &db_, !read_only);
  if (status != kOk) return status;
  writable_ = !read_only;  // OpenConnection checked it for a write open
  if (ResolveExistingFile(path, &path_) != kOk) path_.clear();
  journal_ = path_.empty() ? std::string() : path_ + kJournalSuffix;
  // The definition is read and the statements prepared in one read
  // transaction, so that both see the same file even when it is being
  // replaced meanwhile; any replacement after it shows in Replaced().
  if (int rc = db_.Exec(sql::kBeginRead); rc != SQLITE_OK) return OpeningStatus(rc);
  status = Prepare();
  db_.Exec(sql::kCommit);  // a read transaction: nothing to fail
  if (status == kOk) {
    snapshot_.Tie({find_first_.get(), find_last_.get(), find_after_.get(), find_before_.get(), step_after_.get(),
                   step_before_.get()});
    snapshot_.Attach(&db_);
    // The lock table is joined at Open, so that `recman who` lists every
    // program with the file open; an open that cannot join it still reads
    // and writes, and only its lock biases are refused.
    std::string canonical;
    locks_status_ = ResolveExistingFile(path, &canonical);
    if (locks_status_ == kOk) locks_status_ = JoinLockTable(canonical, &locks_);
    // Before this open reads anything: a part a dead process committed.
    std::lock_guard in_use(snapshot_.use());
    status = ResolvePending(true);
  }
  return status;
}

Status SqliteStore::Prepare() {
  if (Status status = ReadDefinition(db_, &definition_, &format_); status != kOk) return status;
  // A file marked as checksummed whose header lost the room for the
  // checksums would be read unchecked: damage (status 2), as a page is.
  if (format_ >= kMarksFormatVersion && !HasPageChecksums(db_.get())) {
    Statement mark;
    if (mark.Prepare(db_.get(), sql::kMarkSet) != SQLITE_OK) return kIoError;
    Step s(mark);
    s.Text(1, kMarkPageChecksums);
    if (s.Next() != SQLITE_DONE) return kIoError;
  }
  sort_keys_.clear();
  for (const KeyDefinition& key : definition_.keys) sort_keys_.emplace_back(Segments(key));
  return PrepareStatements();
}

Status SqliteStore::PrepareStatements() {
  const std::pair<Statement*, const char*> statements[] = {
      {&begin_, sql::kBegin},
      {&commit_, sql::kCommit},
      {&rollback_, sql::kRollback},
      {&insert_record_, sql::kInsertRecord},
      {&insert_entry_, sql::kInsertEntry},
      {&record_by_id_, sql::kRecordById},
      {&update_record_, sql::kUpdateRecord},
      {&delete_record_, sql::kDeleteRecord},
      {&entry_of_record_, sql::kEntryOfRecord},
      {&holder_of_value_, sql::kHolderOfValue},
      {&delete_entry_, sql::kDeleteEntry},
      {&delete_entries_, sql::kDeleteEntries},
      {&next_ticket_, sql::kNextTicket},
      {&find_first_, sql::kFindFirst},
      {&find_last_, sql::kFindLast},
      {&find_after_, sql::kFindAfter},
      {&find_before_, sql::kFindBefore},
      {&count_records_, sql::kCountRecords},
      {&page_size_, sql::kPageSize},
      {&read_definition_, sql::kReadDefinition},
      {&record_at_, sql::kRecordAt},
      {&step_first_, sql::kStepFirst},
      {&step_last_, sql::kStepLast},
      {&step_after_, sql::kStepAfter},
      {&step_before_, sql::kStepBefore},
      {&tickets_mark_of_, sql::kTicketsMarkOf},
      {&highest_seq_, sql::kHighestSeq},
      {&raise_counter_, sql::kRaiseCounter},
      {&add_counter_, sql::kAddCounter},
      {&reserve_positions_, sql::kReservePositions},
      {&give_back_positions_, sql::kGiveBackPositions},
      {&mark_of_, sql::kMarkOf},
      {&add_mark_, sql::kAddMark},
      {&entries_of_, sql::kEntriesOf},
      {&counter_of_, sql::kCounterOf},
      {&copy_record_, sql::kCopyRecord},
      {&rewrite_record_, sql::kRewriteRecord},
      {&delete_entry_at_, sql::kDeleteEntryAt},
  };
  for (auto& [statement, text] : statements) {
    int rc = statement->Prepare(db_.get(), text);
    if (rc != SQLITE_OK) return OpeningStatus(rc);
    statements_.push_back(statement);
  }
  auto_key_ = AutoNumberKey(definition_);
  if (auto_key_ >= 0) {
    for (auto [statement, text] : {std::pair{&number_counter_of_, sql::kNumberCounterOf}, {&raise_number_counter_, sql::kRaiseNumberCounter}}) {
      int rc = statement->Prepare(db_.get(), text);
      if (rc != SQLITE_OK) return OpeningStatus(rc);
      statements_.push_back(statement);
    }
  }
  // A pragma is prepared again at every run after its first, whether the
  // file was replaced or not: it tells nothing of a replacement.
  std::erase(statements_, &page_size_);
  std::erase(statements_, &tickets_mark_of_);
  // Prepared, not yet run: a statement's first step may still meet a
  // replacement that came after the read above.
  return kOk;
}

bool SqliteStore::Replaced() {
  if (!replaced_) {
    for (Statement* statement : statements_)
      if (sqlite3_stmt_status(statement->get(), SQLITE_STMTSTATUS_REPREPARE, 0) != 0) replaced_ = true;
  }
  return replaced_;
}

template <class Body>
Status SqliteStore::Write(Body&& body) {
  if (Replaced()) return kFileReplaced;
  if (bulk_) {
    Status status = body();
    return Replaced() ? kFileReplaced : status;
  }
  if (transaction_) return kTransactionActive;  // End's write takes its changes through WriteChanges
  if (Status pending = ResolvePending(); pending != kOk) return pending;
  snapshot_.End();
  Status status = Run(begin_);
  if (status != kOk) return status;
  status = EnsureTickets();
  if (status == kOk) status = body();
  // A replacement committed before this transaction began: what the body
  // did went into the new file's tables, and is rolled back.
  if (Replaced()) status = kFileReplaced;
  if (status == kOk) {
    status = Run(commit_);
    if (status == kOk) return kOk;
  }
  Run(rollback_);  // fails harmlessly when SQLite already rolled back
  return status;
}

Status SqliteStore::CurrentData(const RecordRef& ref, std::string* data) {
  Step s(record_by_id_);
  s.Int(1, ref.id);
  int rc = s.Next();
  if (rc == SQLITE_DONE) return kConflict;  // deleted since it was read
  if (rc != SQLITE_ROW) return StatusFromSqlite(rc);
  if (s.ColumnInt(0) != ref.version) return kConflict;
  *data = s.ColumnBytes(1);
  return data->size() == definition_.record_length ? kOk : kIoError;
}

Status SqliteStore::AddEntry(int key, std::string_view value, int64_t id, int64_t ticket,
                             int64_t* seq) {
  const int64_t given = definition_.keys[static_cast<size_t>(key)].duplicates ? ticket : 0;
  Step s(insert_entry_);
  s.Int(1, key);
  s.Blob(2, value);
  s.Int(3, given);
  s.Int(4, id);
  if (int rc = s.Run(); rc != SQLITE_OK) return StatusFromSqlite(rc);
  *seq = given;
  return kOk;
}

Status SqliteStore::EnsureTickets() {
  if (tickets_marked_) return kOk;
  int64_t mark = 0;
  {
    Step s(tickets_mark_of_);
    int rc = s.Next();
    if (rc != SQLITE_ROW) return StatusFromSqlite(rc);
    mark = s.ColumnInt(0);
  }
  // The write lock is held: a mark seen now is committed and stays.
  if (mark >= 1) {
    tickets_marked_ = true;
    return kOk;
  }
  int64_t highest = 0;
  {
    Step s(highest_seq_);
    int rc = s.Next();
    if (rc != SQLITE_ROW) return StatusFromSqlite(rc);
    highest = s.ColumnInt(0);
  }
  for (Statement* statement : {&raise_counter_, &add_counter_}) {
    Step s(*statement);
    s.Int(1, highest);
    if (int rc = s.Run(); rc != SQLITE_OK) return StatusFromSqlite(rc);
  }
  // Committed with this transaction's changes, or undone with them, to be
  // done again by the next write.
  return StatusFromSqlite(db_.Exec(sql::kMarkTickets));
}

Status SqliteStore::NextTicket(int64_t* ticket) {
  Step s(next_ticket_);
  int rc = s.Next();
  if (rc == SQLITE_DONE) {
    *ticket = 0;
    return kOk;
  }
  if (rc != SQLITE_ROW) return StatusFromSqlite(rc);
  *ticket = s.ColumnInt(0);
  return kOk;
}

Status SqliteStore::Forget(int64_t id) {
  {
    Step s(delete_entries_);
    s.Int(1, id);
    if (int rc = s.Run(); rc != SQLITE_OK) return StatusFromSqlite(rc);
  }
  Step s(delete_record_);
  s.Int(1, id);
  return StatusFromSqlite(s.Run());
}

Status SqliteStore::Insert(std::string_view record, int key, Entry* placed, int* refused_key) {
  std::lock_guard in_use(snapshot_.use());
  if (!SortKeysOf(record, &values_, refused_key)) return kInvalidKeyValue;
  return Write([&]() -> Status {
    numbered_.assign(record);
    if (auto_key_ >= 0) {
      bool numbered = false;
      if (Status status = Number(&numbered_, refused_key, &numbered); status != kOk) return status;
      if (numbered && !SortKeysOf(numbered_, &values_, refused_key)) return kInvalidKeyValue;
    }
    int64_t id;
    {
      Step s(insert_record_);
      s.Blob(1, numbered_);
      int rc = s.Run();
      if (rc != SQLITE_OK) return StatusFromSqlite(rc);
      id = sqlite3_last_insert_rowid(db_.get());
    }
    for (size_t i = 0; i < definition_.keys.size(); ++i) {
      const std::string& value = values_[i];
      int64_t seq;
      if (Status status = AddEntry(static_cast<int>(i), value, id, id, &seq); status != kOk) {
        if (status == kDuplicateKey) *refused_key = static_cast<int>(i);
        // Outside a bulk load Write rolls the transaction back; inside one,
        // what this record added so far goes, and the load may go on.
        if (bulk_) {
          if (Status undo = Forget(id); undo != kOk) return undo;
        }
        return status;
      }
      if (static_cast<int>(i) == key) placed->point = {value, seq};
    }
    placed->ref = {id, 1};
    placed->record.assign(numbered_);
    return kOk;
  });
}

Status SqliteStore::Number(std::string* record, int* refused_key, bool* numbered) {
  const KeyDefinition& key = definition_.keys[static_cast<size_t>(auto_key_)];
  const int64_t value = NumberIn(key, *record);
  *numbered = value == 0;
  if (value != 0) return value > 0 ? RaiseCounter(value) : kOk;
  int64_t counter;
  {
    Step s(number_counter_of_);
    s.Text(1, kMarkAutoNumberedKeys);
    int rc = s.Next();
    if (rc == SQLITE_DONE) return kIoError;  // a file of such a key without its counter: damage
    if (rc != SQLITE_ROW) return StatusFromSqlite(rc);
    counter = s.ColumnInt(0);
  }
  if (counter >= HighestNumber(key)) {
    *refused_key = auto_key_;
    return kInvalidKeyValue;  // the counter has run out
  }
  PutNumber(key, counter + 1, record);
  if (bulk_) given_in_transaction_ = std::max(given_in_transaction_, counter + 1);
  return RaiseCounter(counter + 1);
}

Status SqliteStore::RaiseCounter(int64_t value) {
  Step s(raise_number_counter_);
  s.Text(1, kMarkAutoNumberedKeys);
  s.Int(2, value);
  return StatusFromSqlite(s.Run());
}

void SqliteStore::KeepNumbersGiven() {
  const int64_t given = given_in_transaction_;
  given_in_transaction_ = 0;
  if (auto_key_ < 0 || given == 0) return;
  // The write lock was held until the rollback: no one else numbered since.
  if (Run(begin_) != kOk) return;
  if (RaiseCounter(given) != kOk || Run(commit_) != kOk) Run(rollback_);
}

Status SqliteStore::Update(const RecordRef& ref, std::string_view record, int key, Entry* placed) {
  std::lock_guard in_use(snapshot_.use());
  int refused_key;
  if (!SortKeysOf(record, &values_, &refused_key)) return kInvalidKeyValue;
  const int64_t number = auto_key_ >= 0 ? NumberIn(definition_.keys[static_cast<size_t>(auto_key_)], record) : 1;
  if (number == 0) return kInvalidKeyValue;  // 0 asks for a number: an Insert's, never an Update's
  return Write([&]() -> Status {
    if (number > 0 && auto_key_ >= 0) {
      if (Status status = RaiseCounter(number); status != kOk) return status;
    }
    std::string old;
    if (Status status = CurrentData(ref, &old); status != kOk) return status;
    for (const KeyDefinition& definition : definition_.keys)
      if (!definition.modifiable && KeyValue(definition, old) != KeyValue(definition, record))
        return kKeyNotModifiable;
    // A stored record whose values its keys cannot hold is damage.
    if (!SortKeysOf(old, &old_values_, &refused_key)) return kIoError;
    int64_t ticket = -1;  // drawn once, when a value among duplicates changes
    for (size_t i = 0; i < definition_.keys.size(); ++i) {
      const int number = static_cast<int>(i);
      const std::string& before = old_values_[i];
      const std::string& after = values_[i];
      int64_t seq = 0;
      if (before == after) {
        if (number != key) continue;
        Step s(entry_of_record_);
        s.Int(1, ref.id);
        s.Int(2, number);
        int rc = s.Next();
        if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? kIoError : StatusFromSqlite(rc);
        seq = s.ColumnInt(1);
      } else {
        {
          Step s(delete_entry_);
          s.Int(1, ref.id);
          s.Int(2, number);
          if (int rc = s.Run(); rc != SQLITE_OK) return StatusFromSqlite(rc);
        }
        if (ticket < 0 && definition_.keys[i].duplicates) {
          if (Status status = NextTicket(&ticket); status != kOk) return status;
        }
        if (Status status = AddEntry(number, after, ref.id, ticket < 0 ? 0 : ticket, &seq);
            status != kOk) {
          return status;
        }
      }
      if (number == key) placed->point = {after, seq};
    }
    Step s(update_record_);
    s.Int(1, ref.id);
    s.Blob(2, record);
    s.Int(3, ref.version);
    if (int rc = s.Run(); rc != SQLITE_OK) return StatusFromSqlite(rc);
    if (sqlite3_changes(db_.get()) != 1) return kIoError;  // CurrentData found it in this version
    placed->ref = {ref.id, ref.version + 1};
    placed->record.assign(record);
    return kOk;
  });
}

Status SqliteStore::Delete(const RecordRef& ref) {
  std::lock_guard in_use(snapshot_.use());
  return Write([&]() -> Status {
    std::string old;
    if (Status status = CurrentData(ref, &old); status != kOk) return status;
    return Forget(ref.id);
  });
}

Status SqliteStore::Seek(int key, Find how, const KeyPoint& from, Entry* found) {
  std::lock_guard in_use(snapshot_.use());
  if (replaced_) return kFileReplaced;
  if (Status status = EnterRead(); status != kOk) return status;
  const bool forward = how == Find::kFirst || how == Find::kAfter;
  const bool from_point = how == Find::kAfter || how == Find::kBefore;
  Cursor& cursor = forward ? forward_ : backward_;
  const bool keep = !bulk_ && !transaction_ && snapshot_.held();
  Statement* statement = nullptr;
  if (keep && from_point && cursor.active && cursor.generation == snapshot_.generation() && cursor.key == key &&
      cursor.last.seq == from.seq && cursor.last.value == from.value) {
    statement = cursor.active;  // steps on from the row it gave last
  } else {
    if (cursor.active) sqlite3_reset(cursor.active->get());
    cursor.active = nullptr;
    switch (how) {
      case Find::kFirst: statement = &find_first_; break;
      case Find::kLast: statement = &find_last_; break;
      case Find::kAfter: statement = &find_after_; break;
      case Find::kBefore: statement = &find_before_; break;
    }
    sqlite3_stmt* fresh = statement->get();
    sqlite3_reset(fresh);
    sqlite3_clear_bindings(fresh);
    sqlite3_bind_int64(fresh, 1, key);
    if (from_point) {
      // Held by the cursor, not by the caller: a kept statement may read
      // its bindings at a later step.
      cursor.bound.assign(from.value);
      if (cursor.bound.empty()) sqlite3_bind_zeroblob(fresh, 2, 0);
      else sqlite3_bind_blob(fresh, 2, cursor.bound.data(), static_cast<int>(cursor.bound.size()), SQLITE_STATIC);
      sqlite3_bind_int64(fresh, 3, from.seq);
    }
  }
  sqlite3_stmt* step = statement->get();
  const Status status = ReadStatus(*statement, sqlite3_step(step), kEndOfFile);
  if (status == kOk) {
    ColumnInto(step, 0, &found->point.value);
    found->point.seq = sqlite3_column_int64(step, 1);
    found->ref = {sqlite3_column_int64(step, 2), sqlite3_column_int64(step, 3)};
    ColumnInto(step, 4, &found->record);
  }
  if (status == kOk && keep) {
    cursor.active = statement;
    cursor.key = key;
    cursor.last.value.assign(found->point.value);
    cursor.last.seq = found->point.seq;
    cursor.generation = snapshot_.generation();
  } else {
    sqlite3_reset(step);
    cursor.active = nullptr;
  }
  if (status != kOk) return status;
  return Agrees(key, *found);
}

Status SqliteStore::Describe(FileFacts* facts) {
  std::lock_guard in_use(snapshot_.use());
  if (replaced_) return kFileReplaced;
  // One read transaction: the count and the page size of one state. Inside
  // a bulk load or a client's transaction that state is the one open here,
  // with this connection's own changes; else the snapshot's, or one of its
  // own where the connection holds none.
  if (Status status = EnterRead(); status != kOk) return status;
  const bool own_read = !bulk_ && !transaction_ && sqlite3_get_autocommit(db_.get());
  if (own_read) {
    if (int rc = db_.Exec(sql::kBeginRead); rc != SQLITE_OK) return StatusFromSqlite(rc);
  }
  int rc;
  {
    Step s(count_records_);
    if ((rc = s.Next()) == SQLITE_ROW) facts->records = s.ColumnInt(0);
  }
  if (rc == SQLITE_ROW) {
    Step s(page_size_);
    if ((rc = s.Next()) == SQLITE_ROW) facts->page_size = s.ColumnInt(0);
  }
  if (own_read) db_.Exec(sql::kCommit);
  AfterRead(rc);
  if (Replaced(count_records_)) return kFileReplaced;
  return rc == SQLITE_ROW ? kOk : StatusFromSqlite(rc);
}

Status SqliteStore::BeginBulk() {
  std::lock_guard in_use(snapshot_.use());
  snapshot_.End();
  Status status = StatusFromSqlite(db_.Exec(sql::kBulkSettings));
  if (status == kOk) status = Run(begin_);
  if (status == kOk) {
    status = EnsureTickets();
    if (status != kOk) Run(rollback_);
  }
  if (status == kOk) bulk_ = true;
  return status;
}

Status SqliteStore::CommitBulk() {
  std::lock_guard in_use(snapshot_.use());
  bulk_ = false;
  Status status = Run(commit_);
  if (status != kOk) Run(rollback_);
  if (status == kOk) given_in_transaction_ = 0;
  else KeepNumbersGiven();
  db_.Exec(sql::kNormalSettings);
  return status;
}

void SqliteStore::RollbackBulk() {
  std::lock_guard in_use(snapshot_.use());
  bulk_ = false;
  Run(rollback_);
  KeepNumbersGiven();
  db_.Exec(sql::kNormalSettings);
}

// End's write (transaction_store.h): the write lock, held until the changes
// WriteChanges puts in place commit or roll back.
Status SqliteStore::BeginTransaction() {
  std::lock_guard in_use(snapshot_.use());
  if (Replaced()) return kFileReplaced;
  if (Status pending = ResolvePending(); pending != kOk) return pending;
  snapshot_.End();
  touched_.clear();
  db_.Exec(sql::kTransactionSettings);
  Status status = Run(begin_);
  if (status == kOk) {
    status = EnsureTickets();
    if (status != kOk) Run(rollback_);
  }
  transaction_ = status == kOk;
  if (!transaction_) db_.Exec(sql::kNormalSettings);
  return status;
}

Status SqliteStore::CommitTransaction() {
  std::lock_guard in_use(snapshot_.use());
  transaction_ = false;
  touched_.clear();
  Status status = Run(commit_);
  if (status != kOk) Run(rollback_);  // nothing of it is ever half-committed
  db_.Exec(sql::kNormalSettings);
  return status;
}

void SqliteStore::RollbackTransaction() {
  std::lock_guard in_use(snapshot_.use());
  transaction_ = false;
  touched_.clear();
  Run(rollback_);
  db_.Exec(sql::kNormalSettings);
}

Status SqliteStore::PreparePart(std::string_view txid, std::string* part) {
  std::lock_guard in_use(snapshot_.use());
  if (!transaction_) return kNoTransaction;
  if (journal_.empty()) return kIoError;
  RedoPart redo;
  for (int64_t id : touched_) {
    RedoRecord record;
    record.id = id;
    {
      Step s(record_by_id_);
      s.Int(1, id);
      int rc = s.Next();
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) return StatusFromSqlite(rc);
      record.present = rc == SQLITE_ROW;
      if (record.present) {
        record.version = s.ColumnInt(0);
        record.data = s.ColumnBytes(1);
      }
    }
    if (record.present) {
      Step s(entries_of_);
      s.Int(1, id);
      int rc;
      while ((rc = s.Next()) == SQLITE_ROW)
        record.entries.push_back({static_cast<int>(s.ColumnInt(0)), s.ColumnBytes(1), s.ColumnInt(2)});
      if (rc != SQLITE_DONE) return StatusFromSqlite(rc);
    }
    redo.records.push_back(std::move(record));
  }
  {
    Step s(counter_of_);
    int rc = s.Next();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return StatusFromSqlite(rc);
    redo.counter = rc == SQLITE_ROW ? s.ColumnInt(0) : 0;
  }
  {
    // Prepared here: a file of an older format has no marks table, and never gets this far.
    Statement joined;
    if (int rc = joined.Prepare(db_.get(), sql::kSetMark); rc != SQLITE_OK) return StatusFromSqlite(rc);
    sqlite3_bind_text(joined.get(), 1, kMarkManyFileTransactions, -1, SQLITE_STATIC);
    if (int rc = Step(joined).Run(); rc != SQLITE_OK) return StatusFromSqlite(rc);
  }
  const std::string name = MarkName(txid);
  Step s(add_mark_);
  s.Blob(1, name);
  if (int rc = s.Run(); rc != SQLITE_OK) return StatusFromSqlite(rc);
  *part = EncodePart(redo);
  return kOk;
}

Status SqliteStore::HoldsMark(std::string_view txid, bool* holds) {
  const std::string name = MarkName(txid);
  Step s(mark_of_);
  s.Blob(1, name);
  int rc = s.Next();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return StatusFromSqlite(rc);
  *holds = rc == SQLITE_ROW;
  return kOk;
}

Status SqliteStore::ApplyPart(const JournalRecord& record) {
  RedoPart redo;
  if (!DecodePart(record.part, &redo)) return kIoError;
  // Every touched record goes first, so that a unique value the
  // transaction moved from one record to another finds its place free.
  for (const RedoRecord& touched : redo.records)
    if (Status status = Forget(touched.id); status != kOk) return status;
  for (const RedoRecord& touched : redo.records)
    if (Status status = PutRecord(touched); status != kOk) return status;
  for (Statement* statement : {&raise_counter_, &add_counter_}) {
    Step s(*statement);
    s.Int(1, redo.counter);
    if (int rc = s.Run(); rc != SQLITE_OK) return StatusFromSqlite(rc);
  }
  for (const RedoRecord& touched : redo.records)
    if (Status status = RaiseCounterPast(touched); status != kOk) return status;
  const std::string name = MarkName(record.txid);
  Step s(add_mark_);
  s.Blob(1, name);
  return StatusFromSqlite(s.Run());
}

Status SqliteStore::WriteRecordRow(Statement& statement, const RedoRecord& record) {
  Step s(statement);
  s.Int(1, record.id);
  s.Int(2, record.version);
  s.Blob(3, record.data);
  return StatusFromSqlite(s.Run());
}

Status SqliteStore::InsertRedoEntry(int64_t id, const RedoEntry& entry) {
  Step s(insert_entry_);
  s.Int(1, entry.key);
  s.Blob(2, entry.value);
  s.Int(3, entry.seq);
  s.Int(4, id);
  return StatusFromSqlite(s.Run());
}

Status SqliteStore::PutRecord(const RedoRecord& touched) {
  if (!touched.present) return kOk;
  if (Status status = WriteRecordRow(copy_record_, touched); status != kOk) return status;
  for (const RedoEntry& entry : touched.entries)
    if (Status status = InsertRedoEntry(touched.id, entry); status != kOk) return status;
  return kOk;
}

Status SqliteStore::RaiseCounterPast(const RedoRecord& touched) {
  if (auto_key_ < 0 || !touched.present || touched.data.size() != definition_.record_length) return kOk;
  const int64_t number = NumberIn(definition_.keys[static_cast<size_t>(auto_key_)], touched.data);
  return number > 0 ? RaiseCounter(number) : kOk;
}

Status SqliteStore::WriteChanges(const RedoPart& changes, const std::vector<RecordRef>& expected, int64_t reserved) {
  std::lock_guard in_use(snapshot_.use());
  if (!transaction_) return kNoTransaction;
  // A record changed around the transaction's locks (by an engine that
  // knows none): the transaction is refused rather than overwrite it.
  for (const RecordRef& ref : expected) {
    Step s(record_by_id_);
    s.Int(1, ref.id);
    const int rc = s.Next();
    if (rc == SQLITE_DONE || (rc == SQLITE_ROW && s.ColumnInt(0) != ref.version)) return kConflict;
    if (rc != SQLITE_ROW) return StatusFromSqlite(rc);
  }
  // What every changed record of the file gives up goes first (a deleted
  // record whole, a kept one the entries whose point changed), so that a
  // unique value the transaction moved from one record to another finds
  // its place free. A kept record is then rewritten in place with only its
  // new entries added: an update of fields no key covers writes one row.
  std::map<int64_t, const RedoRecord*> by_id;  // only for the records the file has
  if (!expected.empty())
    for (const RedoRecord& record : changes.records) by_id[record.id] = &record;
  std::set<std::pair<int64_t, int>> kept_entries;  // (id, key) whose entry stays as it is
  std::set<int64_t> in_file;
  for (const RecordRef& ref : expected) {
    auto it = by_id.find(ref.id);
    if (it == by_id.end() || !it->second->present) {
      if (Status status = Forget(ref.id); status != kOk) return status;
      continue;
    }
    in_file.insert(ref.id);
    const RedoRecord& record = *it->second;
    struct Old {
      int key;
      std::string value;
      int64_t seq;
    };
    std::vector<Old> old;
    {
      Step s(entries_of_);
      s.Int(1, ref.id);
      int rc;
      while ((rc = s.Next()) == SQLITE_ROW) old.push_back({static_cast<int>(s.ColumnInt(0)), s.ColumnBytes(1), s.ColumnInt(2)});
      if (rc != SQLITE_DONE) return StatusFromSqlite(rc);
    }
    for (const Old& entry : old) {
      const bool same = std::any_of(record.entries.begin(), record.entries.end(), [&](const RedoEntry& now) {
        return now.key == entry.key && now.seq == entry.seq && now.value == entry.value;
      });
      if (same) {
        kept_entries.insert({ref.id, entry.key});
        continue;
      }
      Step s(delete_entry_at_);
      s.Int(1, entry.key);
      s.Blob(2, entry.value);
      s.Int(3, entry.seq);
      if (int rc = s.Run(); rc != SQLITE_OK) return StatusFromSqlite(rc);
    }
  }
  std::vector<const RedoRecord*> added;  // by position, as changes.records are
  for (const RedoRecord& record : changes.records) {
    touched_.push_back(record.id);
    if (!in_file.count(record.id)) {
      if (record.present) added.push_back(&record);
    } else {
      if (Status status = WriteRecordRow(rewrite_record_, record); status != kOk) return status;
      for (const RedoEntry& entry : record.entries)
        if (!kept_entries.count({record.id, entry.key}))
          if (Status status = InsertRedoEntry(record.id, entry); status != kOk) return status;
    }
    if (Status status = RaiseCounterPast(record); status != kOk) return status;
  }
  if (Status status = PutAddedRecords(added); status != kOk) return status;
  if (reserved > changes.counter) {
    Step s(give_back_positions_);
    s.Int(1, changes.counter);
    s.Int(2, reserved);
    if (int rc = s.Run(); rc != SQLITE_OK) return StatusFromSqlite(rc);
  }
  for (Statement* statement : {&raise_counter_, &add_counter_}) {
    Step s(*statement);
    s.Int(1, changes.counter);
    if (int rc = s.Run(); rc != SQLITE_OK) return StatusFromSqlite(rc);
  }
  return Replaced() ? kFileReplaced : kOk;
}

Status SqliteStore::BatchStatement(bool entries, int rows, Statement** statement) {
  const size_t size = static_cast<size_t>(std::find(std::begin(kBatchRows), std::end(kBatchRows), rows) - std::begin(kBatchRows));
  if (size == std::size(kBatchRows)) return kIoError;
  Statement& batch = batches_[entries ? 1 : 0][size];
  if (!batch.get()) {
    std::string text = entries ? sql::kInsertEntriesHead : sql::kCopyRecordsHead;
    for (int row = 0; row < rows; ++row) {
      if (row > 0) text += ", ";
      text += entries ? sql::kInsertEntriesRow : sql::kCopyRecordsRow;
    }
    if (int rc = batch.Prepare(db_.get(), text.c_str()); rc != SQLITE_OK) return StatusFromSqlite(rc);
    statements_.push_back(&batch);
  }
  *statement = &batch;
  return kOk;
}

Status SqliteStore::PutAddedRecords(const std::vector<const RedoRecord*>& added) {
  // `count` rows, row i bound by `bind` from the parameter it is given on:
  // the largest batch that fits, then smaller ones, the last few alone.
  auto insert = [&](bool entries, size_t count, auto&& bind) -> Status {
    for (size_t done = 0; done < count;) {
      int rows = 1;
      for (int size : kBatchRows) {
        if (count - done >= static_cast<size_t>(size)) {
          rows = size;
          break;
        }
      }
      Statement* statement = nullptr;
      if (rows == 1) statement = entries ? &insert_entry_ : &copy_record_;
      else if (Status status = BatchStatement(entries, rows, &statement); status != kOk) return status;
      Step s(*statement);
      int parameter = 1;
      for (int row = 0; row < rows; ++row) bind(s, done + static_cast<size_t>(row), &parameter);
      if (int rc = s.Run(); rc != SQLITE_OK) return StatusFromSqlite(rc);
      done += static_cast<size_t>(rows);
    }
    return kOk;
  };
  const Status status = insert(false, added.size(), [&](Step& s, size_t i, int* parameter) {
    s.Int((*parameter)++, added[i]->id);
    s.Int((*parameter)++, added[i]->version);
    s.Blob((*parameter)++, added[i]->data);
  });
  if (status != kOk) return status;
  // Then their entries, record by record.
  struct Placed {
    const RedoEntry* entry;
    int64_t id;
  };
  std::vector<Placed> entries;
  for (const RedoRecord* record : added)
    for (const RedoEntry& entry : record->entries) entries.push_back({&entry, record->id});
  return insert(true, entries.size(), [&](Step& s, size_t i, int* parameter) {
    s.Int((*parameter)++, entries[i].entry->key);
    s.Blob((*parameter)++, entries[i].entry->value);
    s.Int((*parameter)++, entries[i].entry->seq);
    s.Int((*parameter)++, entries[i].id);
  });
}

void SqliteStore::GiveBackPositions(int64_t given, int64_t reserved) {
  std::lock_guard in_use(snapshot_.use());
  if (reserved <= given) return;
  snapshot_.End();
  db_.Exec(sql::kSynchronousNormal);
  Write([&] {
    Step s(give_back_positions_);
    s.Int(1, given);
    s.Int(2, reserved);
    return StatusFromSqlite(s.Run());
  });
  db_.Exec(sql::kSynchronousFull);
}

Status SqliteStore::ReservePositions(int64_t count, int64_t* first) {
  std::lock_guard in_use(snapshot_.use());
  if (count < 1) return kInvalidOperation;
  // Not synced (see transaction_store.h): the next synced commit carries it.
  // The safety level changes only outside a transaction: the snapshot goes first.
  snapshot_.End();
  db_.Exec(sql::kSynchronousNormal);
  const Status status = Write([&]() -> Status {
    {
      Step s(add_counter_);
      s.Int(1, 0);
      if (int rc = s.Run(); rc != SQLITE_OK) return StatusFromSqlite(rc);
    }
    Step s(reserve_positions_);
    s.Int(1, count);
    int rc = s.Next();
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? kIoError : StatusFromSqlite(rc);
    *first = s.ColumnInt(0) - count + 1;
    return kOk;
  });
  db_.Exec(sql::kSynchronousFull);
  return status;
}

void SqliteStore::ResolveWhileReading() {
  if (!writable_ || journal_.empty()) return;
  // A live record whose mark the file holds waits only to be retired by
  // the next writer: no reason for a read to take the lock.
  if (PendingParts(path_, db_.get(), &mark_of_) == 0) return;
  db_.WaitForLocks(false);
  ResolvePending();
  db_.WaitForLocks(true);
}

Status SqliteStore::ResolvePending(bool at_open) {
  if (!writable_ || bulk_ || transaction_ || journal_.empty() || JournalSize(journal_) <= kEmptyJournalSize)
    return kOk;
  JournalFile journal;
  if (!journal.Open(journal_, false)) return kOk;  // cut away meanwhile
  snapshot_.End();
  if (Status status = Run(begin_); status != kOk) return status;
  std::string bytes;
  if (!journal.ReadAll(&bytes)) {
    Run(rollback_);
    return kIoError;
  }
  // Every state byte is written here, under the write lock: once it is
  // given up, another writer may reuse a retired record's offset.
  Status status = kOk;
  std::vector<JournalRecord> records = ParseJournal(bytes, nullptr);
  for (JournalRecord& record : records) {
    if (record.state != kRecordLive) continue;
    bool holds = false;
    if ((status = HoldsMark(record.txid, &holds)) != kOk) break;
    if (holds) {
      // Committed before this write transaction began: durable with its mark.
      if (SetRecordState(journal, record.offset, kRecordApplied)) record.state = kRecordApplied;
      continue;
    }
    const CommitPoint reached = ReachedCommitPoint(record, path_);
    if (reached == CommitPoint::kUnknown) {
      status = kFileBusy;
      break;
    }
    if (reached == CommitPoint::kReached) {
      // Live until this commit is durable: the next holder of the lock marks it applied.
      if ((status = ApplyPart(record)) != kOk) break;
    } else if (SetRecordState(journal, record.offset, kRecordDiscarded)) {
      record.state = kRecordDiscarded;
    }
  }
  // Nothing live nor unsettled: the journal starts again, under the write
  // lock, and the marks go once there are many (commit_journal.h).
  if (static_cast<int64_t>(bytes.size()) > kJournalSettleSize) at_open = true;
  if (status == kOk && MayStartAgain(records, path_, at_open) && (at_open || MarkCount() > kMarksKept)) {
    if (!journal.Truncate(kEmptyJournalSize)) status = kIoError;
    else status = PruneMarks(journal);
  }
  if (status == kOk) status = Run(commit_);
  if (status != kOk) {
    Run(rollback_);
    return status;
  }
  return kOk;
}

int64_t SqliteStore::MarkCount() {
  Statement count;
  if (count.Prepare(db_.get(), sql::kCountMarks) != SQLITE_OK) return 0;
  Step s(count);
  return s.Next() == SQLITE_ROW ? s.ColumnInt(0) : 0;
}

Status SqliteStore::PruneMarks(JournalFile& journal) {
  Statement prune;
  if (MarkCount() <= kMarksKept) return kOk;
  // The cut durable first: no record of a pruned mark may come back.
  if (!journal.Sync()) return kIoError;
  if (int rc = prune.Prepare(db_.get(), sql::kPruneMarks); rc != SQLITE_OK) return StatusFromSqlite(rc);
  return StatusFromSqlite(Step(prune).Run());
}

bool SqliteStore::InPendingPart(int64_t id) {
  std::lock_guard in_use(snapshot_.use());
  if (writable_ || journal_.empty()) return false;
  for (const WaitingPart& waiting : WaitingParts(path_, db_.get())) {
    RedoPart part;
    // A part that cannot be read holds every record.
    if (!DecodePart(waiting.record.part, &part)) return true;
    for (const RedoRecord& record : part.records)
      if (record.id == id) return true;
  }
  return false;
}

void SqliteStore::FollowWaitingParts() {
  std::vector<WaitingPart> waiting;
  if (!writable_ && !journal_.empty()) waiting = WaitingParts(path_, db_.get());
  std::string txids;
  for (const WaitingPart& part : waiting)
    if (part.reached) txids += part.record.txid;
  if (txids == overlay_) return;
  snapshot_.End();
  if (!overlay_.empty()) db_.Exec(sql::kDropOverlay);
  overlay_.clear();
  if (!txids.empty()) {
    if (MakeOverlay(waiting)) overlay_ = txids;
    else db_.Exec(sql::kDropOverlay);  // the reads see the file as it is
  }
  PrepareAgain();
}

bool SqliteStore::MakeOverlay(const std::vector<WaitingPart>& waiting) {
  if (db_.Exec(sql::kMakeOverlay) != SQLITE_OK) {
    db_.Exec(sql::kRollback);
    return false;
  }
  Statement forget_record, forget_entries, put_record, put_entry;
  bool ok = forget_record.Prepare(db_.get(), "DELETE FROM temp.records WHERE id = ?1") == SQLITE_OK &&
            forget_entries.Prepare(db_.get(), "DELETE FROM temp.entries WHERE id = ?1") == SQLITE_OK &&
            put_record.Prepare(db_.get(), "INSERT INTO temp.records(id, version, data) VALUES (?1, ?2, ?3)") == SQLITE_OK &&
            put_entry.Prepare(db_.get(), "INSERT INTO temp.entries(key, k, seq, id) VALUES (?1, ?2, ?3, ?4)") == SQLITE_OK;
  for (const WaitingPart& part : waiting) {
    RedoPart redo;
    if (!ok || !part.reached) continue;
    ok = DecodePart(part.record.part, &redo);
    for (const RedoRecord& record : redo.records) {
      for (Statement* forget : {&forget_entries, &forget_record}) {
        Step s(*forget);
        s.Int(1, record.id);
        ok = ok && s.Run() == SQLITE_OK;
      }
    }
    for (const RedoRecord& record : redo.records) {
      if (!ok || !record.present) continue;
      {
        Step s(put_record);
        s.Int(1, record.id);
        s.Int(2, record.version);
        s.Blob(3, record.data);
        ok = s.Run() == SQLITE_OK;
      }
      for (const RedoEntry& entry : record.entries) {
        Step s(put_entry);
        s.Int(1, entry.key);
        s.Blob(2, entry.value);
        s.Int(3, entry.seq);
        s.Int(4, record.id);
        ok = ok && s.Run() == SQLITE_OK;
      }
    }
  }
  if (ok && db_.Exec(sql::kCommit) == SQLITE_OK) return true;
  db_.Exec(sql::kRollback);
  return false;
}

Status SqliteStore::PrepareAgain() {
  forward_.active = backward_.active = nullptr;
  step_cursor_.active = nullptr;
  statements_.clear();
  // The definition stays as read at Open: callers hold references into it.
  Status status = PrepareStatements();
  // End's many-row inserts, prepared at their first use, are watched again too.
  for (auto& batches : batches_)
    for (Statement& batch : batches)
      if (batch.get()) statements_.push_back(&batch);
  snapshot_.Tie({find_first_.get(), find_last_.get(), find_after_.get(), find_before_.get(), step_after_.get(),
                 step_before_.get()});
  return status;
}

Status SqliteStore::ReadOneState() {
  std::lock_guard in_use(snapshot_.use());
  if (bulk_ || transaction_) return kOk;  // the transaction's own state already
  forward_.active = backward_.active = nullptr;
  return StatusFromSqlite(snapshot_.Pin());
}

Status SqliteStore::ReadAt(int64_t id, int key, Entry* found) {
  std::lock_guard in_use(snapshot_.use());
  if (replaced_) return kFileReplaced;
  if (Status status = EnterRead(); status != kOk) return status;
  Step s(record_at_);
  s.Int(1, id);
  s.Int(2, key);
  if (Status status = ReadStatus(record_at_, s.Next(), kNoRecordAtPosition); status != kOk) return status;
  found->ref = {id, s.ColumnInt(0)};
  ColumnInto(record_at_.get(), 1, &found->record);
  ColumnInto(record_at_.get(), 2, &found->point.value);
  found->point.seq = s.ColumnInt(3);
  return Agrees(key, *found);
}

Status SqliteStore::HolderOf(int key, const std::string& value, int64_t* id) {
  std::lock_guard in_use(snapshot_.use());
  if (replaced_) return kFileReplaced;
  if (Status status = EnterRead(); status != kOk) return status;
  Step s(holder_of_value_);
  s.Int(1, key);
  s.Blob(2, value);
  const Status status = ReadStatus(holder_of_value_, s.Next(), kEndOfFile);
  *id = status == kOk ? s.ColumnInt(0) : 0;
  return status == kEndOfFile ? kOk : status;
}

// The record alone: one lookup in the records' tree, none in the entries'.
Status SqliteStore::RecordAt(int64_t id, int, Entry* found) {
  std::lock_guard in_use(snapshot_.use());
  if (replaced_) return kFileReplaced;
  if (Status status = EnterRead(); status != kOk) return status;
  Step s(record_by_id_);
  s.Int(1, id);
  if (Status status = ReadStatus(record_by_id_, s.Next(), kNoRecordAtPosition); status != kOk) return status;
  found->ref = {id, s.ColumnInt(0)};
  ColumnInto(record_by_id_.get(), 1, &found->record);
  found->point.value.clear();
  found->point.seq = 0;
  return found->record.size() == definition_.record_length ? kOk : kIoError;
}

Status SqliteStore::StepTo(Find how, int64_t from, Entry* found) {
  std::lock_guard in_use(snapshot_.use());
  if (replaced_) return kFileReplaced;
  if (Status status = EnterRead(); status != kOk) return status;
  const bool from_point = how == Find::kAfter || how == Find::kBefore;
  Statement* statement = nullptr;
  switch (how) {
    case Find::kFirst: statement = &step_first_; break;
    case Find::kLast: statement = &step_last_; break;
    case Find::kAfter: statement = &step_after_; break;
    case Find::kBefore: statement = &step_before_; break;
  }
  // Steps on from the row the same statement gave last, under the rules of
  // the find cursors (Seek): same snapshot, no write transaction.
  const bool keep = from_point && !bulk_ && !transaction_ && snapshot_.held();
  StepCursor& cursor = step_cursor_;
  if (!(keep && cursor.active == statement && cursor.last_id == from && cursor.generation == snapshot_.generation())) {
    if (cursor.active) sqlite3_reset(cursor.active->get());
    cursor.active = nullptr;
    sqlite3_stmt* fresh = statement->get();
    sqlite3_reset(fresh);
    sqlite3_clear_bindings(fresh);
    if (from_point) sqlite3_bind_int64(fresh, 1, from);
  }
  sqlite3_stmt* step = statement->get();
  const Status status = ReadStatus(*statement, sqlite3_step(step), kEndOfFile);
  if (status == kOk) {
    found->point.value.clear();
    found->point.seq = 0;
    found->ref = {sqlite3_column_int64(step, 0), sqlite3_column_int64(step, 1)};
    ColumnInto(step, 2, &found->record);
  }
  if (status == kOk && keep) {
    cursor = {statement, found->ref.id, snapshot_.generation()};
  } else {
    sqlite3_reset(step);
    cursor.active = nullptr;
  }
  if (status != kOk) return status;
  return found->record.size() == definition_.record_length ? kOk : kIoError;
}

void SqliteStore::MarkRecordLocks() {
  std::lock_guard in_use(snapshot_.use());
  if (locks_marked_) return;
  // An older format has no marks: `recman upgrade` gives it them.
  if (format_ < kMarksFormatVersion || !writable_) {
    locks_marked_ = true;
    return;
  }
  Statement mark;
  if (mark.Prepare(db_.get(), sql::kSetMark) != SQLITE_OK) return;
  const Status status = Write([&] {
    Step s(mark);
    sqlite3_bind_text(mark.get(), 1, kMarkRecordLocks, -1, SQLITE_STATIC);  // a name is text
    return StatusFromSqlite(s.Run());
  });
  // A busy file is marked by a later lock.
  locks_marked_ = status == kOk;
}

Status SqliteStore::WriteAccess() {
  std::lock_guard in_use(snapshot_.use());
  if (writable_) return kOk;
  if (path_.empty() || sqlite3_db_readonly(db_.get(), "main") == 1) return kPermissionDenied;
  Status status = WritableStatus(path_);
  writable_ = status == kOk;
  // Writes go to the file's own tables, never to the temp ones over them.
  if (writable_ && !overlay_.empty()) FollowWaitingParts();
  return status;
}

bool SqliteStore::WasReplaced() {
  std::lock_guard in_use(snapshot_.use());
  if (Replaced()) return true;
  // A read of the definition meets a replacement no call has met yet.
  if (EnterRead() != kOk) return Replaced();
  AfterRead(Step(read_definition_).Next());
  return Replaced();
}

Status SqliteStore::VersionOf(int64_t id, int64_t* version) {
  std::lock_guard in_use(snapshot_.use());
  if (replaced_) return kFileReplaced;
  if (Status status = EnterRead(); status != kOk) return status;
  Step s(record_by_id_);
  s.Int(1, id);
  const Status status = ReadStatus(record_by_id_, s.Next(), kNoRecordAtPosition);
  if (status == kNoRecordAtPosition) {
    *version = 0;
    return kOk;
  }
  if (status != kOk) return status;
  *version = s.ColumnInt(0);
  return kOk;
}

}  // namespace

Status OpenSqliteStore(const std::string& path, bool read_only, std::unique_ptr<Store>* store) {
  // Read-only opens are refused writes by the operations; the connection
  // itself stays read-write where it can, so that WAL recovery and
  // checkpoints can run.
  auto opened = std::make_unique<SqliteStore>();
  Status status = opened->Open(path, read_only);
  if (status != kOk) return status;
  *store = WithTransactions(std::move(opened));
  return kOk;
}

}  // namespace engine
