// Placeholder entries until the engine lands: every call reports status 1.
#include "engine/client_api.h"

extern "C" {
uint16_t ENGINE_ENTRY EngineCall(uint16_t, void*, void*, uint32_t*, void*, uint8_t, EngineKeyNumber) {
  return 1;
}
uint16_t ENGINE_ENTRY EngineCallWithId(uint16_t, void*, void*, uint32_t*, void*, uint8_t,
                                       EngineKeyNumber, void*) {
  return 1;
}
int16_t ENGINE_ENTRY EngineInit(void*) { return 0; }
int16_t ENGINE_ENTRY EngineStop(void) { return 0; }
}
