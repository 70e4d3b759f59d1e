// The status codes under the short names the engine's own code uses.
//
// The values are client_api.h's ENGINE_STATUS_* codes, the contract with
// callers; these are only aliases of them. StatusMessage() (declared in
// engine/status.h) holds the message of each. Constants; thread-safe.
#ifndef ENGINE_SRC_STATUS_H_
#define ENGINE_SRC_STATUS_H_

#include "engine/client_api.h"
#include "engine/status.h"

namespace engine {

// The codes share one integer type, so callers test for success by comparing with kOk, as
// NewDefinitionStatus()'s callers do.
inline constexpr Status kOk = ENGINE_STATUS_SUCCESS;
inline constexpr Status kInvalidOperation = ENGINE_STATUS_INVALID_OPERATION;
// Store::Agrees() answers this too, when a key's entry and the record it leads to do not match.
inline constexpr Status kIoError = ENGINE_STATUS_IO_ERROR;
inline constexpr Status kFileNotOpen = ENGINE_STATUS_FILE_NOT_OPEN;
inline constexpr Status kKeyNotFound = ENGINE_STATUS_KEY_NOT_FOUND;
inline constexpr Status kDuplicateKey = ENGINE_STATUS_DUPLICATE_KEY;
inline constexpr Status kInvalidKeyNumber = ENGINE_STATUS_INVALID_KEY_NUMBER;
inline constexpr Status kDifferentKeyNumber = ENGINE_STATUS_DIFFERENT_KEY_NUMBER;
inline constexpr Status kInvalidPositioning = ENGINE_STATUS_INVALID_POSITIONING;
// Store::Seek() and StepTo() end a scan with this, so a loop over records must take it as the
// normal finish and other codes as failures.
inline constexpr Status kEndOfFile = ENGINE_STATUS_END_OF_FILE;
inline constexpr Status kKeyNotModifiable = ENGINE_STATUS_KEY_NOT_MODIFIABLE;
inline constexpr Status kFileNotFound = ENGINE_STATUS_FILE_NOT_FOUND;
inline constexpr Status kServerUnavailable = ENGINE_STATUS_SERVER_UNAVAILABLE;
inline constexpr Status kKeyBufferTooShort = ENGINE_STATUS_KEY_BUFFER_TOO_SHORT;
inline constexpr Status kDataLengthWrong = ENGINE_STATUS_DATA_LENGTH_WRONG;
// A definition with both a bad record length and bad keys gets this code, not
// kInvalidKeyDefinition, because the length is checked first.
inline constexpr Status kInvalidRecordLength = ENGINE_STATUS_INVALID_RECORD_LENGTH;
inline constexpr Status kInvalidKeyDefinition = ENGINE_STATUS_INVALID_KEY_DEFINITION;
inline constexpr Status kNotARecordFile = ENGINE_STATUS_NOT_A_RECORD_FILE;
inline constexpr Status kLinkedFile = ENGINE_STATUS_LINKED_FILE;
inline constexpr Status kTransactionActive = ENGINE_STATUS_TRANSACTION_ACTIVE;
inline constexpr Status kNoTransaction = ENGINE_STATUS_NO_TRANSACTION;
inline constexpr Status kNotAllowedInTransaction = ENGINE_STATUS_NOT_ALLOWED_IN_TRANSACTION;
// The answer to a lookup by record id, where kKeyNotFound answers a lookup by key value.
inline constexpr Status kNoRecordAtPosition = ENGINE_STATUS_NO_RECORD_AT_POSITION;
inline constexpr Status kReadOnly = ENGINE_STATUS_READ_ONLY;
inline constexpr Status kFileExists = ENGINE_STATUS_FILE_EXISTS;
inline constexpr Status kDeadlock = ENGINE_STATUS_DEADLOCK;
// Rests on RecordRef's version: the record has moved on from the version the caller read, so it
// must be read again before another try.
inline constexpr Status kConflict = ENGINE_STATUS_CONFLICT;
inline constexpr Status kLockError = ENGINE_STATUS_LOCK_ERROR;
inline constexpr Status kRecordLocked = ENGINE_STATUS_RECORD_LOCKED;
inline constexpr Status kFileBusy = ENGINE_STATUS_FILE_BUSY;
inline constexpr Status kFileInUse = ENGINE_STATUS_FILE_IN_USE;
// Concerns the bytes of a value, while kInvalidKeyDefinition concerns the key's description.
inline constexpr Status kInvalidKeyValue = ENGINE_STATUS_INVALID_KEY_VALUE;
inline constexpr Status kPermissionDenied = ENGINE_STATUS_PERMISSION_DENIED;
inline constexpr Status kConnectionLost = ENGINE_STATUS_CONNECTION_LOST;
inline constexpr Status kOutcomeUnknown = ENGINE_STATUS_OUTCOME_UNKNOWN;
inline constexpr Status kTooManyFiles = ENGINE_STATUS_TOO_MANY_FILES;
inline constexpr Status kFileReplaced = ENGINE_STATUS_FILE_REPLACED;

}  // namespace engine

#endif  // ENGINE_SRC_STATUS_H_
