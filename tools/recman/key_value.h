// A key value as a person types it (recman get), to the key's bytes: text
// for a key that lies in text fields, hex (two digits a byte, as dump shows
// binary fields) for one that covers a binary field or when no fields are
// known.
#ifndef TOOLS_RECMAN_KEY_VALUE_H_
#define TOOLS_RECMAN_KEY_VALUE_H_

#include <string>

#include "engine/definition.h"
#include "layout.h"

namespace recman {

enum class KeyValueForm {
  kText,  // UTF-8, converted to CP932 and padded with spaces to the key's length
  kHex,
  // A typed numeric key will take a decimal number here, once keys have
  // types; no key has one yet.
};

// The form of `key`'s values in `layout`; kHex when `layout` is null.
KeyValueForm FormOfKey(const engine::KeyDefinition& key, const Layout* layout);

// `text` in `form` to the key's bytes; false with `error` set.
bool KeyValueFromText(const engine::KeyDefinition& key, KeyValueForm form, const std::string& text,
                      std::string* value, std::string* error);

}  // namespace recman

#endif  // TOOLS_RECMAN_KEY_VALUE_H_
