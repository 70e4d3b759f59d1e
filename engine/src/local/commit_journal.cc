// The commit of a transaction across several local data files.
//
// While the transaction runs, each participant keeps its changes in the
// engine (transaction_store.cc); nothing of it is visible to another
// connection. End with two or more participants runs CommitAcross, on the
// participants in the order of their canonical paths:
//
//   1. Prepare: each participant opens its file's write transaction, writes
//      its changes into it, writes the mark of the transaction (a row
//      named MarkName(txid) in its sqlite_sequence) and reads back the
//      redo of its part: every record the
//      transaction touched, as it leaves it (absent, or version, data and
//      every key entry), and its ticket counter.
//   2. Journal: each participant's journal (the data file's name plus
//      kJournalSuffix) gets one commit record appended: the transaction's
//      id, every participant's canonical path, and this file's redo.
//   3. Sync: every journal is synced (a new one with its folder entry,
//      journal_file.h), all at once. The moment the last sync returns is
//      the commit point.
//   4. Apply: each participant commits its write transaction, synced, all
//      at once (each connection is one participant's alone).
//   5. Retire: the next process to hold a participant's write lock finds
//      the record live and the mark in the file, and marks it applied
//      (unsynced). The committer itself does not: the lock is gone with
//      its commit.
//
// A failure before the commit point marks the records written so far
// discarded and rolls every participant back: End answers the failure and
// nothing of the transaction is in any file. From the commit point on, End
// answers 0; a part whose commit fails stays live in its journal, and
// recovery puts it in place.
//
// Recovery (SqliteStore::ResolvePending) runs at every open that may write
// and before every write transaction, whenever the file's journal is not
// empty: holding the file's write lock, for each live record it
//   - marks it applied when the file holds the transaction's mark;
//   - else puts the part in place with the mark, in one synced write
//     transaction, when the transaction reached the commit point
//     (ReachedCommitPoint), and leaves it live for the next holder of the
//     lock to mark applied;
//   - else marks it discarded;
//   - and decides nothing when the answer cannot be had (another
//     participant unreadable or busy): the record stays live and the call
//     fails, to be asked again.
// A journal whose records are all applied or discarded, and settled
// (MayStartAgain), starts again under the write lock: the next CommitAcross
// writes its record over it from offset 0, in place, so that a journal
// which keeps its size and blocks syncs its data alone. Recovery cuts it to
// kEmptyJournalSize only at an open, past kJournalSettleSize, or when its
// marks are to be pruned. Settling asks the other participants' journals;
// their data files are opened for their marks only in those same cases,
// never at an End, whose partners' Prepares retire their own records.
//
// Invariants:
//   - A file holds a transaction's mark if and only if it holds that
//     transaction's part: both are written in one SQLite transaction.
//   - No mark is written anywhere before the commit point: a file holding
//     a mark proves that every participant's record was durable.
//   - A live record is only ever written by a process holding its file's
//     write lock (append, or recovery), and a process in CommitAcross holds
//     every participant's write lock from its Prepare until that file's
//     part commits with its mark. So recovery that holds the lock
//     and finds no mark knows the writer is gone: no record of that
//     transaction will be written again anywhere.
//   - A record leaves its journal's live set only once its file holds the
//     mark durably (applied) or its transaction is known not to have
//     reached the commit point (discarded), so every participant keeps its
//     evidence, a live record or a mark, until every participant is
//     decided; once discarded anywhere, the answer is no everywhere.
//   - Every write to a journal (a record appended, a state byte, a cut) is
//     made by a process holding its file's write lock, from what it read
//     under that lock. Records are only appended at the end of the last
//     whole record, and a journal only starts again at its beginning when
//     none of its records is live, so an offset is reused by a later
//     transaction's record: a state byte written once the lock was given
//     up (a committer's retire after its commit) could land on that
//     record, which then passes for applied or discarded in one file only.
//   - A journal starts again at its beginning (cut, or written over from
//     offset 0) only when none of its records is live and every applied
//     one is settled: each other participant holds the mark or has no
//     live record of it (MayStartAgain). So once a record is gone from a
//     journal, no participant's recovery needs that file's mark any more.
//   - A mark is pruned only when its file's journal, synced, holds no live
//     record: its file then never decides that transaction again, and (the
//     rule above) no other file asks. Marks go all at once, lazily, when
//     the journal is cut and the file holds more than kMarksKept.
//   - The journal follows the -wal's rules: beside the data file, named
//     after it, with the data file's permissions; a file whose journal
//     cannot be made cannot join a transaction of several files.
#include "local/commit_journal.h"

#include <sqlite3.h>

#include <cstring>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "local/sql.h"
#include "local/sqlite_handle.h"
#include "local/journal_file.h"

namespace engine {

namespace {

constexpr char kMagic[4] = {'R', 'L', 'J', '1'};
constexpr size_t kHeaderSize = 20;  // magic, state, 3 spare, body length, checksum
constexpr size_t kStateOffset = 4;
constexpr size_t kTxidSize = 16;
static_assert(kEmptyJournalSize < static_cast<int64_t>(kHeaderSize + kTxidSize), "an empty journal holds no record");

CommitStepHook step_hook = nullptr;

void StepReached(const char* step, int participant) {
  if (step_hook) step_hook(step, participant);
}

void PutU32(std::string* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}
void PutU64(std::string* out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}
void PutBytes(std::string* out, std::string_view bytes) {
  PutU32(out, static_cast<uint32_t>(bytes.size()));
  out->append(bytes);
}

// Reads from a record's bytes; any read past the end fails the record.
struct Reader {
  std::string_view rest;
  bool ok = true;
  uint64_t Uint(int bytes) {
    if (rest.size() < static_cast<size_t>(bytes)) {
      ok = false;
      return 0;
    }
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(static_cast<unsigned char>(rest[i])) << (8 * i);
    rest.remove_prefix(static_cast<size_t>(bytes));
    return value;
  }
  std::string Bytes() {
    const uint64_t size = Uint(4);
    if (!ok || rest.size() < size) {
      ok = false;
      return {};
    }
    std::string bytes(rest.substr(0, size));
    rest.remove_prefix(size);
    return bytes;
  }
};

// FNV-1a, 64 bits: tells a torn or stale record from a whole one.
uint64_t Checksum(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string NewTxid() {
  // Made once a thread: making one costs more than the rest of the id.
  thread_local std::random_device random;
  std::string txid;
  while (txid.size() < kTxidSize) {
    const uint32_t bits = random();
    for (int i = 0; i < 4; ++i) txid.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
  }
  return txid;
}

std::string JournalOf(const std::string& path) { return path + kJournalSuffix; }

// Whether the file at `path` holds the mark of `txid`: kReached when it
// does, kNotReached when it holds none (missing, or not one of ours),
// kUnknown when it cannot be read now.
CommitPoint HoldsMark(const std::string& path, std::string_view txid) {
  Connection db;
  if (db.Open(path, SQLITE_OPEN_READONLY) != SQLITE_OK)
    return JournalExists(path) ? CommitPoint::kUnknown : CommitPoint::kNotReached;
  Statement mark;
  if (int rc = mark.Prepare(db.get(), sql::kMarkOf); rc != SQLITE_OK)
    return rc == SQLITE_ERROR || rc == SQLITE_NOTADB ? CommitPoint::kNotReached : CommitPoint::kUnknown;
  Step s(mark);
  const std::string name = MarkName(txid);
  s.Blob(1, name);
  const int rc = s.Next();
  if (rc == SQLITE_ROW) return CommitPoint::kReached;
  return rc == SQLITE_DONE ? CommitPoint::kNotReached : CommitPoint::kUnknown;
}

// Runs `first` for 0 .. count-1 at once, then, when `go` (asked once every
// `first` is done) answers true, `second` for each, at once again: index 0
// in this thread, each other in one thread of its own for both steps.
// Returns when all are done.
void EachAtOnceTwice(size_t count, const std::function<void(size_t)>& first, const std::function<bool()>& go,
                     const std::function<void(size_t)>& second) {
  std::mutex mutex;
  std::condition_variable changed;
  size_t done = 0;
  int decided = -1;  // -1 not yet, 0 stop, 1 go on
  auto run = [&](size_t i) {
    first(i);
    std::unique_lock lock(mutex);
    ++done;
    changed.notify_all();
    changed.wait(lock, [&] { return decided >= 0; });
    const bool on = decided == 1;
    lock.unlock();
    if (on) second(i);
  };
  std::vector<std::thread> others;
  for (size_t i = 1; i < count; ++i) others.emplace_back(run, i);
  if (count > 0) {
    first(0);
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return done + 1 == count; });
    lock.unlock();
    const bool on = go();
    lock.lock();
    decided = on ? 1 : 0;
    changed.notify_all();
    lock.unlock();
    if (on) second(0);
  }
  for (std::thread& other : others) other.join();
}

// Undoes what CommitAcross did before the commit point.
Status GiveUp(const std::vector<JournalParticipant*>& participants, const std::vector<int64_t>& written,
              Status status) {
  for (size_t i = 0; i < participants.size(); ++i) {
    if (written[i] >= 0) SetRecordState(JournalOf(participants[i]->CanonicalPath()), written[i], kRecordDiscarded);
    participants[i]->RollbackPart();
  }
  return status;
}

}  // namespace

void SetCommitStepHook(CommitStepHook hook) { step_hook = hook; }

std::string MarkName(std::string_view txid) {
  static const char kDigits[] = "0123456789abcdef";
  std::string name = "commit ";
  for (char c : txid) {
    name.push_back(kDigits[(static_cast<unsigned char>(c) >> 4) & 0xf]);
    name.push_back(kDigits[static_cast<unsigned char>(c) & 0xf]);
  }
  return name;
}

std::string EncodePart(const RedoPart& part) {
  std::string out;
  PutU64(&out, static_cast<uint64_t>(part.counter));
  PutU32(&out, static_cast<uint32_t>(part.records.size()));
  for (const RedoRecord& record : part.records) {
    PutU64(&out, static_cast<uint64_t>(record.id));
    out.push_back(record.present ? 1 : 0);
    if (!record.present) continue;
    PutU64(&out, static_cast<uint64_t>(record.version));
    PutBytes(&out, record.data);
    PutU32(&out, static_cast<uint32_t>(record.entries.size()));
    for (const RedoEntry& entry : record.entries) {
      PutU32(&out, static_cast<uint32_t>(entry.key));
      PutBytes(&out, entry.value);
      PutU64(&out, static_cast<uint64_t>(entry.seq));
    }
  }
  return out;
}

bool DecodePart(std::string_view bytes, RedoPart* part) {
  Reader reader{bytes};
  RedoPart read;
  read.counter = static_cast<int64_t>(reader.Uint(8));
  const uint64_t count = reader.Uint(4);
  for (uint64_t i = 0; reader.ok && i < count; ++i) {
    RedoRecord record;
    record.id = static_cast<int64_t>(reader.Uint(8));
    record.present = reader.Uint(1) != 0;
    if (record.present) {
      record.version = static_cast<int64_t>(reader.Uint(8));
      record.data = reader.Bytes();
      const uint64_t entries = reader.Uint(4);
      for (uint64_t e = 0; reader.ok && e < entries; ++e) {
        RedoEntry entry;
        entry.key = static_cast<int>(reader.Uint(4));
        entry.value = reader.Bytes();
        entry.seq = static_cast<int64_t>(reader.Uint(8));
        record.entries.push_back(std::move(entry));
      }
    }
    read.records.push_back(std::move(record));
  }
  if (!reader.ok || !reader.rest.empty()) return false;
  *part = std::move(read);
  return true;
}

std::string EncodeRecord(const JournalRecord& record) {
  std::string body = record.txid;
  PutU32(&body, static_cast<uint32_t>(record.participants.size()));
  for (const std::string& path : record.participants) PutBytes(&body, path);
  PutBytes(&body, record.part);
  std::string out(kMagic, sizeof kMagic);
  out.push_back(static_cast<char>(record.state));
  out.append(3, '\0');
  PutU32(&out, static_cast<uint32_t>(body.size()));
  PutU64(&out, Checksum(body));
  return out + body;
}

std::vector<JournalRecord> ParseJournal(const std::string& bytes, int64_t* end) {
  std::vector<JournalRecord> records;
  size_t at = 0;
  while (bytes.size() - at >= kHeaderSize && std::memcmp(bytes.data() + at, kMagic, sizeof kMagic) == 0) {
    Reader header{std::string_view(bytes).substr(at + 8, 12)};
    const uint64_t size = header.Uint(4), checksum = header.Uint(8);
    if (bytes.size() - at - kHeaderSize < size) break;
    const std::string_view body = std::string_view(bytes).substr(at + kHeaderSize, size);
    if (Checksum(body) != checksum) break;
    JournalRecord record;
    record.offset = static_cast<int64_t>(at);
    record.state = static_cast<uint8_t>(bytes[at + kStateOffset]);
    Reader reader{body};
    if (body.size() < kTxidSize) break;
    record.txid.assign(body.substr(0, kTxidSize));
    reader.rest.remove_prefix(kTxidSize);
    const uint64_t count = reader.Uint(4);
    for (uint64_t i = 0; reader.ok && i < count; ++i) record.participants.push_back(reader.Bytes());
    record.part = reader.Bytes();
    if (!reader.ok || !reader.rest.empty()) break;
    records.push_back(std::move(record));
    at += kHeaderSize + size;
  }
  if (end) *end = static_cast<int64_t>(at);
  return records;
}

int PendingParts(const std::string& path, sqlite3* db, Statement* mark) {
  if (JournalSize(JournalOf(path)) <= kEmptyJournalSize) return 0;
  JournalFile journal;
  std::string bytes;
  if (!journal.Open(JournalOf(path), false) || !journal.ReadAll(&bytes)) return 0;
  Statement own;
  if (!mark) {
    if (own.Prepare(db, sql::kMarkOf) != SQLITE_OK) return 0;
    mark = &own;
  }
  int pending = 0;
  for (const JournalRecord& record : ParseJournal(bytes, nullptr)) {
    if (record.state != kRecordLive) continue;
    Step s(*mark);
    const std::string name = MarkName(record.txid);
    s.Blob(1, name);
    if (s.Next() != SQLITE_ROW) ++pending;
  }
  return pending;
}

std::vector<WaitingPart> WaitingParts(const std::string& path, sqlite3* db) {
  std::vector<WaitingPart> waiting;
  if (JournalSize(JournalOf(path)) <= kEmptyJournalSize) return waiting;
  JournalFile journal;
  std::string bytes;
  if (!journal.OpenToRead(JournalOf(path)) || !journal.ReadAll(&bytes)) return waiting;
  Statement mark;
  if (mark.Prepare(db, sql::kMarkOf) != SQLITE_OK) return waiting;
  for (JournalRecord& record : ParseJournal(bytes, nullptr)) {
    if (record.state != kRecordLive) continue;
    {
      Step s(mark);
      const std::string name = MarkName(record.txid);
      s.Blob(1, name);
      if (s.Next() == SQLITE_ROW) continue;
    }
    const CommitPoint reached = ReachedCommitPoint(record, path, true);
    if (reached == CommitPoint::kNotReached) continue;
    waiting.push_back({std::move(record), reached == CommitPoint::kReached});
  }
  return waiting;
}

bool SetRecordState(const std::string& journal, int64_t offset, JournalState state) {
  JournalFile file;
  return file.Open(journal, false) && SetRecordState(file, offset, state);
}

bool SetRecordState(JournalFile& journal, int64_t offset, JournalState state) {
  const char byte = static_cast<char>(state);
  return journal.WriteAt(offset + static_cast<int64_t>(kStateOffset), std::string_view(&byte, 1));
}

CommitPoint ReachedCommitPoint(const JournalRecord& record, const std::string& own_path, bool for_read) {
  for (const std::string& path : record.participants) {
    if (path == own_path) continue;
    JournalFile journal;
    const std::string name = JournalOf(path);
    if (for_read ? journal.OpenToRead(name) : journal.Open(name, false)) {
      std::string bytes;
      if ((!for_read && !journal.Sync()) || !journal.ReadAll(&bytes)) return CommitPoint::kUnknown;
      bool found = false;
      for (const JournalRecord& other : ParseJournal(bytes, nullptr)) {
        if (other.txid != record.txid) continue;
        if (other.state == kRecordDiscarded) return CommitPoint::kNotReached;
        found = true;
      }
      if (found) continue;
    } else if (JournalExists(name)) {
      return CommitPoint::kUnknown;
    }
    if (CommitPoint marked = HoldsMark(path, record.txid); marked != CommitPoint::kReached) return marked;
  }
  return CommitPoint::kReached;
}

bool MayStartAgain(const std::vector<JournalRecord>& records, const std::string& own_path, bool open_files) {
  for (const JournalRecord& record : records) {
    if (record.state == kRecordLive) return false;
    if (record.state != kRecordApplied) continue;
    for (const std::string& path : record.participants) {
      if (path == own_path) continue;
      JournalFile journal;
      std::string bytes;
      const std::string name = JournalOf(path);
      if (!journal.Open(name, false)) {
        if (JournalExists(name)) return false;
        continue;  // no journal: no record of it anywhere there
      }
      if (!journal.ReadAll(&bytes)) return false;
      bool live = false;
      for (const JournalRecord& other : ParseJournal(bytes, nullptr))
        live = live || (other.txid == record.txid && other.state == kRecordLive);
      if (live && (!open_files || HoldsMark(path, record.txid) != CommitPoint::kReached)) return false;
    }
  }
  return true;
}

Status CommitAcross(const std::vector<JournalParticipant*>& participants) {
  const std::string txid = NewTxid();
  std::vector<std::string> paths;
  for (JournalParticipant* participant : participants) paths.push_back(participant->CanonicalPath());
  std::vector<int64_t> written(participants.size(), -1);
  std::vector<std::string> parts(participants.size());
  for (size_t i = 0; i < participants.size(); ++i) {
    if (Status status = participants[i]->PreparePart(txid, &parts[i]); status != kOk)
      return GiveUp(participants, written, status);
  }
  std::vector<JournalFile> journals(participants.size());
  for (size_t i = 0; i < participants.size(); ++i) {
    const int index = static_cast<int>(i);
    // Made only where missing: a journal opened to be made syncs its folder too.
    const std::string journal = JournalOf(paths[i]);
    if (!(JournalExists(journal) && journals[i].Open(journal, false)) && !journals[i].Open(journal, true))
      return GiveUp(participants, written, kIoError);
    std::string bytes;
    if (!journals[i].ReadAll(&bytes)) return GiveUp(participants, written, kIoError);
    int64_t end = 0;
    // This process holds the file's write lock: with nothing live nor
    // unsettled, the journal starts again.
    // Every participant's Prepare has retired its own records of earlier
    // transactions by now, so the other journals usually settle it alone.
    const bool restart = MayStartAgain(ParseJournal(bytes, &end), paths[i],
                                       static_cast<int64_t>(bytes.size()) > kJournalSettleSize);
    if (restart) end = 0;
    StepReached("journal write", index);
    JournalRecord record{0, kRecordLive, txid, paths, std::move(parts[i])};
    const std::string encoded = EncodeRecord(record);
    if (!journals[i].WriteAt(end, encoded)) return GiveUp(participants, written, kIoError);
    written[i] = end;
    // Written over in place: what lies beyond the new record goes, so that
    // no older record follows it. A journal of the same size keeps its size
    // and its blocks, and its sync writes the data alone.
    const int64_t after = end + static_cast<int64_t>(encoded.size());
    if (restart && static_cast<int64_t>(bytes.size()) > after && !journals[i].Truncate(after))
      return GiveUp(participants, written, kIoError);
  }
  // The syncs of the journals, and then the commits of the parts, run side
  // by side, one thread per participant after the first: End waits about
  // one sync for each step, however many files take part.
  std::vector<char> synced(participants.size(), 0);
  bool reached = false;
  EachAtOnceTwice(
      participants.size(),
      [&](size_t i) {
        StepReached("journal sync", static_cast<int>(i));
        synced[i] = journals[i].Sync();
      },
      [&] {
        for (char ok : synced)
          if (!ok) return false;
        // The commit point: every record is durable.
        StepReached("commit point", -1);
        return reached = true;
      },
      [&](size_t i) {
        StepReached("apply", static_cast<int>(i));
        participants[i]->CommitPart();  // a part that fails here, recovery puts in place
      });
  if (!reached) return GiveUp(participants, written, kIoError);
  // Each record stays live: the write lock was given up with the commit,
  // and the next process to hold it marks the record applied (see the
  // invariants at the top).
  StepReached("applied", -1);
  return kOk;
}

}  // namespace engine
