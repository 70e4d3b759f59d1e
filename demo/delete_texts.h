// Texts of the delete task.
// Shift_JIS bytes written as escapes; the comment above each shows the text.
#ifndef DEMO_DELETE_TEXTS_H_
#define DEMO_DELETE_TEXTS_H_

#include "text.h"

namespace custmenu {

// "削除するレコードの顧客コード :"
inline constexpr Text kDeleteCodePrompt = MakeText("\x8D\xED\x8F\x9C\x82\xB7\x82\xE9\x83\x8C\x83R\x81[\x83h\x82\xCC\x8C\xDA\x8Bq\x83R\x81[\x83h :");

// "該当データはありません"
inline constexpr Text kDeleteNoSuchRecord = MakeText("\x8AY\x93\x96\x83" "f\x81[\x83^\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1");

// "削除しますか (Y/N) "
inline constexpr Text kConfirmDelete = MakeText("\x8D\xED\x8F\x9C\x82\xB5\x82\xDC\x82\xB7\x82\xA9 (Y/N) ");

// "削除できません"
inline constexpr Text kCannotDelete = MakeText("\x8D\xED\x8F\x9C\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1");

// "削除されました"
inline constexpr Text kDeleted = MakeText("\x8D\xED\x8F\x9C\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD");

// "削除を続けますか ? (Y/N) "
inline constexpr Text kDeleteAgain = MakeText("\x8D\xED\x8F\x9C\x82\xF0\x91\xB1\x82\xAF\x82\xDC\x82\xB7\x82\xA9 ? (Y/N) ");

}  // namespace custmenu

#endif  // DEMO_DELETE_TEXTS_H_
