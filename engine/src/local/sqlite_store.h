// The store on SQLite: one database file in WAL mode per data file.
//
// Opened by OpenStore (store.h). Each instance owns one connection with its
// statements prepared once; writes run in BEGIN IMMEDIATE transactions with
// synchronous=FULL, so a change reported as done survives a crash or a
// power loss. A client's transaction keeps its changes in the engine
// (transaction_store.h) and writes them at End into the write transaction
// BeginTransaction opens (BEGIN IMMEDIATE). Not thread-safe; the engine
// serializes the calls of the client that owns the connection.
#ifndef ENGINE_SRC_SQLITE_STORE_H_
#define ENGINE_SRC_SQLITE_STORE_H_

#include <memory>
#include <string>

#include "core/definition.h"
#include "engine/data_file.h"
#include "local/sqlite_handle.h"
#include "core/status.h"
#include "core/store.h"

namespace engine {

// Reads and checks the definition a file holds: kNotARecordFile when it is
// not one of ours, kIoError when it is damaged. `format` (if given) gets the
// file's format version.
Status ReadDefinition(Connection& db, FileDefinition* definition, int* format = nullptr);

// The field layout text stored in a file of format `format`: empty when the
// file holds none.
Status ReadLayout(Connection& db, int format, std::string* layout);

// Opens the data file a caller names as a connection ready for the store,
// under the file's canonical path (file_identity.h gives the statuses of
// names that are no regular file). kPermissionDenied when the process may
// not read it (or, with `write`, may not write it or its companion files),
// kTooManyFiles when it has no descriptors left. Without `write`, a file on
// read-only media is opened for reading.
Status OpenConnection(const std::string& name, Connection* db, bool write);

// OpenStore (store.h) for a local data file.
Status OpenSqliteStore(const std::string& path, bool read_only, std::unique_ptr<Store>* store);

// OpenRecordSalvage (engine/data_file.h) for a local data file.
Status OpenLocalSalvage(const std::string& path, std::unique_ptr<RecordSalvage>* salvage, std::string* why);

}  // namespace engine

#endif  // ENGINE_SRC_SQLITE_STORE_H_
