// The console primitives through which every routine talks to the user, line
// by line, in Shift_JIS bytes. They report nothing back except what they store
// (and AskYesNo's answer).
//
// End of input: the first accept that finds no more input runs the action set
// with SetEndOfInputAction (the lifecycle uses it to end the run); from then on
// every accept returns at once as if Return had been pressed on an empty line.
//
// Thread-safety: one thread only.
#ifndef DEMO_CONSOLE_H_
#define DEMO_CONSOLE_H_

#include <cstddef>

#include "console_edge.h"
#include "text.h"

namespace custmenu {

// The edge the primitives use; PlatformConsole() unless a test sets another.
// Also forgets an earlier end of input.
void UseConsole(ConsoleEdge& edge);

// `action` may end the process; nullptr means no action.
void SetEndOfInputAction(void (*action)());

// Writes the text and ends the line. A text of one space is an empty line.
void ShowLine(const char* bytes, std::size_t length);
void ShowLine(Text text);

// Writes the text and leaves the cursor after it, for the answer.
void ShowPrompt(const char* bytes, std::size_t length);
void ShowPrompt(Text text);

// Waits for one line and stores at most `width` of its bytes from the start of
// `item`, blanks after them. Where the width falls inside a double-byte
// character, a blank stands in place of its first byte. The rest of the line
// is dropped.
void AcceptText(char* item, std::size_t width);

// AcceptText with width 1: the first character of a line; an empty line stores a space.
void AcceptChar(char& item);

// Takes one character into MenuChoice: a digit stays that digit; anything
// else, and an empty line, becomes "9", which no choice loop takes.
void AcceptChoice();

// Sets Reply to a space, accepts into it and answers yes for "Y" or "y" only.
bool AskYesNo();

// Shows "STATUS = " and CallStatus as four digits (modulo 10000), then waits
// for one line, whatever it holds.
void ReportStatus();

// Shows the seven fields of CustomerRecord, one labelled line each.
void ShowRecord();

}  // namespace custmenu

#endif  // DEMO_CONSOLE_H_
