/*
 * Drives the run from the start message to the process exit. MainProcedure opens the data file,
 * repeats MainMenu until ProgramEndFlag is '1', then closes the file and exits with ReturnCode.
 * MainMenu turns one digit into a task and repeats that task until it sets TaskEndFlag. The
 * end-of-input action follows the state of the file: before the open it just exits, while the menu
 * runs it closes the file first.
 */
#include "lifecycle.h"

#include <cstring>

#include "console.h"
#include "console_edge.h"
#include "lifecycle_texts.h"
#include "program_storage.h"
#include "record_call.h"
#include "tasks.h"

namespace custmenu {
namespace {

// Input ended while the file is open: end the run as choice 5 does. The close
// may still report a failure; its waits return at once.
void CloseAndEndRun() {
  SetEndOfInputAction(nullptr);
  CloseDataFile();
  EndRun();
}

void WaitForReturn() {
  char discarded = ' ';
  AcceptChar(discarded);
}

}  // namespace

void EndRun() { EndProcess(storage.ReturnCode); }

void MainProcedure() {
  std::memcpy(storage.StartMessage, kStartText.bytes, sizeof storage.StartMessage);
  // Before any record call ReturnCode is 0; after a failed open it is the open's status.
  SetEndOfInputAction(EndRun);
  ShowStartMessage();
  OpenDataFile();
  SetEndOfInputAction(CloseAndEndRun);
  while (storage.ProgramEndFlag != '1') MainMenu();
  // Removed before the close, so that input ending at a ReportStatus wait inside CloseDataFile
  // cannot start a second close.
  SetEndOfInputAction(nullptr);
  CloseDataFile();
  EndRun();
}

void ShowStartMessage() {
  ShowLine(storage.StartMessage, sizeof storage.StartMessage);
  WaitForReturn();
}

void OpenDataFile() {
  storage.DataLength = 0;
  // The path must fit in KeyBuffer; the blanks after it overwrite the rest of the buffer.
  std::memcpy(storage.KeyBuffer, kDataFilePath.bytes, kDataFilePath.length);
  std::memset(storage.KeyBuffer + kDataFilePath.length, ' ',
              sizeof storage.KeyBuffer - kDataFilePath.length);
  RecordCall(storage.OpOpen, storage.OpenMode);
  if (storage.CallStatus != 0) {
    ShowLine(kCannotOpen);
    ReportStatus();
    EndRun();
  }
}

void MainMenu() {
  ShowMainMenu();
  storage.MenuChoice = '0';
  // The previous task left '1' here, which would keep the next task's loop from running at all.
  storage.TaskEndFlag = '0';
  while (storage.MenuChoice == '0' || storage.MenuChoice > '5') AcceptChoice();
  switch (storage.MenuChoice) {
    case '1':
      while (storage.TaskEndFlag != '1') AddRecords();
      break;
    case '2':
      while (storage.TaskEndFlag != '1') ModifyRecords();
      break;
    case '3':
      while (storage.TaskEndFlag != '1') DeleteRecords();
      break;
    case '4':
      while (storage.TaskEndFlag != '1') SearchRecords();
      break;
    case '5':
      storage.ProgramEndFlag = '1';
      break;
  }
}

void ShowMainMenu() {
  ShowLine(kEmptyLine);
  ShowLine(kBanner);
  ShowLine(kEmptyLine);
  ShowLine(kMenuTitle);
  ShowLine(kEmptyLine);
  ShowLine(kMenuAdd);
  ShowLine(kMenuModify);
  ShowLine(kMenuDelete);
  ShowLine(kMenuSearch);
  ShowLine(kMenuEnd);
  ShowLine(kEmptyLine);
  ShowPrompt(kMenuPrompt);
}

void CloseDataFile() {
  RecordCall(storage.OpClose, storage.OpenMode);
  if (storage.CallStatus == 0) return;
  ShowLine(kCannotClose);
  ReportStatus();
  // The stop is tried only after a failed close; if it succeeds, control returns to the caller,
  // which ends the run.
  RecordCall(storage.OpStop, storage.OpenMode);
  if (storage.CallStatus != 0) {
    ShowLine(kCannotStop);
    ReportStatus();
    EndRun();
  }
}

}  // namespace custmenu
