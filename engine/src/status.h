// Status codes of the engine: small integers with names, each with a message.
//
// Every entry returns one of these; 0 is success. The values are the contract
// with callers and must never change meaning. StatusMessage() is what
// `recman status N` prints. Thread-safe: constants and a pure function.
#ifndef ENGINE_SRC_STATUS_H_
#define ENGINE_SRC_STATUS_H_

#include <cstdint>

namespace engine {

using Status = uint16_t;

inline constexpr Status kOk = 0;                     // success
inline constexpr Status kInvalidOperation = 1;       // unknown operation code or open mode
inline constexpr Status kIoError = 2;                // the file is damaged or cannot be read or written
inline constexpr Status kFileNotOpen = 3;            // the position block does not stand for an open file
inline constexpr Status kKeyNotFound = 4;            // Get Equal found no record with that key value
inline constexpr Status kDuplicateKey = 5;           // the value is already present in a unique key
inline constexpr Status kInvalidKeyNumber = 6;       // the key number is not one of the file's keys
inline constexpr Status kDifferentKeyNumber = 7;     // Get Next/Previous with another key than the position's
inline constexpr Status kInvalidPositioning = 8;     // no position, or no current record
inline constexpr Status kEndOfFile = 9;              // no next, previous, first, last, greater or less record
inline constexpr Status kFileNotFound = 12;          // no file of that name
inline constexpr Status kKeyBufferTooShort = 21;     // the key length is smaller than the key
inline constexpr Status kDataLengthWrong = 22;       // the data length does not fit the record
inline constexpr Status kNotARecordFile = 30;        // the file is not a record file of this engine
inline constexpr Status kReadOnly = 46;              // a write through a read-only open
inline constexpr Status kConflict = 80;              // the record changed since this position block read it
inline constexpr Status kFileBusy = 85;              // the file stayed locked by another process

// The message for `status`, or nullptr when the value is not one of ours.
const char* StatusMessage(Status status);

}  // namespace engine

#endif  // ENGINE_SRC_STATUS_H_
