// A record's text layout for load and dump: fields of fixed byte widths,
// in the file either CP932 text (UTF-8 outside it, trailing blanks dropped)
// or binary (two lowercase hex digits a byte outside it); tab-separated
// outside the file, one record a line.
#ifndef TOOLS_RECMAN_LAYOUT_H_
#define TOOLS_RECMAN_LAYOUT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace recman {

struct Field {
  uint32_t width = 0;
  bool binary = false;
};

struct Layout {
  std::vector<Field> fields;
  uint32_t Total() const;
};

// Parses "W1,W2,..." (each 1 or more), a binary field written xW (for
// example "6,x4,10"); false with `error` set.
bool ParseLayout(const std::string& text, Layout* layout, std::string* error);

// One tab-separated UTF-8 line to a record: each text field converted to
// CP932 and padded with spaces to its width, each binary field taken from
// exactly two hex digits a byte (either case). False with `error` set (a
// wrong number of fields, a field that does not convert or is too wide, hex
// of another length or with other characters).
bool LineToRecord(const Layout& layout, std::string_view line, std::string* record, std::string* error);

// A record to one tab-separated UTF-8 line, trailing blanks of each text
// field removed. False with `error` set when a text field does not convert.
bool RecordToLine(const Layout& layout, std::string_view record, std::string* line, std::string* error);

}  // namespace recman

#endif  // TOOLS_RECMAN_LAYOUT_H_
