// DeleteRecords: one pass of the delete task; ConfirmAndDelete runs only for a
// record that was found.
#include <cstring>

#include "console.h"
#include "delete_texts.h"
#include "program_storage.h"
#include "record_call.h"
#include "tasks.h"

namespace custmenu {
namespace {

// Relies on the lookup in DeleteRecords having just succeeded; no other record call comes between
// that lookup and the delete.
void ConfirmAndDelete() {
  ShowRecord();
  ShowPrompt(kConfirmDelete);
  if (!AskYesNo()) return;
  RecordCall(storage.OpDelete, storage.KeyNumber);
  if (storage.CallStatus != 0) {
    ShowLine(kCannotDelete);
    ReportStatus();
  } else {
    ShowLine(kDeleted);
  }
}

}  // namespace

void DeleteRecords() {
  // OpenDataFile leaves the file path in this shared buffer, so it is blanked before the code is
  // typed.
  std::memset(storage.KeyBuffer, ' ', sizeof storage.KeyBuffer);
  ShowPrompt(kDeleteCodePrompt);
  AcceptText(storage.KeyBuffer, sizeof storage.KeyBuffer);
  storage.DataLength = kRecordLength;
  storage.KeyNumber = 0;
  RecordCall(storage.OpGetEqual, storage.KeyNumber);
  // Any nonzero status lands here, and ReportStatus shows which one it was.
  if (storage.CallStatus != 0) {
    ShowLine(kDeleteNoSuchRecord);
    ReportStatus();
  } else {
    ConfirmAndDelete();
  }
  ShowPrompt(kDeleteAgain);
  if (!AskYesNo()) storage.TaskEndFlag = '1';
}

}  // namespace custmenu
