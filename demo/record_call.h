// The record call: the one way the program calls the interface library. It
// passes the addresses of seven items of `storage` to _BTRV in the fixed
// order (operation, CallStatus, PositionBlock, CustomerRecord, DataLength,
// KeyBuffer, key number) and stores what _BTRV returns in ReturnCode. The
// caller then tests CallStatus.
#ifndef DEMO_RECORD_CALL_H_
#define DEMO_RECORD_CALL_H_

#include <cstdint>

namespace custmenu {

// `operation` is one of storage's operation codes or its BrowseOperation;
// `key_number` is storage.KeyNumber, or storage.OpenMode for the open, the
// close and the stop.
void RecordCall(std::uint16_t& operation, std::int16_t& key_number);

}  // namespace custmenu

#endif  // DEMO_RECORD_CALL_H_
