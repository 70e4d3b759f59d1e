// ModifyRecords: one pass of the modify task, with its field editor
// (EditOneField, ShowNumberedRecord) and the update (RewriteRecord).
#include <cstring>

#include "console.h"
#include "entry_prompts.h"
#include "modify_texts.h"
#include "program_storage.h"
#include "record_call.h"
#include "tasks.h"

namespace custmenu {
namespace {

// The order must follow the field numbers, since ShowNumberedRecord pairs label field - 1 with
// that field's bytes.
constexpr Text kNumberedLabels[kFieldCount] = {
    kNumberedCustomerCode, kNumberedCustomerName, kNumberedFurigana, kNumberedPostalCode,
    kNumberedAddress1,     kNumberedAddress2,     kNumberedBirthDate};

void ShowNumberedRecord() {
  for (int field = 1; field <= kFieldCount; ++field) {
    ShowPrompt(kNumberedLabels[field - 1]);
    ShowLine(FieldBytes(storage.CustomerRecord, field), kFieldSlots[field - 1].width);
  }
}

// One turn: any answer but 1 to 7 changes nothing; "0" ends the editing.
void EditOneField() {
  ShowNumberedRecord();
  ShowPrompt(kFieldNumberPrompt);
  AcceptChoice();
  if (storage.MenuChoice >= '1' && storage.MenuChoice <= '7') {
    // The digit becomes a field number by subtraction: '3' - '0' is 3, whose width is in
    // kFieldSlots[2].
    int field = storage.MenuChoice - '0';
    // The old value is gone before the prompt appears, so an empty answer clears the field rather
    // than keeping it.
    std::memset(FieldBytes(storage.CustomerRecord, field), ' ', kFieldSlots[field - 1].width);
    EnterField(field);
  }
}

// Runs once the editing ends, even when '0' was the first answer and no field was changed.
void RewriteRecord() {
  storage.KeyNumber = 0;
  storage.DataLength = kRecordLength;
  RecordCall(storage.OpUpdate, storage.KeyNumber);
  if (storage.CallStatus != 0) {
    ShowLine(kCannotModify);
    ReportStatus();
  } else {
    ShowLine(kModified);
  }
}

}  // namespace

void ModifyRecords() {
  std::memset(storage.KeyBuffer, ' ', sizeof storage.KeyBuffer);
  ShowPrompt(kModifyCodePrompt);
  AcceptText(storage.KeyBuffer, sizeof storage.KeyBuffer);
  storage.DataLength = kRecordLength;
  storage.KeyNumber = 0;
  RecordCall(storage.OpGetEqual, storage.KeyNumber);
  if (storage.CallStatus != 0) {
    ShowLine(kNoSuchRecord);
    ReportStatus();
  } else {
    // MenuChoice is shared with MainMenu, which has already branched on it and resets it before
    // reading again. Starting from '9' rather than '0' makes the editor run at least once.
    storage.MenuChoice = '9';
    while (storage.MenuChoice != '0') EditOneField();
    RewriteRecord();
  }
  ShowPrompt(kModifyAgain);
  if (!AskYesNo()) storage.TaskEndFlag = '1';
}

}  // namespace custmenu
