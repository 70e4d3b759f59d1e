// What a server file's schema must be for the engine to work on it as it
// means to: the shape the catalog tells (pg_sql.h, the last column of
// kOpenChecks) against the shape the engine makes for the file's format.
// Anything that differs on the engine's own tables, sequences and functions
// (a key or constraint dropped or added, a column of another type, a
// function rewritten, a trigger, rule or policy added) is damage: Open
// refuses the file, the check names each difference. The functions'
// expected shape is taken from kCreateFunctions itself, so their code cannot
// drift from what a create writes; the tables' is listed in schema_shape.cc
// beside kCreateSchema's text (a difference there refuses every new file,
// which every server test would show at once).
#ifndef ENGINE_SRC_SERVER_SCHEMA_SHAPE_H_
#define ENGINE_SRC_SERVER_SCHEMA_SHAPE_H_

#include <string>
#include <string_view>
#include <vector>

#include "core/definition.h"

namespace engine {

// The format whose tables `shape` has (1 or 2), going by the definition's
// identity column.
int ShapeFormat(std::string_view shape);

// True when the definition table can be read as the format's: its columns
// are the engine's and no row security or rule stands in the way.
bool DefinitionReadable(std::string_view shape, int format);

// One line per difference between `shape` and what the engine makes for a
// file of `format` in `quoted_schema`, in words; empty when there is none.
// A file of format 1 keeps the code of its functions unchecked: the engine
// that made it wrote other texts, and an upgrade writes them again.
std::vector<std::string> ShapeProblems(std::string_view shape, int format, std::string_view quoted_schema);

// The server's tables of keys and segments, as "number:duplicates:modifiable"
// and "key:segment:offset:length" items joined by ';' in order (pg_sql.h
// kKeyTables), against the definition: one line per table that differs.
std::vector<std::string> KeyTableProblems(const FileDefinition& definition, std::string_view keys,
                                          std::string_view segments);

}  // namespace engine

#endif  // ENGINE_SRC_SERVER_SCHEMA_SHAPE_H_
