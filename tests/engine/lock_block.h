// One position block of one client (EngineCallWithId), as a program holds
// it: the record-lock tests' caller, on a customer file.
#ifndef TESTS_ENGINE_LOCK_BLOCK_H_
#define TESTS_ENGINE_LOCK_BLOCK_H_

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "customer_record.h"
#include "engine/client_api.h"

namespace engine_test {

class Block {
 public:
  explicit Block(char client) { client_id_.fill(client); }
  ~Block() { Call(ENGINE_OP_CLOSE, 0); }

  uint16_t Open(const std::string& path, int mode = ENGINE_OPEN_NORMAL) {
    std::memset(key_, ' ', sizeof key_);
    std::memcpy(key_, path.data(), path.size());
    return Call(ENGINE_OP_OPEN, mode);
  }
  // Get Equal on customer `id` by its code, with `bias` added.
  uint16_t Read(uint32_t id, uint16_t bias = 0) {
    std::memset(key_, ' ', sizeof key_);
    const std::string code = CustomerCode(id);
    std::memcpy(key_, code.data(), code.size());
    length_ = kRecordLength;
    return Call(ENGINE_OP_GET_EQUAL + bias, 0);
  }
  uint16_t Next(uint16_t bias = 0) {
    length_ = kRecordLength;
    return Call(ENGINE_OP_GET_NEXT + bias, 0);
  }
  uint16_t Update(uint32_t id, uint32_t version) {
    data_ = MakeCustomer(id, version);
    length_ = kRecordLength;
    return Call(ENGINE_OP_UPDATE, 0);
  }
  uint16_t Insert(uint32_t id) {
    data_ = MakeCustomer(id);
    length_ = kRecordLength;
    return Call(ENGINE_OP_INSERT, 0);
  }
  uint16_t Delete() { return Call(ENGINE_OP_DELETE, 0); }
  uint16_t Unlock(int key_number, uint32_t position = 0, uint32_t length = 4) {
    std::memcpy(data_.data(), &position, 4);
    length_ = length;
    return Call(ENGINE_OP_UNLOCK, key_number);
  }
  // The current record's position (Get Position), 0 when the call fails.
  uint32_t Position() {
    length_ = 4;
    uint32_t position = 0;
    if (Call(ENGINE_OP_GET_POSITION, 0) == ENGINE_STATUS_SUCCESS) std::memcpy(&position, data_.data(), 4);
    return position;
  }
  uint16_t Close() { return Call(ENGINE_OP_CLOSE, 0); }
  uint16_t Stop() { return Call(ENGINE_OP_STOP, 0); }  // every file of the block's client
  // The customer the last read returned.
  uint32_t Id() const { return IdentifyCustomer(data_) ? IdentifyCustomer(data_)->id : 0; }
  const Record& data() const { return data_; }

 private:
  uint16_t Call(uint16_t operation, int key_number) {
    return EngineCallWithId(operation, block_, data_.data(), &length_, key_, sizeof key_,
                            static_cast<EngineKeyNumber>(key_number), client_id_.data());
  }

  std::array<uint8_t, ENGINE_CLIENT_ID_SIZE> client_id_{};
  uint8_t block_[ENGINE_POSITION_BLOCK_SIZE] = {};
  Record data_{};
  uint32_t length_ = 0;
  char key_[ENGINE_KEY_BUFFER_SIZE];
};

}  // namespace engine_test

#endif  // TESTS_ENGINE_LOCK_BLOCK_H_
