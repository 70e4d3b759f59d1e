// The null engine: the four entries of the engine's client library, each
// returning 0 at once, so that a benchmark measures the calls and nothing else.
#include "../engine_double_abi.h"

extern "C" {

uint16_t DOUBLE_ENTRY EngineCall(uint16_t, void*, void*, uint32_t*, void*, uint8_t,
                                 DoubleKeyNumber) {
  return 0;
}

uint16_t DOUBLE_ENTRY EngineCallWithId(uint16_t, void*, void*, uint32_t*, void*, uint8_t,
                                       DoubleKeyNumber, void*) {
  return 0;
}

int16_t DOUBLE_ENTRY EngineInit(void*) { return 0; }

int16_t DOUBLE_ENTRY EngineStop(void) { return 0; }

}  // extern "C"
