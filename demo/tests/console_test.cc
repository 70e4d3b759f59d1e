// The console primitives over the Linux edge, with scripted input and captured
// output: fixed-width accepts, the status report, and the conversion between
// the program's Shift_JIS and a UTF-8 terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "console.h"
#include "console_posix.h"
#include "console_texts.h"
#include "lifecycle_texts.h"
#include "program_storage.h"

namespace custmenu {
namespace {

// The program's own storage with a console over two temporary files.
class ScriptedConsole {
 public:
  ScriptedConsole(const std::string& input, bool utf8_terminal)
      : in_(std::tmpfile()), out_(std::tmpfile()) {
    std::fwrite(input.data(), 1, input.size(), in_);
    std::rewind(in_);
    edge_ = MakeStreamConsole(in_, out_, utf8_terminal);
    UseConsole(*edge_);
    SetEndOfInputAction(nullptr);
    storage = InitialStorage();
  }
  ~ScriptedConsole() {
    std::fclose(in_);
    std::fclose(out_);
  }
  std::string Output() {
    std::fflush(out_);
    std::rewind(out_);
    std::string all;
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out_)) > 0) all.append(buffer, n);
    return all;
  }

 private:
  std::FILE* in_;
  std::FILE* out_;
  std::unique_ptr<ConsoleEdge> edge_;
};

std::string Field(const char* item, std::size_t width) { return std::string(item, width); }

// "山田太郎" in CP932 and in UTF-8.
const std::string kYamadaSjis = "\x8E\x52\x93\x63\x91\xBE\x98\x59";
const std::string kYamadaUtf8 = "\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E";

TEST(AcceptText, StoresAtMostTheWidthAndDropsTheRestOfTheLine) {
  struct Case {
    const char* typed;
    std::size_t width;
    std::string stored;
  };
  const Case cases[] = {
      {"", 6, "      "},
      {"A1", 6, "A1    "},
      {"ABCDEF", 6, "ABCDEF"},
      {"ABCDEFGHIJ", 6, "ABCDEF"},
      {" lead", 6, " lead "},
      // Shift_JIS: width inside a double-byte character leaves a blank.
      {"\x8E\x52\x93\x63\x91\xBE", 5, "\x8E\x52\x93\x63 "},
      {"A\x8E\x52", 2, "A "},
      // A trail byte that looks like ASCII ('\\', 0x5C) is not taken for a character.
      {"\x83\x5C\x83\x5C", 3, "\x83\x5C "},
      {"\xB1\xB2\xB3", 2, "\xB1\xB2"},  // half-width katakana: one byte each
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ScriptedConsole console(std::string(c.typed) + "\nnext line\n", false);
    char item[16];
    std::memset(item, '#', sizeof item);
    AcceptText(item, c.width);
    EXPECT_EQ(Field(item, c.width), c.stored);
    EXPECT_EQ(item[c.width], '#') << "wrote past the width";
    char next[9];
    AcceptText(next, sizeof next);
    EXPECT_EQ(Field(next, sizeof next), "next line") << "the rest of a long line leaked on";
  }
}

TEST(AcceptChoice, DigitsStayAnythingElseBecomesNine) {
  const std::pair<const char*, char> cases[] = {
      {"3", '3'}, {"0", '0'}, {"12", '1'}, {"x", '9'}, {"", '9'}, {" 1", '9'},
      {"\x82\x50", '9'},  // a full-width one
  };
  for (const auto& [typed, choice] : cases) {
    SCOPED_TRACE(typed);
    ScriptedConsole console(std::string(typed) + "\n", false);
    AcceptChoice();
    EXPECT_EQ(storage.MenuChoice, choice);
  }
}

TEST(AskYesNo, OnlyAFirstYIsYes) {
  const std::pair<const char*, bool> cases[] = {
      {"Y", true}, {"y", true}, {"yes", true}, {"YES", true}, {"N", false},
      {"n", false}, {" ", false}, {"", false}, {"x", false}, {" y", false},
  };
  for (const auto& [typed, yes] : cases) {
    SCOPED_TRACE(typed);
    ScriptedConsole console(std::string(typed) + "\n", false);
    EXPECT_EQ(AskYesNo(), yes);
  }
}

TEST(ReportStatus, ShowsFourLowOrderDigitsAndWaitsForOneLine) {
  const std::pair<std::uint16_t, const char*> cases[] = {
      {4, "STATUS = 0004\n"}, {12345, "STATUS = 2345\n"}, {0, "STATUS = 0000\n"},
      {65535, "STATUS = 5535\n"}};
  for (const auto& [status, shown] : cases) {
    SCOPED_TRACE(status);
    ScriptedConsole console("whatever is typed\nafter\n", false);
    storage.CallStatus = status;
    ReportStatus();
    EXPECT_EQ(console.Output(), shown);
    char next[5];
    AcceptText(next, sizeof next);
    EXPECT_EQ(Field(next, sizeof next), "after") << "the wait must take exactly one line";
  }
}

TEST(ShowRecord, ShowsEveryFieldAtFullWidth) {
  ScriptedConsole console("", false);
  std::memset(&storage.CustomerRecord, ' ', sizeof storage.CustomerRecord);
  std::memcpy(storage.CustomerRecord.CustomerCode, "C1", 2);
  std::memcpy(storage.CustomerRecord.BirthDate, "1999.12.31", 10);
  ShowRecord();
  std::string expected;
  const Text labels[] = {kLabelCustomerCode, kLabelCustomerName, kLabelFurigana, kLabelPostalCode,
                         kLabelAddress1,     kLabelAddress2,     kLabelBirthDate};
  const std::string fields[] = {"C1    ",          std::string(14, ' '), std::string(10, ' '),
                                std::string(8, ' '), std::string(30, ' '), std::string(30, ' '),
                                "1999.12.31"};
  for (int i = 0; i < 7; ++i) expected += std::string(labels[i].bytes, labels[i].length) + fields[i] + "\n";
  EXPECT_EQ(console.Output(), expected);
}

int end_actions = 0;
void CountEndOfInput() { ++end_actions; }

TEST(EndOfInput, ActionRunsOnceThenAcceptsReturnBlanks) {
  ScriptedConsole console("only line", false);  // no line end: still a line
  end_actions = 0;
  SetEndOfInputAction(CountEndOfInput);
  char item[9];
  AcceptText(item, sizeof item);
  EXPECT_EQ(Field(item, sizeof item), "only line");
  EXPECT_EQ(end_actions, 0);
  ShowPrompt(kMenuPrompt);
  AcceptText(item, sizeof item);
  EXPECT_EQ(Field(item, sizeof item), std::string(9, ' '));
  EXPECT_EQ(end_actions, 1);
  AcceptChoice();
  EXPECT_EQ(storage.MenuChoice, '9');
  EXPECT_EQ(end_actions, 1);
  // Nothing follows the last prompt unless more is shown; then the prompt's
  // line is ended first, once, so that the output starts a line of its own.
  const std::string prompt(kMenuPrompt.bytes, kMenuPrompt.length);
  EXPECT_EQ(console.Output(), prompt);
  ShowLine(kStatusPrompt);
  ShowLine(kStatusPrompt);
  const std::string status(kStatusPrompt.bytes, kStatusPrompt.length);
  EXPECT_EQ(console.Output(), prompt + "\n" + status + "\n" + status + "\n");
}

TEST(Utf8Terminal, OutputIsConvertedWithTheWindowsTable) {
  ScriptedConsole console("", true);
  ShowPrompt(kStatusPrompt);
  ShowLine(kYamadaSjis.data(), kYamadaSjis.size());
  // 0x5C stays a backslash (not a yen sign); "ソ" ends in 0x5C; NEC row 13 "①".
  ShowLine("\\\x83\x5C\x87\x40", 5);
  // A byte that is no character shows as '?' and the rest still comes out.
  ShowLine("A\x80" "B", 3);
  EXPECT_EQ(console.Output(), "STATUS = " + kYamadaUtf8 + "\n\\\xE3\x82\xBD\xE2\x91\xA0\nA?B\n");
}

TEST(Utf8Terminal, InputIsConvertedBeforeTheWidthIsApplied) {
  struct Case {
    const char* name;
    std::string typed;
    std::size_t width;
    std::string stored;
  };
  const Case cases[] = {
      {"fits", kYamadaUtf8, 10, kYamadaSjis + "  "},
      {"cut inside a character", kYamadaUtf8, 5, kYamadaSjis.substr(0, 4) + " "},
      {"half-width katakana", "\xEF\xBD\xBB\xEF\xBE\x84\xEF\xBD\xB3", 4, "\xBB\xC4\xB3 "},
      {"not in CP932: kept as far as it converts", "ab\xF0\x9F\x98\x80" "cd", 6, "ab    "},
      {"broken UTF-8: kept as far as it converts", "ab\xFF" "cd", 6, "ab    "},
      {"cut UTF-8 at the line end", "a\xE5\xB1", 4, "a   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConsole console(c.typed + "\n", true);
    char item[16];
    AcceptText(item, c.width);
    EXPECT_EQ(Field(item, c.width), c.stored);
  }
}

TEST(CLocale, BytesPassUnchanged) {
  ScriptedConsole console(kYamadaSjis + "\r\n", false);
  char item[8];
  AcceptText(item, sizeof item);
  EXPECT_EQ(Field(item, sizeof item), kYamadaSjis) << "a CR before the line end is no input";
  ShowLine(item, sizeof item);
  EXPECT_EQ(console.Output(), kYamadaSjis + "\n");
}

}  // namespace
}  // namespace custmenu
