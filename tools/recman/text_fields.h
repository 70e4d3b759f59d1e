// Which fields load and dump read and write a data file's records in:
// --fields when given (it wins), else the layout the file keeps.
#ifndef TOOLS_RECMAN_TEXT_FIELDS_H_
#define TOOLS_RECMAN_TEXT_FIELDS_H_

#include <cstdint>
#include <string>

#include "layout.h"
#include "options.h"

namespace recman {

// For `command` ("load" or "dump") on the file at `path`, whose records are
// `record_length` bytes: the fields, or an exit status (after the message)
// when neither --fields nor a kept layout gives fields that fit.
int TextFields(const char* command, const Options& options, const std::string& path,
               uint32_t record_length, Layout* layout);

// The file's kept layout text, or an exit status (after the message) when it
// cannot be read; empty text when the file keeps none.
int KeptLayoutText(const char* command, const std::string& path, std::string* text);

}  // namespace recman

#endif  // TOOLS_RECMAN_TEXT_FIELDS_H_
