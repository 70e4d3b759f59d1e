// The recording engine: each entry stores its arguments and returns the
// result set by RecordingEngineReset. It never touches the caller's buffers,
// so any change a test sees in them was made by the interface library.
#include "recording_engine.h"

#include "engine_double_abi.h"

namespace {

// The chosen result is kept as 16 raw bits, so one value serves the entries that return it
// unsigned and those that return it signed.
uint16_t g_result = 0;
int32_t g_calls = 0;
RecordedCall g_last = {};

// Counts the call and hands back g_last for the entry to fill. Clearing it first matters: an
// EngineInit after an EngineCallWithId shows a null client_id and operation 0, not what the
// earlier call left there.
RecordedCall& Record(RecordedEntry entry) {
  ++g_calls;
  g_last = RecordedCall{};
  g_last.entry = entry;
  return g_last;
}

void RecordCall(RecordedCall& call, uint16_t operation, void* position_block, void* data_buffer,
                uint32_t* data_length, void* key_buffer, uint8_t key_length,
                DoubleKeyNumber key_number) {
  call.operation = operation;
  call.position_block = position_block;
  call.data_buffer = data_buffer;
  call.data_length = data_length;
  call.key_buffer = key_buffer;
  call.key_length = key_length;
  // Sign-extends from the entry's own width: a signed byte 0x80 is stored as -128, while a 16-bit
  // 0x0180 is stored as 384.
  call.key_number = key_number;
}

}  // namespace

extern "C" {

uint16_t DOUBLE_ENTRY EngineCall(uint16_t operation, void* position_block, void* data_buffer,
                                 uint32_t* data_length, void* key_buffer, uint8_t key_length,
                                 DoubleKeyNumber key_number) {
  RecordCall(Record(kEngineCallEntry), operation, position_block, data_buffer, data_length,
             key_buffer, key_length, key_number);
  return g_result;
}

uint16_t DOUBLE_ENTRY EngineCallWithId(uint16_t operation, void* position_block, void* data_buffer,
                                       uint32_t* data_length, void* key_buffer, uint8_t key_length,
                                       DoubleKeyNumber key_number, void* client_id) {
  RecordedCall& call = Record(kEngineCallWithIdEntry);
  RecordCall(call, operation, position_block, data_buffer, data_length, key_buffer, key_length,
             key_number);
  call.client_id = client_id;
  return g_result;
}

int16_t DOUBLE_ENTRY EngineInit(void* parameters) {
  Record(kEngineInitEntry).init_parameters = parameters;
  // The bits stay the same and only their reading changes: 0xFFFF set by the test is returned as
  // -1.
  return static_cast<int16_t>(g_result);
}

int16_t DOUBLE_ENTRY EngineStop(void) {
  Record(kEngineStopEntry);
  return static_cast<int16_t>(g_result);
}

void RecordingEngineReset(uint16_t result) {
  g_result = result;
  g_calls = 0;
  g_last = RecordedCall{};
}

// With no call since the reset, `last` receives a cleared record whose entry is kNoEntry.
int32_t RecordingEngineCalls(RecordedCall* last) {
  *last = g_last;
  return g_calls;
}

}  // extern "C"
