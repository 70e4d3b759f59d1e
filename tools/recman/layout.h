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
// field removed, binary fields as hex. False with `error` set when the line
// would not load back as the same bytes: a text field holds a tab or a line
// end, a byte that does not convert, or a character whose CP932 -> UTF-8 ->
// CP932 round trip changes its bytes.
bool RecordToLine(const Layout& layout, std::string_view record, std::string* line, std::string* error);

// The escaped text form, lossless for every record: as RecordToLine, with
// `\t`, `\n`, `\r` and `\\` in text fields for a tab, a line feed, a
// carriage return and a backslash, and `\xhh` (two lowercase hex digits) for
// each byte of a character that does not convert or does not come back as
// the same bytes. Binary fields are hex as in the plain form.
std::string RecordToEscapedLine(const Layout& layout, std::string_view record);
// A line in the escaped form to a record; as LineToRecord, and false for an
// unknown escape in a text field.
bool EscapedLineToRecord(const Layout& layout, std::string_view line, std::string* record, std::string* error);

}  // namespace recman

#endif  // TOOLS_RECMAN_LAYOUT_H_
