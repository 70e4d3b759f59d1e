// Server files: engine calls on a link against the server store's own
// statements issued with libpq directly (prepared, binary), side by side in
// one run, and many client processes reading one server file at once.
//
// Starts a PostgreSQL server of its own (scripts/pg-cluster) and stops it at
// the end. On a file of 10^5 customers (10^3 with --smoke) it times Get
// Equal and Get Next on key 0 and Insert, alternating the two sides in
// rounds, and prints nanoseconds per call and the ratio engine/libpq (goal:
// at most 1.2, one round trip a read). Then 1, 2, 4, ... client processes
// at once (up to 64; 2 with --smoke), each reading random records of its
// own and changing every tenth one it read, report reads per second (goal:
// at least half of linear up to half the machine's cores; clients and
// server share the machine). Record locks side by side: Get Equal with a
// single lock (bias 100) against Get Equal, and that read then the Update
// that releases the lock against the same without a lock (goal: at most
// 1.5; each costs the round trips of its unlocked twin, which
// engine_server_transaction_lock_test counts). Never fails on a figure, but
// exits 1 when a call failed or the server or file could not be made.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_files.h"
#include "child_process.h"
#include "customer_record.h"
#include "direct_pg.h"
#include "engine/client_api.h"
#include "engine/data_file.h"

namespace engine_bench {
namespace {

namespace fs = std::filesystem;
using engine_test::kRecordLength;
using engine_test::Record;

constexpr int kRounds = 7;

struct Row {
  std::string operation;
  double engine_ns;
  double direct_ns;
  bool failed;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

Row Compare(const std::string& operation, int calls, const std::function<bool(int)>& engine,
            const std::function<bool(int)>& direct) {
  std::vector<double> engine_rounds, direct_rounds;
  bool failed = false;
  for (int round = 0; round < kRounds; ++round) {
    // Each side goes first in every other round: neither always meets the other's aftermath.
    auto first = std::pair{&engine, &engine_rounds}, second = std::pair{&direct, &direct_rounds};
    if (round % 2) std::swap(first, second);
    for (auto [side, rounds] : {first, second}) {
      auto started = std::chrono::steady_clock::now();
      for (int i = 0; i < calls; ++i)
        if (!(*side)(round * calls + i)) failed = true;
      rounds->push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count() /
                        calls);
    }
  }
  return {operation, Median(engine_rounds), Median(direct_rounds), failed};
}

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
  bool GetEqual(const std::string& code) {
    std::memcpy(key, code.data(), engine_test::kCodeLength);
    length = kRecordLength;
    return Call(ENGINE_OP_GET_EQUAL, 0) == 0;
  }
  ~EngineSide() { Call(ENGINE_OP_CLOSE, 0); }
};

int64_t MonotonicNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// A client process, number `client` of `clients`: from `start_ns`
// (CLOCK_MONOTONIC) for `seconds`, Get Equal of random customers of its own
// (those whose number leaves `client` divided by `clients`), with an Update
// of every tenth one read; prints how many reads it made. Exit 1 on a
// failed call.
int Reader(const std::string& link, uint32_t records, double seconds, int64_t start_ns, uint32_t client,
           uint32_t clients) {
  EngineSide engine;
  if (!engine.Open(link)) {
    std::fprintf(stderr, "server_bench: client %u: open failed\n", client);
    return 1;
  }
  std::mt19937 random(static_cast<unsigned>(getpid()));
  const uint32_t own = std::max(1u, records / clients);
  while (MonotonicNs() < start_ns) std::this_thread::sleep_for(std::chrono::microseconds(200));
  const int64_t end = start_ns + static_cast<int64_t>(seconds * 1e9);
  long calls = 0;
  uint32_t version = 0;
  while (MonotonicNs() < end) {
    const uint32_t id = (random() % own) * clients + client;
    if (!engine.GetEqual(engine_test::CustomerCode(id % records))) {
      std::fprintf(stderr, "server_bench: client %u: Get Equal failed\n", client);
      return 1;
    }
    if (++calls % 10 == 0) {
      engine.record = engine_test::MakeCustomer(id % records, ++version);
      engine.length = kRecordLength;
      if (uint16_t status = engine.Call(ENGINE_OP_UPDATE, 0); status != ENGINE_STATUS_SUCCESS) {
        std::fprintf(stderr, "server_bench: client %u: Update answered %u\n", client, status);
        return 1;
      }
    }
  }
  std::printf("%ld\n", calls);
  return 0;
}

// Reads per second of `clients` client processes at once.
double ReadsPerSecond(const std::string& link, uint32_t records, int clients, double seconds, bool& failed) {
  const int64_t start = MonotonicNs() + 500000000 + clients * 20000000ll;  // time for every process to connect
  std::vector<engine_test::Child> children;
  for (int i = 0; i < clients; ++i)
    children.push_back(engine_test::StartChild({ProgramFolder() + "/server_bench", "--reader", link,
                                                std::to_string(records), std::to_string(seconds),
                                                std::to_string(start), std::to_string(i),
                                                std::to_string(clients)},
                                               true));
  long total = 0;
  for (engine_test::Child& child : children) {
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = read(child.output, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    if (engine_test::WaitChild(child) != 0 || out.empty()) failed = true;
    else total += std::atol(out.c_str());
  }
  return static_cast<double>(total) / seconds;
}

bool Run(const std::vector<std::string>& argv) {
  engine_test::RunResult result = engine_test::RunProgram(argv);
  if (result.exit_code == 0) return true;
  std::fprintf(stderr, "server_bench: %s %s exited %d:\n%s", argv[0].c_str(), argv.size() > 1 ? argv[1].c_str() : "",
               result.exit_code, result.output.c_str());
  return false;
}

// Makes the server file of `records` customers behind `link`.
bool MakeFile(const std::string& server, const std::string& name, const std::string& link, uint32_t records,
              const std::string& folder) {
  {
    PGconn* conn = PQconnectdb(server.c_str());
    PQclear(PQexec(conn, ("SET client_min_messages = warning; DROP SCHEMA IF EXISTS \"" + name + "\" CASCADE").c_str()));
    PQfinish(conn);
  }
  fs::remove(link);
  const std::string raw = folder + "/customers.raw";
  {
    std::ofstream out(raw, std::ios::binary | std::ios::trunc);
    for (uint32_t id = 0; id < records; ++id) {
      Record record = engine_test::MakeCustomer(id);
      out.write(reinterpret_cast<const char*>(record.data()), kRecordLength);
    }
  }
  const std::string recman = ProgramFolder() + "/recman";
  std::vector<std::string> create = {recman, "create", link, "--server", server, "--name", name};
  for (const char* arg : engine_test::kCustomerLayoutArgs) create.push_back(arg);
  bool made = Run(create) && Run({recman, "load", link, raw, "--raw"});
  fs::remove(raw);
  return made;
}

int Bench(bool smoke) {
  const std::string folder = fs::path(ProgramFolder()).parent_path().string() + "/bench-pg";
  if (!Run({"/bin/bash", PG_CLUSTER_SCRIPT, "start", folder})) return 1;
  std::string server;
  std::getline(std::ifstream(folder + "/conninfo"), server);
  setenv("PGPASSFILE", (folder + "/pgpass").c_str(), 1);
  const uint32_t records = smoke ? 1000 : 100000;
  const std::string name = "bench_" + std::to_string(records), link = folder + "/customers.lnk";
  bool failed = false;
  std::vector<Row> rows, lock_rows;
  // Reads per second of 1, 2, 4, ... clients at once.
  std::vector<std::pair<int, double>> scale;
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (!MakeFile(server, name, link, records, folder)) {
    failed = true;
  } else {
    EngineSide engine;
    DirectPg direct;
    engine::DataFileStats stats;
    if (!engine.Open(link) || engine::ReadDataFileStats(link, &stats) != ENGINE_STATUS_SUCCESS ||
        !direct.Open(server, name, stats.definition)) {
      std::fprintf(stderr, "server_bench: cannot open the file: %s\n", direct.error());
      failed = true;
    } else {
      const int calls = smoke ? 300 : 5000;
      std::mt19937 random(12345);
      std::vector<std::string> codes(static_cast<size_t>(calls) * kRounds);
      for (std::string& code : codes) code = engine_test::CustomerCode(random() % records);
      uint8_t buffer[kRecordLength];
      rows.push_back(Compare(
          "Get Equal, key 0", calls, [&](int i) { return engine.GetEqual(codes[i]); },
          [&](int i) { return direct.GetEqual(0, codes[i], buffer); }));
      bool engine_started = false, direct_started = false;
      rows.push_back(Compare(
          "Get Next, key 0", calls,
          [&](int) {
            engine.length = kRecordLength;
            uint16_t status = engine_started ? engine.Call(ENGINE_OP_GET_NEXT, 0) : ENGINE_STATUS_END_OF_FILE;
            if (status == ENGINE_STATUS_END_OF_FILE) status = engine.Call(ENGINE_OP_GET_FIRST, 0);
            engine_started = true;
            return status == 0;
          },
          [&](int) {
            bool found = direct_started && direct.GetNext(0, buffer);
            if (!found) found = direct.GetFirst(0, buffer);
            direct_started = true;
            return found;
          }));
      auto new_record = [](char side, int i) {
        Record record = engine_test::MakeCustomer(static_cast<uint32_t>(i));
        char code[8];
        std::snprintf(code, sizeof code, "%c%05d", side, i);
        std::memcpy(record.data(), code, engine_test::kCodeLength);
        return record;
      };
      rows.push_back(Compare(
          "Insert", smoke ? 30 : 300,
          [&](int i) {
            engine.record = new_record('E', i);
            engine.length = kRecordLength;
            return engine.Call(ENGINE_OP_INSERT, 0) == 0;
          },
          [&](int i) { return direct.Insert(new_record('S', i).data()); }));

      // Record locks: the same calls with and without a single lock, on one open.
      auto read = [&](int i, uint16_t bias) {
        std::memcpy(engine.key, codes[i].data(), engine_test::kCodeLength);
        engine.length = kRecordLength;
        return engine.Call(ENGINE_OP_GET_EQUAL + bias, 0) == 0;
      };
      auto read_update = [&](int i, uint16_t bias) {
        if (!read(i, bias)) return false;
        engine.length = kRecordLength;
        return engine.Call(ENGINE_OP_UPDATE, 0) == 0;
      };
      // The open's first lock also marks the file, once: taken before timing.
      if (!read(0, ENGINE_OP_SINGLE_WAIT_LOCK_BIAS)) failed = true;
      lock_rows.push_back(Compare(
          "Get Equal", calls, [&](int i) { return read(i, ENGINE_OP_SINGLE_WAIT_LOCK_BIAS); },
          [&](int i) { return read(i, 0); }));
      lock_rows.push_back(Compare(
          "Get Equal, Update", smoke ? 30 : 1000, [&](int i) { return read_update(i, ENGINE_OP_SINGLE_WAIT_LOCK_BIAS); },
          [&](int i) { return read_update(i, 0); }));
    }
    const double seconds = smoke ? 0.5 : 3;
    for (int clients = 1; clients <= (smoke ? 2 : 64); clients *= 2)
      scale.emplace_back(clients, ReadsPerSecond(link, records, clients, seconds, failed));
  }
  Run({"/bin/bash", PG_CLUSTER_SCRIPT, "stop", folder});

  std::printf("server file of %u records, 127.0.0.1 TCP, own server\n", records);
  std::printf("%-18s %14s %14s %8s %6s\n", "operation", "engine ns/op", "libpq ns/op", "ratio", "goal");
  for (const Row& row : rows)
    std::printf("%-18s %14.0f %14.0f %8.2f %6s%s\n", row.operation.c_str(), row.engine_ns, row.direct_ns,
                row.engine_ns / row.direct_ns, "1.2", row.failed ? "  (calls failed)" : "");
  std::printf("record locks: a single lock (bias 100) against none, side by side\n");
  std::printf("%-18s %14s %14s %8s %6s\n", "operation", "locked ns/op", "unlocked ns/op", "ratio", "goal");
  for (const Row& row : lock_rows)
    std::printf("%-18s %14.0f %14.0f %8.2f %6s%s\n", row.operation.c_str(), row.engine_ns, row.direct_ns,
                row.engine_ns / row.direct_ns, "1.5", row.failed ? "  (calls failed)" : "");
  std::printf("clients at once, each reading its own records and changing every tenth (%d cores)\n", cores);
  std::printf("%8s %14s %10s %10s\n", "clients", "reads/s", "x 1 client", "goal");
  const double one = scale.empty() ? 0 : scale.front().second;
  for (const auto& [clients, reads] : scale) {
    const double times = one > 0 ? reads / one : 0;
    // Half of linear, up to half the cores; beyond them only that no call failed.
    const bool judged = clients <= std::max(1, cores / 2);
    std::printf("%8d %14.0f %10.2f %10s%s\n", clients, reads, times,
                judged ? ("x" + std::to_string(clients / 2.0).substr(0, 4)).c_str() : "-",
                judged && times < clients / 2.0 ? "  goal missed" : "");
  }
  failed = failed || std::any_of(rows.begin(), rows.end(), [](const Row& row) { return row.failed; }) ||
           std::any_of(lock_rows.begin(), lock_rows.end(), [](const Row& row) { return row.failed; });
  if (failed) std::fprintf(stderr, "server_bench: FAILED: a call failed or the server or file could not be used\n");
  return failed ? 1 : 0;
}

}  // namespace
}  // namespace engine_bench

int main(int argc, char** argv) {
  if (argc == 8 && std::strcmp(argv[1], "--reader") == 0)
    return engine_bench::Reader(argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                                std::atof(argv[4]), std::atoll(argv[5]),
                                static_cast<uint32_t>(std::strtoul(argv[6], nullptr, 10)),
                                static_cast<uint32_t>(std::strtoul(argv[7], nullptr, 10)));
  const int status = engine_bench::Bench(argc > 1 && std::strcmp(argv[1], "--smoke") == 0);
  EngineStop();
  return status;
}
