// The engine: its clients, and the dispatch of calls.
//
// A client is named by its 16-byte identifier, compared as a whole; plain
// EngineCall is one more client of its own (the empty name). Each Open is
// its own entry of its client (client.h), reached from its position block by
// handle and check value; handles are never reused.
//
// Locking, outermost first; a thread takes them only in this order:
//   1. A client's mutex (Client::mutex), held for the whole of each of that
//      client's calls: it serializes one client's calls and guards all of
//      its state. Calls of different clients run side by side, each on its
//      own connections; one that waits on another process's lock (SQLite's
//      5 s busy timeout) stalls no other client.
//   2. The registries' mutexes, each held for a moment and never two at
//      once: the writer registry's (writer_registry.h), to learn or change
//      which client holds a file's write transaction, so that a second
//      client of this process gets kFileBusy at once instead of waiting on
//      a lock that cannot be given up meanwhile; the open registry's
//      (open_registry.h), to count a connection or to learn whether a file
//      Create would replace is open here.
//   3. table_mutex_, held for a moment to find or add a client (the unnamed
//      one is found without it once it exists) and to draw a handle;
//      nothing else is ever taken while it is held.
// Clients are never removed, so a reference to one stays good without a lock.
#ifndef ENGINE_SRC_ENGINE_H_
#define ENGINE_SRC_ENGINE_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

#include "core/call.h"
#include "core/client.h"
#include "core/open_file.h"
#include "core/position_block.h"
#include "core/status.h"
#include "core/open_registry.h"
#include "core/writer_registry.h"

namespace engine {

class Engine {
 public:
  Engine();
  // The process's one engine.
  static Engine& Instance();

  // Serves one call through the row of kOperations for its operation code.
  Status Dispatch(std::string_view client, const Call& call);
  // Aborts every client's transaction and closes every file.
  void StopAll();

 private:
  // What a handler serves: one call of one client and, when its operation
  // needs an open file, the open its position block stands for (else null).
  struct Request {
    Client& client;
    const Call& call;
    OpenFile* file;
  };
  using Handler = Status (*)(Engine& engine, const Request& request);
  // One row of the dispatch: an operation code, whether it needs an open
  // file (without one the call gets kFileNotOpen), and its handler.
  struct OperationRow {
    uint16_t operation;
    bool needs_open_file;
    Handler handler;
  };
  static const OperationRow kOperations[];
  static const OperationRow kLockedRead;
  // A record operation's handler: it needs only the open file and the call.
  template <Status (*serve)(OpenFile& file, const Call& call)>
  static Status OnFile(Engine&, const Request& request) {
    return serve(*request.file, request.call);
  }
  // A handler that is one of the client's own operations.
  template <Status (Client::*serve)()>
  static Status OnClient(Engine&, const Request& request) {
    return (request.client.*serve)();
  }

  static Status Open(Engine& engine, const Request& request);
  static Status Close(Engine& engine, const Request& request);
  static Status Create(Engine& engine, const Request& request);
  static Status Stop(Engine& engine, const Request& request);

  // The client of that name, added on first use.
  Client& ClientNamed(std::string_view name);
  BlockTicket NewTicket();

  WriterRegistry registry_;  // outlives every client
  OpenRegistry open_files_;  // outlives every client
  std::mutex table_mutex_;   // guards clients_, next_handle_, random_
  std::map<std::string, std::unique_ptr<Client>, std::less<>> clients_;
  // The unnamed client (plain EngineCall), once it exists: found without
  // table_mutex_, since a client is never removed.
  std::atomic<Client*> unnamed_{nullptr};
  uint64_t next_handle_ = 1;
  std::mt19937_64 random_;
};

}  // namespace engine

#endif  // ENGINE_SRC_ENGINE_H_
