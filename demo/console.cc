#include "console.h"

#include <cstring>
#include <string>

#include "console_texts.h"
#include "program_storage.h"
#include "shift_jis.h"

namespace custmenu {
namespace {

ConsoleEdge* edge = nullptr;
void (*end_of_input_action)() = nullptr;
bool input_ended = false;
bool at_line_start = true;  // no prompt is waiting for its answer
bool line_end_owed = false;  // input ended after a prompt; end its line before more output

ConsoleEdge& Edge() {
  if (edge == nullptr) edge = &PlatformConsole();
  return *edge;
}

// One line of input; at the end of input an empty line, after the action has run once.
std::string ReadInputLine() {
  std::string line;
  if (!input_ended) {
    if (Edge().ReadLine(line)) {
      at_line_start = true;  // the user's Return ended the prompt's line
      return line;
    }
    input_ended = true;
    // The prompt's line is ended only if something more is shown (a failed
    // close): a run that ends quietly writes nothing after its last prompt.
    line_end_owed = !at_line_start;
    if (end_of_input_action != nullptr) end_of_input_action();
  }
  line.clear();
  return line;
}

void StoreFixedWidth(char* item, std::size_t width, const std::string& line) {
  std::memset(item, ' ', width);
  std::size_t i = 0;
  while (i < line.size() && i < width) {
    if (IsLeadByte(static_cast<unsigned char>(line[i]))) {
      if (i + 1 >= width || i + 1 >= line.size()) break;  // half a character: leave the blank
      item[i] = line[i];
      item[i + 1] = line[i + 1];
      i += 2;
    } else {
      item[i] = line[i];
      ++i;
    }
  }
}

struct LabelledField {
  Text label;
  int field;
};
constexpr LabelledField kRecordLines[kFieldCount] = {
    {kLabelCustomerCode, 1}, {kLabelCustomerName, 2}, {kLabelFurigana, 3}, {kLabelPostalCode, 4},
    {kLabelAddress1, 5},     {kLabelAddress2, 6},     {kLabelBirthDate, 7}};

}  // namespace

void UseConsole(ConsoleEdge& new_edge) {
  edge = &new_edge;
  input_ended = false;
  at_line_start = true;
  line_end_owed = false;
}

void SetEndOfInputAction(void (*action)()) { end_of_input_action = action; }

// Starts the output on a line of its own when input ended after a prompt.
void PayOwedLineEnd() {
  if (!line_end_owed) return;
  line_end_owed = false;
  Edge().Write("", 0, true);
}

void ShowLine(const char* bytes, std::size_t length) {
  PayOwedLineEnd();
  Edge().Write(bytes, length, true);
  at_line_start = true;
}
void ShowLine(Text text) { ShowLine(text.bytes, text.length); }

void ShowPrompt(const char* bytes, std::size_t length) {
  PayOwedLineEnd();
  Edge().Write(bytes, length, false);
  at_line_start = false;
}
void ShowPrompt(Text text) { ShowPrompt(text.bytes, text.length); }

void AcceptText(char* item, std::size_t width) { StoreFixedWidth(item, width, ReadInputLine()); }

void AcceptChar(char& item) { AcceptText(&item, 1); }

void AcceptChoice() {
  storage.MenuChoice = '0';
  char typed = ' ';
  AcceptChar(typed);
  storage.MenuChoice = (typed >= '0' && typed <= '9') ? typed : '9';
}

bool AskYesNo() {
  storage.Reply = ' ';
  AcceptChar(storage.Reply);
  return storage.Reply == 'Y' || storage.Reply == 'y';
}

void ReportStatus() {
  unsigned value = storage.CallStatus % 10000u;
  for (int i = 3; i >= 0; --i) {
    storage.StatusDigits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  ShowPrompt(kStatusPrompt);
  ShowLine(storage.StatusDigits, sizeof storage.StatusDigits);
  char discarded = ' ';
  AcceptChar(discarded);
}

void ShowRecord() {
  for (const LabelledField& line : kRecordLines) {
    ShowPrompt(line.label);
    ShowLine(FieldBytes(storage.CustomerRecord, line.field), kFieldSlots[line.field - 1].width);
  }
}

}  // namespace custmenu
