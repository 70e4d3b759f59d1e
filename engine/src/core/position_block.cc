/*
 * Packs an open's handle and check value into the caller's block and unpacks them again, both
 * directions sharing the offsets below. A true from ReadBlock means only that the marker matched;
 * whether the handle and check still name an open is left to the caller.
 */
#include "core/position_block.h"

#include <cstring>

#include "engine/client_api.h"

namespace engine {

namespace {
constexpr char kMarker[8] = {'R', 'E', 'C', 'P', 'O', 'S', '0', '1'};
constexpr size_t kHandleAt = sizeof kMarker;
// The handle fills bytes 8 to 15 and the check 16 to 23, in machine order.
constexpr size_t kCheckAt = kHandleAt + sizeof(uint64_t);
}  // namespace

void WriteBlock(void* block, const BlockTicket& ticket) {
  auto* bytes = static_cast<unsigned char*>(block);
  std::memset(bytes, 0, ENGINE_POSITION_BLOCK_SIZE);
  std::memcpy(bytes, kMarker, sizeof kMarker);
  std::memcpy(bytes + kHandleAt, &ticket.handle, sizeof ticket.handle);
  std::memcpy(bytes + kCheckAt, &ticket.check, sizeof ticket.check);
}

bool ReadBlock(const void* block, BlockTicket* ticket) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  if (std::memcmp(bytes, kMarker, sizeof kMarker) != 0) return false;
  std::memcpy(&ticket->handle, bytes + kHandleAt, sizeof ticket->handle);
  std::memcpy(&ticket->check, bytes + kCheckAt, sizeof ticket->check);
  return true;
}

void ClearBlock(void* block) { std::memset(block, 0, ENGINE_POSITION_BLOCK_SIZE); }

}  // namespace engine
