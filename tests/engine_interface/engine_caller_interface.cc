#include "engine_caller.h"
#include "reclink/reclink.h"

namespace engine_test {

// The interface library's record call: every argument by address.
uint16_t CallEngine(uint16_t operation, void* position_block, void* data_buffer, uint32_t* data_length,
                    void* key_buffer, uint8_t, int16_t key_number) {
  uint16_t status = 0xFFFF;
  const RecLinkResult result =
      _BTRV(&operation, &status, position_block, data_buffer, data_length, key_buffer, &key_number);
  return result == status ? status : 0xFFFF;  // the two must agree
}

bool ThroughInterface() { return true; }

}  // namespace engine_test
