// Texts of the start, the main menu and the end of the run, and the data-file path.
// Shift_JIS bytes written as escapes; the comment above each shows the text.
#ifndef DEMO_LIFECYCLE_TEXTS_H_
#define DEMO_LIFECYCLE_TEXTS_H_

#include "text.h"

namespace custmenu {

// "リターンキーを押してプログラムを開始して下さい。  "
inline constexpr Text kStartText = MakeText("\x83\x8A\x83^\x81[\x83\x93\x83L\x81[\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xF0\x8AJ\x8En\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2\x81" "B  ");

// "ファイルをオープンできません"
inline constexpr Text kCannotOpen = MakeText("\x83t\x83@\x83" "C\x83\x8B\x82\xF0\x83I\x81[\x83v\x83\x93\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1");

// "ファイルを正しくクローズできません"
inline constexpr Text kCannotClose = MakeText("\x83t\x83@\x83" "C\x83\x8B\x82\xF0\x90\xB3\x82\xB5\x82\xAD\x83N\x83\x8D\x81[\x83Y\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1");

// "STOPできません"
inline constexpr Text kCannotStop = MakeText("STOP\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1");

// "..\..\..\..\SAMPLEDATA\SAMPLEDATA.MKD   "
inline constexpr Text kDataFilePath = MakeText("..\\..\\..\\..\\SAMPLEDATA\\SAMPLEDATA.MKD   ");

// " "
inline constexpr Text kEmptyLine = MakeText(" ");

// "CUSTMENU - Japanese customer file demo over RECLINK64"
inline constexpr Text kBanner = MakeText("CUSTMENU - Japanese customer file demo over RECLINK64");

// "<<< 顧客管理 デモ・プログラム >>>"
inline constexpr Text kMenuTitle = MakeText("<<< \x8C\xDA\x8Bq\x8A\xC7\x97\x9D \x83" "f\x83\x82\x81" "E\x83v\x83\x8D\x83O\x83\x89\x83\x80 >>>");

// "  1. 新しいレコードの追加"
inline constexpr Text kMenuAdd = MakeText("  1. \x90V\x82\xB5\x82\xA2\x83\x8C\x83R\x81[\x83h\x82\xCC\x92\xC7\x89\xC1");

// "  2. 既存レコードの修正（コード指定）"
inline constexpr Text kMenuModify = MakeText("  2. \x8A\xF9\x91\xB6\x83\x8C\x83R\x81[\x83h\x82\xCC\x8F" "C\x90\xB3\x81i\x83R\x81[\x83h\x8Ew\x92\xE8\x81j");

// "  3. 既存レコードの削除（コード指定）"
inline constexpr Text kMenuDelete = MakeText("  3. \x8A\xF9\x91\xB6\x83\x8C\x83R\x81[\x83h\x82\xCC\x8D\xED\x8F\x9C\x81i\x83R\x81[\x83h\x8Ew\x92\xE8\x81j");

// "  4. レコードの検索"
inline constexpr Text kMenuSearch = MakeText("  4. \x83\x8C\x83R\x81[\x83h\x82\xCC\x8C\x9F\x8D\xF5");

// "  5. プログラム終了"
inline constexpr Text kMenuEnd = MakeText("  5. \x83v\x83\x8D\x83O\x83\x89\x83\x80\x8FI\x97\xB9");

// "番号を入力してください (1-5) :"
inline constexpr Text kMenuPrompt = MakeText("\x94\xD4\x8D\x86\x82\xF0\x93\xFC\x97\xCD\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2 (1-5) :");

}  // namespace custmenu

#endif  // DEMO_LIFECYCLE_TEXTS_H_
