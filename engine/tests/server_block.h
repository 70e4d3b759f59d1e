// One position block of one client, as the server lock tests drive it:
// each call through the engine's entry with the client's id, the record
// and key buffers of the fixture's 16-byte records.
#ifndef ENGINE_TESTS_SERVER_BLOCK_H_
#define ENGINE_TESTS_SERVER_BLOCK_H_

#include <cstdint>
#include <cstring>
#include <future>
#include <string>
#include <utility>

#include "engine/client_api.h"
#include "fixture.h"

namespace engine_test {

// One position block of the client named by `id` (its own server session).
struct Block {
  explicit Block(char id) { std::memset(client, id, sizeof client); }
  ~Block() { Call(ENGINE_OP_CLOSE, 0); }
  uint16_t Call(uint16_t operation, int key_number) {
    return EngineCallWithId(operation, block, data, &length, key, sizeof key, static_cast<EngineKeyNumber>(key_number),
                            client);
  }
  uint16_t Open(const std::string& path) {
    std::memset(key, ' ', sizeof key);
    std::memcpy(key, path.data(), path.size());
    length = 0;
    return Call(ENGINE_OP_OPEN, 0);
  }
  uint16_t Read(const std::string& code, uint16_t bias = 0) {
    std::memset(key, ' ', sizeof key);
    std::memcpy(key, code.data(), code.size());
    length = kRecordLength;
    return Call(ENGINE_OP_GET_EQUAL + bias, 0);
  }
  uint16_t Write(uint16_t operation, const std::string& record) {
    std::memcpy(data, record.data(), kRecordLength);
    length = kRecordLength;
    return Call(operation, 0);
  }
  uint16_t Update(const std::string& record) { return Write(ENGINE_OP_UPDATE, record); }
  uint16_t Insert(const std::string& record) { return Write(ENGINE_OP_INSERT, record); }
  // Reads `code` without a bias, then changes it (`record`) or deletes it (empty).
  uint16_t Change(const std::string& code, const std::string& record) {
    if (uint16_t status = Read(code); status != ENGINE_STATUS_SUCCESS) return status;
    return record.empty() ? Call(ENGINE_OP_DELETE, 0) : Update(record);
  }
  uint16_t UnlockAll() { return Call(ENGINE_OP_UNLOCK, ENGINE_UNLOCK_ALL); }
  uint16_t UnlockOne(int32_t position) {
    std::memcpy(data, &position, sizeof position);
    length = sizeof position;
    return Call(ENGINE_OP_UNLOCK, ENGINE_UNLOCK_ONE);
  }
  uint16_t Next() {
    length = kRecordLength;
    return Call(ENGINE_OP_GET_NEXT, 0);
  }
  std::string Code() const { return std::string(reinterpret_cast<const char*>(data), 4); }
  std::string Payload() const { return std::string(reinterpret_cast<const char*>(data) + 12, 4); }

  unsigned char client[ENGINE_CLIENT_ID_SIZE];
  unsigned char block[ENGINE_POSITION_BLOCK_SIZE] = {};
  unsigned char data[64] = {};
  uint32_t length = 0;
  unsigned char key[255] = {};
};

// `first` waits with a multiple lock for `first_code` while `second` waits
// for `second_code`, at once, each holding what the other wants: the
// statuses of both reads. A block told 78 lets go of all its locks, so that
// the other's wait can end.
inline std::pair<uint16_t, uint16_t> CrossedWaits(Block& first, const char* first_code, Block& second,
                                                   const char* second_code) {
  auto wait_of = [](Block& block, const char* code) {
    return std::async(std::launch::async, [&block, code] {
      const uint16_t status = block.Read(code, ENGINE_OP_MULTIPLE_WAIT_LOCK_BIAS);
      if (status == ENGINE_STATUS_DEADLOCK) block.UnlockAll();
      return status;
    });
  };
  auto a = wait_of(first, first_code);
  auto b = wait_of(second, second_code);
  const uint16_t one = a.get();
  return {one, b.get()};
}

}  // namespace engine_test

#endif  // ENGINE_TESTS_SERVER_BLOCK_H_
