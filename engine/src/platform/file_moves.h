// The file-system steps of making a new file (new_file.h), one
// implementation per platform. Names are canonical paths in the form SQLite
// opens (file_identity.h: UTF-8 on Windows). Thread-safe.
#ifndef ENGINE_SRC_FILE_MOVES_H_
#define ENGINE_SRC_FILE_MOVES_H_

#include <string>

#include "core/status.h"

namespace engine {

bool FileExists(const std::string& name);
// A short name that no file has yet, in the folder of `name`.
std::string TemporaryNameBeside(const std::string& name);
// False when the file's companions (`-wal`, `-shm`) could not have a name
// in its folder: the name is already as long as a name may be there.
bool RoomForCompanions(const std::string& name);
// Writes the file's data through to the disk.
bool SyncFile(const std::string& name);
// Gives `from` the name `to` unless a file has it: kInvalidOperation then,
// kIoError when the move fails otherwise. Syncs the folder after the move.
Status MoveWithoutReplacing(const std::string& from, const std::string& to);
void RemoveFile(const std::string& name);

}  // namespace engine

#endif  // ENGINE_SRC_FILE_MOVES_H_
