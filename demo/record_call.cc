#include "record_call.h"

#include "program_storage.h"
#include "reclink/reclink.h"

// _BTRV is bound at load time: by name from RECLINK64.dll on Windows, from
// libRECLINK64.so on Linux. Its 64-bit result holds the 16-bit status with
// its upper bits zero.

namespace custmenu {

void RecordCall(std::uint16_t& operation, std::int16_t& key_number) {
  storage.ReturnCode = _BTRV(&operation, &storage.CallStatus, storage.PositionBlock,
                             &storage.CustomerRecord, &storage.DataLength, storage.KeyBuffer,
                             &key_number);
}

}  // namespace custmenu
