/*
 * Maps a status code to a fixed English message through one switch. Each case returns a string
 * literal, so the pointer stays valid for the life of the program, needs no freeing and may be
 * read from any thread. The case labels are the aliases of core/status.h, and each alias declared
 * there has its case here, so a new code needs a line in both places.
 */
#include "core/status.h"

namespace engine {

// A caller must test the result for null before printing it or building a std::string from it. Two
// aliases with one value would not compile here, since a switch cannot repeat a label.
const char* StatusMessage(Status status) {
  switch (status) {
    case kOk: return "success";
    case kInvalidOperation: return "invalid operation: unknown operation code or open mode";
    case kIoError: return "I/O error: the file is damaged or cannot be read or written";
    case kFileNotOpen: return "file not open: the position block does not stand for an open file";
    case kKeyNotFound: return "key not found: no record has that key value";
    case kDuplicateKey: return "duplicate key: the value is already present in a unique key";
    case kInvalidKeyNumber: return "invalid key number: the file has no such key";
    case kDifferentKeyNumber: return "different key number: the position was set with another key";
    case kInvalidPositioning: return "invalid positioning: no position or no current record";
    case kEndOfFile: return "end of file: no further record in that direction";
    case kKeyNotModifiable: return "key not modifiable: the update would change a key defined as fixed";
    case kFileNotFound: return "file not found";
    case kServerUnavailable:
      return "server unavailable: the link's server cannot be reached, refuses the login or the TLS"
             " handshake, or the link holds a password";
    case kKeyBufferTooShort: return "key buffer too short: the key length is smaller than the key";
    case kDataLengthWrong: return "data length wrong: the buffer does not fit the record";
    // NewDefinitionStatus() gives this for a length of 0 or above kMaxRecordLength, before it
    // looks at any key.
    case kInvalidRecordLength: return "invalid record length: the store cannot keep records of that length";
    case kInvalidKeyDefinition: return "invalid key definition: a key is empty, too long, outside the record, defined twice or has an unknown flag";
    case kNotARecordFile: return "not a record file: not a data file of this engine";
    case kLinkedFile:
      return "linked file: the data file has more than one hard link; programs opening it by different "
             "links would not see each other's changes, so keep one link only";
    case kTransactionActive: return "transaction active: a transaction is running already";
    case kNoTransaction: return "no transaction: End or Abort Transaction without Begin Transaction";
    case kNotAllowedInTransaction:
      return "not allowed in this transaction: it changes another file, or Close of the file it changed";
    case kNoRecordAtPosition: return "invalid record position: no record has that position";
    // This one is about how the file was opened; kPermissionDenied below is about what the process
    // may do with the files.
    case kReadOnly: return "access denied: the file was opened read-only";
    case kFileExists: return "file exists: the file is there already, or is not a data file to replace";
    case kDeadlock: return "deadlock: the wait would never end";
    case kConflict: return "conflict: the record was changed or deleted since it was read";
    case kLockError:
      return "lock error: the position block holds locks of the other kind, or no lock on that record";
    case kRecordLocked:
      return "record locked: the record or key value is locked by another position block or client";
    case kFileBusy:
      return "file busy: another connection kept the file locked for the whole wait (on a server file: another client's transaction held the record)";
    case kFileInUse: return "file in use: the file is open and cannot be replaced";
    case kInvalidKeyValue: return "invalid key value: a key value is not valid for its key type";
    case kPermissionDenied:
      return "permission denied: this process may not read the file, or may not write it or its companion files";
    // The promise that nothing was done sets this apart from kOutcomeUnknown, where the change may
    // already be in the file and a blind repeat could make it twice.
    case kConnectionLost:
      return "connection lost: the connection to the server broke and nothing of the call (for End: nothing of"
             " the transaction) was done";
    case kOutcomeUnknown: return "outcome unknown: the change or commit may have been made";
    case kTooManyFiles: return "too many open files: the process has no file descriptors left for another open";
    case kFileReplaced: return "file replaced: the file was replaced since it was opened";
    // Null tells the caller that the code is not in this table.
    default: return nullptr;
  }
}

}  // namespace engine
