// A record's text layout for load and dump: fields of fixed byte widths,
// CP932 in the file, UTF-8 and tab-separated outside it.
#ifndef TOOLS_RECMAN_LAYOUT_H_
#define TOOLS_RECMAN_LAYOUT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace recman {

struct Layout {
  std::vector<uint32_t> widths;
  uint32_t Total() const;
};

// Parses "W1,W2,..." (each 1 or more); false with `error` set.
bool ParseLayout(const std::string& text, Layout* layout, std::string* error);

// One tab-separated UTF-8 line to a record: each field converted to CP932
// and padded with spaces to its width. False with `error` set (a wrong
// number of fields, a field that does not convert or is too wide).
bool LineToRecord(const Layout& layout, std::string_view line, std::string* record, std::string* error);

// A record to one tab-separated UTF-8 line, trailing blanks of each field
// removed. False with `error` set when a field does not convert.
bool RecordToLine(const Layout& layout, std::string_view record, std::string* line, std::string* error);

}  // namespace recman

#endif  // TOOLS_RECMAN_LAYOUT_H_
