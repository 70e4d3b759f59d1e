#include "local/new_file.h"

#include "local/commit_journal.h"
#include "platform/file_identity.h"
#include "platform/file_moves.h"

namespace engine {

namespace {

// The canonical path for a file about to be made, or why there can be none.
Status NewFilePath(const std::string& name, const char* what, std::string* path, std::string* error) {
  if (name.empty()) {
    *error = "the name is empty";
    return kFileNotFound;
  }
  Status status = ResolveNewFile(name, path);
  if (status == kInvalidOperation) *error = std::string("the ") + what + " exists already; it is left as it is";
  else if (status == kNotARecordFile) *error = "not a data file: the name is a device, folder or pipe";
  else if (status != kOk) *error = "no folder of that name";
  return status;
}

void RemoveWithCompanions(const std::string& name) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) RemoveFile(name + suffix);
}

}  // namespace

Status MakeNewFile(const std::string& name, const char* what, const BuildFile& build, std::string* error) {
  const std::string taken = std::string("the ") + what + " exists already; it is left as it is";
  std::string path;
  if (Status status = NewFilePath(name, what, &path, error); status != kOk)
    return status == kInvalidOperation ? kFileExists : status;
  if (!RoomForCompanions(path)) {
    *error = "the name is too long: its companion files (-wal, -shm) could have no name beside it";
    return kInvalidOperation;
  }
  const std::string temporary = TemporaryNameBeside(path);
  Status status = kOk;
  {
    Connection db;
    int rc = db.Open(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (rc != SQLITE_OK) {
      *error = std::string("cannot create the ") + what + ": " + (db.get() ? sqlite3_errmsg(db.get()) : "");
      status = StatusFromSqlite(rc) == kFileNotFound ? kFileNotFound : StatusFromSqlite(rc);
    } else {
      status = build(db, error);
    }
  }  // closed: the last connection folds its log into the file and removes it
  if (status == kOk && FileExists(temporary + "-wal")) {
    *error = std::string("cannot finish the ") + what + ": its log could not be folded into it";
    status = kIoError;
  }
  if (status == kOk && !SyncFile(temporary)) {
    *error = std::string("cannot write the ") + what + " through to the disk";
    status = kIoError;
  }
  if (status == kOk) {
    // A journal a removed file of this name left behind (commit_journal.h)
    // would put its parts into the new file.
    RemoveFile(path + kJournalSuffix);
    status = MoveWithoutReplacing(temporary, path);
    if (status == kInvalidOperation) {
      *error = taken;
      status = kFileExists;  // a file appeared under the name meanwhile
    } else if (status != kOk) *error = std::string("cannot give the ") + what + " its name";
  }
  if (status != kOk) RemoveWithCompanions(temporary);
  return status;
}

}  // namespace engine
