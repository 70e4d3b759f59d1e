// What a test program on the interface library and the tree's file worker
// (file_worker.cc) exchange. The request is a file of lines: a command and
// its arguments; the reply, the same path with ".reply" added: the status,
// then the lines the work gave (problems, an error, a format). A definition
// travels as the bytes Create reads (client_api.h), in hex.
//   check PATH | format PATH | replace PATH DEFINITION
//   create-server LINK SERVER NAME DEFINITION
#ifndef TESTS_ENGINE_INTERFACE_FILE_WORKER_REQUEST_H_
#define TESTS_ENGINE_INTERFACE_FILE_WORKER_REQUEST_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/client_api.h"
#include "engine/definition.h"

namespace engine_test::file_worker {

inline std::string ReplyPath(const std::string& request) { return request + ".reply"; }

// `definition` in the bytes Create reads: the header, then an entry for
// each segment of each key, the key's flags on every one of its segments.
inline std::vector<unsigned char> Layout(const engine::FileDefinition& definition) {
  std::vector<engine::KeySegment> segments;
  std::vector<unsigned char> bytes(ENGINE_DEFINITION_HEADER_SIZE, 0);
  auto put16 = [&](size_t at, uint32_t value) {
    const uint16_t narrow = static_cast<uint16_t>(value);
    std::memcpy(&bytes[at], &narrow, sizeof narrow);
  };
  put16(0, definition.record_length);
  put16(4, static_cast<uint32_t>(definition.keys.size()));
  for (const engine::KeyDefinition& key : definition.keys) {
    std::vector<engine::KeySegment> parts = {
        {key.offset, key.length, key.type, key.descending, key.case_insensitive}};
    parts.insert(parts.end(), key.more.begin(), key.more.end());
    for (size_t j = 0; j < parts.size(); ++j) {
      const size_t at = bytes.size();
      bytes.resize(at + ENGINE_KEY_SEGMENT_SIZE, 0);
      const engine::KeySegment& part = parts[j];
      put16(at, part.offset + 1);
      put16(at + 2, part.length);
      put16(at + 4, (key.duplicates ? ENGINE_KEY_FLAG_DUPLICATES : 0) | (key.modifiable ? ENGINE_KEY_FLAG_MODIFIABLE : 0) |
                        (j + 1 < parts.size() ? ENGINE_KEY_FLAG_SEGMENT_FOLLOWS : 0) |
                        (part.descending ? ENGINE_KEY_FLAG_DESCENDING : 0) |
                        (part.type != engine::KeyType::kBytes ? ENGINE_KEY_FLAG_TYPED : 0) |
                        (part.case_insensitive ? ENGINE_KEY_FLAG_CASE_INSENSITIVE : 0));
      bytes[at + 10] = static_cast<unsigned char>(part.type);
    }
  }
  return bytes;
}

inline std::string Hex(const std::vector<unsigned char>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// False when `hex` is not pairs of hex digits.
inline bool FromHex(const std::string& hex, std::vector<unsigned char>* bytes) {
  auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  if (hex.size() % 2 != 0) return false;
  bytes->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]), low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes->push_back(static_cast<unsigned char>(high * 16 + low));
  }
  return true;
}

}  // namespace engine_test::file_worker

#endif  // TESTS_ENGINE_INTERFACE_FILE_WORKER_REQUEST_H_
