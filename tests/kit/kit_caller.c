/* A C program as a kit user writes one: it links the kit's import library,
** runs beside the kit's DLLs and walks the sample file through _BTRV. It
** prints "records N first CODE last CODE" (the customer codes by key 0), or
** the step that failed and its status. It needs no C run-time of its own
** (only KERNEL32), so an MSVC-style linker links it without a C library. */
#include "reclink.h"

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

enum { kOpen = 0, kClose = 1, kGetNext = 6, kGetFirst = 12, kGetLast = 13, kVersion = 26 };
enum { kEndOfFile = 9, kRecordLength = 108, kCodeLength = 6 };

static char line[200];
static unsigned line_length;

static void Put(const char* text, unsigned length) {
  for (unsigned i = 0; i < length && line_length < sizeof line; ++i) line[line_length++] = text[i];
}
static void PutText(const char* text) {
  unsigned n = 0;
  while (text[n]) ++n;
  Put(text, n);
}
static void PutNumber(unsigned value) {
  char digits[10];
  unsigned n = 0;
  do digits[n++] = (char)('0' + value % 10); while ((value /= 10) && n < sizeof digits);
  while (n) Put(&digits[--n], 1);
}
static int Finish(int code) {
  unsigned long written;
  Put("\n", 1);
  WriteFile(GetStdHandle((unsigned long)-11), line, line_length, &written, 0);
  return code;
}

static unsigned short status;
static char position_block[128], record[kRecordLength], key_buffer[255];

static int Call(unsigned short operation, short key_number, unsigned length) {
  unsigned data_length = length;
  RecLinkResult result = _BTRV(&operation, &status, position_block, record, &data_length, key_buffer, &key_number);
  return (int)result == status ? status : -1;
}
static int Failed(const char* step) {
  line_length = 0;
  PutText(step);
  PutText(" failed: status ");
  PutNumber(status);
  return Finish(1);
}

static int Run(void) {
  static const char kFile[] = "SAMPLEDATA.MKD";
  if (Call(kVersion, 0, 5) != 0) return Failed("Version");
  for (unsigned i = 0; i < sizeof key_buffer; ++i) key_buffer[i] = i < sizeof kFile - 1 ? kFile[i] : ' ';
  if (Call(kOpen, -2, 0) != 0) return Failed("Open");
  if (Call(kGetFirst, 0, kRecordLength) != 0) return Failed("Get First");
  PutText("records ");
  char first[kCodeLength];
  for (unsigned i = 0; i < kCodeLength; ++i) first[i] = record[i];
  unsigned count = 1;
  int got;
  while ((got = Call(kGetNext, 0, kRecordLength)) == 0) ++count;
  if (got != kEndOfFile) return Failed("Get Next");
  PutNumber(count);
  PutText(" first ");
  Put(first, kCodeLength);
  if (Call(kGetLast, 0, kRecordLength) != 0) return Failed("Get Last");
  PutText(" last ");
  Put(record, kCodeLength);
  if (Call(kClose, 0, 0) != 0) return Failed("Close");
  return Finish(0);
}

#ifdef KIT_CALLER_NO_CRT
void __cdecl KitCallerStart(void) { ExitProcess((unsigned)Run()); }
#else
int main(void) { return Run(); }
#endif
