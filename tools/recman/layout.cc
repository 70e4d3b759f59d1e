#include "layout.h"

#include "codepage.h"
#include "options.h"

namespace recman {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool HexToBytes(std::string_view hex, uint32_t width, std::string* bytes, std::string* error,
                size_t field) {
  const std::string which = "field " + std::to_string(field + 1);
  if (hex.size() != 2 * size_t{width}) {
    *error = which + " is binary: " + std::to_string(width * 2) + " hex digits expected, not " +
             std::to_string(hex.size());
    return false;
  }
  bytes->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = HexValue(hex[i]), low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0) {
      *error = which + " is binary and holds a character that is not a hex digit";
      return false;
    }
    bytes->push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

}  // namespace

uint32_t Layout::Total() const {
  uint32_t total = 0;
  for (const Field& field : fields) total += field.width;
  return total;
}

bool ParseLayout(const std::string& text, Layout* layout, std::string* error) {
  layout->fields.clear();
  for (const std::string& part : SplitCommas(text)) {
    const bool binary = !part.empty() && part[0] == 'x';
    int64_t width;
    if (!ParseNumber(binary ? part.substr(1) : part, 1, 65535, &width)) {
      *error = "--fields: '" + part + "' is not a field width (1 to 65535, xN for binary)";
      return false;
    }
    layout->fields.push_back({static_cast<uint32_t>(width), binary});
  }
  return true;
}

bool LineToRecord(const Layout& layout, std::string_view line, std::string* record, std::string* error) {
  record->clear();
  size_t start = 0;
  for (size_t field = 0; field < layout.fields.size(); ++field) {
    const Field& shape = layout.fields[field];
    size_t tab = line.find('\t', start);
    bool last = field + 1 == layout.fields.size();
    if (last ? tab != std::string_view::npos : tab == std::string_view::npos) {
      size_t count = 1;
      for (char c : line) count += c == '\t';
      *error = std::to_string(count) + " fields, the layout has " + std::to_string(layout.fields.size());
      return false;
    }
    std::string_view text = line.substr(start, last ? std::string_view::npos : tab - start);
    std::string bytes;
    if (shape.binary) {
      if (!HexToBytes(text, shape.width, &bytes, error, field)) return false;
    } else {
      if (!Utf8ToCp932(text, &bytes)) {
        *error = "field " + std::to_string(field + 1) + " holds text that has no CP932 form";
        return false;
      }
      if (bytes.size() > shape.width) {
        *error = "field " + std::to_string(field + 1) + " is " + std::to_string(bytes.size()) +
                 " bytes in CP932, wider than its " + std::to_string(shape.width);
        return false;
      }
      bytes.resize(shape.width, ' ');
    }
    record->append(bytes);
    start = tab + 1;
  }
  return true;
}

bool RecordToLine(const Layout& layout, std::string_view record, std::string* line, std::string* error) {
  line->clear();
  size_t at = 0;
  for (size_t field = 0; field < layout.fields.size(); ++field) {
    const Field& shape = layout.fields[field];
    std::string_view bytes = record.substr(at, shape.width);
    at += shape.width;
    if (field) line->push_back('\t');
    if (shape.binary) {
      for (unsigned char byte : bytes) {
        line->push_back(kHexDigits[byte >> 4]);
        line->push_back(kHexDigits[byte & 0xf]);
      }
      continue;
    }
    size_t end = bytes.find_last_not_of(' ');
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(0, end + 1);
    std::string text;
    if (!Cp932ToUtf8(bytes, &text)) {
      *error = "field " + std::to_string(field + 1) + " is not CP932 text";
      return false;
    }
    line->append(text);
  }
  return true;
}

}  // namespace recman
