// Text to record and back through the platform's CP932 converter (iconv
// natively, the system's code page 932 on Windows): both must agree on the
// bytes, and both must refuse what has no exact CP932 form.
#include <gtest/gtest.h>

#include <string>

#include "codepage.h"
#include "layout.h"
#include "layout_file.h"

namespace recman {
namespace {

// Each text converts to exactly these bytes and back. Characters CP932 takes
// one way, as the code of a look-alike, come back as that look-alike: both
// builds must take them alike.
TEST(Codepage, ExactBytesBothWays) {
  struct {
    const char* utf8;
    const char* cp932;
    const char* back = nullptr;  // what comes back, when not the text itself
  } cases[] = {
      {"ABC 123", "ABC 123"},
      {"山田", "\x8e\x52\x93\x63"},
      {"ヤマダ", "\x83\x84\x83\x7d\x83\x5f"},
      {"ｱｲｳ", "\xb1\xb2\xb3"},            // half-width katakana: one byte each
      {"～", "\x81\x60"},                  // the wave dash as CP932 maps it
      {"①", "\x87\x40"},                   // a vendor extension CP932 has and plain Shift_JIS lacks
      {"￢", "\x81\xca"},
      {"\u301c", "\x81\x60", "\uff5e"},    // wave dash
      {"\u2212", "\x81\x7c", "\uff0d"},    // minus sign
      {"\u00a5", "\x5c", "\\"},           // yen sign
      {"\u203e", "\x7e", "~"},             // overline
      {"\u2016", "\x81\x61", "\u2225"},    // double vertical line
      {"\u2014", "\x81\x5c", "\u2015"},    // em dash
      {"\u00a2\u00a3\u00ac", "\x81\x91\x81\x92\x81\xca", "\uffe0\uffe1\uffe2"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.utf8);
    std::string bytes, back;
    ASSERT_TRUE(Utf8ToCp932(test.utf8, &bytes));
    EXPECT_EQ(bytes, test.cp932);
    ASSERT_TRUE(Cp932ToUtf8(bytes, &back));
    EXPECT_EQ(back, test.back != nullptr ? test.back : test.utf8);
  }
}

TEST(Codepage, RefusesWhatHasNoExactForm) {
  std::string out;
  EXPECT_FALSE(Utf8ToCp932("\xf0\x9f\x98\x80", &out));  // an emoji
  EXPECT_FALSE(Utf8ToCp932("\xc3\xa9", &out));          // é: no best-fit 'e'
  EXPECT_FALSE(Utf8ToCp932("\xff\xfe", &out));          // not UTF-8 at all
  EXPECT_FALSE(Cp932ToUtf8("\x82", &out));              // a lead byte cut off
}

TEST(Layout, LinesToRecordsAndBack) {
  Layout layout;
  std::string error;
  ASSERT_TRUE(ParseLayout("4,6,2", &layout, &error)) << error;
  std::string record, line;
  ASSERT_TRUE(LineToRecord(layout, "AB\t山田\t", &record, &error)) << error;
  EXPECT_EQ(record, "AB  \x8e\x52\x93\x63  " "  ");
  ASSERT_TRUE(RecordToLine(layout, record, &line, &error)) << error;
  EXPECT_EQ(line, "AB\t山田\t");
  // Inner blanks stay, trailing ones go.
  ASSERT_TRUE(RecordToLine(layout, "A B C D E F ", &line, &error));
  EXPECT_EQ(line, "A B\tC D E\tF");

  struct {
    const char* line;
    const char* error;
  } bad[] = {
      {"AB\t山田", "2 fields, the layout has 3"},
      {"AB\t山田\tX\tY", "4 fields, the layout has 3"},
      {"ABCDE\t\t", "field 1 is 5 bytes in CP932, wider than its 4"},
      {"A\t山田太\t", "field 2 is 6 bytes"},  // fits: the boundary itself
      {"A\t山田太郎\t", "field 2 is 8 bytes in CP932, wider than its 6"},
      {"A\t\t\xf0\x9f\x98\x80", "field 3 holds text that has no CP932 form"},
  };
  for (const auto& test : bad) {
    SCOPED_TRACE(test.line);
    bool ok = LineToRecord(layout, test.line, &record, &error);
    if (std::string(test.error) == "field 2 is 6 bytes") {
      EXPECT_TRUE(ok) << error;
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(test.error), std::string::npos) << error;
  }
  EXPECT_FALSE(ParseLayout("4,,2", &layout, &error));
  EXPECT_FALSE(ParseLayout("4,0", &layout, &error));
  EXPECT_FALSE(ParseLayout("4,x0", &layout, &error));
  EXPECT_FALSE(ParseLayout("4,x", &layout, &error));
  EXPECT_FALSE(ParseLayout("4,X2", &layout, &error));
}

// A binary field is two lowercase hex digits a byte, every byte kept (blanks,
// NULs and bytes that are no CP932 text too); its hex is taken in either
// case, and only whole.
TEST(Layout, BinaryFieldsAsHex) {
  Layout layout;
  std::string error;
  ASSERT_TRUE(ParseLayout("2,x4,1", &layout, &error)) << error;
  ASSERT_EQ(layout.fields.size(), 3u);
  EXPECT_EQ(layout.fields[1].type, FieldType::kBinary);
  EXPECT_EQ(layout.Total(), 7u);
  const std::string record("AB\x00\xff\x20\x82" "C", 7);
  std::string line, back;
  ASSERT_TRUE(RecordToLine(layout, record, &line, &error)) << error;
  EXPECT_EQ(line, "AB\t00ff2082\tC");
  ASSERT_TRUE(LineToRecord(layout, line, &back, &error)) << error;
  EXPECT_EQ(back, record);
  ASSERT_TRUE(LineToRecord(layout, "AB\t00FF2082\tC", &back, &error)) << error;
  EXPECT_EQ(back, record);
  ASSERT_TRUE(RecordToLine(layout, std::string("  \x20\x20\x20\x20 ", 7), &line, &error));
  EXPECT_EQ(line, "\t20202020\t");  // blanks of a binary field stay

  struct {
    const char* line;
    const char* error;
  } bad[] = {
      {"AB\t00ff20\tC", "field 2 is binary: 8 hex digits expected, not 6"},
      {"AB\t00ff208200\tC", "field 2 is binary: 8 hex digits expected, not 10"},
      {"AB\t\tC", "field 2 is binary: 8 hex digits expected, not 0"},
      {"AB\t00ff20g2\tC", "field 2 is binary and holds a character that is not a hex digit"},
      {"AB\t00ff 082\tC", "not a hex digit"},
  };
  for (const auto& test : bad) {
    SCOPED_TRACE(test.line);
    EXPECT_FALSE(LineToRecord(layout, test.line, &back, &error));
    EXPECT_NE(error.find(test.error), std::string::npos) << error;
  }
}

TEST(LayoutFile, FieldsAndKeysInTheirOrder) {
  const std::string text =
      "# c\n"
      "\n"
      "record 16  # len\r\n"
      "field A 4 text\n"
      "  field\tB-2 6 binary   \n"
      "field filler 2 text\n"
      "field FILLER 1 binary\n"
      "field c_3 3 text\n"
      "key B-2 dup\n"
      "key A\n"
      "key c_3  dup  # the last\n";
  LayoutFile file;
  std::string error;
  ASSERT_TRUE(ParseLayoutFile(text, "t.layout", &file, &error)) << error;
  EXPECT_EQ(file.definition.record_length, 16u);
  ASSERT_EQ(file.definition.keys.size(), 3u);
  const struct {
    uint32_t offset, length;
    bool duplicates;
  } keys[] = {{4, 6, true}, {0, 4, false}, {13, 3, true}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(file.definition.keys[i].offset, keys[i].offset);
    EXPECT_EQ(file.definition.keys[i].length, keys[i].length);
    EXPECT_EQ(file.definition.keys[i].duplicates, keys[i].duplicates);
  }
  EXPECT_EQ(file.names, (std::vector<std::string>{"A", "B-2", "filler", "FILLER", "c_3"}));
  ASSERT_EQ(file.layout.fields.size(), 5u);
  const bool binary[] = {false, true, false, true, false};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(file.layout.fields[i].type == FieldType::kBinary, binary[i]) << i;
  EXPECT_EQ(file.layout.Total(), 16u);
}

// Key lines with types and segments: the words of recman create --key,
// after the field each belongs to; `dup` for the whole key wherever it stands.
TEST(LayoutFile, KeyLinesWithTypesAndSegments) {
  const std::string text =
      "record 12\n"
      "field Branch 2 binary\n"
      "field Name   6 text\n"
      "field Number 4 binary\n"
      "key Number int desc\n"
      "key Branch packed + Number int dup\n"
      "key Name nocase dup + Branch\n";
  LayoutFile file;
  std::string error;
  ASSERT_TRUE(ParseLayoutFile(text, "t.layout", &file, &error)) << error;
  ASSERT_EQ(file.definition.keys.size(), 3u);
  using engine::KeySegment;
  using engine::KeyType;
  const std::vector<std::vector<KeySegment>> segments = {
      {{8, 4, KeyType::kSignedNative, true}},
      {{0, 2, KeyType::kPacked}, {8, 4, KeyType::kSignedNative}},
      {{2, 6, KeyType::kBytes, false, true}, {0, 2}}};
  const bool duplicates[] = {false, true, true};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(engine::Segments(file.definition.keys[i]), segments[i]);
    EXPECT_EQ(file.definition.keys[i].duplicates, duplicates[i]);
  }
}

// A segment on a typed field takes the field's type unless its key line
// gives one; a 1-byte int-be or uint-be field is keyed as int or uint.
TEST(LayoutFile, KeysOnTypedFieldsTakeTheFieldsType) {
  const std::string text =
      "record 21\n"
      "field OrderNo  4 int\n"
      "field Customer 6 text\n"
      "field Date     8 zoned unsigned\n"
      "field Amount   3 packed 2\n"
      "key OrderNo\n"
      "key Customer + Date desc\n"
      "key Amount bytes dup\n"
      "key Date uint-be dup + Amount desc\n";
  const std::string small =
      "record 3\n"
      "field Flag 1 int-be\n"
      "field Count 1 uint-be\n"
      "field Code 1 binary\n"
      "key Flag\n"
      "key Count desc dup\n"
      "key Code\n";
  using engine::KeySegment;
  using engine::KeyType;
  const struct {
    const std::string& text;
    std::vector<std::vector<KeySegment>> segments;
  } cases[] = {
      {text,
       {{{0, 4, KeyType::kSignedNative}},
        {{4, 6}, {10, 8, KeyType::kZoned, true}},
        {{18, 3}},
        {{10, 8, KeyType::kUnsignedBigEndian}, {18, 3, KeyType::kPacked, true}}}},
      {small, {{{0, 1, KeyType::kSignedNative}}, {{1, 1, KeyType::kUnsignedNative, true}}, {{2, 1}}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    LayoutFile file;
    std::string error;
    ASSERT_TRUE(ParseLayoutFile(test.text, "t.layout", &file, &error)) << error;
    ASSERT_EQ(file.definition.keys.size(), test.segments.size());
    for (size_t i = 0; i < test.segments.size(); ++i)
      EXPECT_EQ(engine::Segments(file.definition.keys[i]), test.segments[i]) << i;
    EXPECT_EQ(engine::NewDefinitionProblem(file.definition), "");
  }
}

// Each malformed file: false, and a message naming the source, the line
// (when one line is at fault) and what is wrong.
TEST(LayoutFile, RefusesMalformedFilesNamingTheLine) {
  struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"field A 4 text\nkey A\n", "t:1: the record line comes before the fields"},
      {"# only\n", "t: no record line"},
      {"record 4\n", "t: no fields"},
      {"record 10\nfield A 4 text\nkey A\n", "t: the fields take 4 bytes of a 10-byte record"},
      {"record 3\nfield A 4 text\nkey A\n", "t:2: the fields take more than the 3-byte record"},
      {"record 4\nfield A 4 text\n", "t: no keys"},
      {"record 4\nfield A 4 text\nkey B\n", "t:3: no field named B"},
      {"record 4\nfield A 4 text\nkey a\n", "t:3: no field named a"},  // names are exact
      {"record 4\nfield A 4 text\nkey\n", "t:3: expected: key FIELD [dup]"},
      {"record 4\nfield A 4 text\nkey A unique\n", "t:3: unknown word \"unique\" on a key line"},
      {"record 4\nfield A 4 text\nkey A dup dup\n", "t:3: dup twice"},
      {"record 4\nfield A 4 text\nkey A int +\n", "t:3: a field after +"},
      {"record 4\nfield A 4 text\nkey A + B\n", "t:3: no field named B"},
      {"record 8\nfield A 4 text\nfield B 4 text\nkey A + + B\n", "t:4: a field before +"},
      {"record 8\nfield A 4 text\nfield B 4 text\nkey + A\n", "t:4: a field before +"},
      {"record 4\nfield A 4 text\nkey A int packed\n", "t:3: unknown word \"packed\" on a key line"},
      {"record 4\nfield A 2 text\nfield Filler 2 text\nkey Filler\n", "t:4: a key cannot be a filler"},
      {"record 4\nfield A 4 decimal\nkey A\n", "t:2: A: unknown field type \"decimal\" (text, binary, int,"},
      {"record 4\nfield A 0 text\nkey A\n", "t:2: expected: field NAME WIDTH TYPE [unsigned] [SCALE]"},
      {"record 4\nfield A 4\nkey A\n", "t:2: expected: field NAME WIDTH TYPE [unsigned] [SCALE]"},
      {"record 4\nfield A 4 packed unsigned 2 x\nkey A\n", "t:2: expected: field NAME WIDTH TYPE"},
      {"record 3\nfield A 3 int\nkey A\n", "t:2: A: an int field is 1, 2, 4 or 8 bytes wide, not 3"},
      {"record 4\nfield A 4 uint-be unsigned\nkey A\n", "t:2: A: \"unsigned\" goes with packed and zoned"},
      {"record 4\nfield A 4 text 2\nkey A\n", "t:2: A: a text field has no sign or scale"},
      {"record 4\nfield A 4 binary unsigned\nkey A\n", "t:2: A: a binary field has no sign or scale"},
      {"record 4\nfield A 4 packed 8\nkey A\n", "t:2: A: a scale of 8 is more than the field's 7 digits"},
      {"record 4\nfield A 4 zoned 5\nkey A\n", "t:2: A: a scale of 5 is more than the field's 4 digits"},
      {"record 4\nfield A 4 packed 2 unsigned\nkey A\n", "t:2: A: \"unsigned\" after the field's type"},
      {"record 4\nfield A 4 zoned -1\nkey A\n", "t:2: A: \"-1\" is not a scale"},
      {"record 1\nfield A 1 int 4\nkey A\n", "t:2: A: a scale of 4 is more digits than the field holds"},
      {"record 4\nfield 4A 4 text\nkey 4A\n", "t:2: \"4A\" is not a field name"},
      {"record 4\nfield A.B 4 text\nkey A.B\n", "t:2: \"A.B\" is not a field name"},
      {"record 8\nfield A 4 text\nfield A 4 text\nkey A\n", "t:3: a second field named A"},
      {"record 4\nrecord 4\nfield A 4 text\nkey A\n", "t:2: a second record line"},
      {"record 0\nfield A 4 text\nkey A\n", "t:1: expected: record LENGTH"},
      {"record 65536\nfield A 4 text\nkey A\n", "t:1: expected: record LENGTH"},
      {"record 4 5\nfield A 4 text\nkey A\n", "t:1: expected: record LENGTH"},
      {"record 8\nfield A 4 text\nkey A\nfield B 4 text\n", "t:4: the fields come before the keys"},
      {"record 4\nfield A 4 text\nkey A\nindex A\n", "t:4: unknown line \"index\""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    LayoutFile file;
    std::string error;
    EXPECT_FALSE(ParseLayoutFile(test.text, "t", &file, &error));
    EXPECT_NE(error.find(test.error), std::string::npos) << error;
  }
}

TEST(LayoutFile, StoredTextHasPlainLineEnds) {
  EXPECT_EQ(StoredLayoutText("\xEF\xBB\xBFrecord 4\r\nfield A 4 text\r\nkey A"),
            "record 4\nfield A 4 text\nkey A\n");
  EXPECT_EQ(StoredLayoutText("record 4\n# a\rb\n"), "record 4\n# a\rb\n");
  EXPECT_EQ(StoredLayoutText(""), "");
}

// Every record a file can hold: plain text where it loads back as the same
// bytes, else refused; the escaped form always, and back to the same bytes.
TEST(Layout, EscapedTextIsLosslessAndPlainTextRefusesWhatItWouldChange) {
  Layout layout;
  std::string error;
  ASSERT_TRUE(ParseLayout("4,6,2", &layout, &error)) << error;
  struct {
    std::string field1, field2;
    const char* plain;  // the plain line, or the refusal's words
    bool plain_ok;
    const char* escaped;
  } cases[] = {
      {"AB", "\x8e\x52\x93\x63", "AB\t山田\t", true, "AB\t山田\t"},
      {"\x95\x5c", "", "表\t\t", true, "表\t\t"},  // 0x5C as a second byte is no backslash
      {"A\tB", "", "field 1 holds a tab or a line end", false, "A\\tB\t\t"},
      {"\\", "a\r\n", "field 2 holds a tab or a line end", false, "\\\\\ta\\r\\n\t"},
      {"\\", "", "\\\t\t", true, "\\\\\t\t"},  // plain text keeps a backslash as it is
      {"\x87\x90", "", "field 1 holds a character that would load back as other bytes", false, "\\x87\\x90\t\t"},
      {"A", "\xed\x40X", "field 2 holds a character that would load back", false, "A\t\\xed\\x40X\t"},
      {"\x82", "", "field 1 is not CP932 text", false, "\\x82\t\t"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.escaped);
    std::string record = test.field1;
    record.resize(4, ' ');
    record += test.field2;
    record.resize(12, ' ');
    std::string line, back;
    EXPECT_EQ(RecordToLine(layout, record, &line, &error), test.plain_ok);
    if (test.plain_ok) EXPECT_EQ(line, test.plain);
    else EXPECT_NE(error.find(test.plain), std::string::npos) << error;
    const std::string escaped = RecordToEscapedLine(layout, record);
    EXPECT_EQ(escaped, test.escaped);
    ASSERT_TRUE(EscapedLineToRecord(layout, escaped, &back, &error)) << error;
    EXPECT_EQ(back, record);
  }
  std::string record;
  for (const char* bad : {"\\q\t\t", "\\x4\t\t", "\\xAB\t\t", "\\xg1\t\t", "A\t\t\\"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(EscapedLineToRecord(layout, bad, &record, &error));
    EXPECT_NE(error.find("unknown escape"), std::string::npos) << error;
  }
  EXPECT_FALSE(EscapedLineToRecord(layout, "\\x41\\x42\\x43\\x44\\x45\t\t", &record, &error));
  EXPECT_NE(error.find("field 1 is 5 bytes"), std::string::npos) << error;
}

// Binary fields are hex in the escaped form as in the plain one: their
// bytes are never escaped, trimmed or refused, whatever they hold.
TEST(Layout, BinaryFieldsAreHexInBothTextForms) {
  Layout layout;
  std::string error;
  ASSERT_TRUE(ParseLayout("3,x2,2", &layout, &error)) << error;
  struct {
    std::string record;
    const char* escaped;
    const char* plain;  // nullptr: refused
  } cases[] = {
      {std::string("a\tb\x09\\\\ ", 7), "a\\tb\t095c\t\\\\", nullptr},
      {std::string("abc\x0a\x0d  ", 7), "abc\t0a0d\t", "abc\t0a0d\t"},
      {std::string("   \x20\x20\x87\x90", 7), "\t2020\t\\x87\\x90", nullptr},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.escaped);
    EXPECT_EQ(RecordToEscapedLine(layout, test.record), test.escaped);
    std::string back, line;
    ASSERT_TRUE(EscapedLineToRecord(layout, test.escaped, &back, &error)) << error;
    EXPECT_EQ(back, test.record);
    EXPECT_EQ(RecordToLine(layout, test.record, &line, &error), test.plain != nullptr);
    if (test.plain) {
      EXPECT_EQ(line, test.plain);
    }
  }
  std::string record;
  ASSERT_TRUE(EscapedLineToRecord(layout, "abc\t0A0D\t", &record, &error)) << error;
  EXPECT_EQ(record, std::string("abc\x0a\x0d  ", 7));
  EXPECT_FALSE(EscapedLineToRecord(layout, "abc\t\\t0d\t", &record, &error));
  EXPECT_NE(error.find("field 2 is binary"), std::string::npos) << error;
}

}  // namespace
}  // namespace recman
