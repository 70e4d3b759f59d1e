#include "core/engine.h"

#include <chrono>
#include <span>
#include <vector>

#include "core/connection_key.h"
#include "core/definition_layout.h"
#include "engine/data_file.h"
#include "core/file_name.h"
#include "local/idle_readers.h"
#include "core/operations.h"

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
    {ENGINE_OP_UNLOCK, true, OnFile<UnlockRecords>},
    {ENGINE_OP_VERSION, false, [](Engine&, const Request& r) { return ReportVersion(r.call); }},

    // Transactions, positions, physical steps, key-only reads.
    {ENGINE_OP_BEGIN_TRANSACTION, false, OnClient<&Client::BeginTransaction>},
    {ENGINE_OP_END_TRANSACTION, false, OnClient<&Client::EndTransaction>},
    {ENGINE_OP_ABORT_TRANSACTION, false, OnClient<&Client::AbortTransaction>},
    {ENGINE_OP_GET_POSITION, true, OnFile<ReportPosition>},
    {ENGINE_OP_GET_DIRECT, true, OnFile<ReadDirect>},
    {ENGINE_OP_STEP_FIRST, true, OnFile<StepRecord>},
    {ENGINE_OP_STEP_NEXT, true, OnFile<StepRecord>},
    {ENGINE_OP_STEP_LAST, true, OnFile<StepRecord>},
    {ENGINE_OP_STEP_PREVIOUS, true, OnFile<StepRecord>},
    {ENGINE_OP_KEY_ONLY_BIAS + ENGINE_OP_GET_EQUAL, true, OnFile<ReadKeyOnly>},
    {ENGINE_OP_KEY_ONLY_BIAS + ENGINE_OP_GET_NEXT, true, OnFile<ReadKeyOnly>},
    {ENGINE_OP_KEY_ONLY_BIAS + ENGINE_OP_GET_PREVIOUS, true, OnFile<ReadKeyOnly>},
    {ENGINE_OP_KEY_ONLY_BIAS + ENGINE_OP_GET_GREATER, true, OnFile<ReadKeyOnly>},
    {ENGINE_OP_KEY_ONLY_BIAS + ENGINE_OP_GET_GREATER_OR_EQUAL, true, OnFile<ReadKeyOnly>},
    {ENGINE_OP_KEY_ONLY_BIAS + ENGINE_OP_GET_LESS, true, OnFile<ReadKeyOnly>},
    {ENGINE_OP_KEY_ONLY_BIAS + ENGINE_OP_GET_LESS_OR_EQUAL, true, OnFile<ReadKeyOnly>},
    {ENGINE_OP_KEY_ONLY_BIAS + ENGINE_OP_GET_FIRST, true, OnFile<ReadKeyOnly>},
    {ENGINE_OP_KEY_ONLY_BIAS + ENGINE_OP_GET_LAST, true, OnFile<ReadKeyOnly>},
};

// A read that returns a record, with a lock bias: one row for them all.
const Engine::OperationRow Engine::kLockedRead{0, true, OnFile<ReadWithLock>};

Status Engine::Dispatch(std::string_view name, const Call& call) {
  const bool locked_read = IsLockableRead(call.operation);
  for (const OperationRow& row : locked_read ? std::span(&kLockedRead, 1) : std::span(kOperations)) {
    if (!locked_read && row.operation != call.operation) continue;
    Client& client = ClientNamed(name);
    std::lock_guard lock(client.mutex);
    OpenFile* file = nullptr;
    if (row.needs_open_file && !(file = client.Find(call))) return kFileNotOpen;
    // Locks the block lost with a server's session are told before the
    // call does anything, once (record_locks.h); Close ends the open anyway.
    const bool tells_loss = file && call.operation != ENGINE_OP_CLOSE;
    if (tells_loss) {
      if (Status lost = file->locks.TakeLoss(); lost != kOk) return lost;
    }
    const Status status = row.handler(*this, Request{client, call, file});
    if (tells_loss && status == kConnectionLost) file->locks.TakeLoss();
    return status;
  }
  return kInvalidOperation;
}

Status Engine::Open(Engine& engine, const Request& request) {
  return request.client.Open(request.call, engine.NewTicket());
}

Status Engine::Close(Engine&, const Request& request) { return request.client.Close(request.call); }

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
  // Another client may open the file between this check and the
  // replacement; such an open then answers kFileReplaced, as an open in
  // another process would.
  if (engine.open_files_.IsOpen(ConnectionKey(path))) return kFileInUse;
  return ReplaceDataFile(path, definition, &error);
}

Status Engine::Stop(Engine&, const Request& request) {
  request.client.Stop();
  return kOk;
}

void Engine::StopAll() {
  std::vector<Client*> clients;
  {
    std::lock_guard lock(table_mutex_);
    for (auto& [name, client] : clients_) clients.push_back(client.get());
  }
  for (Client* client : clients) {
    std::lock_guard lock(client->mutex);
    client->Stop();
  }
  // The idle timer of the read snapshots goes with the engine's last connection.
  IdleReaders::Instance().Stop();
}

Client& Engine::ClientNamed(std::string_view name) {
  if (name.empty()) {
    if (Client* unnamed = unnamed_.load(std::memory_order_acquire)) return *unnamed;
  }
  std::lock_guard lock(table_mutex_);
  auto it = clients_.find(name);
  if (it == clients_.end())
    it = clients_.emplace(std::string(name), std::make_unique<Client>(registry_, open_files_, name)).first;
  if (name.empty()) unnamed_.store(it->second.get(), std::memory_order_release);
  return *it->second;
}

BlockTicket Engine::NewTicket() {
  std::lock_guard lock(table_mutex_);
  return BlockTicket{next_handle_++, random_() | 1};
}

}  // namespace engine
