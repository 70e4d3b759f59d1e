// Whole-file work on a data file, for the data tool: create, describe,
// check and copy. Each call opens its own connection; none needs the
// engine's table of opens, and each may run while other processes use the
// file.
#ifndef ENGINE_SRC_DATA_FILE_H_
#define ENGINE_SRC_DATA_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "definition.h"
#include "status.h"

namespace engine {

// Creates a new, empty data file. Refuses an existing path (`error` says
// why) and a definition DefinitionProblem() rejects.
Status CreateDataFile(const std::string& path, const FileDefinition& definition, std::string* error);

struct DataFileStats {
  FileDefinition definition;
  int64_t records = 0;
  int64_t file_bytes = 0;  // pages in use times page size
};
Status ReadDataFileStats(const std::string& path, DataFileStats* stats);

// Checks the file's pages and every key index against the records. kOk
// when clean; kIoError with one line per problem when damaged; the open's
// status when it cannot be read at all.
Status CheckDataFile(const std::string& path, std::vector<std::string>* problems);

// A consistent copy of the file at `copy` (which must not exist), taken
// while other processes may be writing it.
Status BackupDataFile(const std::string& path, const std::string& copy, std::string* error);

}  // namespace engine

#endif  // ENGINE_SRC_DATA_FILE_H_
