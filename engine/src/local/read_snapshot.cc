// Fresh reads without a transaction per call.
//
// A read in its own transaction costs SQLite two locks on the -shm file and
// a stat of the data file, most of a Get Next. So a connection keeps its
// read transaction (its snapshot) open from one read to the next, and ends
// it whenever the snapshot may miss a change. The rule callers rely on:
// every read sees every change any connection of any process committed
// before the read began. It rests on these invariants:
//
//   1. A snapshot is held only on a connection in WAL mode that maps the
//      file's WAL-index (the -shm file) and so has `header_`. A connection
//      without one (read-only media, an immutable open, a file whose
//      folder it may not write) never holds a snapshot across calls: each
//      read is a transaction of its own, as SQLite gives it.
//   2. Every commit to the file, by any connection, rewrites the WAL-index
//      header at the start of the mapping (its change counter, frame count
//      and checksums: SQLite's documented WAL format) before the commit
//      returns, writing the first of its two copies last. A commit that
//      completed before a read began therefore shows in that copy when the
//      read looks at it; one still under way may or may not, and may be
//      seen torn: such a read may see it or not, as it may with SQLite.
//   3. `seen_` is copied from the header before the snapshot's
//      transaction begins (before its first statement steps), so every
//      commit that the snapshot misses came after the copy and changed the
//      header after it. Enter compares the header with `seen_` at the start
//      of every read: equal means nothing committed since the copy, so the
//      snapshot misses nothing; different (or torn) ends the snapshot and
//      begins a new one. Reading the mapping is a memory read, no system
//      call; a needless renewal costs only time.
//   4. The connection's own writes: every write path (a change, a bulk
//      load, a client's transaction) ends the snapshot before it begins its
//      write transaction, and writes never run inside a held snapshot.
//      Reads inside a write transaction are that transaction's and do not
//      come here.
//   5. An idle connection gives its snapshot up: the idle timer
//      (idle_readers.h) ends one that no read used since the timer's last
//      tick, and one that another commit made stale, so a program waiting at
//      a prompt or reading slowly holds back checkpoints for a tick at most
//      and no WAL grows without bound behind it. The timer holds `use_`
//      while it does, as each call of the connection's user does, and only
//      tries for it: a connection in a call is left alone.
//   6. A snapshot ends only with every statement reset (`tied_`, the find
//      and step statements a cursor may leave active, are reset by End; every other
//      statement is reset when its call's step ends), since SQLite keeps a
//      read transaction while a statement is active. `generation_` changes with
//      every begin and end, so a cursor stepped across calls knows when to
//      seek again.
//   7. When SQLite ends the transaction itself (an error rolled it back),
//      the connection is in autocommit again; Enter sees that and begins a
//      new snapshot.
//   8. A pinned snapshot (Pin: a scan that reads one state, such as a
//      dump) is kept until End whatever commits meanwhile, and the idle
//      timer leaves it alone; it is a read transaction begun explicitly, so
//      it holds on a connection without a WAL-index too. Should SQLite end
//      it (an error), the next read fails instead of reading another state.
//   9. A busy reader must not keep the log from starting over. A snapshot
//      holds a WAL read mark; the log starts over only at a write that
//      begins when every frame is checkpointed and no reader holds a mark
//      in the log. A reader that renews its snapshot at once after every
//      commit always holds one, so the log would grow without end and every
//      commit past the checkpoint size would run a checkpoint. So a snapshot
//      begun while the log is kBriefFrames long or longer ends with the call
//      that began it: between calls the reader holds nothing, as a reader
//      with a transaction per read, and the next write after a checkpoint
//      starts the log over. Once it has, snapshots last across calls again.
#include "local/read_snapshot.h"

#include <cstring>

#include "local/idle_readers.h"
#include "local/sql.h"

namespace engine {

namespace {

constexpr int kWalIndexRegion = 32768;  // the size SQLite maps the WAL-index in
// The log length (frames) from which a snapshot lasts one call only (9):
// SQLite's checkpoint size, at which every commit checkpoints the log.
constexpr uint32_t kBriefFrames = 1000;

// The start of the WAL-index mapping the connection's main file uses, or
// null when it has none. Asked only of a connection that opened its file
// read-write in WAL mode, which mapped the index at its first read; asking
// maps nothing new (bExtend 0).
const volatile uint32_t* WalIndexOf(sqlite3* db) {
  if (sqlite3_db_readonly(db, "main") != 0) return nullptr;
  {
    sqlite3_stmt* mode = nullptr;
    if (sqlite3_prepare_v2(db, sql::kJournalModeOf, -1, &mode, nullptr) != SQLITE_OK) return nullptr;
    bool wal = sqlite3_step(mode) == SQLITE_ROW &&
               sqlite3_strnicmp(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal", 4) == 0;
    sqlite3_finalize(mode);
    if (!wal) return nullptr;
  }
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
    return nullptr;
  volatile void* region = nullptr;
  if (file->pMethods->xShmMap(file, 0, kWalIndexRegion, 0, &region) != SQLITE_OK) return nullptr;
  return static_cast<const volatile uint32_t*>(region);
}

}  // namespace

ReadSnapshot::~ReadSnapshot() {
  if (registered_) IdleReaders::Instance().Remove(this);
}

void ReadSnapshot::Attach(Connection* db) {
  db_ = db;
  header_ = WalIndexOf(db->get());
  if (header_ && !registered_) {
    IdleReaders::Instance().Add(this);
    registered_ = true;
  }
}

void ReadSnapshot::CopyHeader() {
  std::atomic_thread_fence(std::memory_order_acquire);
  for (int i = 0; i < kHeaderWords; ++i) seen_[i] = header_[i];
}

bool ReadSnapshot::Unchanged() const {
  std::atomic_thread_fence(std::memory_order_acquire);
  for (int i = 0; i < kHeaderWords; ++i)
    if (header_[i] != seen_[i]) return false;
  return true;
}

int ReadSnapshot::Pin() {
  End();
  int rc = db_->Exec(sql::kBeginRead);
  if (rc != SQLITE_OK) return rc;
  held_ = pinned_ = true;
  brief_ = false;
  ++generation_;
  return SQLITE_OK;
}

int ReadSnapshot::Enter() {
  if (pinned_) {
    if (!sqlite3_get_autocommit(db_->get())) return SQLITE_OK;
    held_ = pinned_ = false;  // SQLite ended it (8)
    ++generation_;
    return SQLITE_ABORT;
  }
  if (!header_) return SQLITE_OK;
  used_.store(true, std::memory_order_relaxed);
  if (held_ && sqlite3_get_autocommit(db_->get())) {
    held_ = false;  // SQLite ended it (7)
    ++generation_;
  }
  if (held_) {
    if (Unchanged()) return SQLITE_OK;
    End();
  }
  CopyHeader();
  int rc = db_->Exec(sql::kBeginRead);
  if (rc != SQLITE_OK) return rc;
  held_ = true;
  brief_ = seen_[kFramesWord] >= kBriefFrames;
  ++generation_;
  return SQLITE_OK;
}

void ReadSnapshot::End() {
  if (!held_) return;
  pinned_ = false;
  for (sqlite3_stmt* statement : tied_) sqlite3_reset(statement);
  held_ = false;
  ++generation_;
  if (!sqlite3_get_autocommit(db_->get())) db_->Exec(sql::kCommit);  // a read: nothing to fail
}

void ReadSnapshot::EndIfIdle() {
  std::unique_lock lock(use_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  // Between two calls: a snapshot that another commit made stale only holds
  // the log back, whether it is used or not.
  const bool used = used_.exchange(false, std::memory_order_relaxed);
  if (held_ && !pinned_ && (!used || !Unchanged())) End();
}

}  // namespace engine
