// How the engine tests reach the engine: straight through EngineCall, or,
// in the Windows builds that have it, through the interface library's
// _BTRV, which always passes a key length of 255.
#ifndef ENGINE_TESTS_ENGINE_CALLER_H_
#define ENGINE_TESTS_ENGINE_CALLER_H_

#include <cstdint>

namespace engine_test {

uint16_t CallEngine(uint16_t operation, void* position_block, void* data_buffer, uint32_t* data_length,
                    void* key_buffer, uint8_t key_length, int16_t key_number);
// True when calls go through the interface library (key length fixed at 255).
bool ThroughInterface();

}  // namespace engine_test

#endif  // ENGINE_TESTS_ENGINE_CALLER_H_
