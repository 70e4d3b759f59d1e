// Texts of the modify task and its numbered record display.
// Shift_JIS bytes written as escapes; the comment above each shows the text.
#ifndef DEMO_MODIFY_TEXTS_H_
#define DEMO_MODIFY_TEXTS_H_

#include "text.h"

namespace custmenu {

// "修正するレコードの顧客コード :"
inline constexpr Text kModifyCodePrompt = MakeText("\x8F" "C\x90\xB3\x82\xB7\x82\xE9\x83\x8C\x83R\x81[\x83h\x82\xCC\x8C\xDA\x8Bq\x83R\x81[\x83h :");

// "該当データはありません"
inline constexpr Text kNoSuchRecord = MakeText("\x8AY\x93\x96\x83" "f\x81[\x83^\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1");

// "修正する項目番号 (1-7, 0=修正終了) :"
inline constexpr Text kFieldNumberPrompt = MakeText("\x8F" "C\x90\xB3\x82\xB7\x82\xE9\x8D\x80\x96\xDA\x94\xD4\x8D\x86 (1-7, 0=\x8F" "C\x90\xB3\x8FI\x97\xB9) :");

// "1. 顧客コード : "
inline constexpr Text kNumberedCustomerCode = MakeText("1. \x8C\xDA\x8Bq\x83R\x81[\x83h : ");

// "2. 氏名       : "
inline constexpr Text kNumberedCustomerName = MakeText("2. \x8E\x81\x96\xBC       : ");

// "3. フリガナ   : "
inline constexpr Text kNumberedFurigana = MakeText("3. \x83t\x83\x8A\x83K\x83i   : ");

// "4. 郵便番号   : "
inline constexpr Text kNumberedPostalCode = MakeText("4. \x97X\x95\xD6\x94\xD4\x8D\x86   : ");

// "5. 住所１     : "
inline constexpr Text kNumberedAddress1 = MakeText("5. \x8FZ\x8F\x8A\x82P     : ");

// "6. 住所２     : "
inline constexpr Text kNumberedAddress2 = MakeText("6. \x8FZ\x8F\x8A\x82Q     : ");

// "7. 生年月日   : "
inline constexpr Text kNumberedBirthDate = MakeText("7. \x90\xB6\x94N\x8C\x8E\x93\xFA   : ");

// "変更できません"
inline constexpr Text kCannotModify = MakeText("\x95\xCF\x8DX\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1");

// "変更されました"
inline constexpr Text kModified = MakeText("\x95\xCF\x8DX\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD");

// "修正を続けますか ? (Y/N) "
inline constexpr Text kModifyAgain = MakeText("\x8F" "C\x90\xB3\x82\xF0\x91\xB1\x82\xAF\x82\xDC\x82\xB7\x82\xA9 ? (Y/N) ");

}  // namespace custmenu

#endif  // DEMO_MODIFY_TEXTS_H_
