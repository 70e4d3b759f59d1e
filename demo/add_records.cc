// AddRecords: one pass of the add task.
#include <cstring>

#include "add_texts.h"
#include "console.h"
#include "entry_prompts.h"
#include "program_storage.h"
#include "record_call.h"
#include "tasks.h"

namespace custmenu {

void EnterField(int number) {
  // Fields count from 1 and both tables from 0: field 4 takes kEntryPrompts[3] and the width in
  // kFieldSlots[3].
  ShowPrompt(kEntryPrompts[number - 1]);
  AcceptText(FieldBytes(storage.CustomerRecord, number), kFieldSlots[number - 1].width);
}

void AddRecords() {
  ShowLine(kAddHeading);
  ShowLine(kAddWidthNote);
  std::memset(&storage.CustomerRecord, ' ', sizeof storage.CustomerRecord);
  for (int field = 1; field <= kFieldCount; ++field) EnterField(field);
  // Set on each pass, because OpenDataFile leaves the length at 0.
  storage.DataLength = kRecordLength;
  storage.KeyNumber = 0;
  RecordCall(storage.OpInsert, storage.KeyNumber);
  if (storage.CallStatus != 0) {
    ShowLine(kCannotAdd);
    ReportStatus();
  } else {
    ShowLine(kAdded);
  }
  ShowPrompt(kAddAgain);
  // MainMenu calls AddRecords again until this flag is '1'.
  if (!AskYesNo()) storage.TaskEndFlag = '1';
}

}  // namespace custmenu
