/*
 * Open first tries to share the file's existing -shm, and falls back to a private copy when there
 * is none or a trial read fails. The destructor ends whichever was used. CheckOpen records the
 * copy's folder, so its cleanup needs no help from the caller.
 */
#include "local/check_open.h"

#include <filesystem>
#include <random>
#include <system_error>

#include "local/sql.h"
#include "local/sqlite_store.h"
#include "platform/file_identity.h"
#include "platform/file_moves.h"

namespace engine {

std::string MakePrivateFolder() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return {};
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::filesystem::path folder = base / ("reclink-check-" + std::to_string(random()));
    // create_directory answers false for a name already taken, so an existing folder is never
    // adopted; the next attempt draws another number.
    if (std::filesystem::create_directory(folder, error) && !error) return folder.string();
  }
  return {};
}

bool CopyWithLog(const std::string& path, const std::string& copy) {
  std::error_code error;
  std::filesystem::copy_file(path, copy, error);
  // Commits not yet checkpointed are only in the -wal, and SQLite looks for it under the copy's
  // own name.
  if (!error && FileExists(path + "-wal")) std::filesystem::copy_file(path + "-wal", copy + "-wal", error);
  return !error;
}

CheckOpen::~CheckOpen() {
  db_.Close();
  if (!copy_folder_.empty()) {
    std::error_code error;
    std::filesystem::remove_all(copy_folder_, error);
  }
}

Status CheckOpen::Open(const std::string& name) {
  std::string path;
  if (Status status = ResolveExistingFile(name, &path); status != kOk) return status;
  if (FileExists(path + "-shm")) {
    if (db_.OpenReadOnlySharedIndex(path) == SQLITE_OK) {
      Statement first;
      // Opening alone reads little or nothing in SQLite; a real query shows whether the index is
      // usable.
      if (first.Prepare(db_.get(), sql::kApplicationIdOf) == SQLITE_OK) {
        Step s(first);
        const int rc = s.Next();
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) return kOk;
      }
    }
    // An index this process cannot read as it is (or none after all): the copy.
    db_.Close();
  }
  // Stored before copying, so that the destructor also removes a partial copy.
  copy_folder_ = MakePrivateFolder();
  if (copy_folder_.empty()) return kIoError;
  const std::string copy = copy_folder_ + "/file";
  if (!CopyWithLog(path, copy)) return kPermissionDenied;
  return OpenConnection(copy, &db_, false);
}

}  // namespace engine
