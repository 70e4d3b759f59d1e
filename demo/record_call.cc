#include "demo/record_call.h"

#include "demo/program_storage.h"

// The interface library's entry, bound at load time: by name from RECLINK64.dll
// on Windows, from libRECLINK64.so on Linux. Seven addresses; the 64-bit result
// holds the 16-bit status with its upper bits zero.
#ifdef _WIN32
#define RECLINK_IMPORT __declspec(dllimport)
#else
#define RECLINK_IMPORT
#endif
extern "C" RECLINK_IMPORT long long _BTRV(void* operation, void* status, void* position_block,
                                          void* data_buffer, void* data_length, void* key_buffer,
                                          void* key_number);

namespace custmenu {

void RecordCall(std::uint16_t& operation, std::int16_t& key_number) {
  storage.ReturnCode = _BTRV(&operation, &storage.CallStatus, storage.PositionBlock,
                             &storage.CustomerRecord, &storage.DataLength, storage.KeyBuffer,
                             &key_number);
}

}  // namespace custmenu
