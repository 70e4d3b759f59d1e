#include "engine.h"

#include <chrono>

#include "definition_layout.h"
#include "engine/data_file.h"
#include "file_identity.h"

#include "file_name.h"
#include "operations.h"
#include "position_block.h"

namespace engine {

Engine::Engine() {
  std::random_device device;
  std::seed_seq seed{device(), device(),
                     static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
  random_.seed(seed);
}

Engine& Engine::Instance() {
  static Engine engine;
  return engine;
}

// Every operation code the engine serves; any other gets kInvalidOperation.
const Engine::OperationRow Engine::kOperations[] = {
    {ENGINE_OP_OPEN, false, Open},
    {ENGINE_OP_CLOSE, true, Close},
    {ENGINE_OP_INSERT, true, OnFile<InsertRecord>},
    {ENGINE_OP_UPDATE, true, OnFile<UpdateRecord>},
    {ENGINE_OP_DELETE, true, OnFile<DeleteRecord>},
    {ENGINE_OP_GET_EQUAL, true, OnFile<ReadRecord>},
    {ENGINE_OP_GET_NEXT, true, OnFile<ReadRecord>},
    {ENGINE_OP_GET_PREVIOUS, true, OnFile<ReadRecord>},
    {ENGINE_OP_GET_GREATER, true, OnFile<ReadRecord>},
    {ENGINE_OP_GET_GREATER_OR_EQUAL, true, OnFile<ReadRecord>},
    {ENGINE_OP_GET_LESS, true, OnFile<ReadRecord>},
    {ENGINE_OP_GET_LESS_OR_EQUAL, true, OnFile<ReadRecord>},
    {ENGINE_OP_GET_FIRST, true, OnFile<ReadRecord>},
    {ENGINE_OP_GET_LAST, true, OnFile<ReadRecord>},
    {ENGINE_OP_CREATE, false, Create},
    {ENGINE_OP_STAT, true, OnFile<StatFile>},
    {ENGINE_OP_STOP, false, Stop},
    {ENGINE_OP_VERSION, false, [](Engine&, const Request& r) { return ReportVersion(r.call); }},
};

Status Engine::Dispatch(std::string_view client, const Call& call) {
  std::lock_guard lock(mutex_);
  for (const OperationRow& row : kOperations) {
    if (row.operation != call.operation) continue;
    OpenFile* file = nullptr;
    if (row.needs_open_file && !(file = Find(client, call))) return kFileNotOpen;
    return row.handler(*this, Request{client, call, file});
  }
  return kInvalidOperation;
}

Status Engine::Open(Engine& engine, const Request& request) {
  const Call& call = request.call;
  if (call.key_number != ENGINE_OPEN_NORMAL && call.key_number != ENGINE_OPEN_READ_ONLY)
    return kInvalidOperation;
  if (!call.position_block) return kFileNotOpen;
  const std::string path = FileNameFromKeyBuffer(call.key_buffer, call.key_length);
  if (path.empty()) return kFileNotFound;
  auto file = std::make_unique<OpenFile>();
  file->name = path;
  file->read_only = call.key_number == ENGINE_OPEN_READ_ONLY;
  if (Status status = OpenStore(path, file->read_only, &file->store); status != kOk) return status;
  ResolveExistingFile(path, &file->path);  // resolved once more for Create's check; empty if gone
  // The block's previous open, if any, is unreachable from now on: close it.
  BlockTicket previous;
  if (engine.Find(request.client, call) && ReadBlock(call.position_block, &previous))
    engine.opens_.erase(previous.handle);
  BlockTicket ticket{engine.next_handle_++, engine.random_() | 1};
  engine.opens_[ticket.handle] = Slot{std::string(request.client), ticket.check, std::move(file)};
  WriteBlock(call.position_block, ticket);
  return kOk;
}

Status Engine::Close(Engine& engine, const Request& request) {
  BlockTicket ticket;
  ReadBlock(request.call.position_block, &ticket);
  engine.opens_.erase(ticket.handle);
  ClearBlock(request.call.position_block);
  return kOk;
}

// Create: a new file, or (key number ENGINE_CREATE_REPLACE) an existing data
// file replaced in place. A file that any client of this engine has open is
// not replaced: its opens here would otherwise all answer kFileReplaced.
Status Engine::Create(Engine& engine, const Request& request) {
  const Call& call = request.call;
  if (call.key_number != ENGINE_CREATE_REPLACE && call.key_number != ENGINE_CREATE_NEW_ONLY)
    return kInvalidOperation;
  FileDefinition definition;
  if (Status status = DecodeDefinition(call.data_buffer, call.data_length ? *call.data_length : 0, &definition);
      status != kOk)
    return status;
  const std::string path = FileNameFromKeyBuffer(call.key_buffer, call.key_length);
  if (path.empty()) return kFileNotFound;
  std::string error;
  // CreateDataFile is the one place new files come from, for recman create
  // as for this operation: a new file appears whole or not at all.
  Status status = CreateDataFile(path, definition, &error);
  if (status == kNotARecordFile) return kFileExists;  // a folder, device or pipe has the name
  if (status != kFileExists || call.key_number != ENGINE_CREATE_REPLACE) return status;
  if (engine.IsOpenHere(path)) return kFileInUse;
  return ReplaceDataFile(path, definition, &error);
}

bool Engine::IsOpenHere(const std::string& path) const {
  std::string canonical;
  if (ResolveExistingFile(path, &canonical) != kOk) return false;
  for (const auto& [handle, slot] : opens_)
    if (slot.file->path == canonical) return true;
  return false;
}

Status Engine::Stop(Engine& engine, const Request& request) {
  for (auto it = engine.opens_.begin(); it != engine.opens_.end();)
    it = it->second.client == request.client ? engine.opens_.erase(it) : std::next(it);
  return kOk;
}

void Engine::StopAll() {
  std::lock_guard lock(mutex_);
  opens_.clear();
}

OpenFile* Engine::Find(std::string_view client, const Call& call) {
  BlockTicket ticket;
  if (!call.position_block || !ReadBlock(call.position_block, &ticket)) return nullptr;
  auto it = opens_.find(ticket.handle);
  if (it == opens_.end() || it->second.check != ticket.check || it->second.client != client)
    return nullptr;
  return it->second.file.get();
}

}  // namespace engine
