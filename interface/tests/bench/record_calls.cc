// Kept out of line from the benchmarks so that both ways cost one call from
// the loop, as they would in a program.
#include "record_calls.h"

#include "../engine_double_abi.h"

uint16_t CallEngineDirectly(RecordCallItems& items) {
  return EngineCall(items.operation, items.position_block, items.data_buffer, &items.data_length,
                    items.key_buffer, 255, static_cast<DoubleKeyNumber>(items.key_number));
}

RecLinkResult CallThroughLibrary(RecordCallItems& items) {
  return _BTRV(&items.operation, &items.status, items.position_block, items.data_buffer,
               &items.data_length, items.key_buffer, &items.key_number);
}

extern "C" uint64_t RunEngineDirectly(uint64_t calls, RecordCallItems* items) {
  uint64_t statuses = 0;
  for (uint64_t i = 0; i < calls; ++i) statuses |= items->status = CallEngineDirectly(*items);
  return statuses;
}

extern "C" uint64_t RunThroughLibrary(uint64_t calls, RecordCallItems* items) {
  uint64_t statuses = 0;
  for (uint64_t i = 0; i < calls; ++i) statuses |= static_cast<uint64_t>(CallThroughLibrary(*items)) | items->status;
  return statuses;
}
