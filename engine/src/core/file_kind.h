// The kinds of data file behind the whole-file work of engine/data_file.h:
// a local file (local/local_file.h) and a file on a server behind a link
// (server/server_kind.h). The kind is chosen once, from the path
// (FileKindOf); data_file.cc forwards to it, and what works across kinds
// (restore, a backup of a server file into a local one) goes through these
// interfaces only, so that no file of one store includes a file of the
// other.
//
// Rows: everything that makes a file's content what it is, as one snapshot
// holds it: each record with its id (its position) and version, each key
// entry with its sequence among duplicates, and the highest ticket or id the
// file ever gave. An import replaces a file's rows in one transaction that
// also tells every other open (they answer FILE_REPLACED from their next
// call) and raises the file's counter to the higher of its own and the
// copy's, so that no position or ticket is given twice.
#ifndef ENGINE_SRC_CORE_FILE_KIND_H_
#define ENGINE_SRC_CORE_FILE_KIND_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"
#include "engine/data_file.h"

namespace engine {

class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual Status Record(int64_t id, int64_t version, std::string_view data) = 0;
  virtual Status Entry(int key, std::string_view value, int64_t seq, int64_t id) = 0;
};

// The rows of one file replaced, from Begin (in FileKind::OpenImport) to
// Commit; destroyed uncommitted, nothing of it stays.
class RowImport : public RowSink {
 public:
  // The file's definition and layout as the import's transaction read them.
  virtual const FileDefinition& definition() const = 0;
  virtual const std::string& layout() const = 0;
  // `highest_given`: the copy's highest ticket or id.
  virtual Status Commit(int64_t highest_given, std::string* error) = 0;
};

class FileKind {
 public:
  virtual ~FileKind() = default;

  virtual Status Create(const std::string& path, const FileDefinition& definition, std::string_view layout,
                        std::string* error) const = 0;
  virtual Status Replace(const std::string& path, const FileDefinition& definition, std::string* error) const = 0;
  virtual Status Stats(const std::string& path, DataFileStats* stats) const = 0;
  virtual Status Layout(const std::string& path, std::string* layout) const = 0;
  virtual Status Check(const std::string& path, std::vector<std::string>* problems) const = 0;
  // A consistent copy at the new local path `copy`.
  virtual Status Backup(const std::string& path, const std::string& copy, std::string* error) const = 0;
  virtual Status Upgrade(const std::string& path, int* from_format, std::string* error) const = 0;
  // Every row of the file, from one snapshot, to `sink`.
  virtual Status ExportRows(const std::string& path, RowSink* sink, int64_t* highest_given,
                            std::string* error) const = 0;
  // Begins replacing every row of the file (the old ones are gone in the
  // import's transaction).
  virtual Status OpenImport(const std::string& path, std::unique_ptr<RowImport>* import,
                            std::string* error) const = 0;
  virtual Status OpenStore(const std::string& path, bool read_only, const StoreOwner& owner,
                           std::unique_ptr<Store>* store) const = 0;
  // `why`: what was missing when even the definition could not be had.
  virtual Status OpenSalvage(const std::string& path, std::unique_ptr<RecordSalvage>* salvage,
                             std::string* why) const = 0;
};

// The kind of the file at `path`: a link's is the server kind, any other
// path's (an existing file or none yet) the local kind.
const FileKind& FileKindOf(const std::string& path);

// A backup through rows: a new local file at `copy` with the definition and
// layout of `path`, filled from `kind`'s ExportRows (the backup of a kind
// that cannot copy its file whole).
Status BackupThroughRows(const FileKind& kind, const std::string& path, const std::string& copy,
                         std::string* error);

}  // namespace engine

#endif  // ENGINE_SRC_CORE_FILE_KIND_H_
