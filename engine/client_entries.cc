// The four entries of the client library; each hands its call to the engine.
#include "engine/client_api.h"
#include "core/call.h"
#include "core/engine.h"

namespace {

engine::Call MakeCall(uint16_t operation, void* position_block, void* data_buffer,
                      uint32_t* data_length, void* key_buffer, uint8_t key_length,
                      EngineKeyNumber key_number) {
  engine::Call call;
  call.operation = operation;
  call.position_block = position_block;
  call.data_buffer = data_buffer;
  call.data_length = data_length;
  call.key_buffer = key_buffer;
  call.key_length = key_length;
  call.key_number = key_number;
  return call;
}

}  // namespace

extern "C" {

uint16_t ENGINE_ENTRY EngineCall(uint16_t operation, void* position_block, void* data_buffer,
                                 uint32_t* data_length, void* key_buffer, uint8_t key_length,
                                 EngineKeyNumber key_number) {
  return engine::Engine::Instance().Dispatch(
      {}, MakeCall(operation, position_block, data_buffer, data_length, key_buffer, key_length,
                   key_number));
}

uint16_t ENGINE_ENTRY EngineCallWithId(uint16_t operation, void* position_block, void* data_buffer,
                                       uint32_t* data_length, void* key_buffer, uint8_t key_length,
                                       EngineKeyNumber key_number, void* client_id) {
  if (!client_id) return engine::kInvalidOperation;
  std::string_view client(static_cast<const char*>(client_id), ENGINE_CLIENT_ID_SIZE);
  return engine::Engine::Instance().Dispatch(
      client, MakeCall(operation, position_block, data_buffer, data_length, key_buffer, key_length,
                       key_number));
}

int16_t ENGINE_ENTRY EngineInit(void*) { return 0; }

int16_t ENGINE_ENTRY EngineStop(void) {
  engine::Engine::Instance().StopAll();
  return 0;
}

}  // extern "C"
