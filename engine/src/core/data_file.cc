// Whole-file work (engine/data_file.h) on a file of either kind: each
// function finds the file's kind once, from the path (core/file_kind.h), and
// forwards to it. What spans two files, a restore and the backup of a file
// that cannot be copied whole, is written here once, over the interface.
#include "engine/data_file.h"

#include <filesystem>

#include "core/definition.h"
#include "core/file_kind.h"
#include "local/local_file.h"
#include "server/link_file.h"
#include "server/server_kind.h"

namespace engine {

const FileKind& FileKindOf(const std::string& path) {
  return IsLinkFile(path) ? ServerFileKind() : LocalFileKind();
}

Status CreateDataFile(const std::string& path, const FileDefinition& definition, std::string* error) {
  return CreateDataFile(path, definition, {}, error);
}

Status CreateDataFile(const std::string& path, const FileDefinition& definition, std::string_view layout,
                      std::string* error) {
  if (Status status = NewDefinitionStatus(definition, error); status != kOk) return status;
  // Every new data file is made here, by recman create and by Create alike.
  return FileKindOf(path).Create(path, definition, layout, error);
}

Status ReplaceDataFile(const std::string& path, const FileDefinition& definition, std::string* error) {
  if (Status status = NewDefinitionStatus(definition, error); status != kOk) return status;
  return FileKindOf(path).Replace(path, definition, error);
}

Status ReadDataFileStats(const std::string& path, DataFileStats* stats) {
  return FileKindOf(path).Stats(path, stats);
}

Status ReadDataFileLayout(const std::string& path, std::string* layout) {
  return FileKindOf(path).Layout(path, layout);
}

Status CheckDataFile(const std::string& path, std::vector<std::string>* problems) {
  return FileKindOf(path).Check(path, problems);
}

Status BackupDataFile(const std::string& path, const std::string& copy, std::string* error) {
  return FileKindOf(path).Backup(path, copy, error);
}

Status UpgradeDataFile(const std::string& path, int* from_format, std::string* error) {
  int format = 0;
  return FileKindOf(path).Upgrade(path, from_format ? from_format : &format, error);
}

Status OpenRecordSalvage(const std::string& path, std::unique_ptr<RecordSalvage>* salvage, std::string* why) {
  std::string unused;
  return FileKindOf(path).OpenSalvage(path, salvage, why ? why : &unused);
}

Status OpenStore(const std::string& path, bool read_only, const StoreOwner& owner, std::unique_ptr<Store>* store) {
  return FileKindOf(path).OpenStore(path, read_only, owner, store);
}

namespace {

// Why a copy may not replace a file, or kOk: their definitions or the
// layouts they keep differ.
Status CopyRefusal(const FileDefinition& copy, const std::string& copy_layout, const FileDefinition& file,
                   const std::string& file_layout, std::string* error) {
  if (std::string difference = DefinitionDifference(copy, file); !difference.empty()) {
    *error = "the definitions differ (the copy's against the file's): " + difference + "; nothing changed";
    return kInvalidOperation;
  }
  // The copy's layout would replace the file's: refused when it is not the
  // file's, so that a restore never drops or changes the layout load and dump
  // read the records by, nor takes a copy of another file of the same shape.
  if (copy_layout != file_layout) {
    const char* how = copy_layout.empty() ? "the copy keeps no layout, the file keeps one"
                      : file_layout.empty()   ? "the copy keeps a layout, the file keeps none"
                                            : "the copy keeps another layout than the file";
    *error = std::string("the layouts differ: ") + how + "; nothing changed";
    return kInvalidOperation;
  }
  return kOk;
}

// The backup `copy` checked whole before anything is replaced, and held
// against the file at `path`.
Status RefusedCopy(const std::string& copy, const std::string& path, DataFileStats* from, std::string* error) {
  std::vector<std::string> problems;
  Status status = CheckDataFile(copy, &problems);
  if (status == kIoError) {
    *error = "the copy does not check clean, nothing changed:";
    for (const std::string& problem : problems) *error += " " + problem + ";";
    return status;
  }
  DataFileStats to;
  if (status == kOk) status = ReadDataFileStats(copy, from);
  if (status != kOk) {
    *error = "cannot read the copy " + copy + "; nothing changed";
    return status;
  }
  if (status = ReadDataFileStats(path, &to); status != kOk) {
    *error = "cannot read the file " + path + "; nothing changed";
    return status;
  }
  return CopyRefusal(from->definition, from->layout, to.definition, to.layout, error);
}

// A copy's auto-numbered key gave numbers up to `counter`: the file at
// `path` (restored or made from it) gives none of them again. Its own
// counter stays where it is when higher.
Status CarryNumberCounter(int64_t counter, const std::string& path, std::string* error) {
  if (counter <= 0) return kOk;
  std::unique_ptr<Store> store;
  Status status = OpenStore(path, false, StoreOwner{}, &store);
  if (status == kOk) status = store->RaiseNumberCounter(counter);
  if (status != kOk) *error = "the records are in place, but the counter of the autoinc key could not be raised to " +
                              std::to_string(counter);
  return status;
}

}  // namespace

Status RestoreDataFile(const std::string& copy, const std::string& path, std::string* error) {
  // The copy first, whole: a damaged one, or one of another definition or
  // layout, replaces nothing.
  DataFileStats from;
  if (Status status = RefusedCopy(copy, path, &from, error); status != kOk) return status;
  // Then the file's rows, in the import's one transaction, which compares
  // again what it read of the file: what it compared is what it replaces.
  std::unique_ptr<RowImport> import;
  if (Status status = FileKindOf(path).OpenImport(path, &import, error); status != kOk) return status;
  if (Status status = CopyRefusal(from.definition, from.layout, import->definition(), import->layout(), error);
      status != kOk)
    return status;
  int64_t given = 0;
  if (Status status = FileKindOf(copy).ExportRows(copy, import.get(), &given, error); status != kOk) {
    if (error->empty()) *error = "cannot restore, nothing changed";
    return status;
  }
  if (Status status = import->Commit(given, error); status != kOk) return status;
  import.reset();
  return CarryNumberCounter(from.auto_number_counter, path, error);
}

Status BackupThroughRows(const FileKind& kind, const std::string& path, const std::string& copy, std::string* error) {
  DataFileStats stats;
  if (Status status = kind.Stats(path, &stats); status != kOk) {
    // A link's problem in words (a bad link, the server's refusal), if any.
    *error = LastLinkProblem();
    if (error->empty()) *error = "cannot read the file";
    return status;
  }
  const FileKind& to = FileKindOf(copy);
  if (Status status = to.Create(copy, stats.definition, stats.layout, error); status != kOk) return status;
  std::unique_ptr<RowImport> import;
  int64_t given = 0;
  Status status = to.OpenImport(copy, &import, error);
  if (status == kOk) status = kind.ExportRows(path, import.get(), &given, error);
  if (status == kOk) status = import->Commit(given, error);
  import.reset();
  if (status == kOk) status = CarryNumberCounter(stats.auto_number_counter, copy, error);
  if (status != kOk) {
    // Nothing half made stays behind: the copy was new.
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm"})
      std::filesystem::remove(std::filesystem::u8path(copy + suffix), ignored);
  }
  return status;
}

}  // namespace engine
