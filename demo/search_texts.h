// Texts of the key-ordered search and its navigation prompt.
// Shift_JIS bytes written as escapes; the comment above each shows the text.
#ifndef DEMO_SEARCH_TEXTS_H_
#define DEMO_SEARCH_TEXTS_H_

#include "text.h"

namespace custmenu {

// "データをキー順に検索します"
inline constexpr Text kSearchHeading = MakeText("\x83" "f\x81[\x83^\x82\xF0\x83L\x81[\x8F\x87\x82\xC9\x8C\x9F\x8D\xF5\x82\xB5\x82\xDC\x82\xB7");

// " "
inline constexpr Text kSearchBlankLine = MakeText(" ");

// "1. 顧客コード"
inline constexpr Text kSearchKeyCode = MakeText("1. \x8C\xDA\x8Bq\x83R\x81[\x83h");

// "2. フリガナ"
inline constexpr Text kSearchKeyFurigana = MakeText("2. \x83t\x83\x8A\x83K\x83i");

// "3. 生年月日"
inline constexpr Text kSearchKeyBirthDate = MakeText("3. \x90\xB6\x94N\x8C\x8E\x93\xFA");

// "検索するキーを指定してください (1-3) :"
inline constexpr Text kSearchKeyPrompt = MakeText("\x8C\x9F\x8D\xF5\x82\xB7\x82\xE9\x83L\x81[\x82\xF0\x8Ew\x92\xE8\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2 (1-3) :");

// "検索を開始する値を入力してください :"
inline constexpr Text kSearchStartPrompt = MakeText("\x8C\x9F\x8D\xF5\x82\xF0\x8AJ\x8En\x82\xB7\x82\xE9\x92l\x82\xF0\x93\xFC\x97\xCD\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2 :");

// "検索できません"
inline constexpr Text kCannotSearch = MakeText("\x8C\x9F\x8D\xF5\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1");

// "[N] 次ﾚｺｰﾄﾞ [P] 前ﾚｺｰﾄﾞ [F] 先頭ﾚｺｰﾄﾞ "
inline constexpr Text kNavigationKeys1 = MakeText("[N] \x8E\x9F\xDA\xBA\xB0\xC4\xDE [P] \x91O\xDA\xBA\xB0\xC4\xDE [F] \x90\xE6\x93\xAA\xDA\xBA\xB0\xC4\xDE ");

// "[L] 最終ﾚｺｰﾄﾞ [X] 検索終了"
inline constexpr Text kNavigationKeys2 = MakeText("[L] \x8D\xC5\x8FI\xDA\xBA\xB0\xC4\xDE [X] \x8C\x9F\x8D\xF5\x8FI\x97\xB9");

}  // namespace custmenu

#endif  // DEMO_SEARCH_TEXTS_H_
