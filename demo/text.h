// A fixed Shift_JIS (code page 932) byte string: its bytes and its length, no
// terminator relied on. Every text the program shows is one of these; blanks
// at either end are part of the text.
#ifndef DEMO_TEXT_H_
#define DEMO_TEXT_H_

#include <cstddef>

namespace custmenu {

struct Text {
  const char* bytes;
  std::size_t length;
};

// Takes a string literal; its length leaves out the literal's terminating zero.
template <std::size_t N>
consteval Text MakeText(const char (&literal)[N]) {
  return Text{literal, N - 1};
}

}  // namespace custmenu

#endif  // DEMO_TEXT_H_
