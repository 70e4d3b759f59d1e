// Shift_JIS (code page 932) byte classes. A lead byte starts a double-byte
// character; its trail byte can look like ASCII, so text is scanned from the start.
#ifndef DEMO_SHIFT_JIS_H_
#define DEMO_SHIFT_JIS_H_

namespace custmenu {

inline bool IsLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace custmenu

#endif  // DEMO_SHIFT_JIS_H_
