// A record's text layout for load and dump: fields of fixed byte widths,
// in the file either CP932 text (UTF-8 outside it, trailing blanks dropped),
// binary (two lowercase hex digits a byte outside it) or a number as COBOL
// keeps it (a decimal outside it, numeric_field.h); tab-separated outside
// the file, one record a line.
#ifndef TOOLS_RECMAN_LAYOUT_H_
#define TOOLS_RECMAN_LAYOUT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace recman {

// A field's type, named as COBOL declares the field: text (DISPLAY
// alphanumeric), binary (any bytes, as hex), int/uint (COMP-5, machine
// order), int-be/uint-be (COMP, BINARY), packed (COMP-3), zoned (a DISPLAY
// number, the sign overpunched on its last digit).
enum class FieldType : uint8_t { kText, kBinary, kInt, kUint, kIntBe, kUintBe, kPacked, kZoned };

struct Field {
  uint32_t width = 0;
  FieldType type = FieldType::kText;
  bool is_unsigned = false;  // packed and zoned: PIC 9 without S
  uint32_t scale = 0;        // digits after the point
  bool Numeric() const { return type != FieldType::kText && type != FieldType::kBinary; }
};

// The word a layout gives a field's type ("packed"), and back; false for an
// unknown word.
const char* FieldTypeWord(FieldType type);
bool FieldTypeOfWord(std::string_view word, FieldType* type);

// The words after a field's width, TYPE [unsigned] [SCALE], to `field`;
// false with `error` set for an unknown type, a misplaced word, or a width,
// sign or scale the type does not take.
bool ParseFieldType(const std::vector<std::string>& words, Field* field, std::string* error);

struct Layout {
  std::vector<Field> fields;
  uint32_t Total() const;
};

// Parses "W1,W2,..." (each 1 or more), a binary field written xW and a
// typed one W:TYPE[:unsigned][:SCALE] (for example "6,x4,4:int,6:packed:2");
// false with `error` set.
bool ParseLayout(const std::string& text, Layout* layout, std::string* error);

// One tab-separated UTF-8 line to a record: each text field converted to
// CP932 and padded with spaces to its width, each binary field taken from
// exactly two hex digits a byte (either case), each numeric field from a
// decimal. False with `error` set (a wrong number of fields, a field that
// does not convert or is too wide, hex of another length or with other
// characters, a number the field cannot hold).
bool LineToRecord(const Layout& layout, std::string_view line, std::string* record, std::string* error);

// A record to one tab-separated UTF-8 line, trailing blanks of each text
// field removed, binary fields as hex, numeric fields as decimals. False
// with `error` set when the line would not load back as the same bytes: a
// text field holds a tab or a line end, a byte that does not convert, or a
// character whose CP932 -> UTF-8 -> CP932 round trip changes its bytes; a
// numeric field's bytes are no value of its type or their decimal would
// load back as other bytes.
bool RecordToLine(const Layout& layout, std::string_view record, std::string* line, std::string* error);

// The escaped text form, lossless for every record: as RecordToLine, with
// `\t`, `\n`, `\r` and `\\` in text fields for a tab, a line feed, a
// carriage return and a backslash, and `\xhh` (two lowercase hex digits) for
// each byte of a character that does not convert or does not come back as
// the same bytes. Binary fields are hex as in the plain form; a numeric
// field is its decimal, or `\xhh` for every byte of it when the decimal
// would not give the same bytes back.
std::string RecordToEscapedLine(const Layout& layout, std::string_view record);
// A line in the escaped form to a record; as LineToRecord, and false for an
// unknown escape in a text field. A numeric field is a decimal or `\xhh`
// for each of its bytes, taken as they are.
bool EscapedLineToRecord(const Layout& layout, std::string_view line, std::string* record, std::string* error);

}  // namespace recman

#endif  // TOOLS_RECMAN_LAYOUT_H_
