/*
 * Copies a file name out of a raw key buffer, testing the length before each byte since no
 * terminator is guaranteed.
 */
#include "core/file_name.h"

namespace engine {

std::string FileNameFromKeyBuffer(const void* key_buffer, size_t length) {
  std::string name;
  if (!key_buffer) return name;
  const char* bytes = static_cast<const char*>(key_buffer);
  for (size_t i = 0; i < length && bytes[i] != ' ' && bytes[i] != '\0'; ++i) name.push_back(bytes[i]);
  return name;
}

}  // namespace engine
