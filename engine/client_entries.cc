// The four entries of the client library; each hands its call to the engine.
#include "engine/client_api.h"
#include "core/call.h"
#include "core/engine.h"
#include "core/status.h"
#include "server/link_file.h"

#include <exception>
#include <string>

namespace {

// Forms the C boundary of the engine. Both call entries pack their arguments into one engine::Call
// and pass it to Dispatch on the shared Engine instance; they differ only in the client identity
// sent along. Guarded wraps that work, and the stop, so that a C++ exception becomes a status
// instead of crossing into a C caller. MakeCall checks no pointer and copies no buffer.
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

// No exception leaves an entry: whatever a server or a file sent that the
// engine did not foresee ends the call with 2, its reason in LastLinkProblem.
template <class Work>
uint16_t Guarded(Work&& work) {
  try {
    return work();
  } catch (const std::exception& error) {
    engine::SetLinkProblem(std::string("the engine met what it cannot handle: ") + error.what());
  } catch (...) {
    engine::SetLinkProblem("the engine met what it cannot handle");
  }
  // Reached only after a catch, since work that succeeds returns from inside the try.
  return engine::kIoError;
}

}  // namespace

extern "C" {

uint16_t ENGINE_ENTRY EngineCall(uint16_t operation, void* position_block, void* data_buffer,
                                 uint32_t* data_length, void* key_buffer, uint8_t key_length,
                                 EngineKeyNumber key_number) {
  return Guarded([&] {
    return engine::Engine::Instance().Dispatch(
        {}, MakeCall(operation, position_block, data_buffer, data_length, key_buffer, key_length, key_number));
  });
}

uint16_t ENGINE_ENTRY EngineCallWithId(uint16_t operation, void* position_block, void* data_buffer,
                                       uint32_t* data_length, void* key_buffer, uint8_t key_length,
                                       EngineKeyNumber key_number, void* client_id) {
  // Tested first because the view below would otherwise span a null pointer.
  if (!client_id) return engine::kInvalidOperation;
  // The id is a fixed-size block, not a C string: a zero byte does not end it, and the caller must
  // supply all ENGINE_CLIENT_ID_SIZE bytes.
  std::string_view client(static_cast<const char*>(client_id), ENGINE_CLIENT_ID_SIZE);
  return Guarded([&] {
    return engine::Engine::Instance().Dispatch(
        client, MakeCall(operation, position_block, data_buffer, data_length, key_buffer, key_length, key_number));
  });
}

int16_t ENGINE_ENTRY EngineInit(void*) { return 0; }

int16_t ENGINE_ENTRY EngineStop(void) {
  // Guarded needs a uint16_t, hence the explicit 0; the result is 0, or 2 if StopAll throws, and
  // both fit int16_t.
  return static_cast<int16_t>(Guarded([] {
    engine::Engine::Instance().StopAll();
    return static_cast<uint16_t>(0);
  }));
}

}  // extern "C"
