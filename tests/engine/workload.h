// The work that crash and concurrency tests run against a customer file, in a
// worker process or in a thread. Each function returns an empty string on
// success and otherwise a description of the first thing that went wrong.
#ifndef TESTS_ENGINE_WORKLOAD_H_
#define TESTS_ENGINE_WORKLOAD_H_

#include <cstdint>
#include <string>
#include <vector>

#include "customer_record.h"
#include "engine_file.h"

namespace engine_test {

// Inserts customers first .. first+count-1 one call each. After each insert the
// engine reported stored, writes the id as a decimal line to `report_fd`
// (when it is not -1), so that a parent that kills us knows what was promised.
std::string InsertCustomers(const std::string& path, uint32_t first, uint32_t count, int report_fd);

// As InsertCustomers, on a server file whose server may go away meanwhile:
// a failed insert is written as "lost ID STATUS" and tried again 0.1 s
// later, for 60 s at most; a stored one as "ok ID" (also when the retry
// finds that the lost attempt had committed after all: "kept ID").
std::string InsertCustomersThroughOutages(const std::string& path, uint32_t first, uint32_t count, int report_fd);

// Inserts customers first .. first+count-1 and reads while others write: each
// record is read back by its code, and every few inserts a stretch of key 1
// and of key 2 is browsed, checking order and that every record is whole.
std::string ChurnCustomers(const std::string& path, uint32_t first, uint32_t count);

// Browses without pause: Get First, then Get Next in key 0's order, from the
// first record again after the last, until the file `stop` exists (looked
// for every 64 reads). Prints "ready" to `report_fd` after the first read.
// Fails on a read error or a record that is not a whole customer.
std::string BrowseUntil(const std::string& path, const std::string& stop, int report_fd);

// Every record of the open `file` in the order of `key`, from Get First to
// status 9. Fails on a read error, a record that is not a whole customer, or
// key values out of order.
std::string ScanKey(EngineFile& file, int8_t key, std::vector<Record>& records);

}  // namespace engine_test

#endif  // TESTS_ENGINE_WORKLOAD_H_
