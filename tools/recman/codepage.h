// Conversion between UTF-8 and code page 932, behind one function pair.
//
// Natively glibc's iconv "CP932"; on Windows the system's own converter.
// A character with no counterpart fails the conversion: nothing is replaced
// or approximated, except the few that iconv's CP932 itself takes one way as
// the code of a look-alike (the wave dash as the full-width tilde), which
// both builds take alike. Thread-safe.
#ifndef TOOLS_RECMAN_CODEPAGE_H_
#define TOOLS_RECMAN_CODEPAGE_H_

#include <string>
#include <string_view>

namespace recman {

// False when `text` holds something that does not convert.
bool Utf8ToCp932(std::string_view text, std::string* out);
bool Cp932ToUtf8(std::string_view text, std::string* out);

}  // namespace recman

#endif  // TOOLS_RECMAN_CODEPAGE_H_
