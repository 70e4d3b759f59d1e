// Numeric fields through load's and dump's text forms: each type's edge
// values, scales, both zoned sign conventions, the unsigned forms, values a
// field cannot hold, and stored bytes whose decimal would not load back as
// the same bytes. Binary integers in machine order are written here as a
// little-endian machine holds them.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "layout.h"

namespace recman {
namespace {

// "=text" is the bytes of a DISPLAY field as they are; anything else hex.
std::string Bytes(std::string_view form) {
  // The emptiness test comes first because form[0] is read next; an empty form skips this branch,
  // runs no pass of the loop and gives an empty string.
  if (!form.empty() && form[0] == '=') return std::string(form.substr(1));
  std::string bytes;
  // Two hex digits make one byte, so "12345c" becomes 0x12, 0x34, 0x5c. An expectation needs an
  // even number of digits: a lone last digit would be parsed as a byte of its own. std::stoi
  // throws on text that does not start as hex.
  for (size_t i = 0; i < form.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(std::string(form.substr(i, 2)), nullptr, 16)));
  return bytes;
}

// Parses a field list that the calling test expects to be good. The check is EXPECT_TRUE because
// gtest's ASSERT macros cannot be used in a function that returns a value. After a failed parse
// the caller therefore carries on with whatever the layout holds, and the first reported failure
// is the one to read.
Layout Fields(const std::string& fields) {
  Layout layout;
  std::string error;
  EXPECT_TRUE(ParseLayout(fields, &layout, &error)) << fields << ": " << error;
  return layout;
}

// Text a field loads, the bytes it gives, and what dump writes back (the
// text itself unless given); the escaped forms agree.
TEST(TypedFields, DecimalsLoadAsTheFieldKeepsThemAndDumpBack) {
  // The plain int and uint rows spell their bytes lowest first, so a big-endian machine would fail
  // them. GTEST_SKIP returns from the test, so the -be, packed and zoned rows are not run there
  // either.
  if constexpr (std::endian::native != std::endian::little) GTEST_SKIP() << "expectations in little-endian order";
  struct {
    // A trailing number is the scale, the count of decimals kept in the stored integer. For
    // "4:int:2", the text -0.50 is stored as -50, which is 0xffffffce and so ce ff ff ff in
    // memory, while 12 is stored as 1200, or 0x4b0, and comes back as 12.00.
    const char* fields;
    const char* text;
    // Packed bytes hold one digit per nibble and the sign in the last nibble: c for plus, d for
    // minus, f in an unsigned field. Six bytes thus hold 11 digits, and 1234567.89 at scale 2 is
    // 00123456789 followed by c. A negative zoned value marks its last digit: for -120 the final
    // '0', 0x30, becomes 0x70, which is 'p'.
    const char* bytes;
    // Set where the text is not in the form dump writes: a plus sign, leading zeros, a minus on
    // zero, or fewer decimals than the scale.
    const char* dumped = nullptr;
  } cases[] = {
      {"4:int", "1", "01000000"},
      {"4:int", "-1", "ffffffff"},
      {"4:int", "+7", "07000000", "7"},
      {"4:int", "-0", "00000000", "0"},
      {"4:int", "007", "07000000", "7"},
      {"4:int", "2147483647", "ffffff7f"},
      {"4:int", "-2147483648", "00000080"},
      {"1:int", "-128", "80"},
      {"1:uint", "255", "ff"},
      {"2:uint", "65535", "ffff"},
      {"8:int", "-9223372036854775808", "0000000000000080"},
      {"8:uint", "18446744073709551615", "ffffffffffffffff"},
      {"2:int-be", "258", "0102"},
      {"2:int-be", "-2", "fffe"},
      {"4:uint-be", "4294967295", "ffffffff"},
      {"1:int-be", "-1", "ff"},
      {"4:int:2", "-0.50", "ceffffff"},
      {"4:int:2", "12", "b0040000", "12.00"},
      {"4:int:2", "12.5", "e2040000", "12.50"},
      {"2:uint:4", "6.5535", "ffff"},
      {"3:packed", "12345", "12345c"},
      {"3:packed", "-7", "00007d"},
      {"3:packed", "+12", "00012c", "12"},
      {"3:packed", "-99999", "99999d"},
      {"1:packed", "9", "9c"},
      {"6:packed:2", "1234567.89", "00123456789c"},
      {"6:packed:2", "-0.50", "00000000050d"},
      {"6:packed:2", "0", "00000000000c", "0.00"},
      {"2:packed:3", "-0.001", "001d"},
      {"3:packed:unsigned", "12345", "12345f"},
      {"3:packed:unsigned:1", "0.5", "00005f"},
      {"8:zoned", "-120", "=0000012p"},  // negative: the last digit + 0x40
      {"8:zoned", "20261225", "=20261225"},
      {"5:zoned:2", "-1.5", "=0015p", "-1.50"},
      {"5:zoned:2", "999.99", "=99999"},
      {"1:zoned", "-9", "=y"},
      {"4:zoned:unsigned", "42", "=0042"},
      {"4:zoned:unsigned:2", "0.07", "=0007"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.fields) + " " + test.text);
    const Layout layout = Fields(test.fields);
    std::string record, line, error;
    // ASSERT ends the whole test at the first row that does not load, since the checks below would
    // compare a record that was never produced.
    ASSERT_TRUE(LineToRecord(layout, test.text, &record, &error)) << error;
    EXPECT_EQ(record, Bytes(test.bytes));
    const std::string dumped = test.dumped ? test.dumped : test.text;
    ASSERT_TRUE(RecordToLine(layout, record, &line, &error)) << error;
    EXPECT_EQ(line, dumped);
    EXPECT_EQ(RecordToEscapedLine(layout, record), dumped);
    // What is loaded back is the dumped text, not the row's own. For "+7" that is "7", which must
    // give the same bytes again, so dumping and reloading leaves a record unchanged.
    std::string back;
    ASSERT_TRUE(EscapedLineToRecord(layout, dumped, &back, &error)) << error;
    EXPECT_EQ(back, record);
  }
}

// Text a field cannot hold is refused, never rounded or cut, naming the field.
TEST(TypedFields, ValuesAFieldCannotHoldAreRefused) {
  struct {
    const char* fields;
    const char* text;
    // A part of the message is enough, as it is looked for with find. Limits are quoted in the
    // field's scale: a two-byte int at scale 2 stores 327.68 as 32768, one above its maximum, and
    // the message says 327.67. Digits are counted after scaling too, so 1234567890.5 at scale 2
    // needs 12 digits where the field has 11.
    const char* error;
  } cases[] = {
      {"4:int", "2147483648", "field 1: 2147483648 does not fit the field (-2147483648 to 2147483647)"},
      {"4:int", "-2147483649", "does not fit"},
      {"1:int", "128", "(-128 to 127)"},
      {"1:uint", "-1", "does not fit the field (0 to 255)"},
      {"8:uint", "18446744073709551616", "does not fit"},
      {"8:int", "99999999999999999999999", "does not fit"},
      {"2:int-be:2", "327.68", "(-327.68 to 327.67)"},
      {"3:packed", "123456", "123456 has more digits than the field's 5"},
      {"3:packed", "1.5", "'1.5' has 1 decimals, the field takes whole numbers only"},
      {"6:packed:2", "1.234", "'1.234' has 3 decimals, the field takes 2"},
      {"6:packed:2", "1.230", "has 3 decimals"},  // even a trailing zero: nothing is dropped
      {"6:packed:2", "1234567890.5", "more digits than the field's 11"},
      {"3:packed:unsigned", "-1", "-1 is negative, the field is unsigned"},
      {"4:zoned", "12345", "more digits than the field's 4"},
      {"4:zoned:unsigned", "-42", "is negative, the field is unsigned"},
      {"4:zoned", "", "'' is not a decimal number"},
      {"4:zoned", "12a", "is not a decimal number"},
      {"4:zoned", "1.", "is not a decimal number"},
      {"4:zoned:1", ".5", "is not a decimal number"},
      {"4:zoned", "- 1", "is not a decimal number"},
      {"4:zoned", "+-1", "is not a decimal number"},
      {"4:zoned", "1e3", "is not a decimal number"},
      {"4:zoned", " 12", "is not a decimal number"},
      {"4:int", "0x10", "is not a decimal number"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.fields) + " '" + test.text + "'");
    const Layout layout = Fields(test.fields);
    std::string record, error;
    EXPECT_FALSE(LineToRecord(layout, test.text, &record, &error));
    EXPECT_NE(error.find(test.error), std::string::npos) << error;
    // None of these texts holds a backslash, so the escaped form must treat them as decimals and
    // refuse them for the same reason as the plain form.
    EXPECT_FALSE(EscapedLineToRecord(layout, test.text, &record, &error));
    EXPECT_NE(error.find(test.error), std::string::npos) << error;
  }
}

// Stored bytes that are no value of the type, or whose decimal loads back
// as other bytes: the plain form refuses the record, naming what it read;
// the escaped form writes every byte as \xhh and loads them back exactly.
TEST(TypedFields, BytesWhoseDecimalDoesNotComeBackAreEscaped) {
  struct {
    const char* fields;
    const char* bytes;
    // The words that follow "field 1 " in the message. Two cases are told apart: bytes that can be
    // read as a number but would be written differently, such as 12345f in a signed field, where
    // loading 12345 writes 12345c; and bytes that give no number, such as 1a2c, with a letter
    // nibble in a digit's place.
    const char* error;
    // The doubled backslashes are C++ source; the line itself holds four characters for each byte,
    // as in \x12.
    const char* escaped;
  } cases[] = {
      {"3:packed", "12345f", "holds 12345 in a form that would load back as other bytes", "\\x12\\x34\\x5f"},
      {"3:packed", "00000d", "holds -0 in a form", "\\x00\\x00\\x0d"},  // a negative zero
      {"3:packed", "12345a", "holds 12345 in a form", "\\x12\\x34\\x5a"},
      {"3:packed", "12345b", "holds -12345 in a form", "\\x12\\x34\\x5b"},
      {"4:packed", "000010ac", "holds bytes that are no packed value", "\\x00\\x00\\x10\\xac"},
      {"2:packed", "1234", "holds bytes that are no packed value", "\\x12\\x34"},  // no sign nibble
      {"2:packed", "1a2c", "holds bytes that are no packed value", "\\x1a\\x2c"},
      {"3:packed:unsigned", "12345c", "holds 12345 in a form", "\\x12\\x34\\x5c"},
      {"3:packed:unsigned", "12345d", "holds -12345 in a form", "\\x12\\x34\\x5d"},
      {"6:packed:2", "00000000000d", "holds -0.00 in a form", "\\x00\\x00\\x00\\x00\\x00\\x0d"},
      {"4:zoned", "=001{", "holds 10 in a form", "\\x30\\x30\\x31\\x7b"},  // the other convention: read...
      {"4:zoned", "=001A", "holds 11 in a form", "\\x30\\x30\\x31\\x41"},
      {"4:zoned", "=001I", "holds 19 in a form", "\\x30\\x30\\x31\\x49"},
      {"4:zoned", "=001}", "holds -10 in a form", "\\x30\\x30\\x31\\x7d"},  // ...but written p-y
      {"4:zoned", "=001R", "holds -19 in a form", "\\x30\\x30\\x31\\x52"},
      {"4:zoned", "=000p", "holds -0 in a form", "\\x30\\x30\\x30\\x70"},
      {"4:zoned", "=0 12", "holds bytes that are no zoned value", "\\x30\\x20\\x31\\x32"},
      {"4:zoned", "=00z1", "holds bytes that are no zoned value", "\\x30\\x30\\x7a\\x31"},
      {"4:zoned", "=   1", "holds bytes that are no zoned value", "\\x20\\x20\\x20\\x31"},
      {"4:zoned:unsigned", "=004p", "holds -40 in a form", "\\x30\\x30\\x34\\x70"},
      {"4:zoned:unsigned", "=004D", "holds 44 in a form", "\\x30\\x30\\x34\\x44"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.fields) + " " + test.bytes);
    const Layout layout = Fields(test.fields);
    const std::string record = Bytes(test.bytes);
    std::string line, error, back;
    EXPECT_FALSE(RecordToLine(layout, record, &line, &error));
    EXPECT_NE(error.find(std::string("field 1 ") + test.error), std::string::npos) << error;
    // Unlike RecordToLine, this call has no error to return: bytes without a usable decimal are
    // still written, as escapes.
    const std::string escaped = RecordToEscapedLine(layout, record);
    EXPECT_EQ(escaped, test.escaped);
    ASSERT_TRUE(EscapedLineToRecord(layout, escaped, &back, &error)) << error;
    EXPECT_EQ(back, record);
    EXPECT_FALSE(LineToRecord(layout, escaped, &back, &error));  // the plain form takes decimals only
  }
}

// A record of several typed fields, text and binary among them: the line
// round trip is exact, and an escaped numeric field is every byte or none.
TEST(TypedFields, RecordsOfMixedFieldsAndEscapedFieldsWhole) {
  const Layout layout = Fields("6,4:int,6:packed:2,8:zoned:unsigned,x2,3:zoned:1");
  // The widths are 6, 4, 6, 8, 2 and 3, so the fields start at offsets 0, 6, 10, 16, 24 and 26.
  // The substr calls below rely on these offsets.
  EXPECT_EQ(layout.Total(), 29u);
  const std::string line = "C00018\t-3\t-1234.56\t20261225\t0a0b\t-0.5";
  std::string record, back, error;
  ASSERT_TRUE(LineToRecord(layout, line, &record, &error)) << error;
  ASSERT_TRUE(RecordToLine(layout, record, &back, &error)) << error;
  EXPECT_EQ(back, line);
  // -1234.56 at scale 2 is the digits 123456, padded to 11 and closed by d for minus.
  EXPECT_EQ(record.substr(10, 6), Bytes("00000123456d"));
  EXPECT_EQ(record.substr(16, 8), "20261225");
  // -0.5 at scale 1 is 005 with a negative last digit: '5' is 0x35, and adding 0x40 gives 0x75,
  // 'u'.
  EXPECT_EQ(record.substr(26), "00u");

  // Each text replaces the packed field, which needs exactly six escapes: one too few, one too
  // many, an uppercase digit, a cut-off last escape and a stray character between two. The last
  // text starts with a digit, so it is judged as a decimal instead.
  const struct {
    const char* third;
    const char* error;
  } bad[] = {
      {"\\x00\\x00\\x01\\x23\\x45", "field 3 is escaped: each of its 6 bytes as \\xhh expected"},
      {"\\x00\\x00\\x01\\x23\\x45\\x6d\\x00", "field 3 is escaped"},
      {"\\x00\\x00\\x01\\x23\\x45\\x6D", "field 3 is escaped"},  // the escaped form's hex is lowercase
      {"\\x00\\x00\\x01\\x23\\x45\\x6", "field 3 is escaped"},
      {"\\x00\\x00\\x01\\x23\\x45x\\x6d", "field 3 is escaped"},
      {"1\\x00", "field 3: '1\\x00' is not a decimal number"},
  };
  for (const auto& test : bad) {
    SCOPED_TRACE(test.third);
    // The other five fields keep the texts that loaded above, so a refusal can come from the third
    // field alone.
    const std::string escaped = std::string("C00018\t-3\t") + test.third + "\t20261225\t0a0b\t-0.5";
    EXPECT_FALSE(EscapedLineToRecord(layout, escaped, &back, &error));
    EXPECT_NE(error.find(test.error), std::string::npos) << error;
  }
}

TEST(TypedFields, ShortFormsOfFields) {
  const struct {
    const char* fields;
    const char* error;  // null: taken
  } cases[] = {
      {"6,4:int,6:packed:2,8:zoned:unsigned", nullptr},
      {"4:text,2:binary,2:uint-be:1,3:packed:unsigned:2", nullptr},
      {"4:int:", "'4:int:': \"\" is not a scale"},
      {"4:", "'4:': unknown field type \"\""},
      {"4:decimal", "'4:decimal': unknown field type \"decimal\""},
      {"x4:int", "'x4:int' is not a field width"},
      {"3:int", "'3:int': an int field is 1, 2, 4 or 8 bytes wide, not 3"},
      {"4:int:unsigned", "\"unsigned\" goes with packed and zoned"},
      {"4:packed:2:unsigned", "\"unsigned\" after the field's type"},
      {"4:zoned:5", "a scale of 5 is more than the field's 4 digits"},
      {":packed", "is not a field width"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.fields);
    Layout layout;
    std::string error;
    // A row passes when the parser's answer matches whether an error is expected, so one table
    // serves accepted and refused lists.
    EXPECT_EQ(ParseLayout(test.fields, &layout, &error), test.error == nullptr) << error;
    if (test.error) {
      EXPECT_NE(error.find(test.error), std::string::npos) << error;
    }
  }
  Layout layout;
  std::string error;
  // ASSERT, because indexing the fields after a failed parse could read past the end of the
  // vector.
  ASSERT_TRUE(ParseLayout("3:packed:unsigned:2,2:uint-be", &layout, &error)) << error;
  EXPECT_EQ(layout.fields[0].type, FieldType::kPacked);
  EXPECT_TRUE(layout.fields[0].is_unsigned);
  EXPECT_EQ(layout.fields[0].scale, 2u);
  EXPECT_EQ(layout.fields[1].type, FieldType::kUintBe);
  // A field that names no scale gets 0, meaning whole numbers.
  EXPECT_EQ(layout.fields[1].scale, 0u);
}

}  // namespace
}  // namespace recman
