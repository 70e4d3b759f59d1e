// The six exports of the interface library, declared as a caller binds them:
// by name, at load time. On 64-bit builds each result is declared 64 bits wide
// so that a caller sees the whole result register, upper half included.
#ifndef INTERFACE_TESTS_RECLINK_EXPORTS_H_
#define INTERFACE_TESTS_RECLINK_EXPORTS_H_

#include <stdint.h>

#if INTPTR_MAX == INT64_MAX
typedef int64_t CallerResult;
#else
typedef int32_t CallerResult;
#endif

#ifdef _WIN32
#define RECLINK_IMPORT __declspec(dllimport)
#else
#define RECLINK_IMPORT
#endif

extern "C" {
RECLINK_IMPORT CallerResult _BTRV(void* operation, void* status, void* position_block,
                                  void* data_buffer, void* data_length, void* key_buffer,
                                  void* key_number);
RECLINK_IMPORT CallerResult _BTRVID(void* operation, void* status, void* position_block,
                                    void* data_buffer, void* data_length, void* key_buffer,
                                    void* key_number, void* client_id);
RECLINK_IMPORT CallerResult _BTRVINIT(void* parameters);
RECLINK_IMPORT CallerResult _BTRVSTOP(void);
RECLINK_IMPORT CallerResult _INT2X(void* source, void* target);
RECLINK_IMPORT CallerResult _X2INT(void* source, void* target);
}

#endif  // INTERFACE_TESTS_RECLINK_EXPORTS_H_
