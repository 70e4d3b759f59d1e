// The key_segments table: every segment of every key, with its type and
// direction, in files of kSegmentsFormatVersion and later. Older files have
// no such table: each of their keys is one untyped ascending segment, as
// the keys table gives it.
#ifndef ENGINE_SRC_KEY_SEGMENTS_TABLE_H_
#define ENGINE_SRC_KEY_SEGMENTS_TABLE_H_

#include "core/definition.h"
#include "local/sqlite_handle.h"
#include "core/status.h"

namespace engine {

// Creates the table and writes the segments of `definition`, inside the
// caller's write transaction. An SQLite result code.
int WriteKeySegments(Connection& db, const FileDefinition& definition);

// Reads the segments into the keys of `definition`, whose keys table rows
// are read already: kNotARecordFile when they do not agree.
Status ReadKeySegments(Connection& db, FileDefinition* definition);

}  // namespace engine

#endif  // ENGINE_SRC_KEY_SEGMENTS_TABLE_H_
