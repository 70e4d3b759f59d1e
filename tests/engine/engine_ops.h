// Operation and status codes as the engine's callers see them.
//
// The tests and tools here speak to the engine only through its public entries,
// so they keep their own copy of the codes they use rather than reaching into
// the engine's internals.
#ifndef TESTS_ENGINE_ENGINE_OPS_H_
#define TESTS_ENGINE_ENGINE_OPS_H_

#include <cstdint>

namespace engine_test {

namespace op {
constexpr uint16_t kOpen = 0;
constexpr uint16_t kClose = 1;
constexpr uint16_t kInsert = 2;
constexpr uint16_t kUpdate = 3;
constexpr uint16_t kDelete = 4;
constexpr uint16_t kGetEqual = 5;
constexpr uint16_t kGetNext = 6;
constexpr uint16_t kGetPrevious = 7;
constexpr uint16_t kGetGreater = 8;
constexpr uint16_t kGetGreaterOrEqual = 9;
constexpr uint16_t kGetLess = 10;
constexpr uint16_t kGetLessOrEqual = 11;
constexpr uint16_t kGetFirst = 12;
constexpr uint16_t kGetLast = 13;
constexpr uint16_t kStop = 25;
constexpr uint16_t kVersion = 26;
}  // namespace op

namespace status {
constexpr uint16_t kOk = 0;
constexpr uint16_t kIoError = 2;
constexpr uint16_t kNotFound = 4;
constexpr uint16_t kDuplicate = 5;
constexpr uint16_t kEndOfFile = 9;
constexpr uint16_t kChangedSinceRead = 80;
constexpr uint16_t kBusy = 85;
}  // namespace status

}  // namespace engine_test

#endif  // TESTS_ENGINE_ENGINE_OPS_H_
