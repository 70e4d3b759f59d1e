// A second (third, fourth...) process for the engine's crash and concurrency
// tests. Usage:
//   engine_worker insert FILE FIRST COUNT   insert, one stdout line per stored id
//   engine_worker churn FILE FIRST COUNT    insert and read while others do
//   engine_worker outages FILE FIRST COUNT  insert through server outages, one
//                                            stdout line per attempt
//   engine_worker change FILE ID read|update|delete
//                                            read customer ID by its code, then
//                                            update it to version 1, delete it,
//                                            or leave it
//   engine_worker replace FILE              Create over FILE in place (same
//                                            customer definition), then
//                                            insert customer 3 at version 7
//   engine_worker browse FILE STOP          Get First, then Get Next without
//                                            pause (from the first again after
//                                            the last); prints "ready" after the
//                                            first read, ends once STOP exists
//   engine_worker hold FILE FIRST COUNT GO  in one transaction: update customer
//                                            1 to version 1, delete customer 2,
//                                            insert FIRST .. FIRST+COUNT-1; then
//                                            print "ready", wait until the file
//                                            GO exists, and end the transaction
//   engine_worker number FILE COUNT TAG     COUNT inserts of 0 into FILE's
//                                            auto-numbered key 0 (4 bytes at
//                                            offset 0, TAG at 4): each number
//                                            it got, one stdout line, before
//                                            the next call; a call the file
//                                            was busy for (85, the lock
//                                            wait's end) is made again, any
//                                            other status than 0 ends it
//   engine_worker number-in-transaction FILE COUNT TAG
//                                            the same inside one transaction,
//                                            ended after the last insert
//   engine_worker lock FILE GO OP ID [OP ID] Get Equal with operation code OP
//                                            (a lock bias added) on customer
//                                            ID, printing "status N"; then wait
//                                            until the file GO exists, do the
//                                            second read if given, print its
//                                            status and end
//   engine_worker rounds FILE FIRST COUNT N N transactions, each updating
//                                            customers FIRST .. FIRST+COUNT-1
//                                            to the round's number (1 .. N)
//                                            and ending; any status but 0
//                                            ends it
// Exit 0 on success, 1 with a message on standard error otherwise.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine_file.h"
#include "engine/client_api.h"
#include "workload.h"

namespace {

using namespace engine_test;

uint16_t CallWithoutBlock(uint16_t operation) {
  uint8_t block[ENGINE_POSITION_BLOCK_SIZE] = {};
  uint8_t key[ENGINE_KEY_BUFFER_SIZE] = {};
  uint32_t length = 0;
  return EngineCall(operation, block, nullptr, &length, key, sizeof key, 0);
}

std::string Number(const std::string& path, uint32_t count, const std::string& tag, bool in_transaction = false) {
  EngineFile file;
  if (uint16_t status = file.Open(path); status != ENGINE_STATUS_SUCCESS) return "open: status " + std::to_string(status);
  if (in_transaction) {
    if (uint16_t status = CallWithoutBlock(ENGINE_OP_BEGIN_TRANSACTION); status != ENGINE_STATUS_SUCCESS)
      return "begin: status " + std::to_string(status);
  }
  for (uint32_t i = 0; i < count; ++i) {
    Record record{};
    std::memset(record.data() + 4, ' ', record.size() - 4);
    std::memcpy(record.data() + 4, tag.data(), std::min<size_t>(tag.size(), 6));
    uint16_t status;
    while ((status = file.Insert(record)) == ENGINE_STATUS_FILE_BUSY) {
    }
    if (status != ENGINE_STATUS_SUCCESS) return "insert " + std::to_string(i + 1) + ": status " + std::to_string(status);
    int32_t number;
    std::memcpy(&number, file.record().data(), sizeof number);
    if (number <= 0) return "insert " + std::to_string(i + 1) + " got no number";
    const std::string line = std::to_string(number) + "\n";
    if (write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "cannot report";
  }
  if (in_transaction) {
    if (uint16_t status = CallWithoutBlock(ENGINE_OP_END_TRANSACTION); status != ENGINE_STATUS_SUCCESS)
      return "end: status " + std::to_string(status);
  }
  return "";
}

std::string Change(const std::string& path, uint32_t id, const std::string& action) {
  EngineFile file;
  if (uint16_t status = file.Open(path); status != ENGINE_STATUS_SUCCESS) return "open: status " + std::to_string(status);
  if (uint16_t status = file.Seek(ENGINE_OP_GET_EQUAL, 0, CustomerCode(id)); status != ENGINE_STATUS_SUCCESS)
    return "get equal: status " + std::to_string(status);
  uint16_t status = ENGINE_STATUS_SUCCESS;
  if (action == "update") status = file.Update(MakeCustomer(id, 1));
  else if (action == "delete") status = file.Delete();
  else if (action != "read") return "unknown action " + action;
  return status == ENGINE_STATUS_SUCCESS ? "" : action + ": status " + std::to_string(status);
}

// Create in place, through the engine's own entry, as a program would.
std::string Replace(const std::string& path) {
  struct {
    uint32_t offset, length;
    uint16_t flags;
  } keys[] = {{kCodeOffset, kCodeLength, ENGINE_KEY_FLAG_MODIFIABLE},
              {kKanaOffset, kKanaLength, ENGINE_KEY_FLAG_DUPLICATES | ENGINE_KEY_FLAG_MODIFIABLE},
              {kBirthOffset, kBirthLength, ENGINE_KEY_FLAG_DUPLICATES | ENGINE_KEY_FLAG_MODIFIABLE}};
  std::vector<uint8_t> definition(ENGINE_DEFINITION_HEADER_SIZE + kKeyCount * ENGINE_KEY_SEGMENT_SIZE, 0);
  auto put16 = [&](size_t at, uint32_t value) {
    const uint16_t narrow = static_cast<uint16_t>(value);
    std::memcpy(&definition[at], &narrow, 2);
  };
  put16(0, kRecordLength);
  put16(4, kKeyCount);
  for (int i = 0; i < kKeyCount; ++i) {
    const size_t at = ENGINE_DEFINITION_HEADER_SIZE + static_cast<size_t>(i) * ENGINE_KEY_SEGMENT_SIZE;
    put16(at, keys[i].offset + 1);
    put16(at + 2, keys[i].length);
    put16(at + 4, keys[i].flags);
  }
  uint8_t block[ENGINE_POSITION_BLOCK_SIZE] = {};
  char key[255];
  std::memset(key, ' ', sizeof key);
  std::memcpy(key, path.data(), path.size() < sizeof key ? path.size() : sizeof key);
  uint32_t length = static_cast<uint32_t>(definition.size());
  if (uint16_t status = EngineCall(ENGINE_OP_CREATE, block, definition.data(), &length, key, sizeof key,
                                   ENGINE_CREATE_REPLACE);
      status != ENGINE_STATUS_SUCCESS)
    return "create: status " + std::to_string(status);
  EngineFile file;
  if (uint16_t status = file.Open(path); status != ENGINE_STATUS_SUCCESS) return "open: status " + std::to_string(status);
  if (uint16_t status = file.Insert(MakeCustomer(3, 7)); status != ENGINE_STATUS_SUCCESS)
    return "insert: status " + std::to_string(status);
  return "";
}

std::string Hold(const std::string& path, uint32_t first, uint32_t count, const std::string& go) {
  EngineFile file;
  if (uint16_t status = file.Open(path); status != ENGINE_STATUS_SUCCESS) return "open: status " + std::to_string(status);
  if (uint16_t status = CallWithoutBlock(ENGINE_OP_BEGIN_TRANSACTION); status != ENGINE_STATUS_SUCCESS)
    return "begin: status " + std::to_string(status);
  uint16_t status = file.Seek(ENGINE_OP_GET_EQUAL, 0, CustomerCode(1));
  if (status == ENGINE_STATUS_SUCCESS) status = file.Update(MakeCustomer(1, 1));
  if (status != ENGINE_STATUS_SUCCESS) return "update of customer 1: status " + std::to_string(status);
  status = file.Seek(ENGINE_OP_GET_EQUAL, 0, CustomerCode(2));
  if (status == ENGINE_STATUS_SUCCESS) status = file.Delete();
  if (status != ENGINE_STATUS_SUCCESS) return "delete of customer 2: status " + std::to_string(status);
  for (uint32_t id = first; id < first + count; ++id)
    if (uint16_t inserted = file.Insert(MakeCustomer(id)); inserted != ENGINE_STATUS_SUCCESS)
      return "insert of customer " + std::to_string(id) + ": status " + std::to_string(inserted);
  std::printf("ready\n");
  std::fflush(stdout);
  while (!std::filesystem::exists(go)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (uint16_t ended = CallWithoutBlock(ENGINE_OP_END_TRANSACTION); ended != ENGINE_STATUS_SUCCESS)
    return "end: status " + std::to_string(ended);
  return "";
}

std::string Rounds(const std::string& path, uint32_t first, uint32_t count, uint32_t rounds) {
  EngineFile file;
  if (uint16_t status = file.Open(path); status != ENGINE_STATUS_SUCCESS) return "open: status " + std::to_string(status);
  for (uint32_t round = 1; round <= rounds; ++round) {
    if (uint16_t status = CallWithoutBlock(ENGINE_OP_BEGIN_TRANSACTION); status != ENGINE_STATUS_SUCCESS)
      return "begin: status " + std::to_string(status);
    for (uint32_t id = first; id < first + count; ++id) {
      uint16_t status = file.Seek(ENGINE_OP_GET_EQUAL, 0, CustomerCode(id));
      if (status == ENGINE_STATUS_SUCCESS) status = file.Update(MakeCustomer(id, round));
      if (status != ENGINE_STATUS_SUCCESS)
        return "round " + std::to_string(round) + ", customer " + std::to_string(id) + ": status " + std::to_string(status);
    }
    if (uint16_t status = CallWithoutBlock(ENGINE_OP_END_TRANSACTION); status != ENGINE_STATUS_SUCCESS)
      return "end of round " + std::to_string(round) + ": status " + std::to_string(status);
  }
  return "";
}

std::string Lock(int argc, char** argv) {
  EngineFile file;
  if (uint16_t status = file.Open(argv[2]); status != ENGINE_STATUS_SUCCESS)
    return "open: status " + std::to_string(status);
  const std::string go = argv[3];
  for (int at = 4; at + 1 < argc; at += 2) {
    if (at > 4)
      while (!std::filesystem::exists(go)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto operation = static_cast<uint16_t>(std::strtoul(argv[at], nullptr, 10));
    const auto id = static_cast<uint32_t>(std::strtoul(argv[at + 1], nullptr, 10));
    std::printf("status %u\n", file.Seek(operation, 0, CustomerCode(id)));
    std::fflush(stdout);
  }
  if (argc == 6)
    while (!std::filesystem::exists(go)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  std::string error;
  if ((command == "insert" || command == "churn" || command == "outages") && argc == 5) {
    uint32_t first = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    uint32_t count = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));
    error = command == "insert"  ? InsertCustomers(argv[2], first, count, STDOUT_FILENO)
            : command == "churn" ? ChurnCustomers(argv[2], first, count)
                                 : InsertCustomersThroughOutages(argv[2], first, count, STDOUT_FILENO);
  } else if (command == "change" && argc == 5) {
    error = Change(argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)), argv[4]);
  } else if (command == "replace" && argc == 3) {
    error = Replace(argv[2]);
  } else if (command == "browse" && argc == 4) {
    error = BrowseUntil(argv[2], argv[3], STDOUT_FILENO);
  } else if (command == "hold" && argc == 6) {
    error = Hold(argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                 static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)), argv[5]);
  } else if (command == "rounds" && argc == 6) {
    error = Rounds(argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                   static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)),
                   static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10)));
  } else if ((command == "number" || command == "number-in-transaction") && argc == 5) {
    error = Number(argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)), argv[4],
                   command == "number-in-transaction");
  } else if (command == "lock" && (argc == 6 || argc == 8)) {
    error = Lock(argc, argv);
  } else {
    error = "usage: engine_worker insert|churn|outages FILE FIRST COUNT | change FILE ID read|update|delete"
            " | replace FILE | browse FILE STOP | hold FILE FIRST COUNT GO | lock FILE GO OP ID [OP ID]"
            " | number[-in-transaction] FILE COUNT TAG | rounds FILE FIRST COUNT N";
  }
  if (!error.empty()) {
    std::fprintf(stderr, "engine_worker %s: %s\n", command.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
