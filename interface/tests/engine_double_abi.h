// The four engine entries as the test doubles implement them.
//
// Written out here rather than taken from the engine's header, so that a
// mistake in that header cannot hide itself in the tests: the 32-bit entries
// are stdcall and take the whole 16-bit key number, the 64-bit ones a signed
// byte; each returns a 16-bit result.
#ifndef INTERFACE_TESTS_ENGINE_DOUBLE_ABI_H_
#define INTERFACE_TESTS_ENGINE_DOUBLE_ABI_H_

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define DOUBLE_ENTRY __stdcall
typedef int16_t DoubleKeyNumber;
#else
#define DOUBLE_ENTRY
typedef int8_t DoubleKeyNumber;
#endif

extern "C" {
uint16_t DOUBLE_ENTRY EngineCall(uint16_t operation, void* position_block, void* data_buffer,
                                 uint32_t* data_length, void* key_buffer, uint8_t key_length,
                                 DoubleKeyNumber key_number);
uint16_t DOUBLE_ENTRY EngineCallWithId(uint16_t operation, void* position_block, void* data_buffer,
                                       uint32_t* data_length, void* key_buffer, uint8_t key_length,
                                       DoubleKeyNumber key_number, void* client_id);
int16_t DOUBLE_ENTRY EngineInit(void* parameters);
int16_t DOUBLE_ENTRY EngineStop(void);
}

#endif  // INTERFACE_TESTS_ENGINE_DOUBLE_ABI_H_
