#include "layout.h"

#include "codepage.h"
#include "options.h"

namespace recman {

uint32_t Layout::Total() const {
  uint32_t total = 0;
  for (uint32_t width : widths) total += width;
  return total;
}

bool ParseLayout(const std::string& text, Layout* layout, std::string* error) {
  layout->widths.clear();
  for (const std::string& part : SplitCommas(text)) {
    int64_t width;
    if (!ParseNumber(part, 1, 65535, &width)) {
      *error = "--fields: '" + part + "' is not a field width (1 to 65535)";
      return false;
    }
    layout->widths.push_back(static_cast<uint32_t>(width));
  }
  return true;
}

bool LineToRecord(const Layout& layout, std::string_view line, std::string* record, std::string* error) {
  record->clear();
  size_t start = 0;
  for (size_t field = 0; field < layout.widths.size(); ++field) {
    size_t tab = line.find('\t', start);
    bool last = field + 1 == layout.widths.size();
    if (last ? tab != std::string_view::npos : tab == std::string_view::npos) {
      size_t count = 1;
      for (char c : line) count += c == '\t';
      *error = std::to_string(count) + " fields, the layout has " + std::to_string(layout.widths.size());
      return false;
    }
    std::string_view text = line.substr(start, last ? std::string_view::npos : tab - start);
    std::string bytes;
    if (!Utf8ToCp932(text, &bytes)) {
      *error = "field " + std::to_string(field + 1) + " holds text that has no CP932 form";
      return false;
    }
    if (bytes.size() > layout.widths[field]) {
      *error = "field " + std::to_string(field + 1) + " is " + std::to_string(bytes.size()) +
               " bytes in CP932, wider than its " + std::to_string(layout.widths[field]);
      return false;
    }
    bytes.resize(layout.widths[field], ' ');
    record->append(bytes);
    start = tab + 1;
  }
  return true;
}

bool RecordToLine(const Layout& layout, std::string_view record, std::string* line, std::string* error) {
  line->clear();
  size_t at = 0;
  for (size_t field = 0; field < layout.widths.size(); ++field) {
    std::string_view bytes = record.substr(at, layout.widths[field]);
    at += layout.widths[field];
    size_t end = bytes.find_last_not_of(' ');
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(0, end + 1);
    std::string text;
    if (!Cp932ToUtf8(bytes, &text)) {
      *error = "field " + std::to_string(field + 1) + " is not CP932 text";
      return false;
    }
    if (field) line->push_back('\t');
    line->append(text);
  }
  return true;
}

}  // namespace recman
