// A connection's read snapshot, kept across calls while nothing can have
// made it stale (the invariants are at the top of read_snapshot.cc).
#ifndef ENGINE_SRC_READ_SNAPSHOT_H_
#define ENGINE_SRC_READ_SNAPSHOT_H_

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "local/sqlite_handle.h"

namespace engine {

class ReadSnapshot {
 public:
  ReadSnapshot() = default;
  ~ReadSnapshot();
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;

  // After `db` opened and read its file: finds the file's WAL-index mapping.
  // Without one, Enter does nothing and every read is a transaction of its own.
  void Attach(Connection* db);

  // Held by the connection's user for each call (a lockable: the call's
  // end ends a snapshot begun for that call only), and by the idle timer
  // while it ends a snapshot: one user of the connection at a time.
  ReadSnapshot& use() { return *this; }
  void lock() { use_.lock(); }
  bool try_lock() { return use_.try_lock(); }
  void unlock() {
    if (held_ && brief_) End();
    use_.unlock();
  }

  // Before a read outside any write transaction: the connection is then in
  // a read transaction that sees every commit made before this call began.
  // SQLite's result code (SQLITE_OK).
  int Enter();
  // Ends the snapshot held, if any, and begins one that lasts until End
  // (pinned): neither a commit nor the idle timer ends it, so every read
  // until then sees one state. SQLite's result code.
  int Pin();
  // Ends the snapshot held, if any: before a write through this connection,
  // after an error, when idle, before the connection closes.
  void End();
  // Counts the snapshots begun and ended: a reader that steps a statement
  // across calls re-seeks when it changed since its last step.
  uint64_t generation() const { return generation_; }
  // Statements that may stay unreset across calls (cursors): End resets
  // them first, as a read transaction lasts while any statement is active.
  void Tie(std::vector<sqlite3_stmt*> statements) { tied_ = std::move(statements); }
  // A snapshot is held now (Enter began or kept one).
  bool held() const { return held_; }

  // The idle timer's tick: ends a snapshot unused since the tick before.
  // Never waits for the connection's user.
  void EndIfIdle();

 private:
  static constexpr int kHeaderWords = 12;  // the WAL-index header's first copy, 48 bytes
  static constexpr int kFramesWord = 4;    // its count of valid frames in the log (mxFrame)
  bool Unchanged() const;
  void CopyHeader();

  Connection* db_ = nullptr;
  const volatile uint32_t* header_ = nullptr;  // null: no shared mapping
  uint32_t seen_[kHeaderWords] = {};
  std::vector<sqlite3_stmt*> tied_;
  bool held_ = false;
  bool brief_ = false;   // the snapshot lasts to the end of the call that began it (9)
  bool pinned_ = false;  // begun by Pin: kept until End
  bool registered_ = false;
  uint64_t generation_ = 0;
  std::atomic<bool> used_{false};
  std::mutex use_;
};

}  // namespace engine

#endif  // ENGINE_SRC_READ_SNAPSHOT_H_
