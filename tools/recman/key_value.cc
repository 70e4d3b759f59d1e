#include "key_value.h"

#include "codepage.h"

namespace recman {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool AllDecimal(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if ((c < '0' || c > '9') && c != '-' && c != '+') return false;
  return true;
}

}  // namespace

KeyValueForm FormOfKey(const engine::KeyDefinition& key, const Layout* layout) {
  if (!layout) return KeyValueForm::kHex;
  const uint32_t end = key.offset + key.length;
  uint32_t field_start = 0;
  for (const Field& field : layout->fields) {
    const uint32_t field_end = field_start + field.width;
    if (field.binary && field_start < end && key.offset < field_end) return KeyValueForm::kHex;
    field_start = field_end;
  }
  return KeyValueForm::kText;
}

bool KeyValueFromText(const engine::KeyDefinition& key, KeyValueForm form, const std::string& text,
                      std::string* value, std::string* error) {
  const std::string length = std::to_string(key.length);
  if (form == KeyValueForm::kText) {
    if (!Utf8ToCp932(text, value)) {
      *error = "'" + text + "' holds text that has no CP932 form";
      return false;
    }
    if (value->size() > key.length) {
      *error = "'" + text + "' is " + std::to_string(value->size()) + " bytes in CP932, longer than the key's " + length;
      return false;
    }
    value->resize(key.length, ' ');
    return true;
  }
  value->clear();
  bool ok = text.size() == 2 * size_t{key.length};
  for (size_t i = 0; ok && i < text.size(); i += 2) {
    const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    ok = high >= 0 && low >= 0;
    value->push_back(static_cast<char>(high * 16 + low));
  }
  if (ok) return true;
  *error = "give the value as " + std::to_string(2 * key.length) + " hex digits, two a byte";
  if (AllDecimal(text) && text.size() != 2 * size_t{key.length})
    *error += " (a number is taken only by a typed numeric key, which this key is not)";
  return false;
}

}  // namespace recman
