// Data files on a server, reached through link files (link_file.h).
//
// Built with libpq (server_store.cc, server_file.cc). Whatever fails while a
// link is opened is also told in words through LastLinkProblem()
// (engine/data_file.h).
#ifndef ENGINE_SRC_SERVER_STORE_H_
#define ENGINE_SRC_SERVER_STORE_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/data_file.h"
#include "server/link_file.h"
#include "core/file_kind.h"
#include "core/store.h"

namespace engine {

// Opens the store of the data file a link names: kServerUnavailable (the
// server cannot be reached, refuses the login or the TLS handshake, or the
// link holds a password), kFileNotFound (no such file on that server),
// kNotARecordFile (the schema is not one of ours), kIoError (it is one of
// ours changed by hand so that the engine would not work on it as it means
// to, LastLinkProblem saying how).
// The stores of one shared owner share one connection per server.
Status OpenServerStore(const Link& link, bool read_only, const StoreOwner& owner, std::unique_ptr<Store>* store);
inline Status OpenServerStore(const Link& link, bool read_only, std::unique_ptr<Store>* store) {
  return OpenServerStore(link, read_only, StoreOwner{}, store);
}

// The definition of the link's file, which may be damaged: every difference
// of its schema from the engine's goes to `damage` (schema_shape.h), where
// OpenServerStore refuses the file with kIoError. kIoError here too when the
// definition itself cannot be read (LastLinkProblem says why).
Status ReadServerDefinition(const Link& link, FileDefinition* definition, std::vector<std::string>* damage);

// The link at `path`, read and opened: the statuses of ReadLinkFile and of
// OpenServerStore.
Status OpenLinkedStore(const std::string& path, bool read_only, const StoreOwner& owner,
                       std::unique_ptr<Store>* store);

// Creates a new, empty data file on the link's server (refused when one of
// that name is there already).
Status CreateServerFile(const Link& link, const FileDefinition& definition, std::string_view layout,
                        std::string* error);

// Empties the server file and gives it `definition` in one transaction
// (ReplaceDataFile): kFileExists when the link's file is none of ours,
// kPermissionDenied for a role that may not make tables there.
Status ReplaceServerFile(const Link& link, const FileDefinition& definition, std::string* error);

Status ReadServerFileStats(const Link& link, DataFileStats* stats);
Status ReadServerFileLayout(const Link& link, std::string* layout);
// The file's rows, for the file-kind interface (core/file_kind.h).
Status ExportServerRows(const Link& link, RowSink* sink, int64_t* highest_given, std::string* error);
Status OpenServerImport(const Link& link, std::unique_ptr<RowImport>* import, std::string* error);
Status CheckServerFile(const Link& link, std::vector<std::string>* problems);
// Every record row the server still gives, for a rescue into a local file
// (OpenRecordSalvage of a link).
Status OpenServerSalvage(const Link& link, std::unique_ptr<RecordSalvage>* salvage);
// The server file moved to the current server format (UpgradeDataFile).
Status UpgradeServerFile(const Link& link, int* from_format, std::string* error);

// Every record of the server file, in the order stored (of record id), as
// one snapshot shows them, to `each`; a status other than kOk from it stops
// the scan and is returned.
Status ScanServerRecords(const Link& link, const std::function<Status(const std::string&)>& each);

}  // namespace engine

#endif  // ENGINE_SRC_SERVER_STORE_H_
