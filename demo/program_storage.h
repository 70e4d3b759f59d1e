// ProgramStorage: the program's one block of fixed-width items, in the order
// in which the program declares them. It exists once for the whole run
// (`storage`) and holds its initial values before the first routine runs.
// Text items are Shift_JIS bytes, left-aligned and padded with spaces, with no
// terminator; integer items are in the machine's own byte order.
//
// Thread-safety: the program has one thread; only the engine touches the items
// passed to it, and only during a record call.
#ifndef DEMO_PROGRAM_STORAGE_H_
#define DEMO_PROGRAM_STORAGE_H_

#include <bit>
#include <cstddef>
#include <cstdint>

namespace custmenu {

// A text item of N bytes that starts as N spaces. It stands where a char
// array would and is used as one: it converts to its first byte's address,
// and sizeof gives N.
template <std::size_t N>
struct SpaceFilled {
  char bytes[N];
  constexpr SpaceFilled() {
    for (char& byte : bytes) byte = ' ';
  }
  constexpr operator char*() { return bytes; }
  constexpr operator const char*() const { return bytes; }
};

// Any other item without an initial value: a T whose every byte is a space.
template <typename T>
inline constexpr T kSpaces = std::bit_cast<T>(SpaceFilled<sizeof(T)>{});

// The data file's record format: seven text fields, 108 bytes, no gaps.
struct CustomerRecordItem {
  char CustomerCode[6];   // field 1, key 0
  char CustomerName[14];  // field 2
  char Furigana[10];      // field 3, key 1
  char PostalCode[8];     // field 4
  char Address1[30];      // field 5
  char Address2[30];      // field 6
  char BirthDate[10];     // field 7, key 2: "YYYY.MM.DD"
};
static_assert(sizeof(CustomerRecordItem) == 108, "the record is 108 bytes with no filler");

inline constexpr std::uint32_t kRecordLength = sizeof(CustomerRecordItem);
inline constexpr std::size_t kKeyBufferSize = 255;
inline constexpr std::size_t kPositionBlockSize = 128;
inline constexpr std::uint16_t kEndOfSearch = 99;  // BrowseOperation: no call, the search ends

// Items without an initial value start filled with spaces, through their
// initialisers: no item is left out, whatever is added.
struct ProgramStorage {
  CustomerRecordItem CustomerRecord = kSpaces<CustomerRecordItem>;

  // OperationCodes: passed by address to the record call, never changed.
  std::uint16_t OpOpen = 0;
  std::uint16_t OpClose = 1;
  std::uint16_t OpInsert = 2;
  std::uint16_t OpUpdate = 3;
  std::uint16_t OpDelete = 4;
  std::uint16_t OpGetEqual = 5;
  std::uint16_t OpGetNext = 6;
  std::uint16_t OpGetPrevious = 7;
  std::uint16_t OpGetGreaterOrEqual = 9;
  std::uint16_t OpGetFirst = 12;
  std::uint16_t OpGetLast = 13;
  std::uint16_t OpStop = 25;

  // Call items.
  std::uint16_t CallStatus = kSpaces<std::uint16_t>;
  SpaceFilled<kKeyBufferSize> KeyBuffer;
  std::int16_t KeyNumber = kSpaces<std::int16_t>;
  std::uint32_t DataLength = kSpaces<std::uint32_t>;
  std::int16_t OpenMode = 0;  // the key number of the open, the close and the stop
  SpaceFilled<kPositionBlockSize> PositionBlock;

  // Dialogue items.
  char MenuChoice = ' ';  // one digit character "0" to "9"
  char Reply = ' ';       // yes/no answer or navigation key
  char ProgramEndFlag = '0';
  char TaskEndFlag = ' ';
  SpaceFilled<4> StatusDigits;
  std::uint16_t BrowseOperation = kSpaces<std::uint16_t>;
  SpaceFilled<50> StartMessage;

  std::int64_t ReturnCode = 0;  // what the last _BTRV call returned; the exit status
};

// The block as it stands before the first routine: items without an initial
// value are filled with spaces, the others hold theirs.
constexpr ProgramStorage InitialStorage() { return ProgramStorage{}; }

extern ProgramStorage storage;

// Field numbers 1 to 7 of the record display and the field editor.
inline constexpr int kFieldCount = 7;
struct FieldSlot {
  std::size_t offset;
  std::size_t width;
};
inline constexpr FieldSlot kFieldSlots[kFieldCount] = {
    {offsetof(CustomerRecordItem, CustomerCode), sizeof CustomerRecordItem::CustomerCode},
    {offsetof(CustomerRecordItem, CustomerName), sizeof CustomerRecordItem::CustomerName},
    {offsetof(CustomerRecordItem, Furigana), sizeof CustomerRecordItem::Furigana},
    {offsetof(CustomerRecordItem, PostalCode), sizeof CustomerRecordItem::PostalCode},
    {offsetof(CustomerRecordItem, Address1), sizeof CustomerRecordItem::Address1},
    {offsetof(CustomerRecordItem, Address2), sizeof CustomerRecordItem::Address2},
    {offsetof(CustomerRecordItem, BirthDate), sizeof CustomerRecordItem::BirthDate}};

// The bytes of field `number` (1 to 7) of `record`.
inline char* FieldBytes(CustomerRecordItem& record, int number) {
  return reinterpret_cast<char*>(&record) + kFieldSlots[number - 1].offset;
}

}  // namespace custmenu

#endif  // DEMO_PROGRAM_STORAGE_H_
