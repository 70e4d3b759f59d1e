// Numbers in a record's fields as COBOL programs keep them, to and from the
// decimal text load reads and dump writes.
//
// A value is a sign and its digits with the point at the field's scale:
// "-0.50" in a field of scale 2 is the integer -50. Text is never rounded: a
// value with more decimals than the scale, or more digits than the field
// holds, is refused. Stored bytes are written as a decimal only when that
// decimal loads back as the very same bytes, so that dump and load lose
// nothing: an F-signed packed value in a signed field, a '{' or 'A'-'I'
// zoned sign, a negative zero and bytes the type cannot hold are not.
#ifndef TOOLS_RECMAN_NUMERIC_FIELD_H_
#define TOOLS_RECMAN_NUMERIC_FIELD_H_

#include <string>
#include <string_view>

#include "layout.h"

namespace recman {

// Empty when the field's width, sign and scale suit its type, else why not.
std::string FieldShapeProblem(const Field& field);

// Decimal `text` ("12", "+12", "-0.50") to the field's bytes; false with
// `error` set (without the field's name) for text that is not a decimal or
// that the field cannot hold.
bool DecimalToField(const Field& field, std::string_view text, std::string* bytes, std::string* error);

// The field's bytes as a decimal with exactly `scale` decimals, a sign only
// when negative; false with `error` set when the bytes are no value of the
// type or the decimal would not load back as the same bytes.
bool FieldToDecimal(const Field& field, std::string_view bytes, std::string* text, std::string* error);

}  // namespace recman

#endif  // TOOLS_RECMAN_NUMERIC_FIELD_H_
