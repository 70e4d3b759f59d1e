// The worker of the commit-path tests (commit_path_test.cc), on its own copy
// of the engine (linked in, not the client library), so that it can stop
// itself at a step of a commit across files.
//
//   commit_worker create FILE...        each FILE made and given K001..K005
//   commit_worker run STEP INDEX FILE...
//       one transaction over every FILE (the changes of TransactionOn),
//       killed by SIGKILL before step STEP of participant INDEX ("-" never)
//   commit_worker pause STEP INDEX GO FILE...
//       the same transaction, stopped before step STEP of participant INDEX
//       until file GO exists (prints "paused" there), then to its end
//   commit_worker again STEP INDEX FILE...
//       another transaction over every FILE: K004's payload made AGAIN;
//       killed as `run` is
//   commit_worker payloads CODE FILE...  prints CODE's payload per FILE
//   commit_worker fill N FILE...         transactions like `again` until every
//       FILE holds engine::kMarksKept + N marks (N 1: the next cut prunes)
//   commit_worker rounds N FILE...       N transactions like `again`, one after another
//   commit_worker marks FILE...          prints the marks each FILE holds
//   commit_worker powercut EVENT FILE...
//       the same transaction through the power-cut layer (power_cut_vfs.h),
//       the power cut at write or sync number EVENT; prints "committed" once
//       End passed its commit point
//   commit_worker powercut-solo EVENT FILE...
//       the same, after an update of K004 in the first FILE alone, outside
//       the transaction (prints "solo" once it returned 0)
//   commit_worker state FILE...         prints, per FILE, "none", "all" or
//                                        "mixed: WHY"; opens the last first
//   commit_worker readonly GO AGAIN FILE...
//       opens every FILE read-only, prints "ready"; once file GO exists, and
//       again once AGAIN does, prints the last FILE's state and the status of
//       an update of K001 and a delete of K004 there
//   commit_worker hold GO FILE...       opens every FILE, prints "ready", waits
//       for file GO, then updates K100 in the last FILE: prints its status
//
// Records are 16 bytes: code (key 0, unique), group (key 1, duplicates),
// payload. Exit status 0, or 1 with the reason on standard error.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "engine/client_api.h"
#include "engine/data_file.h"
#include "local/commit_journal.h"
#include "power_cut_vfs.h"

namespace {

constexpr uint32_t kLength = 16;

std::string Record(const std::string& code, const std::string& payload) {
  std::string record = code + "G1  " + payload;
  record.resize(kLength, ' ');
  return record;
}

struct Open {
  unsigned char block[ENGINE_POSITION_BLOCK_SIZE] = {};
  char data[kLength] = {};
  uint32_t length = kLength;
  char key[255] = {};

  uint16_t Call(uint16_t operation, int key_number = 0) {
    return EngineCall(operation, block, data, &length, key, sizeof key, static_cast<EngineKeyNumber>(key_number));
  }
  uint16_t OpenFile(const std::string& path, int mode = 0) {
    std::memset(key, ' ', sizeof key);
    std::memcpy(key, path.data(), path.size());
    length = 0;
    const uint16_t status = Call(ENGINE_OP_OPEN, mode);
    length = kLength;
    return status;
  }
  uint16_t Find(const std::string& code) {
    std::memset(key, ' ', sizeof key);
    std::memcpy(key, code.data(), code.size());
    length = kLength;
    return Call(ENGINE_OP_GET_EQUAL);
  }
  uint16_t Write(uint16_t operation, const std::string& record) {
    std::memcpy(data, record.data(), kLength);
    length = kLength;
    return Call(operation);
  }
  std::string Payload() const { return std::string(data + 8, 8); }
};

// The marks of transactions `path` holds, -1 when they cannot be counted.
int64_t Marks(const std::string& path) {
  sqlite3* db = nullptr;
  int64_t marks = -1;
  sqlite3_stmt* count = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_sequence WHERE name GLOB 'commit *'", -1, &count,
                         nullptr) == SQLITE_OK &&
      sqlite3_step(count) == SQLITE_ROW)
    marks = sqlite3_column_int64(count, 0);
  sqlite3_finalize(count);
  sqlite3_close(db);
  return marks;
}

bool Fail(const std::string& what, uint16_t status) {
  std::fprintf(stderr, "commit_worker: %s: status %u\n", what.c_str(), status);
  return false;
}

// The changes to file `index`: K001 updated, K100 inserted; file 0 deletes
// K002, the others move K003's unique code to K200 and give K003 to a new
// record in the same transaction.
bool TransactionOn(Open& file, size_t index) {
  uint16_t status;
  if ((status = file.Find("K001")) != 0) return Fail("find K001", status);
  if ((status = file.Write(ENGINE_OP_UPDATE, Record("K001", "NEW"))) != 0) return Fail("update K001", status);
  if ((status = file.Write(ENGINE_OP_INSERT, Record("K100", "NEW"))) != 0) return Fail("insert K100", status);
  if (index == 0) {
    if ((status = file.Find("K002")) != 0) return Fail("find K002", status);
    if ((status = file.Call(ENGINE_OP_DELETE)) != 0) return Fail("delete K002", status);
  } else {
    if ((status = file.Find("K003")) != 0) return Fail("find K003", status);
    if ((status = file.Write(ENGINE_OP_UPDATE, Record("K200", "MOVED"))) != 0) return Fail("move K003", status);
    if ((status = file.Write(ENGINE_OP_INSERT, Record("K003", "RE"))) != 0) return Fail("insert K003", status);
  }
  return true;
}

// "none" or "all" of TransactionOn's changes in file `index`, else "mixed".
std::string StateOf(Open& file, size_t index) {
  auto payload = [&](const char* code) { return file.Find(code) == 0 ? file.Payload() : std::string("absent"); };
  const std::string k001 = payload("K001"), k100 = payload("K100");
  const std::string other = index == 0 ? payload("K002") : payload("K003") + "/" + payload("K200");
  auto padded = [](const char* text) { return Record("K000", text).substr(8); };
  const std::string none_other = index == 0 ? padded("OLD") : padded("OLD") + "/absent";
  const std::string all_other = index == 0 ? "absent" : padded("RE") + "/" + padded("MOVED");
  const std::string old_payload = padded("OLD"), new_payload = padded("NEW");
  if (k001 == old_payload && k100 == "absent" && other == none_other) return "none";
  if (k001 == new_payload && k100 == new_payload && other == all_other) return "all";
  return "mixed: K001 " + k001 + ", K100 " + k100 + ", " + other;
}

int Run(const std::vector<std::string>& args) {
  const std::string& command = args[0];
  if (command == "create") {
    engine::FileDefinition definition{kLength, {{0, 4, false, true}, {4, 4, true, true}}};
    for (size_t i = 1; i < args.size(); ++i) {
      std::string error;
      if (engine::Status status = engine::CreateDataFile(args[i], definition, &error); status != engine::kOk)
        return Fail("create " + args[i] + ": " + error, static_cast<uint16_t>(status)), 1;
      Open file;
      if (uint16_t status = file.OpenFile(args[i]); status != 0) return Fail("open", status), 1;
      for (const char* code : {"K001", "K002", "K003", "K004", "K005"})
        if (uint16_t status = file.Write(ENGINE_OP_INSERT, Record(code, "OLD")); status != 0)
          return Fail("insert", status), 1;
      file.Call(ENGINE_OP_CLOSE);
    }
    return 0;
  }
  const bool solo = command == "powercut-solo";
  const bool power_cut = (command == "powercut" || solo) && args.size() >= 3;
  const bool pause = command == "pause" && args.size() >= 5;
  const bool again = command == "again" && args.size() >= 4;
  if ((command == "run" && args.size() >= 4) || power_cut || pause || again) {
    static std::string stop_step, go_file;
    static int stop_index;
    size_t first_file = 3;
    if (pause) {
      stop_step = args[1];
      stop_index = std::stoi(args[2]);
      go_file = args[3];
      engine::SetCommitStepHook([](const char* step, int participant) {
        if (stop_step != step || stop_index != participant) return;
        std::printf("paused\n");
        std::fflush(stdout);
        while (access(go_file.c_str(), F_OK) != 0) usleep(10000);
      });
      first_file = 4;
    } else if (power_cut) {
      if (!engine_test::InstallPowerCutVfs(std::stol(args[1]))) return Fail("power-cut layer", 0), 1;
      engine::SetCommitStepHook([](const char* step, int participant) {
        if (std::strcmp(step, "commit point") == 0 && participant == -1) {
          std::printf("committed\n");
          std::fflush(stdout);
        }
      });
      first_file = 2;
    } else {
      stop_step = args[1];
      stop_index = std::stoi(args[2] == "-" ? "-1" : args[2]);
      engine::SetCommitStepHook([](const char* step, int participant) {
        if (stop_step == step && stop_index == participant) kill(getpid(), SIGKILL);
      });
    }
    std::vector<Open> files(args.size() - first_file);
    for (size_t i = 0; i < files.size(); ++i)
      if (uint16_t status = files[i].OpenFile(args[i + first_file]); status != 0)
        return Fail("open " + args[i + first_file], status), 1;
    if (solo) {
      uint16_t status = files[0].Find("K004");
      if (status == 0) status = files[0].Write(ENGINE_OP_UPDATE, Record("K004", "SOLO"));
      if (status != 0) return Fail("update K004 alone", status), 1;
      std::printf("solo\n");
      std::fflush(stdout);
    }
    if (uint16_t status = files[0].Call(ENGINE_OP_BEGIN_TRANSACTION); status != 0) return Fail("begin", status), 1;
    for (size_t i = 0; i < files.size(); ++i) {
      if (!again) {
        if (!TransactionOn(files[i], i)) return 1;
        continue;
      }
      uint16_t status = files[i].Find("K004");
      if (status == 0) status = files[i].Write(ENGINE_OP_UPDATE, Record("K004", "AGAIN"));
      if (status != 0) return Fail("update K004", status), 1;
    }
    if (uint16_t status = files[0].Call(ENGINE_OP_END_TRANSACTION); status != 0) return Fail("end", status), 1;
    // Closed and stopped: the checkpoints of the last connections go through
    // the power-cut layer too.
    for (Open& file : files) file.Call(ENGINE_OP_CLOSE);
    files[0].Call(ENGINE_OP_STOP);
    return 0;
  }
  if (command == "state") {
    std::vector<Open> files(args.size() - 1);
    for (size_t i = 0; i < files.size(); ++i) {
      if (uint16_t status = files[i].OpenFile(args[i + 1]); status != 0) return Fail("open " + args[i + 1], status), 1;
      std::printf("%s\n", StateOf(files[i], i).c_str());
    }
    return 0;
  }
  if (((command == "fill" || command == "rounds") && args.size() >= 3) || (command == "marks" && args.size() >= 2)) {
    const std::vector<std::string> paths(args.begin() + (command == "marks" ? 1 : 2), args.end());
    if (command == "marks") {
      for (const std::string& path : paths) std::printf("%lld\n", static_cast<long long>(Marks(path)));
      return 0;
    }
    std::vector<Open> files(paths.size());
    for (size_t i = 0; i < files.size(); ++i)
      if (uint16_t status = files[i].OpenFile(paths[i]); status != 0) return Fail("open " + paths[i], status), 1;
    const int64_t wanted = engine::kMarksKept + std::stoi(args[1]), rounds = std::stoi(args[1]);
    auto more = [&](int round) { return command == "rounds" ? round < rounds : Marks(paths.back()) < wanted; };
    for (int round = 0; more(round); ++round) {
      if (uint16_t status = files[0].Call(ENGINE_OP_BEGIN_TRANSACTION); status != 0) return Fail("begin", status), 1;
      for (Open& file : files) {
        uint16_t status = file.Find("K004");
        if (status == 0) status = file.Write(ENGINE_OP_UPDATE, Record("K004", "F" + std::to_string(round)));
        if (status != 0) return Fail("update K004", status), 1;
      }
      if (uint16_t status = files[0].Call(ENGINE_OP_END_TRANSACTION); status != 0) return Fail("end", status), 1;
    }
    for (Open& file : files) file.Call(ENGINE_OP_CLOSE);
    return 0;
  }
  if (command == "payloads" && args.size() >= 3) {
    for (size_t i = 2; i < args.size(); ++i) {
      Open file;
      if (uint16_t status = file.OpenFile(args[i]); status != 0) return Fail("open " + args[i], status), 1;
      std::printf("%s\n", file.Find(args[1]) == 0 ? file.Payload().c_str() : "absent");
    }
    return 0;
  }
  if (command == "readonly" && args.size() >= 4) {
    std::vector<Open> files(args.size() - 3);
    for (size_t i = 0; i < files.size(); ++i)
      if (uint16_t status = files[i].OpenFile(args[i + 3], ENGINE_OPEN_READ_ONLY); status != 0)
        return Fail("open " + args[i + 3], status), 1;
    std::printf("ready\n");
    std::fflush(stdout);
    Open& last = files.back();
    const size_t index = files.size() - 1;
    for (const std::string& go : {args[1], args[2]}) {
      while (access(go.c_str(), F_OK) != 0) usleep(10000);
      const std::string state = StateOf(last, index);
      uint16_t in_part = last.Find("K001");
      if (in_part == 0) in_part = last.Write(ENGINE_OP_UPDATE, Record("K001", "RO"));
      uint16_t other = last.Find("K004");
      if (other == 0) other = last.Call(ENGINE_OP_DELETE);
      std::printf("%s; K001 %u, K004 %u\n", state.c_str(), in_part, other);
      std::fflush(stdout);
    }
    return 0;
  }
  if (command == "hold" && args.size() >= 3) {
    std::vector<Open> files(args.size() - 2);
    for (size_t i = 0; i < files.size(); ++i)
      if (uint16_t status = files[i].OpenFile(args[i + 2]); status != 0) return Fail("open " + args[i + 2], status), 1;
    std::printf("ready\n");
    std::fflush(stdout);
    while (access(args[1].c_str(), F_OK) != 0) usleep(10000);
    Open& last = files.back();
    uint16_t status = last.Find("K100");
    if (status == 0) status = last.Write(ENGINE_OP_UPDATE, Record("K100", "HELD"));
    std::printf("%u\n", status);
    return 0;
  }
  std::fprintf(stderr, "usage: commit_worker create FILE... | run STEP INDEX FILE... | pause STEP INDEX GO FILE... | "
                       "again STEP INDEX FILE... | fill FILE... | marks FILE... | powercut[-solo] EVENT FILE... | state FILE... | payloads CODE FILE... | "
                       "readonly GO AGAIN FILE... | hold GO FILE...\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
