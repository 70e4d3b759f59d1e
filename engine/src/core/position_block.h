// The caller's 128-byte position block, as the engine fills it.
//
// The block is caller memory: it holds no address, only a marker, a handle
// into the engine's table of opens and a check value drawn at random for
// that open. A block the engine did not fill, or one whose open was closed,
// matches no entry of the table and so gets kFileNotOpen.
#ifndef ENGINE_SRC_POSITION_BLOCK_H_
#define ENGINE_SRC_POSITION_BLOCK_H_

#include <cstdint>

namespace engine {

struct BlockTicket {
  uint64_t handle = 0;
  uint64_t check = 0;
};

// Writes the ticket into the block and zeroes the rest of it.
void WriteBlock(void* block, const BlockTicket& ticket);
// Reads a ticket; false when the block does not carry our marker.
bool ReadBlock(const void* block, BlockTicket* ticket);
// Zeroes the block (after a close).
void ClearBlock(void* block);

}  // namespace engine

#endif  // ENGINE_SRC_POSITION_BLOCK_H_
