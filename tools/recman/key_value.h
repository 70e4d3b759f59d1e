// A key value as a person types it (recman get), to the key buffer's bytes.
// One value a segment: a segment that is one whole field of the layout
// takes the field's form (text, hex, or a decimal at the field's scale);
// any other segment a whole number for a numeric type, text for an untyped
// one that lies in text fields, hex (two digits a byte, as dump shows binary
// fields) for one that covers another field and when no fields are known.
// A single value for a key of several segments is the whole key in hex.
#ifndef TOOLS_RECMAN_KEY_VALUE_H_
#define TOOLS_RECMAN_KEY_VALUE_H_

#include <string>
#include <string_view>
#include <vector>

#include "engine/definition.h"
#include "layout.h"

namespace recman {

enum class KeyValueForm {
  kText,    // UTF-8, converted to CP932 and padded with spaces to the key's length
  kHex,
  kNumber,  // a whole decimal number, written in the key's type
  kField,   // one whole field of the layout, in that field's form
};

// The form of `key`'s values in `layout`; kHex for an untyped key when
// `layout` is null.
KeyValueForm FormOfKey(const engine::KeyDefinition& key, const Layout* layout);

// The form of one segment's value: kField for a segment that is one whole
// numeric field of `layout`, else as FormOfKey for the segment alone.
KeyValueForm FormOfSegment(const engine::KeySegment& segment, const Layout* layout);

// `text` in `form` (not kField) to the key's bytes; false with `error` set.
bool KeyValueFromText(const engine::KeyDefinition& key, KeyValueForm form, const std::string& text,
                      std::string* value, std::string* error);

// `texts`, one a segment of `key` or one hex value for the whole key, to
// the key's bytes; false with `error` set (saying which segment, when
// several). `layout` null: no fields known.
bool KeyValueFromTexts(const engine::KeyDefinition& key, const Layout* layout, const std::vector<std::string>& texts,
                       std::string* value, std::string* error);

// A key value from a record, for a message: quoted text (trailing blanks
// dropped) for a key in text fields, a decimal for a key on one numeric
// field, else hex.
std::string KeyValueForMessage(const engine::KeyDefinition& key, const Layout* layout, std::string_view value);

}  // namespace recman

#endif  // TOOLS_RECMAN_KEY_VALUE_H_
