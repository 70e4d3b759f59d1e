/*
 * Turns each file operation into one EngineCall on buffers that the object keeps from call to
 * call. The public methods prepare the key buffer, record and data length their operation needs,
 * then Call hands over all of them together with the position block.
 */
#include "engine_file.h"

#include <cstring>

#include "engine/client_api.h"

namespace engine_test {

EngineFile::~EngineFile() {
  if (open_) Close();
}

uint16_t EngineFile::Call(uint16_t operation, int8_t key) {
  // The length goes by address and may come back changed, so reads and writes set it again
  // beforehand.
  return EngineCall(operation, position_.data(), record_.data(), &data_length_, key_buffer_.data(),
                    kKeyBufferLength, key);
}

// The path travels in the key buffer, padded with spaces and cut at 255 bytes, and the mode takes
// the place of the key number.
uint16_t EngineFile::Open(const std::string& path, int8_t mode) {
  key_buffer_.fill(' ');
  std::memcpy(key_buffer_.data(), path.data(), path.size() < kKeyBufferLength ? path.size() : kKeyBufferLength);
  data_length_ = 0;
  uint16_t status = Call(ENGINE_OP_OPEN, mode);
  open_ = status == ENGINE_STATUS_SUCCESS;
  return status;
}

uint16_t EngineFile::Close() {
  uint16_t status = Call(ENGINE_OP_CLOSE, 0);
  // After a failed close open_ stays true, so the destructor tries once more.
  if (status == ENGINE_STATUS_SUCCESS) open_ = false;
  return status;
}

uint16_t EngineFile::Insert(const Record& record, int8_t key) {
  record_ = record;
  data_length_ = kRecordLength;
  return Call(ENGINE_OP_INSERT, key);
}

uint16_t EngineFile::Update(const Record& record, int8_t key) {
  record_ = record;
  data_length_ = kRecordLength;
  return Call(ENGINE_OP_UPDATE, key);
}

uint16_t EngineFile::Delete(int8_t key) { return Call(ENGINE_OP_DELETE, key); }

uint16_t EngineFile::Seek(uint16_t operation, int8_t key, const std::string& value) {
  key_buffer_.fill(' ');
  std::memcpy(key_buffer_.data(), value.data(), value.size() < kKeyBufferLength ? value.size() : kKeyBufferLength);
  data_length_ = kRecordLength;
  return Call(operation, key);
}

// Unlike Seek, this leaves the key buffer as the previous call left it.
uint16_t EngineFile::Move(uint16_t operation, int8_t key) {
  data_length_ = kRecordLength;
  return Call(operation, key);
}

// length must not exceed kKeyBufferLength; padding spaces are kept.
std::string EngineFile::key_value(uint32_t length) const {
  return std::string(reinterpret_cast<const char*>(key_buffer_.data()), length);
}

}  // namespace engine_test
