// The file definition (engine/definition.h) and what only the engine needs
// of it: the version of the file's table layout.
#ifndef ENGINE_SRC_DEFINITION_H_
#define ENGINE_SRC_DEFINITION_H_

#include <string>

#include "engine/definition.h"

namespace engine {

// The layout of the file's tables that new files get. Files of every older
// format since kOldestFormatVersion keep opening (sqlite_store.cc reads each).
//   1  record length; per key offset, length, duplicates
//   2  per key also whether it is modifiable; the data tool's field layout
//   3  every key's segments with their types and directions (key_segments_table.h)
//   4  a table of marks (sql::kCreateMarks): one row per feature that a file
//      of this format may use and an engine must know to read or write it
//      safely. An engine of format 3 or older refuses a file of format 4
//      whole (NOT_A_RECORD_FILE): it reads the format before anything else.
//      Format 4 is the one new local format of this round: every change of
//      what a file holds in this round adds to it (a mark, a column, a
//      table), never a format 5. The marks' names are reserved below; each
//      is set by the work that needs it.
// Older files move to the current format with UpgradeDataFile (recman
// upgrade); until then they open and work as they are.
inline constexpr int kFormatVersion = 4;
inline constexpr int kOldestFormatVersion = 1;
inline constexpr int kSegmentsFormatVersion = 3;
inline constexpr int kMarksFormatVersion = 4;

// The names of the marks of format 4 (the local `marks` table and the
// server's `marks` table alike).
inline constexpr const char* kMarkPageChecksums = "page_checksums";        // every page carries a checksum
inline constexpr const char* kMarkPinnedFunctions = "pinned_functions";    // server: functions with SET search_path
inline constexpr const char* kMarkRecordLocks = "record_locks";            // records may be locked by a program
inline constexpr const char* kMarkManyFileTransactions = "multi_file_transactions";  // joined a many-file transaction
inline constexpr const char* kMarkAutoNumberedKeys = "auto_numbered_keys";  // a key numbers its records itself

// What tells two definitions apart, in words ("key 1: segment 1: type 0
// against 3", the first one's against the second's); empty when they are
// alike in whole: the record length, and every key's duplicates,
// modifiable and segments with offset, length, type, direction and case.
// The one comparison of definitions: restore, Create's rule on two keys
// alike (KeyDifference) and the copies between kinds use it.
std::string DefinitionDifference(const FileDefinition& a, const FileDefinition& b);
std::string KeyDifference(const KeyDefinition& a, const KeyDefinition& b);

}  // namespace engine

#endif  // ENGINE_SRC_DEFINITION_H_
