// One open of a data file through the engine's public EngineCall entry.
//
// Owns the caller-side items of a call (position block, record buffer, data
// length, key buffer) the way a real caller does, and returns the engine's
// status from every operation. Not thread-safe: one EngineFile per thread, as
// a position block belongs to one caller at a time.
#ifndef TESTS_ENGINE_ENGINE_FILE_H_
#define TESTS_ENGINE_ENGINE_FILE_H_

#include <array>
#include <cstdint>
#include <string>

#include "customer_record.h"

namespace engine_test {

class EngineFile {
 public:
  static constexpr uint8_t kKeyBufferLength = 255;

  EngineFile() = default;
  EngineFile(const EngineFile&) = delete;
  EngineFile& operator=(const EngineFile&) = delete;
  ~EngineFile();  // closes the file if it is still open

  uint16_t Open(const std::string& path, int8_t mode = 0);
  uint16_t Close();

  uint16_t Insert(const Record& record, int8_t key = 0);
  uint16_t Update(const Record& record, int8_t key = 0);
  uint16_t Delete(int8_t key = 0);

  // Get Equal, Greater, Greater or Equal, Less, Less or Equal: `value` goes into
  // the key buffer, padded with spaces.
  uint16_t Seek(uint16_t operation, int8_t key, const std::string& value);
  // Get Next, Previous, First, Last.
  uint16_t Move(uint16_t operation, int8_t key);

  // The record and the key value that the last successful read returned.
  const Record& record() const { return record_; }
  std::string key_value(uint32_t length) const;
  uint32_t data_length() const { return data_length_; }

 private:
  uint16_t Call(uint16_t operation, int8_t key);

  std::array<uint8_t, 128> position_{};
  Record record_{};
  uint32_t data_length_ = 0;
  std::array<uint8_t, kKeyBufferLength> key_buffer_{};
  bool open_ = false;
};

}  // namespace engine_test

#endif  // TESTS_ENGINE_ENGINE_FILE_H_
