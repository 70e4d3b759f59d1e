// Texts of the add task. The entry prompts serve the field editor of the modify task too.
// Shift_JIS bytes written as escapes; the comment above each shows the text.
#ifndef DEMO_ADD_TEXTS_H_
#define DEMO_ADD_TEXTS_H_

#include "text.h"

namespace custmenu {

// "登録するレコードのデータを入力してください"
inline constexpr Text kAddHeading = MakeText("\x93o\x98^\x82\xB7\x82\xE9\x83\x8C\x83R\x81[\x83h\x82\xCC\x83" "f\x81[\x83^\x82\xF0\x93\xFC\x97\xCD\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2");

// "項目の後の数字は最大バイト数です"
inline constexpr Text kAddWidthNote = MakeText("\x8D\x80\x96\xDA\x82\xCC\x8C\xE3\x82\xCC\x90\x94\x8E\x9A\x82\xCD\x8D\xC5\x91\xE5\x83o\x83" "C\x83g\x90\x94\x82\xC5\x82\xB7");

// "顧客コード (6) :"
inline constexpr Text kEntryCustomerCode = MakeText("\x8C\xDA\x8Bq\x83R\x81[\x83h (6) :");

// "氏名 (14) :"
inline constexpr Text kEntryCustomerName = MakeText("\x8E\x81\x96\xBC (14) :");

// "フリガナ (10) :"
inline constexpr Text kEntryFurigana = MakeText("\x83t\x83\x8A\x83K\x83i (10) :");

// "郵便番号 (8) :"
inline constexpr Text kEntryPostalCode = MakeText("\x97X\x95\xD6\x94\xD4\x8D\x86 (8) :");

// "住所１ (30) :"
inline constexpr Text kEntryAddress1 = MakeText("\x8FZ\x8F\x8A\x82P (30) :");

// "住所２ (30) :"
inline constexpr Text kEntryAddress2 = MakeText("\x8FZ\x8F\x8A\x82Q (30) :");

// "生年月日 [西暦YYYY.MM.DD] (10) :"
inline constexpr Text kEntryBirthDate = MakeText("\x90\xB6\x94N\x8C\x8E\x93\xFA [\x90\xBC\x97\xEFYYYY.MM.DD] (10) :");

// "登録できません"
inline constexpr Text kCannotAdd = MakeText("\x93o\x98^\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1");

// "登録されました"
inline constexpr Text kAdded = MakeText("\x93o\x98^\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD");

// "登録を続けますか ? (Y/N) "
inline constexpr Text kAddAgain = MakeText("\x93o\x98^\x82\xF0\x91\xB1\x82\xAF\x82\xDC\x82\xB7\x82\xA9 ? (Y/N) ");

}  // namespace custmenu

#endif  // DEMO_ADD_TEXTS_H_
