// The file name an Open passes in its key buffer.
#ifndef ENGINE_SRC_FILE_NAME_H_
#define ENGINE_SRC_FILE_NAME_H_

#include <cstddef>
#include <string>

namespace engine {

// The name runs to the first space or zero byte, at most `length` bytes,
// and comes back as those bytes: file_identity.h reads them as a name
// (where `\` and `/` both separate folders). Empty when there is no name.
std::string FileNameFromKeyBuffer(const void* key_buffer, size_t length);

}  // namespace engine

#endif  // ENGINE_SRC_FILE_NAME_H_
