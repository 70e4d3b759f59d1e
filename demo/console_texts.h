// Texts of the status report and the labels of the record display.
// Shift_JIS bytes written as escapes; the comment above each shows the text.
#ifndef DEMO_CONSOLE_TEXTS_H_
#define DEMO_CONSOLE_TEXTS_H_

#include "text.h"

namespace custmenu {

// "STATUS = "
inline constexpr Text kStatusPrompt = MakeText("STATUS = ");

// "顧客コード : "
inline constexpr Text kLabelCustomerCode = MakeText("\x8C\xDA\x8Bq\x83R\x81[\x83h : ");

// "氏名       : "
inline constexpr Text kLabelCustomerName = MakeText("\x8E\x81\x96\xBC       : ");

// "フリガナ   : "
inline constexpr Text kLabelFurigana = MakeText("\x83t\x83\x8A\x83K\x83i   : ");

// "郵便番号   : "
inline constexpr Text kLabelPostalCode = MakeText("\x97X\x95\xD6\x94\xD4\x8D\x86   : ");

// "住所１     : "
inline constexpr Text kLabelAddress1 = MakeText("\x8FZ\x8F\x8A\x82P     : ");

// "住所２     : "
inline constexpr Text kLabelAddress2 = MakeText("\x8FZ\x8F\x8A\x82Q     : ");

// "生年月日   : "
inline constexpr Text kLabelBirthDate = MakeText("\x90\xB6\x94N\x8C\x8E\x93\xFA   : ");

}  // namespace custmenu

#endif  // DEMO_CONSOLE_TEXTS_H_
