// A key value as a person types it (recman get), to the key buffer's bytes:
// a number for a key of a numeric type, text for an untyped key that lies
// in text fields, hex (two digits a byte, as dump shows binary fields) for
// one that covers a binary field, for one of several segments, and when no
// fields are known.
#ifndef TOOLS_RECMAN_KEY_VALUE_H_
#define TOOLS_RECMAN_KEY_VALUE_H_

#include <string>
#include <string_view>

#include "engine/definition.h"
#include "layout.h"

namespace recman {

enum class KeyValueForm {
  kText,    // UTF-8, converted to CP932 and padded with spaces to the key's length
  kHex,
  kNumber,  // a whole decimal number, written in the key's type
};

// The form of `key`'s values in `layout`; kHex for an untyped key when
// `layout` is null.
KeyValueForm FormOfKey(const engine::KeyDefinition& key, const Layout* layout);

// `text` in `form` to the key's bytes; false with `error` set.
bool KeyValueFromText(const engine::KeyDefinition& key, KeyValueForm form, const std::string& text,
                      std::string* value, std::string* error);

// A key value from a record, for a message: quoted text (trailing blanks
// dropped) for a key in text fields, else hex.
std::string KeyValueForMessage(const engine::KeyDefinition& key, const Layout* layout, std::string_view value);

}  // namespace recman

#endif  // TOOLS_RECMAN_KEY_VALUE_H_
