// 32-bit Windows only: calls a function with pointer arguments pushed in the
// C order and reports how many bytes of them were still on the stack when it
// returned. The C convention leaves all of them to the caller; a stdcall
// callee removes them itself.
#ifndef INTERFACE_TESTS_ARGUMENTS_LEFT_H_
#define INTERFACE_TESTS_ARGUMENTS_LEFT_H_

#include <stdint.h>

struct ArgumentsLeft {
  uint32_t bytes_left;  // bytes of arguments the callee left on the stack
  int32_t result;       // what the callee returned in EAX
};

ArgumentsLeft CallWithArguments(const void* function, void* const* arguments, uint32_t count);

#endif  // INTERFACE_TESTS_ARGUMENTS_LEFT_H_
