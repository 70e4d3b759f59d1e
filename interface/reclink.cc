// The call interface library: six exports in the form in which COBOL programs
// call outside routines (every argument by reference, results in the caller's
// two-byte items), each turned into at most one engine call.
//
// The library keeps no state, allocates nothing, validates nothing and never
// touches a buffer it hands to the engine; engine statuses pass through as
// they are. Any thread may call any export.
//
// Public names: reclink.h declares them for callers. On Windows each build's
// .def file maps `_BTRV` etc. to the C names below and gives the ordinals; on
// Linux the assembler names below are the public symbols and the version
// script hides everything else.
#include "reclink/reclink.h"

#include <stdint.h>
#include <string.h>

#include <type_traits>

#include "engine/client_api.h"

#ifdef _WIN32
#include <windows.h>
#define RECLINK_EXPORT_NAME(name)            /* the .def file names the export */
#else
#define RECLINK_EXPORT_NAME(name) __asm__(name)
#endif

namespace {

constexpr uint8_t kKeyBufferLength = 255;  // what the engine is always told

RecLinkResult AsResult(int32_t value) {
  return static_cast<RecLinkResult>(static_cast<uint32_t>(value));
}

uint16_t ReadOperation(const void* item) {
  uint16_t operation;
  memcpy(&operation, item, sizeof operation);
  return operation;
}

// EngineKeyNumber is one byte in the 64-bit builds and two in the 32-bit one,
// so this reads the item's first byte or both bytes, as each build requires.
EngineKeyNumber ReadKeyNumber(const void* item) {
  EngineKeyNumber key_number;
  memcpy(&key_number, item, sizeof key_number);
  return key_number;
}

RecLinkResult StoreStatus(void* status_item, uint16_t status) {
  memcpy(status_item, &status, sizeof status);
  return AsResult(status);
}

}  // namespace

extern "C" {

RecLinkResult RECLINK_CALL RecLinkCall(void* operation, void* status, void* position_block,
                                       void* data_buffer, void* data_length, void* key_buffer,
                                       void* key_number) RECLINK_EXPORT_NAME("_BTRV");
RecLinkResult RECLINK_CALL RecLinkCallWithId(void* operation, void* status, void* position_block,
                                             void* data_buffer, void* data_length,
                                             void* key_buffer, void* key_number, void* client_id)
    RECLINK_EXPORT_NAME("_BTRVID");
RecLinkResult RECLINK_CALL RecLinkInit(void* parameters) RECLINK_EXPORT_NAME("_BTRVINIT");
RecLinkResult RECLINK_CALL RecLinkStop(void) RECLINK_EXPORT_NAME("_BTRVSTOP");
RecLinkResult RECLINK_CALL RecLinkIntToChar(void* source, void* target)
    RECLINK_EXPORT_NAME("_INT2X");
RecLinkResult RECLINK_CALL RecLinkCharToInt(void* source, void* target)
    RECLINK_EXPORT_NAME("_X2INT");

}  // extern "C"

// Each export has exactly the type reclink.h gives its public name, calling
// convention included.
static_assert(std::is_same_v<decltype(RecLinkCall), decltype(_BTRV)>);
static_assert(std::is_same_v<decltype(RecLinkCallWithId), decltype(_BTRVID)>);
static_assert(std::is_same_v<decltype(RecLinkInit), decltype(_BTRVINIT)>);
static_assert(std::is_same_v<decltype(RecLinkStop), decltype(_BTRVSTOP)>);
static_assert(std::is_same_v<decltype(RecLinkIntToChar), decltype(_INT2X)>);
static_assert(std::is_same_v<decltype(RecLinkCharToInt), decltype(_X2INT)>);

extern "C" {

RecLinkResult RECLINK_CALL RecLinkCall(void* operation, void* status, void* position_block,
                                       void* data_buffer, void* data_length, void* key_buffer,
                                       void* key_number) {
  return StoreStatus(status, EngineCall(ReadOperation(operation), position_block, data_buffer,
                                        static_cast<uint32_t*>(data_length), key_buffer,
                                        kKeyBufferLength, ReadKeyNumber(key_number)));
}

RecLinkResult RECLINK_CALL RecLinkCallWithId(void* operation, void* status, void* position_block,
                                             void* data_buffer, void* data_length,
                                             void* key_buffer, void* key_number, void* client_id) {
  return StoreStatus(status,
                     EngineCallWithId(ReadOperation(operation), position_block, data_buffer,
                                      static_cast<uint32_t*>(data_length), key_buffer,
                                      kKeyBufferLength, ReadKeyNumber(key_number), client_id));
}

RecLinkResult RECLINK_CALL RecLinkInit(void* parameters) { return AsResult(EngineInit(parameters)); }

RecLinkResult RECLINK_CALL RecLinkStop(void) { return AsResult(EngineStop()); }

// Taken from a native integer item, the first byte is its low-order byte.
RecLinkResult RECLINK_CALL RecLinkIntToChar(void* source, void* target) {
  memcpy(target, source, 1);
  return 0;
}

RecLinkResult RECLINK_CALL RecLinkCharToInt(void* source, void* target) {
  const uint16_t value = *static_cast<const uint8_t*>(source);
  memcpy(target, &value, sizeof value);
  return 0;
}

#ifdef _WIN32
// Process and thread notifications need nothing from a library without state.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif

}  // extern "C"
