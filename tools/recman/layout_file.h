// The layout file: a record's definition written for people, which
// `recman create --layout` takes and the data file then keeps.
//
//   # a comment, to the end of any line
//   record LENGTH
//   field NAME WIDTH TYPE [unsigned] [SCALE]   in record order, filling the record
//   key FIELD [WORD...] [+ FIELD [WORD...]]...   in key-number order
//
// One line a record length, field or key; words are separated by blanks.
// Fields leave no gaps: unused bytes are a field named FILLER (any case),
// which may repeat and which no key may name. A key is one or more fields,
// joined by "+", each a segment; after a field, the words of key_words.h
// give its type and direction, and `dup` makes the whole key allow
// duplicates (unique otherwise). A field's TYPE is one of layout.h's
// (text, binary, int, uint, int-be, uint-be, packed, zoned; `unsigned` after
// packed or zoned, SCALE the digits after the point); a segment on a typed
// field takes the field's type unless a word on the key line gives one.
#ifndef TOOLS_RECMAN_LAYOUT_FILE_H_
#define TOOLS_RECMAN_LAYOUT_FILE_H_

#include <string>
#include <string_view>
#include <vector>

#include "engine/definition.h"
#include "layout.h"

namespace recman {

struct LayoutFile {
  engine::FileDefinition definition;
  Layout layout;                   // the fields, for load and dump
  std::vector<std::string> names;  // one a field
};

// Parses a layout file's text; `source` names it in messages, which read
// "SOURCE:LINE: what" (or "SOURCE: what" for the file as a whole). The
// definition is not yet checked against the engine's limits
// (engine::NewDefinitionProblem).
bool ParseLayoutFile(std::string_view text, const std::string& source, LayoutFile* file,
                     std::string* error);

// The text as a data file keeps it: a byte-order mark dropped, line ends
// made "\n", and a final line end.
std::string StoredLayoutText(std::string_view text);

}  // namespace recman

#endif  // TOOLS_RECMAN_LAYOUT_FILE_H_
