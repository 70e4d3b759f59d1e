// Creating, checking and reading back a whole customer file for the tests:
// the file is made and checked by the real recman tool, and read through the
// engine. Each function returns an empty string or what went wrong.
#ifndef TESTS_ENGINE_CUSTOMER_FILE_H_
#define TESTS_ENGINE_CUSTOMER_FILE_H_

#include <cstdint>
#include <map>
#include <string>

#include "customer_record.h"

namespace engine_test {

// Paths of the helper programs, fixed by the build.
const char* RecmanPath();
const char* WorkerPath();
const char* CommitWorkerPath();
const char* ScratchRoot();

// `recman create` with the customer layout.
std::string CreateCustomerFile(const std::string& path);

// `recman check`.
std::string CheckCustomerFile(const std::string& path);

// Every record of the file by customer id. Scans all three keys and fails
// unless each holds exactly the same records, every one a whole customer.
std::string ReadCustomers(const std::string& path, std::map<uint32_t, Record>& customers);

}  // namespace engine_test

#endif  // TESTS_ENGINE_CUSTOMER_FILE_H_
