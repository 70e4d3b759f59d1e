// What a status code means, for programs that show one to a person.
//
// The codes themselves are the ENGINE_STATUS_* values of client_api.h.
// Thread-safe: a pure function over constant texts.
#ifndef ENGINE_INCLUDE_ENGINE_STATUS_H_
#define ENGINE_INCLUDE_ENGINE_STATUS_H_

#include <cstdint>

namespace engine {

using Status = uint16_t;  // one of the ENGINE_STATUS_* codes

// The message `recman status N` prints for `status`, or nullptr when the
// value is not a status of this engine.
const char* StatusMessage(Status status);

}  // namespace engine

#endif  // ENGINE_INCLUDE_ENGINE_STATUS_H_
