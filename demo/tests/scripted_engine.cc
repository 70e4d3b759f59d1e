// A test double of the engine's client library, put beside CUSTMENU only by
// transcript cases that must force an outcome the real engine cannot give
// (a failed close, a failed stop). It answers every call with the next status
// of a script file, one decimal status a line, and 0 once the script ends.
// The file is named by the variable CUSTMENU_TEST_ENGINE_SCRIPT, which only the
// test sets; a path relative to the current folder works natively and under wine.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/client_api.h"

namespace {

std::uint16_t NextStatus() {
  static std::FILE* script = [] {
    const char* name = std::getenv("CUSTMENU_TEST_ENGINE_SCRIPT");
    return name != nullptr ? std::fopen(name, "r") : nullptr;
  }();
  unsigned status = 0;
  if (script == nullptr || std::fscanf(script, "%u", &status) != 1) status = 0;
  return static_cast<std::uint16_t>(status);
}

}  // namespace

#ifdef _WIN32
#define SCRIPTED_EXPORT
#else
#define SCRIPTED_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
SCRIPTED_EXPORT uint16_t ENGINE_ENTRY EngineCall(uint16_t, void*, void*, uint32_t*, void*, uint8_t,
                                                 EngineKeyNumber) {
  return NextStatus();
}
SCRIPTED_EXPORT uint16_t ENGINE_ENTRY EngineCallWithId(uint16_t, void*, void*, uint32_t*, void*,
                                                       uint8_t, EngineKeyNumber, void*) {
  return NextStatus();
}
SCRIPTED_EXPORT int16_t ENGINE_ENTRY EngineInit(void*) { return 0; }
SCRIPTED_EXPORT int16_t ENGINE_ENTRY EngineStop(void) { return 0; }
}
