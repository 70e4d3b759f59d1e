// The engine: the table of opens, per client, and the dispatch of calls.
//
// A client is named by its 16-byte identifier, compared as a whole; plain
// EngineCall is one more client of its own (the empty name). Each Open is
// its own entry, reached from its position block by handle and check value;
// handles are never reused. Thread-safe: one mutex serializes every call,
// and no transaction outlives a call, so a waiting call blocks no other
// process's progress.
#ifndef ENGINE_SRC_ENGINE_H_
#define ENGINE_SRC_ENGINE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

#include "call.h"
#include "open_file.h"
#include "status.h"

namespace engine {

class Engine {
 public:
  Engine();
  // The process's one engine.
  static Engine& Instance();

  // Serves one call through the row of kOperations for its operation code.
  Status Dispatch(std::string_view client, const Call& call);
  // Closes every file of every client.
  void StopAll();

 private:
  struct Slot {
    std::string client;
    uint64_t check = 0;
    std::unique_ptr<OpenFile> file;
  };

  // What a handler serves: one call of one client and, when its operation
  // needs an open file, the open its position block stands for (else null).
  struct Request {
    std::string_view client;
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
  // A record operation's handler: it needs only the open file and the call.
  template <Status (*serve)(OpenFile& file, const Call& call)>
  static Status OnFile(Engine&, const Request& request) {
    return serve(*request.file, request.call);
  }

  static Status Open(Engine& engine, const Request& request);
  static Status Close(Engine& engine, const Request& request);
  static Status Create(Engine& engine, const Request& request);
  static Status Stop(Engine& engine, const Request& request);
  // Whether any client's open is of the file at `path` (under any name).
  bool IsOpenHere(const std::string& path) const;
  // The open the call's position block stands for, if it is this client's.
  OpenFile* Find(std::string_view client, const Call& call);

  std::mutex mutex_;
  std::map<uint64_t, Slot> opens_;
  uint64_t next_handle_ = 1;
  std::mt19937_64 random_;
};

}  // namespace engine

#endif  // ENGINE_SRC_ENGINE_H_
