// Text to record and back through the platform's CP932 converter (iconv
// natively, the system's code page 932 on Windows): both must agree on the
// bytes, and both must refuse what has no exact CP932 form.
#include <gtest/gtest.h>

#include <string>

#include "codepage.h"
#include "layout.h"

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
}

}  // namespace
}  // namespace recman
