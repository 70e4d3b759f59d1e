// Engine calls against the same SQL issued straight to SQLite, side by side.
//
// For each customer file (10^3 to 10^6 records, and 10^5 records sharing one
// key-1 value) it times Get Equal on key 0, Get Next along key 0 and key 1,
// and Insert, through EngineCall and through DirectSqlite, alternating the two
// in rounds so that both meet the same caches. Prints nanoseconds per call,
// the ratio engine/SQLite, and how the cost of a read grows with the file.
// `--smoke`: only the smallest file, a few seconds. Never fails on a figure,
// but exits 1 when a call failed on either side or a file could not be made.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_files.h"
#include "customer_record.h"
#include "direct_sqlite.h"
#include "engine/client_api.h"

namespace engine_bench {
namespace {

using engine_test::kRecordLength;
using engine_test::Record;

constexpr int kRounds = 7;  // alternations per operation; the median round counts

bool g_broken = false;  // a file could not be made or opened: the run fails

struct BenchFile {
  uint32_t records;
  uint32_t kana_groups;
  const char* label;
};

// Nanoseconds per call of the median round, where each round makes `calls` calls of `one`.
double TimePerCall(const std::function<bool(int)>& one, int calls, std::vector<double>& rounds, int round_index,
                   bool& failed) {
  auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i)
    if (!one(round_index * calls + i)) failed = true;
  double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count();
  rounds.push_back(ns / calls);
  return ns / calls;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Row {
  std::string file;
  uint32_t records;
  std::string operation;
  double engine_ns;
  double sqlite_ns;
  bool failed;
};

// Runs `engine` and `sqlite` in alternating rounds of `calls` calls each.
Row Compare(const BenchFile& file, const std::string& operation, int calls, const std::function<bool(int)>& engine,
            const std::function<bool(int)>& sqlite) {
  std::vector<double> engine_rounds, sqlite_rounds;
  bool failed = false;
  for (int round = 0; round < kRounds; ++round) {
    TimePerCall(engine, calls, engine_rounds, round, failed);
    TimePerCall(sqlite, calls, sqlite_rounds, round, failed);
  }
  return {file.label, file.records, operation, Median(engine_rounds), Median(sqlite_rounds), failed};
}

// The engine's side: one open through EngineCall with caller-owned items.
struct EngineSide {
  uint8_t position[ENGINE_POSITION_BLOCK_SIZE] = {};
  Record record{};
  uint32_t length = 0;
  uint8_t key[255] = {};

  uint16_t Call(uint16_t operation, int8_t key_number) {
    return EngineCall(operation, position, record.data(), &length, key, sizeof key, key_number);
  }
  bool Open(const std::string& path) {
    std::memset(key, ' ', sizeof key);
    std::memcpy(key, path.data(), path.size());
    length = 0;
    return Call(ENGINE_OP_OPEN, 0) == 0;
  }
  ~EngineSide() { Call(ENGINE_OP_CLOSE, 0); }
};

void BenchReads(const BenchFile& file, const std::string& path, bool smoke, std::vector<Row>& rows) {
  EngineSide engine;
  DirectSqlite sqlite;
  if (!engine.Open(path) || !sqlite.Open(path, kRecordLength)) {
    std::fprintf(stderr, "engine_bench: cannot open %s\n", path.c_str());
    g_broken = true;
    return;
  }
  const int calls = smoke ? 2000 : 20000;
  std::mt19937 random(12345);
  std::vector<std::string> codes(static_cast<size_t>(calls) * kRounds);
  for (std::string& code : codes) code = engine_test::CustomerCode(random() % file.records);
  uint8_t buffer[kRecordLength];

  rows.push_back(Compare(
      file, "Get Equal, key 0", calls,
      [&](int i) {
        std::memcpy(engine.key, codes[i].data(), engine_test::kCodeLength);
        engine.length = kRecordLength;
        return engine.Call(ENGINE_OP_GET_EQUAL, 0) == 0;
      },
      [&](int i) { return sqlite.GetEqual(0, codes[i], buffer); }));

  for (int8_t key : {0, 1}) {
    // A walk that starts again at the first record when it runs off the end.
    bool engine_started = false, sqlite_started = false;
    rows.push_back(Compare(
        file, "Get Next, key " + std::to_string(key), calls,
        [&](int) {
          engine.length = kRecordLength;
          uint16_t status = engine_started ? engine.Call(ENGINE_OP_GET_NEXT, key) : ENGINE_STATUS_END_OF_FILE;
          if (status == ENGINE_STATUS_END_OF_FILE) status = engine.Call(ENGINE_OP_GET_FIRST, key);
          engine_started = true;
          return status == 0;
        },
        [&](int) {
          bool found = sqlite_started && sqlite.GetNext(key, buffer);
          if (!found) found = sqlite.GetFirst(key, buffer);
          sqlite_started = true;
          return found;
        }));
  }
}

void BenchInserts(const BenchFile& file, const std::string& path, bool smoke, std::vector<Row>& rows) {
  const std::string copy = ScratchCopy(path);
  {
    EngineSide engine;
    DirectSqlite sqlite;
    if (!engine.Open(copy) || !sqlite.Open(copy, kRecordLength)) {
      std::fprintf(stderr, "engine_bench: cannot open %s\n", copy.c_str());
      g_broken = true;
      return;
    }
    const uint32_t offsets[] = {engine_test::kCodeOffset, engine_test::kKanaOffset, engine_test::kBirthOffset};
    const uint32_t lengths[] = {engine_test::kCodeLength, engine_test::kKanaLength, engine_test::kBirthLength};
    // New codes outside the file's digits: E00000.. for the engine, S00000.. for SQLite.
    auto new_record = [&](char side, int i) {
      Record record = engine_test::MakeCustomer(static_cast<uint32_t>(i), 0, file.kana_groups);
      char code[8];
      std::snprintf(code, sizeof code, "%c%05d", side, i);
      std::memcpy(record.data(), code, engine_test::kCodeLength);
      return record;
    };
    rows.push_back(Compare(
        file, "Insert", smoke ? 20 : 60,
        [&](int i) {
          engine.record = new_record('E', i);
          engine.length = kRecordLength;
          return engine.Call(ENGINE_OP_INSERT, 0) == 0;
        },
        [&](int i) {
          Record record = new_record('S', i);
          return sqlite.Insert(record.data(), offsets, lengths, engine_test::kKeyCount);
        }));
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(copy + suffix);
}

// Get Next along a typed key (signed 4-byte integers) against the same walk
// along an untyped key of the same 4 bytes, over the same records: in the
// row, "engine" is the typed key and "sqlite" the untyped one.
void BenchTypedBrowse(uint32_t records, const char* label, bool smoke, std::vector<Row>& rows) {
  const std::string typed_path = IntegerKeyFile(records, "0,4,int,dup", std::string("int-key-") + label);
  const std::string plain_path = IntegerKeyFile(records, "0,4,dup", std::string("bytes-key-") + label);
  EngineSide typed, plain;
  if (typed_path.empty() || plain_path.empty() || !typed.Open(typed_path) || !plain.Open(plain_path)) {
    std::fprintf(stderr, "engine_bench: cannot make or open the integer key files\n");
    g_broken = true;
    return;
  }
  auto walk = [](EngineSide& side, bool& started) {
    side.length = kRecordLength;
    uint16_t status = started ? side.Call(ENGINE_OP_GET_NEXT, 0) : ENGINE_STATUS_END_OF_FILE;
    if (status == ENGINE_STATUS_END_OF_FILE) status = side.Call(ENGINE_OP_GET_FIRST, 0);
    started = true;
    return status == 0;
  };
  bool typed_started = false, plain_started = false;
  const BenchFile file{records, 0, label};
  rows.push_back(Compare(
      file, "Get Next, int key", smoke ? 2000 : 20000, [&](int) { return walk(typed, typed_started); },
      [&](int) { return walk(plain, plain_started); }));
}

void PrintTypedTable(const std::vector<Row>& rows) {
  std::printf("\ntyped key against untyped key of the same length (goal: ratio at most 1.20):\n");
  std::printf("%-22s %9s  %-18s %14s %14s %8s\n", "file", "records", "operation", "typed ns/op", "untyped ns/op",
              "ratio");
  for (const Row& row : rows)
    std::printf("%-22s %9u  %-18s %14.0f %14.0f %8.2f%s\n", row.file.c_str(), row.records, row.operation.c_str(),
                row.engine_ns, row.sqlite_ns, row.engine_ns / row.sqlite_ns, row.failed ? "  (calls failed)" : "");
}

void PrintTable(const std::vector<Row>& rows) {
  std::printf("%-22s %9s  %-16s %14s %14s %8s\n", "file", "records", "operation", "engine ns/op", "sqlite ns/op",
              "ratio");
  for (const Row& row : rows)
    std::printf("%-22s %9u  %-16s %14.0f %14.0f %8.2f%s\n", row.file.c_str(), row.records, row.operation.c_str(),
                row.engine_ns, row.sqlite_ns, row.engine_ns / row.sqlite_ns, row.failed ? "  (calls failed)" : "");
}

// The engine's cost per read on the largest file over the smallest, per operation.
void PrintGrowth(const std::vector<Row>& rows, const BenchFile& smallest, const BenchFile& largest) {
  std::map<std::string, double> small_ns;
  for (const Row& row : rows)
    if (row.file == smallest.label) small_ns[row.operation] = row.engine_ns;
  std::printf("\nengine read cost, %s records against %s:\n", largest.label, smallest.label);
  for (const Row& row : rows)
    if (row.file == largest.label && row.operation != "Insert" && small_ns.count(row.operation))
      std::printf("  %-16s x%.2f\n", row.operation.c_str(), row.engine_ns / small_ns[row.operation]);
}

}  // namespace
}  // namespace engine_bench

int main(int argc, char** argv) {
  using namespace engine_bench;
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  std::vector<BenchFile> files = {{1000, engine_test::kDefaultKanaGroups, "10^3"}};
  if (!smoke) {
    files.push_back({10000, engine_test::kDefaultKanaGroups, "10^4"});
    files.push_back({100000, engine_test::kDefaultKanaGroups, "10^5"});
    files.push_back({1000000, engine_test::kDefaultKanaGroups, "10^6"});
    files.push_back({100000, 1, "10^5, one key-1 value"});
  }
  std::vector<Row> rows;
  for (const BenchFile& file : files) {
    std::string path = CustomerFile(file.records, file.kana_groups);
    if (path.empty()) {
      std::fprintf(stderr, "engine_bench: cannot make the %s file\n", file.label);
      g_broken = true;
      continue;
    }
    BenchReads(file, path, smoke, rows);
    BenchInserts(file, path, smoke, rows);
  }
  std::vector<Row> typed_rows;
  BenchTypedBrowse(smoke ? 1000 : 100000, smoke ? "10^3" : "10^5", smoke, typed_rows);
  PrintTable(rows);
  if (!smoke) PrintGrowth(rows, files.front(), files[3]);
  PrintTypedTable(typed_rows);
  rows.insert(rows.end(), typed_rows.begin(), typed_rows.end());
  EngineStop();
  const bool failed = g_broken || std::any_of(rows.begin(), rows.end(), [](const Row& row) { return row.failed; });
  if (failed) std::fprintf(stderr, "engine_bench: FAILED: a call failed or a file could not be used\n");
  return failed ? 1 : 0;
}
