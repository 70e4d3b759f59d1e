/*
 * Drives a customer file through EngineFile and checks what comes back, so that damage shows up as
 * a text naming the first failure, while an empty string means that all went well. The inserting
 * functions make each record from its id with MakeCustomer, and the reading ones hold records
 * against that or against IdentifyCustomer and the key order. Those given a report descriptor
 * write one line at a time to the parent process, and only after the step it tells of has
 * succeeded or failed. Each function opens its own file, except the scan, which moves the position
 * of the caller's.
 */
#include "workload.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/client_api.h"

namespace engine_test {
namespace {

std::string Failure(const char* what, uint32_t id, uint16_t status) {
  return std::string(what) + " of customer " + std::to_string(id) + ": status " + std::to_string(status);
}

// A pipe may take only part of the text, so the rest is offered again from `done`: if 2 bytes of
// "ok 7\n" go out, the next write starts at the third. An error ends it at once.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Up to `steps` moves with `operation` from the current position on `key`;
// each record must be whole and in order relative to the one before.
std::string Browse(EngineFile& file, int8_t key, uint16_t operation, int steps) {
  // The caller must already stand on a record. Its value is the first `previous`, so even the
  // first move is checked for order.
  std::string previous = KeyValue(file.record(), key);
  for (int i = 0; i < steps; ++i) {
    uint16_t status = file.Move(operation, key);
    // Running out of records before `steps` moves is a success, as a position near the end has
    // fewer to give.
    if (status == ENGINE_STATUS_END_OF_FILE) return "";
    if (status != ENGINE_STATUS_SUCCESS) return "browsing key " + std::to_string(key) + ": status " + std::to_string(status);
    if (!IdentifyCustomer(file.record())) return "browsing key " + std::to_string(key) + ": torn record";
    std::string value = KeyValue(file.record(), key);
    // Equal neighbours pass in both directions. An operation other than Get Next is taken to run
    // downwards.
    bool in_order = operation == ENGINE_OP_GET_NEXT ? previous <= value : value <= previous;
    if (!in_order) return "browsing key " + std::to_string(key) + ": " + value + " out of order after " + previous;
    previous = value;
  }
  return "";
}

}  // namespace

std::string InsertCustomers(const std::string& path, uint32_t first, uint32_t count, int report_fd) {
  EngineFile file;
  if (uint16_t status = file.Open(path); status != ENGINE_STATUS_SUCCESS) return "open: status " + std::to_string(status);
  for (uint32_t id = first; id < first + count; ++id) {
    if (uint16_t status = file.Insert(MakeCustomer(id)); status != ENGINE_STATUS_SUCCESS) return Failure("insert", id, status);
    // Reporting after the insert means a kill between the two leaves at most one stored record
    // unreported, and never a reported one that was not stored.
    if (report_fd >= 0 && !WriteAll(report_fd, std::to_string(id) + "\n")) return "report pipe closed";
  }
  return "";
}

std::string InsertCustomersThroughOutages(const std::string& path, uint32_t first, uint32_t count, int report_fd) {
  EngineFile file;
  if (uint16_t status = file.Open(path); status != ENGINE_STATUS_SUCCESS) return "open: status " + std::to_string(status);
  // One deadline for the whole run, not one for each record; it is looked at only after a lost
  // insert.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (uint32_t id = first; id < first + count; ++id) {
    bool lost_before = false;
    for (;;) {
      uint16_t status = file.Insert(MakeCustomer(id));
      std::string line;
      if (status == ENGINE_STATUS_SUCCESS) line = "ok " + std::to_string(id);
      else if (status == ENGINE_STATUS_DUPLICATE_KEY && lost_before) line = "kept " + std::to_string(id);
      else if (status == ENGINE_STATUS_CONNECTION_LOST || status == ENGINE_STATUS_OUTCOME_UNKNOWN ||
               status == ENGINE_STATUS_SERVER_UNAVAILABLE)
        line = "lost " + std::to_string(id) + " " + std::to_string(status);
      else return Failure("insert", id, status);
      if (report_fd >= 0 && !WriteAll(report_fd, line + "\n")) return "report pipe closed";
      // "ok" and "kept" both end the retries; only "lost" begins with an l.
      if (line[0] != 'l') break;
      lost_before = true;
      if (std::chrono::steady_clock::now() > give_up) return Failure("insert, for a minute,", id, status);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  return "";
}

std::string ChurnCustomers(const std::string& path, uint32_t first, uint32_t count) {
  // Two separate opens, so each read back goes through a handle that did not write the record.
  EngineFile writer, reader;
  if (uint16_t status = writer.Open(path); status != ENGINE_STATUS_SUCCESS) return "open: status " + std::to_string(status);
  if (uint16_t status = reader.Open(path); status != ENGINE_STATUS_SUCCESS) return "open: status " + std::to_string(status);
  for (uint32_t id = first; id < first + count; ++id) {
    Record record = MakeCustomer(id);
    if (uint16_t status = writer.Insert(record); status != ENGINE_STATUS_SUCCESS) return Failure("insert", id, status);
    if (uint16_t status = reader.Seek(ENGINE_OP_GET_EQUAL, 0, CustomerCode(id)); status != ENGINE_STATUS_SUCCESS)
      return Failure("read back", id, status);
    if (reader.record() != record) return "read back of customer " + std::to_string(id) + ": other bytes";
    // The browsing is done for every eighth record: with `first` 100, after 100, 108, 116 and so
    // on.
    if ((id - first) % 8 != 0) continue;
    if (uint16_t status = reader.Seek(ENGINE_OP_GET_GREATER_OR_EQUAL, 1, KeyValue(record, 1)); status != ENGINE_STATUS_SUCCESS)
      return Failure("seek on key 1", id, status);
    if (std::string error = Browse(reader, 1, ENGINE_OP_GET_NEXT, 20); !error.empty()) return error;
    if (uint16_t status = reader.Move(ENGINE_OP_GET_LAST, 2); status != ENGINE_STATUS_SUCCESS)
      return Failure("last on key 2", id, status);
    if (std::string error = Browse(reader, 2, ENGINE_OP_GET_PREVIOUS, 20); !error.empty()) return error;
  }
  return "";
}

std::string BrowseUntil(const std::string& path, const std::string& stop, int report_fd) {
  EngineFile file;
  if (uint16_t status = file.Open(path); status != ENGINE_STATUS_SUCCESS) return "open: status " + std::to_string(status);
  for (uint64_t reads = 0;; ++reads) {
    uint16_t status = file.Move(reads == 0 ? ENGINE_OP_GET_FIRST : ENGINE_OP_GET_NEXT, 0);
    // At the end the walk starts over. If Get First answers end of file too, there is nothing to
    // browse and the status is returned as a failure.
    if (status == ENGINE_STATUS_END_OF_FILE) status = file.Move(ENGINE_OP_GET_FIRST, 0);
    if (status != ENGINE_STATUS_SUCCESS) return "browse: status " + std::to_string(status);
    if (!IdentifyCustomer(file.record())) return "browse: torn or foreign record";
    if (reads == 0 && report_fd >= 0 && write(report_fd, "ready\n", 6) != 6) return "cannot report";
    // Looked for at reads 0, 64, 128 and so on, so a stop file that is already there still allows
    // one read and the "ready" line.
    if (reads % 64 == 0 && access(stop.c_str(), F_OK) == 0) return "";
  }
}

std::string ScanKey(EngineFile& file, int8_t key, std::vector<Record>& records) {
  records.clear();
  uint16_t status = file.Move(ENGINE_OP_GET_FIRST, key);
  std::string previous;
  while (status == ENGINE_STATUS_SUCCESS) {
    if (!IdentifyCustomer(file.record())) return "key " + std::to_string(key) + ": torn or foreign record";
    std::string value = KeyValue(file.record(), key);
    if (!records.empty() && value < previous) return "key " + std::to_string(key) + ": " + value + " before " + previous;
    // The engine also hands back the key value on each move; it must agree with the one computed
    // from the record.
    if (file.key_value(static_cast<uint32_t>(value.size())) != value)
      return "key " + std::to_string(key) + ": key buffer does not hold the record's value";
    records.push_back(file.record());
    previous = value;
    status = file.Move(ENGINE_OP_GET_NEXT, key);
  }
  // End of file is the one good way out of the loop, also for a file without records.
  if (status != ENGINE_STATUS_END_OF_FILE)
    return "key " + std::to_string(key) + ": scan ended with status " + std::to_string(status);
  return "";
}

}  // namespace engine_test
