// A process of its own for the tests of one data file under two spellings
// (a short and a long name, other letter case), each spelling used by
// another process at the same time. Usage:
//   spelling_worker create FILE                  an empty file of the engine tests' layout
//   spelling_worker insert FILE FIRST COUNT MEET PARTIES
//       opens FILE and inserts record FIRST, then leaves a mark in folder MEET
//       and waits until PARTIES marks are there (every party has the file open
//       and has written to it), then inserts the rest, FIRST+1 .. FIRST+COUNT-1
//   spelling_worker check FILE FIRST COUNT [FIRST COUNT ...]
//       the file is clean, holds exactly these records and each reads back
//   spelling_worker short FILE                   (Windows) prints FILE's 8.3 name
//   spelling_worker lock FILE ID OP [GO]
//       Get Equal with operation code OP (a lock bias added) on record ID,
//       printing "status N"; with GO, holds what it got until the file GO exists
// Exit 0 on success, 1 with a message on standard error otherwise.
#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/client_api.h"
#include "engine/data_file.h"

namespace {

constexpr uint32_t kRecordLength = 16;

struct Open {
  unsigned char block[ENGINE_POSITION_BLOCK_SIZE] = {};
  unsigned char data[kRecordLength] = {};
  unsigned char key[ENGINE_KEY_BUFFER_SIZE] = {};
  uint32_t length = 0;

  uint16_t Call(uint16_t operation, const std::string& key_value = "") {
    std::memset(key, ' ', sizeof key);
    std::memcpy(key, key_value.data(), key_value.size());
    return EngineCall(operation, block, data, &length, key, sizeof key, 0);
  }
};

// Code (key 0, unique), group and tag (keys 1 and 2, duplicates), payload.
std::string RecordOf(uint32_t id) {
  char record[kRecordLength + 1];
  std::snprintf(record, sizeof record, "%04uG%03uT%03u%4s", id % 10000, id % 7, id % 11, "pay");
  return std::string(record, kRecordLength);
}

std::string Create(const std::string& path) {
  engine::FileDefinition definition;
  definition.record_length = kRecordLength;
  definition.keys = {{0, 4, false}, {4, 4, true}, {8, 4, true}};
  std::string error;
  if (engine::CreateDataFile(path, definition, &error) != ENGINE_STATUS_SUCCESS) return "create: " + error;
  return "";
}

std::string Insert(const std::string& path, uint32_t first, uint32_t count, const std::string& meet, int parties) {
  Open file;
  if (uint16_t status = file.Call(ENGINE_OP_OPEN, path); status) return "open: status " + std::to_string(status);
  for (uint32_t id = first; id < first + count; ++id) {
    const std::string record = RecordOf(id);
    std::memcpy(file.data, record.data(), kRecordLength);
    file.length = kRecordLength;
    if (uint16_t status = file.Call(ENGINE_OP_INSERT); status)
      return "insert " + std::to_string(id) + ": status " + std::to_string(status);
    if (id != first) continue;
    std::filesystem::create_directories(meet);
    std::ofstream(meet + "/" + std::to_string(first)) << "open\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      const auto marks = std::distance(std::filesystem::directory_iterator(meet), {});
      if (marks >= parties) break;
      if (std::chrono::steady_clock::now() > deadline) return "the other parties never opened the file";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (uint16_t status = file.Call(ENGINE_OP_CLOSE); status) return "close: status " + std::to_string(status);
  return "";
}

std::string Check(const std::string& path, const std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
  std::vector<std::string> problems;
  if (engine::Status status = engine::CheckDataFile(path, &problems); status != ENGINE_STATUS_SUCCESS) {
    std::string all = "check: status " + std::to_string(status);
    for (const std::string& problem : problems) all += "\n  " + problem;
    return all;
  }
  engine::DataFileStats stats;
  if (engine::Status status = engine::ReadDataFileStats(path, &stats); status != ENGINE_STATUS_SUCCESS)
    return "stat: status " + std::to_string(status);
  int64_t expected = 0;
  for (const auto& range : ranges) expected += range.second;
  if (stats.records != expected)
    return std::to_string(stats.records) + " records instead of " + std::to_string(expected);
  Open file;
  if (uint16_t status = file.Call(ENGINE_OP_OPEN, path); status) return "open: status " + std::to_string(status);
  for (const auto& range : ranges) {
    for (uint32_t id = range.first; id < range.first + range.second; ++id) {
      const std::string record = RecordOf(id);
      file.length = kRecordLength;
      if (uint16_t status = file.Call(ENGINE_OP_GET_EQUAL, record.substr(0, 4)); status)
        return "record " + std::to_string(id) + ": status " + std::to_string(status);
      if (std::memcmp(file.data, record.data(), kRecordLength) != 0) return "record " + std::to_string(id) + " differs";
    }
  }
  file.Call(ENGINE_OP_CLOSE);
  return "";
}

#ifdef _WIN32
// The 8.3 name in the ANSI code page, or why there is none.
std::string ShortName(const std::string& path, std::string* error) {
  char buffer[MAX_PATH];
  DWORD length = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
  if (length == 0 || length >= sizeof buffer) {
    *error = "no short name: error " + std::to_string(GetLastError());
    return "";
  }
  return std::string(buffer, length);
}
#endif

uint32_t Number(const char* text) { return static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); }

std::string Lock(const std::string& path, uint32_t id, uint32_t operation, const char* go) {
  Open file;
  if (uint16_t status = file.Call(ENGINE_OP_OPEN, path); status) return "open: status " + std::to_string(status);
  file.length = kRecordLength;
  std::memset(file.key, ' ', sizeof file.key);
  const std::string code = RecordOf(id).substr(0, 4);
  std::memcpy(file.key, code.data(), code.size());
  const uint16_t status =
      EngineCall(static_cast<uint16_t>(operation), file.block, file.data, &file.length, file.key, sizeof file.key, 0);
  std::printf("status %u\n", status);
  std::fflush(stdout);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (go && !std::filesystem::exists(go)) {
    if (std::chrono::steady_clock::now() > deadline) return "GO never came";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  std::string error;
  if (command == "create" && argc == 3) {
    error = Create(argv[2]);
  } else if (command == "insert" && argc == 7) {
    error = Insert(argv[2], Number(argv[3]), Number(argv[4]), argv[5], static_cast<int>(Number(argv[6])));
  } else if (command == "check" && argc >= 5 && argc % 2 == 1) {
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (int i = 3; i + 1 < argc; i += 2) ranges.emplace_back(Number(argv[i]), Number(argv[i + 1]));
    error = Check(argv[2], ranges);
  } else if (command == "lock" && (argc == 5 || argc == 6)) {
    error = Lock(argv[2], Number(argv[3]), Number(argv[4]), argc == 6 ? argv[5] : nullptr);
#ifdef _WIN32
  } else if (command == "short" && argc == 3) {
    std::string name = ShortName(argv[2], &error);
    if (error.empty()) std::printf("%s\n", name.c_str());
#endif
  } else {
    error = "usage: spelling_worker create FILE | insert FILE FIRST COUNT MEET PARTIES | "
            "check FILE FIRST COUNT ... | short FILE | lock FILE ID OP [GO]";
  }
  if (!error.empty()) {
    std::fprintf(stderr, "spelling_worker %s: %s\n", command.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
