// Deterministic 108-byte customer records for the engine's tests and bench.
//
// A record is derived entirely from its id, a version and the number of
// distinct key-1 values, so that a reader can tell a whole record from a torn
// or foreign one by rebuilding it from its own customer code.
#ifndef TESTS_ENGINE_CUSTOMER_RECORD_H_
#define TESTS_ENGINE_CUSTOMER_RECORD_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "customer_layout.h"

namespace engine_test {

constexpr uint32_t kRecordLength = 108;
constexpr uint32_t kMaxCustomerId = 999999;  // six decimal digits of code
constexpr uint32_t kDefaultKanaGroups = 97;  // key-1 values shared by many records

// The customer file's keys: code 0,6 unique; reading 20,10 and birth date 98,10 with duplicates.
constexpr uint32_t kCodeOffset = 0, kCodeLength = 6;
constexpr uint32_t kKanaOffset = 20, kKanaLength = 10;
constexpr uint32_t kBirthOffset = 98, kBirthLength = 10;
constexpr int kKeyCount = 3;

using Record = std::array<uint8_t, kRecordLength>;

// The record of customer `id` (at most kMaxCustomerId) at `version` (0 to 99).
Record MakeCustomer(uint32_t id, uint32_t version = 0, uint32_t kana_groups = kDefaultKanaGroups);

// The six-byte customer code of `id`, the value of key 0.
std::string CustomerCode(uint32_t id);

// The value of key `key` (0 to 2) in `record`.
std::string KeyValue(const Record& record, int key);

// The id and version of a record that MakeCustomer built with `kana_groups`;
// nothing for any other bytes.
struct CustomerIdentity {
  uint32_t id;
  uint32_t version;
};
std::optional<CustomerIdentity> IdentifyCustomer(const Record& record,
                                                 uint32_t kana_groups = kDefaultKanaGroups);

// The recman arguments that create the customer file (demo/sample/customers.layout).
inline constexpr const char* kCustomerLayoutArgs[] = {CUSTOMER_LAYOUT_CREATE_ARGV};

}  // namespace engine_test

#endif  // TESTS_ENGINE_CUSTOMER_RECORD_H_
