// The record operations on one open file, and Version.
//
// Each checks its arguments before it touches anything: a failed call
// leaves the caller's buffers, the data length and the cursor as they were,
// except that a failed Get Greater (or Equal) / Get Less (or Equal) moves
// the position to where the value would stand, with no current record.
// Not thread-safe: the engine serializes the calls on one client's files.
#ifndef ENGINE_SRC_OPERATIONS_H_
#define ENGINE_SRC_OPERATIONS_H_

#include "core/call.h"
#include "core/open_file.h"
#include "core/status.h"

namespace engine {

// Get Equal, Next, Previous, Greater, Greater or Equal, Less, Less or
// Equal, First, Last.
Status ReadRecord(OpenFile& file, const Call& call);
Status InsertRecord(OpenFile& file, const Call& call);
Status UpdateRecord(OpenFile& file, const Call& call);
Status DeleteRecord(OpenFile& file, const Call& call);
// Stat: the file's definition (definition_layout.h) into the data buffer,
// its name as opened into the key buffer, padded with spaces.
Status StatFile(OpenFile& file, const Call& call);

// Get Equal .. Get Last with ENGINE_OP_KEY_ONLY_BIAS added: as ReadRecord,
// but the data buffer and data length are neither checked nor touched.
Status ReadKeyOnly(OpenFile& file, const Call& call);

// Get Position, Get Direct, and Step First, Next, Last, Previous (physical
// order, the order of position).
Status ReportPosition(OpenFile& file, const Call& call);
Status ReadDirect(OpenFile& file, const Call& call);
Status StepRecord(OpenFile& file, const Call& call);

// A read that returns a record, with a lock bias added (record_locks.h),
// and Unlock; IsLockableRead tells the operation codes ReadWithLock serves.
bool IsLockableRead(uint16_t operation);
Status ReadWithLock(OpenFile& file, const Call& call);
Status UnlockRecords(OpenFile& file, const Call& call);

// Version needs no open file.
Status ReportVersion(const Call& call);

}  // namespace engine

#endif  // ENGINE_SRC_OPERATIONS_H_
