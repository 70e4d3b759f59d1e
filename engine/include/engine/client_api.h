/*
** The record manager's client library: the four entries that callers bind to.
**
** This header is the whole contract between the call interface library and the
** engine. The Windows builds bind the entries by ordinal (EngineCall 1,
** EngineCallWithId 2, EngineInit 5, EngineStop 6); the Linux build links the
** four C symbols. The 32-bit Windows entries are stdcall (they remove their own
** arguments) and take the key number as a whole 16-bit value; the 64-bit
** builds take it as a signed 8-bit value.
**
** Thread-safety: every entry may be called from any thread.
*/
#ifndef ENGINE_INCLUDE_ENGINE_CLIENT_API_H_
#define ENGINE_INCLUDE_ENGINE_CLIENT_API_H_

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define ENGINE_ENTRY __stdcall
typedef int16_t EngineKeyNumber; /* 32-bit client: the whole key-number item */
#else
#define ENGINE_ENTRY
typedef int8_t EngineKeyNumber; /* 64-bit client: the item's low-order byte */
#endif

#define ENGINE_POSITION_BLOCK_SIZE 128 /* caller-owned, opaque to everyone but the engine */
#define ENGINE_CLIENT_ID_SIZE 16       /* EngineCallWithId: compared as a whole */

#ifdef __cplusplus
extern "C" {
#endif

/* One record-manager operation. `key_length` is the size of the key buffer. */
uint16_t ENGINE_ENTRY EngineCall(uint16_t operation, void* position_block, void* data_buffer,
                                 uint32_t* data_length, void* key_buffer, uint8_t key_length,
                                 EngineKeyNumber key_number);

/* As EngineCall, on behalf of the client named by the 16 bytes at `client_id`. */
uint16_t ENGINE_ENTRY EngineCallWithId(uint16_t operation, void* position_block, void* data_buffer,
                                       uint32_t* data_length, void* key_buffer, uint8_t key_length,
                                       EngineKeyNumber key_number, void* client_id);

/* Starts the engine for the caller; the argument is not read. Returns 0. */
int16_t ENGINE_ENTRY EngineInit(void* parameters);

/* Closes every file any client opened and ends the engine's work. */
int16_t ENGINE_ENTRY EngineStop(void);

#ifdef __cplusplus
}
#endif

#endif /* ENGINE_INCLUDE_ENGINE_CLIENT_API_H_ */
