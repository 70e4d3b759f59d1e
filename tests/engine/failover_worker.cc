// A program that goes on through a server failover, reporting each outcome
// on standard output, one line per call that changed or may have changed
// something, so that a test can hold the new primary against them.
//
//   failover_worker write LINK FIRST STOP   insert customers FIRST, FIRST+1, ...
//                                           and update each one inserted to
//                                           version 1, until the file STOP exists
//   failover_worker pairs LINK_A LINK_B FIRST STOP
//                                           in one transaction each: insert
//                                           customer N into A and into B
//   failover_worker browse LINK PAUSE_MS    Get First, then Get Next to the end
//                                           on key 0, a pause after each record
//   failover_worker number LINK TAG STOP    insert 0 into the auto-numbered key
//                                           (4 bytes at offset 0; TAG at 4, the
//                                           attempt's count at 10) until STOP exists
//
// Lines: "ins N" / "upd N" / "pair N" acknowledged (status 0), for number
// "num N" with the number the Insert gave; "doubt N" (the outcome is
// unknown: made once or not at all); "none N" (nothing of the change was
// made); "rec N" a record read. Reads that fail while no
// server is primary are tried again from the same position. Exit 0 at the
// end, 1 with a message on standard error for any other status.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/client_api.h"
#include "engine_file.h"

namespace {

using namespace engine_test;
using Clock = std::chrono::steady_clock;

// No call of a run may fail for longer than this: the failover takes seconds.
constexpr auto kGiveUp = std::chrono::seconds(90);
constexpr auto kRetryPause = std::chrono::milliseconds(50);

// The outcomes a change may have while the primary is lost.
enum class Outcome { kDone, kUnknown, kNotDone, kOther };

Outcome OutcomeOf(uint16_t status) {
  switch (status) {
    case ENGINE_STATUS_SUCCESS:
      return Outcome::kDone;
    case ENGINE_STATUS_OUTCOME_UNKNOWN:
      return Outcome::kUnknown;
    case ENGINE_STATUS_CONNECTION_LOST:
    case ENGINE_STATUS_SERVER_UNAVAILABLE:
      return Outcome::kNotDone;
    default:
      return Outcome::kOther;
  }
}

bool Unreachable(uint16_t status) { return OutcomeOf(status) == Outcome::kNotDone; }

void Report(const std::string& word, uint32_t id) {
  std::printf("%s %u\n", word.c_str(), id);
  std::fflush(stdout);
}

std::string Failure(const std::string& what, uint32_t id, uint16_t status) {
  return what + " of customer " + std::to_string(id) + ": status " + std::to_string(status);
}

uint16_t CallWithoutBlock(uint16_t operation) {
  uint8_t block[ENGINE_POSITION_BLOCK_SIZE] = {};
  uint8_t key[ENGINE_KEY_BUFFER_SIZE] = {};
  uint32_t length = 0;
  return EngineCall(operation, block, nullptr, &length, key, sizeof key, 0);
}

// Opens `path`, trying again while no server is primary.
std::string OpenThrough(EngineFile& file, const std::string& path) {
  const auto deadline = Clock::now() + kGiveUp;
  for (;;) {
    uint16_t status = file.Open(path);
    if (status == ENGINE_STATUS_SUCCESS) return "";
    if (!Unreachable(status) || Clock::now() > deadline) return "open: status " + std::to_string(status);
    std::this_thread::sleep_for(kRetryPause);
  }
}

std::string Write(const std::string& path, uint32_t first, const std::string& stop) {
  EngineFile file;
  if (std::string error = OpenThrough(file, path); !error.empty()) return error;
  auto last_success = Clock::now();
  for (uint32_t id = first; !std::filesystem::exists(stop); ++id) {
    if (Clock::now() - last_success > kGiveUp) return "no change succeeded for 90 s";
    uint16_t status = file.Insert(MakeCustomer(id));
    switch (OutcomeOf(status)) {
      case Outcome::kDone: Report("ins", id); last_success = Clock::now(); break;
      case Outcome::kUnknown: Report("doubt", id); continue;
      case Outcome::kNotDone: Report("none", id); std::this_thread::sleep_for(kRetryPause); continue;
      case Outcome::kOther: return Failure("insert", id, status);
    }
    // Read it back and change it: the read is tried again, the update never.
    const auto deadline = Clock::now() + kGiveUp;
    while ((status = file.Seek(ENGINE_OP_GET_EQUAL, 0, CustomerCode(id))) != ENGINE_STATUS_SUCCESS) {
      if (!Unreachable(status) || Clock::now() > deadline) return Failure("get equal", id, status);
      std::this_thread::sleep_for(kRetryPause);
    }
    status = file.Update(MakeCustomer(id, 1));
    switch (OutcomeOf(status)) {
      case Outcome::kDone: Report("upd", id); last_success = Clock::now(); break;
      case Outcome::kUnknown: Report("doubtupd", id); break;
      case Outcome::kNotDone: Report("noneupd", id); break;
      case Outcome::kOther: return Failure("update", id, status);
    }
  }
  return "";
}

std::string Pairs(const std::string& path_a, const std::string& path_b, uint32_t first, const std::string& stop) {
  EngineFile a, b;
  if (std::string error = OpenThrough(a, path_a); !error.empty()) return error;
  if (std::string error = OpenThrough(b, path_b); !error.empty()) return error;
  auto last_success = Clock::now();
  for (uint32_t id = first; !std::filesystem::exists(stop); ++id) {
    if (Clock::now() - last_success > kGiveUp) return "no transaction succeeded for 90 s";
    uint16_t status = CallWithoutBlock(ENGINE_OP_BEGIN_TRANSACTION);
    if (status == ENGINE_STATUS_SUCCESS) status = a.Insert(MakeCustomer(id));
    if (status == ENGINE_STATUS_SUCCESS) status = b.Insert(MakeCustomer(id));
    if (status == ENGINE_STATUS_SUCCESS) {
      status = CallWithoutBlock(ENGINE_OP_END_TRANSACTION);
      switch (OutcomeOf(status)) {
        case Outcome::kDone: Report("pair", id); last_success = Clock::now(); continue;
        case Outcome::kUnknown: Report("doubt", id); continue;
        case Outcome::kNotDone: Report("none", id); break;
        case Outcome::kOther: return Failure("end", id, status);
      }
    } else {
      if (!Unreachable(status)) return Failure("insert in a transaction", id, status);
      Report("none", id);
      CallWithoutBlock(ENGINE_OP_ABORT_TRANSACTION);
    }
    std::this_thread::sleep_for(kRetryPause);
  }
  return "";
}

std::string Browse(const std::string& path, int pause_ms) {
  EngineFile file;
  if (std::string error = OpenThrough(file, path); !error.empty()) return error;
  uint16_t operation = ENGINE_OP_GET_FIRST;
  auto deadline = Clock::now() + kGiveUp;
  for (;;) {
    uint16_t status = file.Move(operation, 0);
    if (status == ENGINE_STATUS_END_OF_FILE) return "";
    if (status != ENGINE_STATUS_SUCCESS) {
      if (!Unreachable(status) || Clock::now() > deadline) return "browse: status " + std::to_string(status);
      std::this_thread::sleep_for(kRetryPause);
      continue;
    }
    std::optional<CustomerIdentity> who = IdentifyCustomer(file.record());
    if (!who) return "browse: a record that is no customer";
    Report("rec", who->id);
    operation = ENGINE_OP_GET_NEXT;
    deadline = Clock::now() + kGiveUp;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
  }
}

std::string InsertNumbered(const std::string& path, const std::string& tag, const std::string& stop) {
  EngineFile file;
  if (std::string error = OpenThrough(file, path); !error.empty()) return error;
  auto last_success = Clock::now();
  for (uint32_t attempt = 1; !std::filesystem::exists(stop); ++attempt) {
    if (Clock::now() - last_success > kGiveUp) return "no insert succeeded for 90 s";
    Record record{};
    std::memset(record.data() + 4, ' ', record.size() - 4);
    std::memcpy(record.data() + 4, tag.data(), std::min<size_t>(tag.size(), 6));
    const std::string count = std::to_string(attempt);
    std::memcpy(record.data() + 10, count.data(), count.size());
    const uint16_t status = file.Insert(record);
    int32_t number = 0;
    if (status == ENGINE_STATUS_SUCCESS) std::memcpy(&number, file.record().data(), sizeof number);
    switch (OutcomeOf(status)) {
      case Outcome::kDone:
        if (number <= 0) return "insert " + count + " got no number";
        Report("num", static_cast<uint32_t>(number));
        last_success = Clock::now();
        break;
      case Outcome::kUnknown: Report("doubt", attempt); break;
      case Outcome::kNotDone: Report("none", attempt); std::this_thread::sleep_for(kRetryPause); break;
      case Outcome::kOther: return "insert " + count + ": status " + std::to_string(status);
    }
  }
  return "";
}

uint32_t Number(const char* text) { return static_cast<uint32_t>(std::strtoul(text, nullptr, 10)); }

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  std::string error;
  if (command == "write" && argc == 5) error = Write(argv[2], Number(argv[3]), argv[4]);
  else if (command == "pairs" && argc == 6) error = Pairs(argv[2], argv[3], Number(argv[4]), argv[5]);
  else if (command == "browse" && argc == 4) error = Browse(argv[2], static_cast<int>(Number(argv[3])));
  else if (command == "number" && argc == 5) error = InsertNumbered(argv[2], argv[3], argv[4]);
  else
    error = "usage: failover_worker write LINK FIRST STOP | pairs LINK_A LINK_B FIRST STOP | browse LINK PAUSE_MS"
            " | number LINK TAG STOP";
  if (!error.empty()) {
    std::fprintf(stderr, "failover_worker %s: %s\n", command.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
