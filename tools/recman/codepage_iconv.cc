#include <errno.h>
#include <iconv.h>

#include "codepage.h"

namespace recman {

namespace {

// One conversion descriptor per direction and thread, opened at its first
// use and closed when the thread ends: a load converts every text field.
class Conversion {
 public:
  Conversion(const char* to, const char* from) : descriptor_(iconv_open(to, from)) {}
  ~Conversion() {
    if (usable()) iconv_close(descriptor_);
  }
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  bool Run(std::string_view text, std::string* out) {
    out->clear();
    if (text.empty()) return true;
    if (!usable()) return false;
    // Back to the initial shift state, whatever a failed conversion left.
    iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    std::string result(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    char* put = result.data();
    size_t out_left = result.size();
    size_t rc = iconv(descriptor_, &in, &in_left, &put, &out_left);
    // iconv counts characters it converted inexactly in its result: none allowed.
    bool ok = rc == 0 && in_left == 0;
    if (ok) ok = iconv(descriptor_, nullptr, nullptr, &put, &out_left) == 0;
    if (!ok) return false;
    result.resize(result.size() - out_left);
    *out = std::move(result);
    return true;
  }

 private:
  bool usable() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t descriptor_;
};

}  // namespace

bool Utf8ToCp932(std::string_view text, std::string* out) {
  thread_local Conversion conversion("CP932", "UTF-8");
  return conversion.Run(text, out);
}

bool Cp932ToUtf8(std::string_view text, std::string* out) {
  thread_local Conversion conversion("UTF-8", "CP932");
  return conversion.Run(text, out);
}

}  // namespace recman
