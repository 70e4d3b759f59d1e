#include "engine.h"

#include <chrono>

#include "file_name.h"
#include "operation.h"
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

Status Engine::Dispatch(std::string_view client, const Call& call) {
  std::lock_guard lock(mutex_);
  switch (call.operation) {
    case kOpOpen: return Open(client, call);
    case kOpStop: StopClient(client); return kOk;
    case kOpVersion: return ReportVersion(call);
    case kOpClose:
    case kOpInsert:
    case kOpUpdate:
    case kOpDelete:
    case kOpGetEqual:
    case kOpGetNext:
    case kOpGetPrevious:
    case kOpGetGreater:
    case kOpGetGreaterOrEqual:
    case kOpGetLess:
    case kOpGetLessOrEqual:
    case kOpGetFirst:
    case kOpGetLast: break;
    default: return kInvalidOperation;
  }
  OpenFile* file = Find(client, call);
  if (!file) return kFileNotOpen;
  switch (call.operation) {
    case kOpClose: return Close(call, file);
    case kOpInsert: return InsertRecord(*file, call);
    case kOpUpdate: return UpdateRecord(*file, call);
    case kOpDelete: return DeleteRecord(*file, call);
    default: return ReadRecord(*file, call);
  }
}

Status Engine::Open(std::string_view client, const Call& call) {
  if (call.key_number != kOpenNormal && call.key_number != kOpenReadOnly) return kInvalidOperation;
  if (!call.position_block) return kFileNotOpen;
  const std::string path = FileNameFromKeyBuffer(call.key_buffer, call.key_length);
  if (path.empty()) return kFileNotFound;
  auto file = std::make_unique<OpenFile>();
  file->read_only = call.key_number == kOpenReadOnly;
  if (Status status = OpenStore(path, file->read_only, &file->store); status != kOk) return status;
  // The block's previous open, if any, is unreachable from now on: close it.
  BlockTicket previous;
  if (Find(client, call) && ReadBlock(call.position_block, &previous)) opens_.erase(previous.handle);
  BlockTicket ticket{next_handle_++, random_() | 1};
  opens_[ticket.handle] = Slot{std::string(client), ticket.check, std::move(file)};
  WriteBlock(call.position_block, ticket);
  return kOk;
}

Status Engine::Close(const Call& call, OpenFile*) {
  BlockTicket ticket;
  ReadBlock(call.position_block, &ticket);
  opens_.erase(ticket.handle);
  ClearBlock(call.position_block);
  return kOk;
}

void Engine::StopClient(std::string_view client) {
  for (auto it = opens_.begin(); it != opens_.end();)
    it = it->second.client == client ? opens_.erase(it) : std::next(it);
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
