/*
 * Packs a client's identity into one short string and parses it back. MakeSessionName writes the
 * identifying fields first, then adds the program name character by character while it fits;
 * ReadSessionName walks the same fields with one index and refuses at the first mismatch, leaving
 * *name untouched. Windows process 4711 with client bytes 01 02 and program "my app" gives
 * reclink/4711w/0102/my%20app.
 */
#include "server/session_name.h"

#include <cstdio>

namespace engine {

namespace {

constexpr std::string_view kPrefix = "reclink/";

bool Plain(unsigned char c) { return c > 0x20 && c < 0x7f && c != '%' && c != '/'; }

// Both cases are accepted: MakeSessionName writes the client identifier in lower case and the %XX
// escapes in upper case.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length of the UTF-8 character that starts with `lead` (1 for a byte
// that starts none: it is escaped on its own).
size_t CharacterLength(unsigned char lead) {
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  if (lead >= 0xe0) return lead <= 0xef ? 3 : 1;
  if (lead >= 0xc2) return 2;
  return 1;
}

}  // namespace

std::string MakeSessionName(const SessionName& name) {
  char digits[4];
  std::string text(kPrefix);
  text += std::to_string(name.process_id);
  if (name.windows_process) text += 'w';
  text += '/';
  size_t used = name.client_id.size();
  while (used > 0 && name.client_id[used - 1] == 0) --used;
  for (size_t i = 0; i < used; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", name.client_id[i]);
    text += digits;
  }
  text += '/';
  const std::string& program = name.program;
  for (size_t at = 0; at < program.size();) {
    size_t length = CharacterLength(static_cast<unsigned char>(program[at]));
    // A character cut off by the end of the name, or lacking a continuation byte below, shrinks to
    // its first byte, which is escaped alone.
    if (at + length > program.size()) length = 1;
    for (size_t i = 1; i < length; ++i)
      if ((static_cast<unsigned char>(program[at + i]) & 0xc0) != 0x80) length = 1;
    std::string piece;
    for (size_t i = 0; i < length; ++i) {
      const unsigned char c = static_cast<unsigned char>(program[at + i]);
      if (Plain(c)) {
        piece += static_cast<char>(c);
      } else {
        std::snprintf(digits, sizeof digits, "%%%02X", c);
        piece += digits;
      }
    }
    // A piece goes in whole or the name ends here: a three-byte character takes nine bytes
    // escaped, so with eight left none of it is written.
    if (text.size() + piece.size() > kSessionNameLimit) break;
    text += piece;
    at += length;
  }
  return text;
}

bool ReadSessionName(std::string_view text, SessionName* name) {
  if (text.substr(0, kPrefix.size()) != kPrefix) return false;
  text.remove_prefix(kPrefix.size());
  SessionName read;
  size_t at = 0;
  // Stopping at 18 digits keeps the value below 10^18, within int64_t.
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at < 18)
    read.process_id = read.process_id * 10 + (text[at++] - '0');
  if (at == 0) return false;
  if (at < text.size() && text[at] == 'w') {
    read.windows_process = true;
    ++at;
  }
  if (at >= text.size() || text[at++] != '/') return false;
  size_t byte = 0;
  while (at < text.size() && text[at] != '/') {
    // At most 16 pairs fit; fewer are fine, since client_id starts zeroed and so regains the
    // trimmed bytes.
    if (at + 1 >= text.size() || byte >= read.client_id.size()) return false;
    const int high = HexDigit(text[at]), low = HexDigit(text[at + 1]);
    if (high < 0 || low < 0) return false;
    read.client_id[byte++] = static_cast<uint8_t>(high * 16 + low);
    at += 2;
  }
  if (at >= text.size()) return false;
  ++at;
  for (; at < text.size(); ++at) {
    if (text[at] != '%') {
      read.program += text[at];
      continue;
    }
    // Both digits must be there, so a text ending in "%4" is refused.
    const int high = at + 2 < text.size() ? HexDigit(text[at + 1]) : -1;
    const int low = at + 2 < text.size() ? HexDigit(text[at + 2]) : -1;
    if (high < 0 || low < 0) return false;
    read.program += static_cast<char>(high * 16 + low);
    at += 2;
  }
  *name = std::move(read);
  return true;
}

}  // namespace engine
