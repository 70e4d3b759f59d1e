// A transaction across several local data files: its commit record, the
// journal companion it goes into, and the recovery of a part a dead
// process left behind. The protocol and its invariants are at the top of
// commit_journal.cc.
#ifndef ENGINE_SRC_COMMIT_JOURNAL_H_
#define ENGINE_SRC_COMMIT_JOURNAL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "core/status.h"

namespace engine {

class JournalFile;
class Statement;

// A data file's journal companion, beside it as its -wal is.
inline constexpr const char* kJournalSuffix = "-rlj";
// A journal with nothing live is cut to this size (no whole record fits),
// not to nothing: a file cut to nothing and written again is flushed at
// once by some file systems, which slowed every End that followed. A
// journal of this size or less holds nothing to recover.
inline constexpr int64_t kEmptyJournalSize = 20;

// One local file of a transaction across several, as the commit needs it:
// implemented by the local store, whose Prepare opens the file's write
// transaction and writes the transaction's changes into it.
class JournalParticipant {
 public:
  virtual ~JournalParticipant() = default;
  // The file's canonical path; its journal is this plus kJournalSuffix.
  virtual const std::string& CanonicalPath() const = 0;
  // False for a file of a format older than kMarksFormatVersion, which an
  // engine that knows no journal would open and write as it is (recman
  // upgrade moves it on), and for one whose path is unknown.
  virtual bool CanJoinMany() const = 0;
  // With the changes written into the open write transaction: sets the file's mark
  // kMarkManyFileTransactions (the first time only), stores the mark of
  // `txid` and puts
  // into `part` the redo of every record the transaction touched, as the
  // transaction leaves it.
  virtual Status PreparePart(std::string_view txid, std::string* part) = 0;
  // Commits the write transaction, synced; on failure it is rolled back.
  virtual Status CommitPart() = 0;
  virtual void RollbackPart() = 0;
};

// Commits the transaction whose changes the participants hold (two or
// more), by the protocol of commit_journal.cc. kOk once the commit record is
// durable, whatever happens after; before that, a failure rolls every
// participant back and answers its status.
Status CommitAcross(const std::vector<JournalParticipant*>& participants);

// A participant's redo: each record the transaction touched as it left
// it, and the file's ticket counter then.
struct RedoEntry {
  int key = 0;
  std::string value;
  int64_t seq = 0;
};
struct RedoRecord {
  int64_t id = 0;
  bool present = false;  // false: the transaction deleted it (or never kept it)
  int64_t version = 0;
  std::string data;
  std::vector<RedoEntry> entries;
};
struct RedoPart {
  int64_t counter = 0;
  std::vector<RedoRecord> records;
};
std::string EncodePart(const RedoPart& part);
// False when `bytes` is no whole part.
bool DecodePart(std::string_view bytes, RedoPart* part);

// A commit record as it lies in one participant's journal.
struct JournalRecord {
  int64_t offset = 0;  // of its header in the journal
  uint8_t state = 0;   // JournalState
  std::string txid;
  std::vector<std::string> participants;  // canonical paths, this one included
  std::string part;                       // this file's redo
};
enum JournalState : uint8_t { kRecordLive = 1, kRecordApplied = 2, kRecordDiscarded = 3 };

// The whole records of a journal's bytes, in order; a torn last one is left
// out. `end` gets the offset after the last whole record.
std::vector<JournalRecord> ParseJournal(const std::string& bytes, int64_t* end);
std::string EncodeRecord(const JournalRecord& record);

// Recovery's question about a record with no mark in its own file, asked
// while holding that file's write lock: did its transaction reach the
// commit point? It did when every other participant still has the record
// (its journal synced first, so that a power cut cannot take back what this
// answer relied on) or the mark of its transaction; a participant that
// discarded it, or holds neither, says no. A participant that cannot be
// read now (its journal or file there but unreadable, or busy) leaves the
// answer unknown: nothing may be decided on it.
enum class CommitPoint { kReached, kNotReached, kUnknown };
// `for_read`: asked by a process that may not write and decides nothing on
// the answer, so the other journals are only read, not synced.
CommitPoint ReachedCommitPoint(const JournalRecord& record, const std::string& own_path, bool for_read = false);

// For a process that may not write the file at `path` (canonical), read
// through `db`: the parts its journal holds live and the file does not,
// whose transaction reached the commit point (`reached` true) or may have
// (false: the answer cannot be had from here). Reads only.
struct WaitingPart {
  JournalRecord record;
  bool reached = false;
};
std::vector<WaitingPart> WaitingParts(const std::string& path, sqlite3* db);

// Whether a journal whose records are `records` may start again at its
// beginning (be cut, or written over from offset 0), asked under its file's
// write lock: none is live, and each applied one's transaction is settled,
// every other participant holding its mark or no live record of it. Until
// then the records stay, the evidence another participant's recovery may
// still ask for once this file's mark is pruned.
// An applied record whose other participant still holds it live is settled
// only by opening that data file for its mark; `open_files` false answers
// false there instead, and the journal goes on growing until a later ask.
bool MayStartAgain(const std::vector<JournalRecord>& records, const std::string& own_path, bool open_files);

// Past this size a journal is settled by opening the other participants'
// files if need be (MayStartAgain's `open_files`); below it, only at Open
// and from what the other journals say. An End that finds its partner's
// record live (its Prepare has not run yet) then costs no open of that
// file, and the journal is written over in place rather than cut and grown.
inline constexpr int64_t kJournalSettleSize = 64 * 1024;

// A file's marks of transactions are pruned, all at once, when its journal
// is cut and it holds more than this many (each a row the file keeps).
inline constexpr int kMarksKept = 64;

// The number of parts the journal of the file at `path` (canonical) holds
// live and the file, read through `db`, does not: parts that recovery has
// still to put in place. Reads only; 0 where there is no journal. `mark`:
// the connection's own prepared sql::kMarkOf, else one is prepared.
int PendingParts(const std::string& path, sqlite3* db, Statement* mark = nullptr);

// Sets a record's state in the journal at `journal` (not synced: a state
// lost to a power cut is decided again, the same way).
bool SetRecordState(const std::string& journal, int64_t offset, JournalState state);
// The same through `journal`, already open for writing.
bool SetRecordState(JournalFile& journal, int64_t offset, JournalState state);

// The mark a participant's file holds for transaction `txid`: a row of
// sqlite_sequence under this name, so that marking changes no schema.
std::string MarkName(std::string_view txid);

// Test builds stop the commit path here: called before each write and each
// sync of CommitAcross with the step's name and the participant's index
// (from the participant's own thread where steps run side by side), and
// once at the commit point with index -1.
using CommitStepHook = void (*)(const char* step, int participant);
void SetCommitStepHook(CommitStepHook hook);

}  // namespace engine

#endif  // ENGINE_SRC_COMMIT_JOURNAL_H_
