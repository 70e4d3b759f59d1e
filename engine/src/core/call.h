// The arguments of one engine call, as the entries received them.
#ifndef ENGINE_SRC_CALL_H_
#define ENGINE_SRC_CALL_H_

#include <cstdint>

namespace engine {

struct Call {
  uint16_t operation = 0;
  void* position_block = nullptr;
  void* data_buffer = nullptr;
  uint32_t* data_length = nullptr;
  void* key_buffer = nullptr;
  uint32_t key_length = 0;
  int key_number = 0;
};

}  // namespace engine

#endif  // ENGINE_SRC_CALL_H_
