// The stack is measured in assembly because the compiler would otherwise
// repair a wrong convention behind our back by restoring ESP itself.
#include "arguments_left.h"

ArgumentsLeft CallWithArguments(const void* function, void* const* arguments, uint32_t count) {
  uint32_t bytes_left;
  int32_t result;
  asm volatile(
      "movl %%esp, %%esi\n\t"     // ESI survives the call
      "movl %[count], %%ecx\n\t"
      "jecxz 2f\n"
      "1:\n\t"
      "pushl -4(%[arguments],%%ecx,4)\n\t"  // last argument first
      "loop 1b\n"
      "2:\n\t"
      "call *%[function]\n\t"
      "movl %%esi, %%ecx\n\t"
      "subl %%esp, %%ecx\n\t"
      "movl %%esi, %%esp\n\t"
      : "=&c"(bytes_left), "=&a"(result)
      : [function] "r"(function), [arguments] "r"(arguments), [count] "m"(count)
      : "edx", "esi", "memory", "cc");
  return {bytes_left, result};
}
