// SearchRecords: one whole key-ordered search, from the key menu to X, with
// ShowSearchMenu, BrowseStep and ReadNavigationKey.
#include <cstring>

#include "console.h"
#include "program_storage.h"
#include "record_call.h"
#include "search_texts.h"
#include "tasks.h"

namespace custmenu {
namespace {

void ShowSearchMenu() {
  ShowLine(kSearchHeading);
  ShowLine(kSearchBlankLine);
  ShowLine(kSearchKeyCode);
  ShowLine(kSearchKeyFurigana);
  ShowLine(kSearchKeyBirthDate);
  ShowLine(kSearchBlankLine);
  ShowPrompt(kSearchKeyPrompt);
}

// Sets BrowseOperation from the key typed; any other key leaves it 0, so that
// the prompt is shown again.
void ReadNavigationKey() {
  ShowPrompt(kNavigationKeys1);
  ShowPrompt(kNavigationKeys2);
  storage.Reply = ' ';
  AcceptChar(storage.Reply);
  switch (storage.Reply) {
    case 'N': case 'n': storage.BrowseOperation = storage.OpGetNext; break;
    case 'P': case 'p': storage.BrowseOperation = storage.OpGetPrevious; break;
    case 'F': case 'f': storage.BrowseOperation = storage.OpGetFirst; break;
    case 'L': case 'l': storage.BrowseOperation = storage.OpGetLast; break;
    case 'X': case 'x':
      storage.BrowseOperation = kEndOfSearch;
      storage.TaskEndFlag = '1';
      break;
    default: break;
  }
}

// Shows the outcome of the last call, reads a navigation key and makes the move.
void BrowseStep() {
  if (storage.CallStatus != 0) {
    ShowLine(kCannotSearch);
    ReportStatus();
  } else {
    ShowRecord();
  }
  storage.BrowseOperation = 0;
  while (storage.BrowseOperation == 0) ReadNavigationKey();
  if (storage.TaskEndFlag == '1') return;
  RecordCall(storage.BrowseOperation, storage.KeyNumber);
}

}  // namespace

void SearchRecords() {
  ShowSearchMenu();
  storage.MenuChoice = '0';
  while (storage.MenuChoice == '0' || storage.MenuChoice > '3') AcceptChoice();
  ShowPrompt(kSearchStartPrompt);
  std::memset(storage.KeyBuffer, ' ', sizeof storage.KeyBuffer);
  AcceptText(storage.KeyBuffer, sizeof storage.KeyBuffer);
  storage.DataLength = kRecordLength;
  storage.MenuChoice = static_cast<char>(storage.MenuChoice - 1);
  storage.KeyNumber = static_cast<std::int16_t>(storage.MenuChoice - '0');
  RecordCall(storage.OpGetGreaterOrEqual, storage.KeyNumber);
  while (storage.TaskEndFlag != '1') BrowseStep();
}

}  // namespace custmenu
