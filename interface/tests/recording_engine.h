// Test control of the recording engine, a double of the engine's client
// library that remembers what the last entry call received and returns a
// result the test chose. It is loaded under the engine's own file name, so
// the interface library binds to it exactly as it binds to the engine.
//
// Not thread-safe: one test thread drives it.
#ifndef INTERFACE_TESTS_RECORDING_ENGINE_H_
#define INTERFACE_TESTS_RECORDING_ENGINE_H_

#include <stdint.h>

// Which entry was called: its ordinal in the client library.
enum RecordedEntry : int32_t {
  kNoEntry = 0,
  kEngineCallEntry = 1,
  kEngineCallWithIdEntry = 2,
  kEngineInitEntry = 5,
  kEngineStopEntry = 6,
};

struct RecordedCall {
  RecordedEntry entry;
  uint16_t operation;
  void* position_block;
  void* data_buffer;
  uint32_t* data_length;
  void* key_buffer;
  uint8_t key_length;
  int32_t key_number;     // widened from the width the entry takes
  void* client_id;        // EngineCallWithId only
  void* init_parameters;  // EngineInit only
};

extern "C" {
// Forgets every call; from now on each entry returns `result`.
void RecordingEngineReset(uint16_t result);
// The number of entry calls since the last reset; `last` receives the latest.
int32_t RecordingEngineCalls(RecordedCall* last);
}

#endif  // INTERFACE_TESTS_RECORDING_ENGINE_H_
