#include "engine/client_api.h"
#include "engine_caller.h"

namespace engine_test {

uint16_t CallEngine(uint16_t operation, void* position_block, void* data_buffer, uint32_t* data_length,
                    void* key_buffer, uint8_t key_length, int16_t key_number) {
  return EngineCall(operation, position_block, data_buffer, data_length, key_buffer, key_length,
                    static_cast<EngineKeyNumber>(key_number));
}

bool ThroughInterface() { return false; }

}  // namespace engine_test
