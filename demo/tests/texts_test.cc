// Every text the program shows, against the byte length it must have. A wrong
// escape, a lost blank or a character outside Shift_JIS changes the length.
#include <gtest/gtest.h>

#include <cstring>

#include "add_texts.h"
#include "console_texts.h"
#include "delete_texts.h"
#include "lifecycle_texts.h"
#include "modify_texts.h"
#include "search_texts.h"
#include "shift_jis.h"

namespace custmenu {
namespace {

// Checks the program's fixed texts as raw bytes, without a console. A table pairs texts with
// hand-written lengths, and the first test walks it to compare lengths and find characters cut in
// half. The other tests cover what a length cannot show: the column of the colon in two label
// sets, the bounds of the banner and the exact bytes of the data file path. They share only
// constants, so their order does not matter.
struct Expected {
  const char* name;
  Text text;
  std::size_t length;
};

// Lengths count bytes, with blanks at either end included. "search key 1" is three ASCII bytes and
// five double-byte characters, 3 + 10 = 13; a half-width katakana counts as one. A changed text
// needs its new length here.
const Expected kTexts[] = {
    {"status prompt", kStatusPrompt, 9},
    {"label 1", kLabelCustomerCode, 13},
    {"label 2", kLabelCustomerName, 13},
    {"label 3", kLabelFurigana, 13},
    {"label 4", kLabelPostalCode, 13},
    {"label 5", kLabelAddress1, 13},
    {"label 6", kLabelAddress2, 13},
    {"label 7", kLabelBirthDate, 13},
    {"start", kStartText, 50},
    {"cannot open", kCannotOpen, 28},
    {"cannot close", kCannotClose, 34},
    {"cannot stop", kCannotStop, 14},
    {"data file path", kDataFilePath, 40},
    {"empty line", kEmptyLine, 1},
    {"menu title", kMenuTitle, 33},
    {"menu 1", kMenuAdd, 25},
    {"menu 2", kMenuModify, 37},
    {"menu 3", kMenuDelete, 37},
    {"menu 4", kMenuSearch, 19},
    {"menu 5", kMenuEnd, 19},
    {"menu prompt", kMenuPrompt, 30},
    {"add heading", kAddHeading, 42},
    {"add width note", kAddWidthNote, 32},
    {"entry 1", kEntryCustomerCode, 16},
    {"entry 2", kEntryCustomerName, 11},
    {"entry 3", kEntryFurigana, 15},
    {"entry 4", kEntryPostalCode, 14},
    {"entry 5", kEntryAddress1, 13},
    {"entry 6", kEntryAddress2, 13},
    {"entry 7", kEntryBirthDate, 32},
    {"cannot add", kCannotAdd, 14},
    {"added", kAdded, 14},
    {"add again", kAddAgain, 25},
    {"modify code prompt", kModifyCodePrompt, 30},
    {"no such record", kNoSuchRecord, 22},
    {"field number prompt", kFieldNumberPrompt, 36},
    {"numbered 1", kNumberedCustomerCode, 16},
    {"numbered 2", kNumberedCustomerName, 16},
    {"numbered 3", kNumberedFurigana, 16},
    {"numbered 4", kNumberedPostalCode, 16},
    {"numbered 5", kNumberedAddress1, 16},
    {"numbered 6", kNumberedAddress2, 16},
    {"numbered 7", kNumberedBirthDate, 16},
    {"cannot modify", kCannotModify, 14},
    {"modified", kModified, 14},
    {"modify again", kModifyAgain, 25},
    {"delete code prompt", kDeleteCodePrompt, 30},
    {"delete: no such record", kDeleteNoSuchRecord, 22},
    {"confirm delete", kConfirmDelete, 19},
    {"cannot delete", kCannotDelete, 14},
    {"deleted", kDeleted, 14},
    {"delete again", kDeleteAgain, 25},
    {"search heading", kSearchHeading, 26},
    {"search blank line", kSearchBlankLine, 1},
    {"search key 1", kSearchKeyCode, 13},
    {"search key 2", kSearchKeyFurigana, 11},
    {"search key 3", kSearchKeyBirthDate, 11},
    {"search key prompt", kSearchKeyPrompt, 38},
    {"search start prompt", kSearchStartPrompt, 36},
    {"cannot search", kCannotSearch, 14},
    {"navigation 1", kNavigationKeys1, 38},
    {"navigation 2", kNavigationKeys2, 26},
};

TEST(Texts, EachHasItsByteLengthAndNoHalfCharacter) {
  for (const Expected& e : kTexts) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.text.length, e.length);
    // MakeText leaves the literal's terminator out of the length, so strlen agrees only if no zero
    // comes earlier.
    EXPECT_EQ(std::strlen(e.text.bytes), e.text.length) << "a zero byte inside the text";
    // The scan steps over a trail byte together with its lead byte. If a 13-byte text ended in a
    // lead byte, i would finish at 14 and fail the check below.
    std::size_t i = 0;
    while (i < e.text.length) i += IsLeadByte(static_cast<unsigned char>(e.text.bytes[i])) ? 2 : 1;
    EXPECT_EQ(i, e.text.length) << "the last character is cut";
  }
}

TEST(Texts, LabelsLineTheirColonsUp) {
  for (Text label : {kLabelCustomerCode, kLabelCustomerName, kLabelFurigana, kLabelPostalCode,
                     kLabelAddress1, kLabelAddress2, kLabelBirthDate}) {
    // A colon is 0x3A, below the range of Shift_JIS trail bytes, so a match cannot be half a
    // character.
    EXPECT_EQ(label.bytes[11], ':');
  }
  for (Text label : {kNumberedCustomerCode, kNumberedCustomerName, kNumberedFurigana,
                     kNumberedPostalCode, kNumberedAddress1, kNumberedAddress2,
                     kNumberedBirthDate}) {
    EXPECT_EQ(label.bytes[14], ':');
  }
}

TEST(Texts, BannerFitsOneLine) {
  // The banner is held to bounds, not to an exact length.
  EXPECT_GE(kBanner.length, 1u);
  EXPECT_LE(kBanner.length, 60u);
}

TEST(Texts, DataFilePathIsTheRelativePathAndThreeBlanks) {
  // The explicit length brings the blanks into the comparison: 37 bytes of path and 3 blanks make
  // the table's 40.
  EXPECT_EQ(std::string(kDataFilePath.bytes, kDataFilePath.length),
            "..\\..\\..\\..\\SAMPLEDATA\\SAMPLEDATA.MKD   ");
}

}  // namespace
}  // namespace custmenu
