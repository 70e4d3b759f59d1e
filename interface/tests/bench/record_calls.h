// One record call made two ways on the same caller items: straight to the
// engine's EngineCall, and through the interface library's _BTRV. The
// difference between the two is what the library adds to every call.
#ifndef INTERFACE_TESTS_BENCH_RECORD_CALLS_H_
#define INTERFACE_TESTS_BENCH_RECORD_CALLS_H_

#include <stdint.h>

#include "reclink/reclink.h"

struct RecordCallItems {
  uint16_t operation = 5;  // Get Equal
  uint16_t status = 0;
  uint8_t position_block[128] = {};
  uint8_t data_buffer[108] = {};
  uint32_t data_length = sizeof data_buffer;
  uint8_t key_buffer[255] = {};
  int16_t key_number = 0;
};

// The call as a caller of the engine would make it itself.
uint16_t CallEngineDirectly(RecordCallItems& items);
RecLinkResult CallThroughLibrary(RecordCallItems& items);

// `calls` calls one way; named plainly so that callgrind can count inside them.
// Each returns the bits of every status it got OR-ed together: 0 when all succeeded.
extern "C" uint64_t RunEngineDirectly(uint64_t calls, RecordCallItems* items);
extern "C" uint64_t RunThroughLibrary(uint64_t calls, RecordCallItems* items);

#endif  // INTERFACE_TESTS_BENCH_RECORD_CALLS_H_
