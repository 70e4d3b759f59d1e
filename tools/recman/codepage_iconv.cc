#include <errno.h>
#include <iconv.h>

#include "codepage.h"

namespace recman {

namespace {

bool Convert(const char* to, const char* from, std::string_view text, std::string* out) {
  out->clear();
  if (text.empty()) return true;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* put = result.data();
  size_t out_left = result.size();
  size_t rc = iconv(cd, &in, &in_left, &put, &out_left);
  // iconv counts characters it converted inexactly in its result: none allowed.
  bool ok = rc == 0 && in_left == 0;
  if (ok) ok = iconv(cd, nullptr, nullptr, &put, &out_left) == 0;
  iconv_close(cd);
  if (!ok) return false;
  result.resize(result.size() - out_left);
  *out = std::move(result);
  return true;
}

}  // namespace

bool Utf8ToCp932(std::string_view text, std::string* out) { return Convert("CP932", "UTF-8", text, out); }
bool Cp932ToUtf8(std::string_view text, std::string* out) { return Convert("UTF-8", "CP932", text, out); }

}  // namespace recman
