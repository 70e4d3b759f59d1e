// One client of the engine: its opens, its connections and its transaction.
//
// A client is EngineCall's caller (the empty name) or one EngineCallWithId
// identifier. It has one store connection per data file, shared by all its
// position blocks on that file, so that its reads see its own uncommitted
// changes whichever block made them; each block keeps its own cursor.
//
// Locking (see also engine.h):
//   - `mutex` is held for the whole of each call of this client and guards
//     everything of it: opens_, connections_, the transaction, and every
//     Store and OpenFile reached from them. A call that waits (SQLite's busy
//     timeout on a lock another process holds) holds only this mutex, so
//     other clients' calls go on meanwhile.
//   - The WriterRegistry's and the OpenRegistry's own mutexes are taken for
//     a moment while this one is held, never the other way round.
//
// Transaction invariants:
//   - `in_transaction_` is set from Begin to End or Abort (or Stop).
//   - `changed_` holds the connection of each file the transaction changed,
//     in the order of their first changes: one scope of a server, or any
//     number of local files. A local file's connection keeps the changes in
//     the engine and locks the records and values they touch
//     (local/transaction_store.cc); a server's has its transaction open
//     there. It is a reference of its own, so closing blocks never closes
//     it. End commits one file alone, several local files through the
//     commit journal (local/commit_journal.cc), taking their write locks in
//     the order of their canonical paths.
//     A server's BEGIN whose connection broke (95) binds the transaction to
//     that store too: it then answers 95 until End or Abort.
//   - `changed_files_` holds each further file of a server the transaction
//     changed; none of them may be closed before its end.
#ifndef ENGINE_SRC_CLIENT_H_
#define ENGINE_SRC_CLIENT_H_

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include <string_view>

#include "core/call.h"
#include "core/open_file.h"
#include "core/open_registry.h"
#include "core/position_block.h"
#include "core/status.h"
#include "core/writer_registry.h"

namespace engine {

class Client final : public ChangeGate {
 public:
  // `name`: the client's identifier (empty for plain EngineCall), which
  // the locks it takes show in `recman who`.
  Client(WriterRegistry& registry, OpenRegistry& open_files, std::string_view name = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  std::mutex mutex;

  // The open the call's position block stands for, if it is this client's.
  OpenFile* Find(const Call& call);
  // Open through the call's block, which gets `ticket` (drawn by the engine).
  Status Open(const Call& call, const BlockTicket& ticket);
  Status Close(const Call& call);
  // Aborts a running transaction and closes every open.
  void Stop();

  Status BeginTransaction();
  Status EndTransaction();
  Status AbortTransaction();

  Status BeforeChange(OpenFile& file) override;
  void AfterChange(OpenFile& file, Status status) override;

 private:
  struct Slot {
    uint64_t check = 0;
    std::unique_ptr<OpenFile> file;
  };

  // Undoes the transaction's changes and brings every block's current
  // record back in line with the file: a record the transaction inserted is
  // no current record any more; one it changed is current as it was before.
  void RollBack();
  // Gives up the changed files' registry entries and connection references.
  void ReleaseChanged();
  // Gives up the last file that joined, whose first change was refused.
  void ReleaseLast();
  bool Changed(const Store* store) const;

  WriterRegistry& registry_;
  OpenRegistry& open_files_;
  std::array<uint8_t, 16> id_{};  // counts each of connections_ while it lives
  const uint64_t transaction_holder_;  // what its transactions lock as (store.h)
  std::map<uint64_t, Slot> opens_;                           // by handle
  std::map<std::string, std::weak_ptr<Store>> connections_;  // by connection key
  bool in_transaction_ = false;
  std::vector<std::shared_ptr<Store>> changed_;
  std::vector<std::string> changed_keys_;  // registry keys, empty for a server file
  std::set<const Store*> changed_files_;
  bool first_change_ = false;  // the change under way is the transaction's first
};

}  // namespace engine

#endif  // ENGINE_SRC_CLIENT_H_
