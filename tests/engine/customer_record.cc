/*
 * Builds customer records as fixed-width, space-padded text computed from the id, the version and
 * the number of kana groups, and recognises them again. MakeCustomer fills the fields through
 * Format and PutField; IdentifyCustomer parses id and version back out and rebuilds the record to
 * compare it. The static assertions stop the build when the constants used for this no longer
 * agree with the customer layout.
 */
#include "customer_record.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace engine_test {
namespace {

// Writes `text` left-aligned and space-padded into `width` bytes at `offset`.
void PutField(Record& record, uint32_t offset, uint32_t width, const std::string& text) {
  // The whole field is blanked first, so shorter text leaves spaces behind it; longer text is cut
  // at the width and cannot run into the next field.
  std::memset(record.data() + offset, ' ', width);
  std::memcpy(record.data() + offset, text.data(), text.size() < width ? text.size() : width);
}

// The record's constants must be those of the customer layout file.
struct LayoutKey {
  // CUSTOMER_LAYOUT_KEYS initialises these members by position, so their order matters.
  uint32_t offset, length;
  bool duplicates;
};
constexpr LayoutKey kLayoutKeys[] = {CUSTOMER_LAYOUT_KEYS};
static_assert(kRecordLength == CUSTOMER_LAYOUT_RECORD_LENGTH, "record length differs from customers.layout");
static_assert(std::size(kLayoutKeys) == kKeyCount, "key count differs from customers.layout");
static_assert(kLayoutKeys[0].offset == kCodeOffset && kLayoutKeys[0].length == kCodeLength &&
                  !kLayoutKeys[0].duplicates,
              "key 0 differs from customers.layout");
static_assert(kLayoutKeys[1].offset == kKanaOffset && kLayoutKeys[1].length == kKanaLength &&
                  kLayoutKeys[1].duplicates,
              "key 1 differs from customers.layout");
static_assert(kLayoutKeys[2].offset == kBirthOffset && kLayoutKeys[2].length == kBirthLength &&
                  kLayoutKeys[2].duplicates,
              "key 2 differs from customers.layout");

// Formats with fewer than three conversions ignore the surplus arguments.
std::string Format(const char* format, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

}  // namespace

// The remainder keeps the code at six digits: 1000000 wraps to "000000", the code of customer 0.
std::string CustomerCode(uint32_t id) { return Format("%06u", id % (kMaxCustomerId + 1)); }

// kana_groups must not be zero, as it is a divisor. With the default 97, customer 100 gets
// "KANA000003", the same key 1 value as customer 3, and the birth date "1921.05.17".
Record MakeCustomer(uint32_t id, uint32_t version, uint32_t kana_groups) {
  Record record;
  record.fill(' ');
  PutField(record, kCodeOffset, kCodeLength, CustomerCode(id));
  PutField(record, 6, 14, Format("NAME%06u v%02u", id, version % 100));
  PutField(record, kKanaOffset, kKanaLength, Format("KANA%06u", id % kana_groups));
  PutField(record, 30, 8, Format("%03u-%04u", id % 1000, (id * 7) % 10000));
  // The unsigned product wraps at 32 bits, so the digits are the same on every run: id 1 gives
  // 54435761.
  PutField(record, 38, 30, Format("ADDRESS LINE ONE %08u", id * 2654435761u % 100000000u));
  PutField(record, 68, 30, Format("ADDRESS LINE TWO v%02u", version % 100));
  PutField(record, kBirthOffset, kBirthLength,
           Format("19%02u.%02u.%02u", id % 89 + 10, id % 12 + 1, id % 28 + 1));
  return record;
}

std::string KeyValue(const Record& record, int key) {
  static constexpr uint32_t kOffsets[kKeyCount] = {kCodeOffset, kKanaOffset, kBirthOffset};
  static constexpr uint32_t kLengths[kKeyCount] = {kCodeLength, kKanaLength, kBirthLength};
  return std::string(reinterpret_cast<const char*>(record.data()) + kOffsets[key], kLengths[key]);
}

std::optional<CustomerIdentity> IdentifyCustomer(const Record& record, uint32_t kana_groups) {
  uint32_t id = 0, version = 0;
  // The extra zero byte ends the string for sscanf, since fields in the record have no terminator.
  char code[kCodeLength + 1] = {};
  std::memcpy(code, record.data() + kCodeOffset, kCodeLength);
  if (std::sscanf(code, "%6u", &id) != 1) return std::nullopt;
  char name[15] = {};
  std::memcpy(name, record.data() + 6, 14);
  // The starred conversion skips the id without being counted, so a match returns 1.
  if (std::sscanf(name, "NAME%*6u v%2u", &version) != 1) return std::nullopt;
  // Parsing only proposes an id and version; this comparison rejects a record with any differing
  // byte, or one built with another kana_groups.
  if (MakeCustomer(id, version, kana_groups) != record) return std::nullopt;
  return CustomerIdentity{id, version};
}

}  // namespace engine_test
