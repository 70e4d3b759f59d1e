// Engine calls against SQLite doing the same work, side by side.
//
// For each customer file (10^3 to 10^6 records, and 10^5 records sharing one
// key-1 value) it times Get Equal on key 0, Get Next along key 0 and key 1,
// and a durable Insert through EngineCall, each against its baselines,
// alternating engine and baselines in rounds so that all meet the same
// caches: Get Equal against the same SQL in autocommit and inside one held
// read transaction; Get Next against the same SQL re-seeked in autocommit
// and against one SQLite cursor stepped, never re-seeked, in a held read
// transaction; Get Direct, and walks of 100 Get Next from random starts on
// keys 0 and 1, against the same SQL in a held read. Every connection has the
// engine's page cache (one that holds the file), warmed by a walk through
// keys 0 and 1 before the reads are timed. Insert against a plain SQLite
// insert with the same settings, every round of either side from an empty log,
// and a 4 KiB pwrite + fdatasync loop. A bulk load (data_file.h, the path of
// `recman load --raw`) of 10^6 records is held against a plain SQLite loader
// of the same records into the same schema in one transaction. Prints
// nanoseconds per call, each ratio with its goal, and how the cost of a read
// grows with the file.
// The full run also watches the WAL while one client browses slowly (a read
// every second) and another inserts 100 000 records; goal: below 16 MiB.
// A second table holds engine operations against other engine operations,
// each with its goal: Get Position and Step Next against Get Next, Get
// Direct against Get Equal on the same records in the same random order,
// a transaction of 1000 inserts against a bulk load of the same 1000
// records (data_file.h), per record, and a writer's durable inserts while
// 1, 2 or 4 other processes browse without pause against the same inserts
// with no reader (goal: at most 1.25 the time a commit, that is at least
// 0.8 of the commit rate).
// Get Equal's SQL through the page checking layer against SQLite's own VFS
// on the same checksummed file, with the engine's cache and with one of 8
// pages (goal: at most 1.05).
// Last, the resident memory 100 open files add to one process (copies of the
// 10^4 file, the 10^3 one in the smoke run), anonymous and file-backed apart.
// `--page-checks N`: only what the page checksums cost, on the file of N
// records. `--reads N`: only the reads, the insert and the positions on the
// file of N records; `--wal`: only the WAL watch; `--transactions`: only the
// rows of the 1000-insert and two-file transactions, on the 10^3 file.
// `--smoke`: only the smallest sizes, a few seconds. Never fails on a figure,
// but exits 1 when a call failed on either side or a file could not be made.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_files.h"
#include "child_process.h"
#include "customer_record.h"
#include "direct_sqlite.h"
#include "engine/client_api.h"
#include "engine/data_file.h"
#include "local/page_checksums.h"
#include "workload.h"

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

// What one engine operation is held against, with the ratio it should stay
// within (0: no goal, shown for scale).
struct Baseline {
  std::string name;
  std::function<bool(int)> call;
  double goal = 0;
};

struct Measured {
  std::string name;
  double ns;
  double goal;
};

struct MultiRow {
  std::string file;
  uint32_t records;
  std::string operation;
  double engine_ns;
  std::vector<Measured> baselines;
  bool failed;
};

// Runs `engine` and each baseline in alternating rounds of `calls` calls
// each, the engine first in every other round; `before_round`, when given, runs untimed before every round of
// either side (false fails the row).
MultiRow CompareAll(const BenchFile& file, const std::string& operation, int calls,
                    const std::function<bool(int)>& engine, const std::vector<Baseline>& baselines,
                    int rounds = kRounds, const std::function<bool()>& before_round = {}) {
  std::vector<double> engine_rounds;
  std::vector<std::vector<double>> baseline_rounds(baselines.size());
  bool failed = false;
  auto prepare = [&] {
    if (before_round && !before_round()) failed = true;
  };
  // The engine goes first in even rounds, last in odd ones: whatever the
  // side before leaves behind (a log to checkpoint, caches another
  // connection must drop) falls on each side alike.
  for (int round = 0; round < rounds; ++round) {
    const bool engine_first = round % 2 == 0;
    if (engine_first) {
      prepare();
      TimePerCall(engine, calls, engine_rounds, round, failed);
    }
    for (size_t i = 0; i < baselines.size(); ++i) {
      prepare();
      TimePerCall(baselines[i].call, calls, baseline_rounds[i], round, failed);
    }
    if (!engine_first) {
      prepare();
      TimePerCall(engine, calls, engine_rounds, round, failed);
    }
  }
  MultiRow row{file.label, file.records, operation, Median(engine_rounds), {}, failed};
  for (size_t i = 0; i < baselines.size(); ++i)
    row.baselines.push_back({baselines[i].name, Median(baseline_rounds[i]), baselines[i].goal});
  return row;
}

// Runs `engine` and `sqlite` in alternating rounds of `calls` calls each.
Row Compare(const BenchFile& file, const std::string& operation, int calls, const std::function<bool(int)>& engine,
            const std::function<bool(int)>& sqlite) {
  MultiRow row = CompareAll(file, operation, calls, engine, {{"", sqlite}});
  return {row.file, row.records, row.operation, row.engine_ns, row.baselines[0].ns, row.failed};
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

void BenchReads(const BenchFile& file, const std::string& path, bool smoke, std::vector<MultiRow>& rows) {
  EngineSide engine;
  DirectSqlite sqlite, held;
  if (!engine.Open(path) || !sqlite.Open(path, kRecordLength) || !held.Open(path, kRecordLength)) {
    std::fprintf(stderr, "engine_bench: cannot open %s\n", path.c_str());
    g_broken = true;
    return;
  }
  const int calls = smoke ? 2000 : 20000;
  std::mt19937 random(12345);
  std::vector<std::string> codes(static_cast<size_t>(calls) * kRounds);
  for (std::string& code : codes) code = engine_test::CustomerCode(random() % file.records);
  uint8_t buffer[kRecordLength];

  // Warm caches: each connection walks keys 0 and 1 through once, which
  // brings every page these reads use into its page cache.
  for (int8_t key : {0, 1}) {
    engine.length = kRecordLength;
    uint16_t status = engine.Call(ENGINE_OP_GET_FIRST, key);
    while (status == 0) {
      engine.length = kRecordLength;
      status = engine.Call(ENGINE_OP_GET_NEXT, key);
    }
    if (status != ENGINE_STATUS_END_OF_FILE) g_broken = true;
    for (DirectSqlite* side : {&sqlite, &held})
      for (bool found = side->GetFirst(key, buffer); found; found = side->GetNext(key, buffer)) {
      }
  }
  if (!held.BeginRead()) {
    std::fprintf(stderr, "engine_bench: cannot begin a read transaction on %s\n", path.c_str());
    g_broken = true;
    return;
  }
  rows.push_back(CompareAll(
      file, "Get Equal, key 0", calls,
      [&](int i) {
        std::memcpy(engine.key, codes[i].data(), engine_test::kCodeLength);
        engine.length = kRecordLength;
        return engine.Call(ENGINE_OP_GET_EQUAL, 0) == 0;
      },
      {{"same SQL, autocommit", [&](int i) { return sqlite.GetEqual(0, codes[i], buffer); }},
       {"same SQL, held read", [&](int i) { return held.GetEqual(0, codes[i], buffer); }, 1.3}}));

  // Get Direct on the records of the same random codes, their positions
  // taken before the timing.
  std::vector<uint32_t> positions(codes.size());
  for (size_t i = 0; i < codes.size() && !g_broken; ++i) {
    std::memcpy(engine.key, codes[i].data(), engine_test::kCodeLength);
    engine.length = kRecordLength;
    if (engine.Call(ENGINE_OP_GET_EQUAL, 0) != 0 || engine.Call(ENGINE_OP_GET_POSITION, 0) != 0) g_broken = true;
    std::memcpy(&positions[i], engine.record.data(), sizeof(uint32_t));
  }
  rows.push_back(CompareAll(
      file, "Get Direct, key 0", calls,
      [&](int i) {
        std::memcpy(engine.record.data(), &positions[static_cast<size_t>(i)], sizeof(uint32_t));
        engine.length = kRecordLength;
        return engine.Call(ENGINE_OP_GET_DIRECT, 0) == 0;
      },
      {{"same SQL, held read", [&](int i) { return held.RecordAt(positions[static_cast<size_t>(i)], buffer); },
        1.3}}));

  // Walks of kWalk calls from random starts: a Get Equal on the value of a
  // random record in the key, then Get Next (from the first record again at
  // the end); against the same SQL re-seeked at each call in the held read.
  constexpr int kWalk = 100;
  for (int8_t key : {0, 1}) {
    const uint32_t offset = key == 0 ? engine_test::kCodeOffset : engine_test::kKanaOffset;
    const uint32_t length = key == 0 ? engine_test::kCodeLength : engine_test::kKanaLength;
    std::vector<std::string> starts(codes.size() / kWalk + 1);
    for (std::string& start : starts) {
      Record record = engine_test::MakeCustomer(static_cast<uint32_t>(random() % file.records), 0, file.kana_groups);
      start.assign(reinterpret_cast<const char*>(record.data()) + offset, length);
    }
    rows.push_back(CompareAll(
        file, "Get Next, key " + std::to_string(key) + ", walks", calls,
        [&, key](int i) {
          engine.length = kRecordLength;
          if (i % kWalk == 0) {
            std::memcpy(engine.key, starts[static_cast<size_t>(i / kWalk)].data(), length);
            return engine.Call(ENGINE_OP_GET_EQUAL, key) == 0;
          }
          uint16_t status = engine.Call(ENGINE_OP_GET_NEXT, key);
          if (status == ENGINE_STATUS_END_OF_FILE) status = engine.Call(ENGINE_OP_GET_FIRST, key);
          return status == 0;
        },
        {{"re-seeked SQL, held read",
          [&, key](int i) {
            if (i % kWalk == 0) return held.GetEqual(key, starts[static_cast<size_t>(i / kWalk)], buffer);
            return held.GetNext(key, buffer) || held.GetFirst(key, buffer);
          },
          1.3}}));
  }
  held.EndRead();

  for (int8_t key : {0, 1}) {
    HeldCursor cursor;
    if (!cursor.Open(path, key, kRecordLength)) {
      std::fprintf(stderr, "engine_bench: cannot open a cursor on %s\n", path.c_str());
      g_broken = true;
      return;
    }
    // A walk that starts again at the first record when it runs off the end.
    bool engine_started = false, sqlite_started = false;
    rows.push_back(CompareAll(
        file, "Get Next, key " + std::to_string(key), calls,
        [&](int) {
          engine.length = kRecordLength;
          uint16_t status = engine_started ? engine.Call(ENGINE_OP_GET_NEXT, key) : ENGINE_STATUS_END_OF_FILE;
          if (status == ENGINE_STATUS_END_OF_FILE) status = engine.Call(ENGINE_OP_GET_FIRST, key);
          engine_started = true;
          return status == 0;
        },
        {{"same SQL, autocommit",
          [&](int) {
            bool found = sqlite_started && sqlite.GetNext(key, buffer);
            if (!found) found = sqlite.GetFirst(key, buffer);
            sqlite_started = true;
            return found;
          }},
         {"held cursor, stepped", [&](int) { return cursor.Next(buffer); }, 3.0}}));
  }
}

// Resident memory of this process in KiB, anonymous and file-backed apart
// (Linux's /proc/self/status); zeros where there is none.
struct Resident {
  long anonymous = 0, file_backed = 0;
};
Resident ResidentNow() {
  Resident resident;
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return resident;
  char line[256];
  while (std::fgets(line, sizeof line, status)) {
    std::sscanf(line, "RssAnon: %ld", &resident.anonymous);
    std::sscanf(line, "RssFile: %ld", &resident.file_backed);
  }
  std::fclose(status);
  return resident;
}

// A process with 100 data files open (copies of one file): what the opens
// add to its resident memory, and what a walk through every file adds. Run
// in a fresh process (--open-files), whose heap holds nothing freed before.
void BenchOpenFiles(const std::string& label, const std::string& path) {
  constexpr int kFiles = 100;
  std::vector<std::string> copies;
  for (int i = 0; i < kFiles; ++i) copies.push_back(ScratchCopy(path, "open" + std::to_string(i)));
  const Resident before = ResidentNow();
  std::vector<std::unique_ptr<EngineSide>> sides;
  for (const std::string& copy : copies) {
    sides.push_back(std::make_unique<EngineSide>());
    if (!sides.back()->Open(copy)) g_broken = true;
  }
  const Resident opened = ResidentNow();
  for (auto& side : sides) {
    side->length = kRecordLength;
    uint16_t status = side->Call(ENGINE_OP_GET_FIRST, 0);
    while (status == 0) {
      side->length = kRecordLength;
      status = side->Call(ENGINE_OP_GET_NEXT, 0);
    }
    if (status != ENGINE_STATUS_END_OF_FILE) g_broken = true;
  }
  const Resident walked = ResidentNow();
  std::printf("\n%d files of %s records open in one process, resident memory added (KiB):\n"
              "  opened:              anonymous %ld, file-backed %ld\n"
              "  each walked through: anonymous %ld, file-backed %ld\n",
              kFiles, label.c_str(), opened.anonymous - before.anonymous, opened.file_backed - before.file_backed,
              walked.anonymous - before.anonymous, walked.file_backed - before.file_backed);
  sides.clear();
  for (const std::string& copy : copies)
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(copy + suffix);
}

// One engine operation against another, with the ratio it must stay within.
struct Pair {
  std::string file;
  std::string operation;
  double ns;
  std::string baseline;
  double baseline_ns;
  double goal;
  bool failed;
};

Pair ComparePair(const BenchFile& file, const std::string& operation, const std::string& baseline, double goal,
                 int calls, const std::function<bool(int)>& one, const std::function<bool(int)>& other) {
  Row row = Compare(file, operation, calls, one, other);
  return {file.label, operation, row.engine_ns, baseline, row.sqlite_ns, goal, row.failed};
}

// A walk along key 0 with Get Next, as in BenchReads.
std::function<bool(int)> GetNextWalk(EngineSide& engine) {
  return [&engine, started = false](int) mutable {
    engine.length = kRecordLength;
    uint16_t status = started ? engine.Call(ENGINE_OP_GET_NEXT, 0) : ENGINE_STATUS_END_OF_FILE;
    if (status == ENGINE_STATUS_END_OF_FILE) status = engine.Call(ENGINE_OP_GET_FIRST, 0);
    started = true;
    return status == 0;
  };
}

void BenchPositions(const BenchFile& file, const std::string& path, bool smoke, std::vector<Pair>& pairs) {
  EngineSide engine, baseline;
  if (!engine.Open(path) || !baseline.Open(path)) {
    std::fprintf(stderr, "engine_bench: cannot open %s\n", path.c_str());
    g_broken = true;
    return;
  }
  const int calls = smoke ? 2000 : 20000;
  // The positions and key-0 values of the records a step walk meets, then
  // put in one random order: Get Direct and Get Equal visit the same records
  // in that order.
  std::vector<uint32_t> positions;
  std::vector<std::string> codes;
  engine.length = kRecordLength;
  bool walking = engine.Call(ENGINE_OP_STEP_FIRST, 0) == 0;
  while (walking && positions.size() < static_cast<size_t>(calls) * kRounds) {
    codes.emplace_back(reinterpret_cast<const char*>(engine.record.data()) + engine_test::kCodeOffset,
                       engine_test::kCodeLength);
    uint32_t position;
    engine.length = kRecordLength;
    if (engine.Call(ENGINE_OP_GET_POSITION, 0) != 0) break;
    std::memcpy(&position, engine.record.data(), sizeof position);
    positions.push_back(position);
    engine.length = kRecordLength;
    uint16_t status = engine.Call(ENGINE_OP_STEP_NEXT, 0);
    if (status == ENGINE_STATUS_END_OF_FILE) {
      engine.length = kRecordLength;
      status = engine.Call(ENGINE_OP_STEP_FIRST, 0);
    }
    walking = status == 0;
  }
  if (positions.size() != static_cast<size_t>(calls) * kRounds) {
    std::fprintf(stderr, "engine_bench: the step walk of %s failed\n", path.c_str());
    g_broken = true;
    return;
  }

  std::vector<size_t> order(positions.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(27));

  engine.length = kRecordLength;
  if (engine.Call(ENGINE_OP_GET_FIRST, 0) != 0) g_broken = true;
  pairs.push_back(ComparePair(
      file, "Get Position", "Get Next, key 0", 1.0, calls,
      [&](int) {
        engine.length = kRecordLength;
        return engine.Call(ENGINE_OP_GET_POSITION, 0) == 0;
      },
      GetNextWalk(baseline)));
  pairs.push_back(ComparePair(
      file, "Get Direct, key 0", "Get Equal, key 0", 0.6, calls,
      [&](int i) {
        std::memcpy(engine.record.data(), &positions[order[static_cast<size_t>(i)]], sizeof(uint32_t));
        engine.length = kRecordLength;
        return engine.Call(ENGINE_OP_GET_DIRECT, 0) == 0;
      },
      [&](int i) {
        std::memcpy(baseline.key, codes[order[static_cast<size_t>(i)]].data(), engine_test::kCodeLength);
        baseline.length = kRecordLength;
        return baseline.Call(ENGINE_OP_GET_EQUAL, 0) == 0;
      }));
  bool stepping = false;
  pairs.push_back(ComparePair(
      file, "Step Next", "Get Next, key 0", 1.0, calls,
      [&](int) {
        engine.length = kRecordLength;
        uint16_t status = stepping ? engine.Call(ENGINE_OP_STEP_NEXT, 0) : ENGINE_STATUS_END_OF_FILE;
        if (status == ENGINE_STATUS_END_OF_FILE) status = engine.Call(ENGINE_OP_STEP_FIRST, 0);
        stepping = true;
        return status == 0;
      },
      GetNextWalk(baseline)));
}

// What the page checksums cost a read: Get Equal's SQL on the same
// (checksummed) file through the engine's checking layer against SQLite's
// own VFS, which does not check, alternated in rounds. With the engine's
// page cache (each page checked once, when it first comes from the file)
// and with a cache of 8 pages, where nearly every page a read needs comes
// through a checked read from the system's cache. Goal: at most 1.05.
void BenchPageChecks(const BenchFile& file, const std::string& path, bool smoke, std::vector<Pair>& pairs) {
  const int calls = smoke ? 2000 : 20000;
  std::mt19937 random(4242);
  std::vector<std::string> codes(static_cast<size_t>(calls) * kRounds);
  for (std::string& code : codes) code = engine_test::CustomerCode(random() % file.records);
  uint8_t buffer[kRecordLength];
  for (int cache_pages : {0, 8}) {
    DirectSqlite checked, unchecked;
    if (!checked.Open(path, kRecordLength, true, cache_pages) ||
        !unchecked.Open(path, kRecordLength, false, cache_pages) || !engine::HasPageChecksums(checked.get()) ||
        !checked.BeginRead() || !unchecked.BeginRead()) {
      std::fprintf(stderr, "engine_bench: cannot read %s with and without page checks\n", path.c_str());
      g_broken = true;
      return;
    }
    if (cache_pages == 0)  // warm: every page of key 0's reads in each cache
      for (DirectSqlite* side : {&checked, &unchecked})
        for (bool found = side->GetFirst(0, buffer); found; found = side->GetNext(0, buffer)) {
        }
    pairs.push_back(ComparePair(
        file, cache_pages ? "checked, 8-page cache" : "checked, engine's cache",
        cache_pages ? "unchecked, 8 pages" : "unchecked, same", 1.05, calls,
        [&](int i) { return checked.GetEqual(0, codes[static_cast<size_t>(i)], buffer); },
        [&](int i) { return unchecked.GetEqual(0, codes[static_cast<size_t>(i)], buffer); }));
    checked.EndRead();
    unchecked.EndRead();
  }
  // The checksum every write stamps against the first one, which reads of
  // older files still accept, on the same pages of 8 KiB (a whole page's
  // check, with no read around it).
  std::vector<std::string> pages(64, std::string(8192, '\0'));
  std::vector<uint64_t> current, first;
  for (std::string& page : pages) {
    for (char& byte : page) byte = static_cast<char>(random());
    current.push_back(engine::PageChecksumOf(page));
    first.push_back(engine::FirstPageChecksumOf(page));
  }
  const int sums = smoke ? 20000 : 200000;
  pairs.push_back(ComparePair(
      file, "page checksum, 8 KiB", "first page checksum", 1.0, sums,
      [&](int i) { return engine::PageChecksumOf(pages[static_cast<size_t>(i) % 64]) == current[static_cast<size_t>(i) % 64]; },
      [&](int i) { return engine::FirstPageChecksumOf(pages[static_cast<size_t>(i) % 64]) == first[static_cast<size_t>(i) % 64]; }));
}

// A read with a single lock and the Update that releases it, against the
// same read and Update without a lock, on a copy of the file (goal: at most
// 1.5 times). Each side reads a random record by its code and writes it
// back with one byte of a field that is in no key changed.
void BenchLockedUpdate(const BenchFile& file, const std::string& path, bool smoke, std::vector<Pair>& pairs) {
  const std::string copy = ScratchCopy(path, "locked-update");
  {
    EngineSide locked, plain;
    if (!locked.Open(copy) || !plain.Open(copy)) {
      std::fprintf(stderr, "engine_bench: cannot open %s\n", copy.c_str());
      g_broken = true;
      return;
    }
    const int calls = smoke ? 20 : 60;
    std::mt19937 random(2424);
    std::vector<std::string> codes(static_cast<size_t>(calls) * kRounds);
    for (std::string& code : codes) code = engine_test::CustomerCode(random() % file.records);
    constexpr size_t kChangedByte = engine_test::kCodeOffset + engine_test::kCodeLength;  // before key 1's field
    static_assert(kChangedByte < engine_test::kKanaOffset);
    auto read_and_update = [&](EngineSide& side, uint16_t bias) {
      return [&side, &codes, bias](int i) {
        std::memcpy(side.key, codes[static_cast<size_t>(i)].data(), engine_test::kCodeLength);
        side.length = kRecordLength;
        if (side.Call(static_cast<uint16_t>(ENGINE_OP_GET_EQUAL + bias), 0) != 0) return false;
        side.record[kChangedByte] ^= 1;
        side.length = kRecordLength;
        return side.Call(ENGINE_OP_UPDATE, 0) == 0;
      };
    };
    // The lock's own cost, without the Update's sync: a single-lock read of
    // one random record after another (each releasing the one before). Two
    // turns of the lock table's byte lock a read, a few microseconds: held
    // within 5 times a plain read, so that a regression in the table shows.
    const int reads = smoke ? 2000 : 20000;
    std::vector<std::string> read_codes(static_cast<size_t>(reads) * kRounds);
    for (std::string& code : read_codes) code = engine_test::CustomerCode(random() % file.records);
    auto read_only = [&read_codes](EngineSide& side, uint16_t bias) {
      return [&side, &read_codes, bias](int i) {
        std::memcpy(side.key, read_codes[static_cast<size_t>(i)].data(), engine_test::kCodeLength);
        side.length = kRecordLength;
        return side.Call(static_cast<uint16_t>(ENGINE_OP_GET_EQUAL + bias), 0) == 0;
      };
    };
    pairs.push_back(ComparePair(file, "Get Equal+200", "Get Equal, key 0", 5.0, reads,
                                read_only(locked, ENGINE_OP_SINGLE_NOWAIT_LOCK_BIAS), read_only(plain, 0)));
    locked.Call(ENGINE_OP_UNLOCK, 0);
    pairs.push_back(ComparePair(file, "Get Equal+100, Update", "Get Equal, Update", 1.5, calls,
                                read_and_update(locked, ENGINE_OP_SINGLE_WAIT_LOCK_BIAS),
                                read_and_update(plain, 0)));
  }
  for (const char* suffix : {"", "-wal", "-shm", "-lck"}) std::filesystem::remove(copy + suffix);
}

// 1000 new records in one transaction through EngineCall against the same
// 1000 in one bulk load, each into its own copy of the file, per record.
void BenchTransaction(const BenchFile& file, const std::string& path, std::vector<Pair>& pairs) {
  constexpr int kRecords = 1000;
  const std::string through_engine = ScratchCopy(path, "transaction"), through_load = ScratchCopy(path, "bulk");
  auto new_record = [&](char side, int round, int i) {
    Record record = engine_test::MakeCustomer(static_cast<uint32_t>(i), 0, file.kana_groups);
    char code[8];
    std::snprintf(code, sizeof code, "%c%d%04d", side, round, i);
    std::memcpy(record.data(), code, engine_test::kCodeLength);
    return record;
  };
  pairs.push_back(ComparePair(
      file, "Transaction, 1000 inserts", "Bulk load, 1000", 1.1, 1,
      [&](int round) {
        EngineSide engine;
        if (!engine.Open(through_engine) || engine.Call(ENGINE_OP_BEGIN_TRANSACTION, 0) != 0) return false;
        for (int i = 0; i < kRecords; ++i) {
          engine.record = new_record('T', round, i);
          engine.length = kRecordLength;
          if (engine.Call(ENGINE_OP_INSERT, 0) != 0) return false;
        }
        return engine.Call(ENGINE_OP_END_TRANSACTION, 0) == 0;
      },
      [&](int round) {
        std::unique_ptr<engine::BulkLoad> load;
        if (engine::OpenBulkLoad(through_load, &load) != 0 || load->Begin() != 0) return false;
        engine::KeyRefusal refusal;
        for (int i = 0; i < kRecords; ++i) {
          Record record = new_record('B', round, i);
          if (load->Add(std::string_view(reinterpret_cast<const char*>(record.data()), record.size()), &refusal) != 0)
            return false;
        }
        return load->Commit() == 0;
      }));
  pairs.back().ns /= kRecords;
  pairs.back().baseline_ns /= kRecords;
  for (const std::string& copy : {through_engine, through_load})
    for (const char* suffix : {"", "-wal", "-shm", "-lck"}) std::filesystem::remove(copy + suffix);
}

// One transaction over two files (an Update in one, an Insert in the other:
// a stock record and an order) against the same two changes as two
// transactions of one file each, every file its own copy; per pair.
void BenchTwoFileTransaction(const BenchFile& file, const std::string& path, bool smoke, std::vector<Pair>& pairs) {
  const int rounds = smoke ? 20 : 200;
  const std::string stock_one = ScratchCopy(path, "stock-one"), orders_one = ScratchCopy(path, "orders-one");
  const std::string stock_two = ScratchCopy(path, "stock-two"), orders_two = ScratchCopy(path, "orders-two");
  EngineSide stock_a, orders_a, stock_b, orders_b;
  if (!stock_a.Open(stock_one) || !orders_a.Open(orders_one) || !stock_b.Open(stock_two) || !orders_b.Open(orders_two)) {
    std::fprintf(stderr, "engine_bench: cannot open the copies of %s\n", path.c_str());
    g_broken = true;
    return;
  }
  auto update = [&](EngineSide& stock, int round) {
    // Customers 0 to records - 1: the full run's rounds go past the last.
    const std::string code = engine_test::CustomerCode((1 + static_cast<uint32_t>(round)) % file.records);
    std::memcpy(stock.key, code.data(), code.size());
    stock.length = kRecordLength;
    if (stock.Call(ENGINE_OP_GET_EQUAL, 0) != 0) return false;
    stock.record[50] = static_cast<uint8_t>('a' + round % 26);  // no key field
    stock.length = kRecordLength;
    return stock.Call(ENGINE_OP_UPDATE, 0) == 0;
  };
  auto insert = [&](EngineSide& orders, char side, int round) {
    orders.record = engine_test::MakeCustomer(static_cast<uint32_t>(round), 0, file.kana_groups);
    char code[8];
    std::snprintf(code, sizeof code, "%c%05d", side, round);
    std::memcpy(orders.record.data(), code, engine_test::kCodeLength);
    orders.length = kRecordLength;
    return orders.Call(ENGINE_OP_INSERT, 0) == 0;
  };
  auto in_transaction = [](EngineSide& side, const std::function<bool()>& change) {
    if (side.Call(ENGINE_OP_BEGIN_TRANSACTION, 0) != 0) return false;
    if (!change()) {
      side.Call(ENGINE_OP_ABORT_TRANSACTION, 0);
      return false;
    }
    return side.Call(ENGINE_OP_END_TRANSACTION, 0) == 0;
  };
  pairs.push_back(ComparePair(
      file, "Transaction of 2 files", "2 transactions", 1.3, rounds,
      [&](int round) {
        return in_transaction(stock_a, [&] { return update(stock_a, round) && insert(orders_a, 'Y', round); });
      },
      [&](int round) {
        return in_transaction(stock_b, [&] { return update(stock_b, round); }) &&
               in_transaction(orders_b, [&] { return insert(orders_b, 'Z', round); });
      }));
  for (EngineSide* side : {&stock_a, &orders_a, &stock_b, &orders_b}) side->Call(ENGINE_OP_CLOSE, 0);
  for (const std::string& copy : {stock_one, orders_one, stock_two, orders_two})
    for (const char* suffix : {"", "-wal", "-shm", "-rlj", "-lck"}) std::filesystem::remove(copy + suffix);
}

// One writer process of BenchWritersInTransactions: `count` transactions
// of 10 updates each, on customers first .. first+9, each update a new
// version of the record read. A busy file (85) aborts the transaction and
// tries it again (each writer changes records of its own: 84 never comes).
// 0 when every transaction ended; 1 on any other status.
int TransactionWriter(const std::string& path, uint32_t first, int count) {
  EngineSide side;
  if (!side.Open(path)) return 1;
  for (int done = 0; done < count;) {
    if (side.Call(ENGINE_OP_BEGIN_TRANSACTION, 0) != 0) return 1;
    uint16_t status = 0;
    for (uint32_t id = first; id < first + 10 && status == 0; ++id) {
      const std::string code = engine_test::CustomerCode(id);
      std::memcpy(side.key, code.data(), code.size());
      side.length = kRecordLength;
      status = side.Call(ENGINE_OP_GET_EQUAL, 0);
      side.record[50] = static_cast<uint8_t>('a' + done % 26);  // no key field
      side.length = kRecordLength;
      if (status == 0) status = side.Call(ENGINE_OP_UPDATE, 0);
    }
    if (status == ENGINE_STATUS_FILE_BUSY) {
      side.Call(ENGINE_OP_ABORT_TRANSACTION, 0);
      continue;
    }
    if (status != 0 || side.Call(ENGINE_OP_END_TRANSACTION, 0) != 0) return 1;
    ++done;
  }
  return 0;
}

// 1, 2 and 4 processes (this program again, with --writer), each changing
// records of its own in transactions of 10 updates on one file, against one
// process alone: wall time per transaction, so a ratio at most 1 means the
// processes together reach at least one's throughput. Beside them, the
// disk's sync rate (a 4 KiB pwrite+fdatasync loop) that bounds it.
void BenchWritersInTransactions(const BenchFile& file, const std::string& path, bool smoke,
                                std::vector<Pair>& pairs) {
  const int per_writer = smoke ? 10 : 100;
  const std::string copy = ScratchCopy(path, "writers");
  auto run = [&](int writers, double* ns_per_transaction) {
    const auto started = std::chrono::steady_clock::now();
    std::vector<engine_test::Child> children;
    for (int w = 0; w < writers; ++w)
      children.push_back(engine_test::StartChild({"/proc/self/exe", "--writer", copy, std::to_string(1 + 10 * w),
                                                  std::to_string(per_writer)},
                                                 false));
    bool ok = true;
    for (engine_test::Child& child : children) ok = engine_test::WaitChild(child) == 0 && ok;
    *ns_per_transaction = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count() /
                          (writers * per_writer);
    return ok;
  };
  double alone = 0;
  bool failed = !run(1, &alone);
  for (int writers : {2, 4}) {
    double together = 0;
    const bool ok = run(writers, &together);
    pairs.push_back({file.label, std::to_string(writers) + " writers, txn of 10", together, "1 writer, txn of 10",
                     alone, 1.0, failed || !ok});
  }
  SyncWriteLoop disk;
  if (disk.Open(copy + ".sync")) {
    const auto started = std::chrono::steady_clock::now();
    bool ok = true;
    for (int i = 0; i < 50; ++i) ok = disk.WriteOne() && ok;
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count() / 50;
    if (!ok) g_broken = true;
    std::printf("writers in transactions: one 4 KiB pwrite+fdatasync takes %.0f ns; a transaction of 10 by one "
                "writer %.0f ns (%.1f syncs)\n",
                ns, alone, alone / ns);
  } else {
    g_broken = true;
  }
  for (const char* suffix : {"", "-wal", "-shm", "-rlj", "-lck", ".sync"}) std::filesystem::remove(copy + suffix);
}

// A writer's durable inserts, each its own commit, while `browsers` other
// processes (this program again, with --browse) run Get Next without pause,
// against the same writer with no reader; per commit.
void BenchBusyBrowsers(const BenchFile& file, const std::string& path, bool smoke, std::vector<Pair>& pairs) {
  const int commits = smoke ? 100 : 2000;
  const std::string copy = ScratchCopy(path, "busy-browsers"), stop = copy + ".stop";
  EngineSide writer;
  if (!writer.Open(copy)) {
    std::fprintf(stderr, "engine_bench: cannot open %s\n", copy.c_str());
    g_broken = true;
    return;
  }
  uint32_t next = 0;
  auto write = [&]() {
    for (int i = 0; i < commits; ++i) {
      // Customers above the file's own, whole, as the browsers check them.
      writer.record = engine_test::MakeCustomer(500000 + next++, 0, file.kana_groups);
      writer.length = kRecordLength;
      if (writer.Call(ENGINE_OP_INSERT, 0) != 0) return false;
    }
    return true;
  };
  auto timed = [](const std::function<bool()>& body, std::vector<double>& rounds, bool& failed) {
    const auto started = std::chrono::steady_clock::now();
    if (!body()) failed = true;
    rounds.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count());
  };
  for (int browsers : {1, 2, 4}) {
    std::vector<double> busy, alone;
    bool failed = false;
    // Alternating rounds; the browsers start and stop outside the timing.
    for (int round = 0; round < kRounds; ++round) {
      std::filesystem::remove(stop);
      std::vector<engine_test::Child> children;
      for (int b = 0; b < browsers && !failed; ++b) {
        children.push_back(engine_test::StartChild({"/proc/self/exe", "--browse", copy, stop}, true));
        char ready[6];
        if (children.back().output < 0 || read(children.back().output, ready, sizeof ready) != 6) failed = true;
      }
      if (!failed) timed(write, busy, failed);
      std::FILE* made = std::fopen(stop.c_str(), "w");
      if (made) std::fclose(made);
      else failed = true;
      for (engine_test::Child& child : children)
        if (engine_test::WaitChild(child) != 0) failed = true;
      if (!failed) timed(write, alone, failed);
      if (failed) break;
    }
    pairs.push_back({file.label, "Insert, " + std::to_string(browsers) + " busy browser" + (browsers > 1 ? "s" : ""),
                     busy.empty() ? 0 : Median(busy) / commits, "Insert, no reader",
                     alone.empty() ? 1 : Median(alone) / commits, 1.25, failed});
  }
  writer.Call(ENGINE_OP_CLOSE, 0);
  for (const char* suffix : {"", "-wal", "-shm", ".stop"}) std::filesystem::remove(copy + suffix);
}

void BenchInserts(const BenchFile& file, const std::string& path, bool smoke, std::vector<MultiRow>& rows) {
  const std::string copy = ScratchCopy(path);
  {
    EngineSide engine;
    DirectSqlite sqlite;
    SyncWriteLoop disk;
    if (!engine.Open(copy) || !sqlite.Open(copy, kRecordLength) || !disk.Open(copy + ".sync")) {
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
    rows.push_back(CompareAll(
        file, "Insert", smoke ? 20 : 60,
        [&](int i) {
          engine.record = new_record('E', i);
          engine.length = kRecordLength;
          return engine.Call(ENGINE_OP_INSERT, 0) == 0;
        },
        {{"plain SQLite insert",
          [&](int i) {
            Record record = new_record('S', i);
            return sqlite.Insert(record.data(), offsets, lengths, engine_test::kKeyCount);
          },
          1.1},
         {"4 KiB pwrite+fdatasync", [&](int) { return disk.WriteOne(); }}},
        kRounds,
        // Every round starts on an empty log, so that no side pays for a
        // checkpoint the other side's frames brought on (a round writes
        // fewer frames than the checkpoint size).
        [&] { return sqlite.Checkpoint(); }));
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(copy + suffix);
}

// A bulk load of `records` new customers into an empty customer file
// through the data-file API (what `recman load --raw` does) against
// PlainLoad of the same records into another copy; per record.
void BenchLoad(uint32_t records, const char* label, bool smoke, std::vector<MultiRow>& rows) {
  const std::string empty = CustomerFile(0, engine_test::kDefaultKanaGroups);
  if (empty.empty()) {
    std::fprintf(stderr, "engine_bench: cannot make an empty customer file\n");
    g_broken = true;
    return;
  }
  std::vector<uint8_t> raw(static_cast<size_t>(records) * kRecordLength);
  for (uint32_t id = 0; id < records; ++id) {
    Record record = engine_test::MakeCustomer(id, 0, engine_test::kDefaultKanaGroups);
    std::memcpy(raw.data() + static_cast<size_t>(id) * kRecordLength, record.data(), kRecordLength);
  }
  const uint32_t offsets[] = {engine_test::kCodeOffset, engine_test::kKanaOffset, engine_test::kBirthOffset};
  const uint32_t lengths[] = {engine_test::kCodeLength, engine_test::kKanaLength, engine_test::kBirthLength};
  std::string target;
  auto fresh = [&](const char* name) {
    target = ScratchCopy(empty, name);
    return !target.empty();
  };
  // Each round loads a fresh copy; making the copy is outside the time only
  // as far as it is small against the load.
  const std::string engine_copy = "load-engine", plain_copy = "load-plain";
  const BenchFile file{records, engine_test::kDefaultKanaGroups, label};
  MultiRow row = CompareAll(
      file, "Bulk load, per record", 1,
      [&](int) {
        if (!fresh(engine_copy.c_str())) return false;
        std::unique_ptr<engine::BulkLoad> load;
        if (engine::OpenBulkLoad(target, &load) != 0 || load->Begin() != 0) return false;
        engine::KeyRefusal refusal;
        for (uint32_t i = 0; i < records; ++i)
          if (load->Add(std::string_view(reinterpret_cast<const char*>(raw.data()) + static_cast<size_t>(i) * kRecordLength,
                                         kRecordLength),
                        &refusal) != 0)
            return false;
        return load->Commit() == 0;
      },
      {{"plain SQLite loader",
        [&](int) {
          return fresh(plain_copy.c_str()) &&
                 PlainLoad(target, raw.data(), records, kRecordLength, offsets, lengths, engine_test::kKeyCount);
        },
        1.2}},
      smoke ? kRounds : 3);
  row.engine_ns /= records;
  for (Measured& baseline : row.baselines) baseline.ns /= records;
  rows.push_back(row);
  for (const std::string& name : {engine_copy, plain_copy}) {
    const std::string copy = ScratchCopy(empty, name);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(copy + suffix);
  }
}

// One client inserts `records` new customers, 100 to a transaction, while
// another reads one record a second and the size of the -wal file is
// sampled every 100 ms: a reader that holds its snapshot idle would keep the
// log from ever starting over. Prints the largest size seen.
void BenchWalGrowth(const std::string& path, uint32_t records) {
  const std::string copy = ScratchCopy(path, "wal-growth");
  EngineSide reader;
  if (!reader.Open(copy)) {
    std::fprintf(stderr, "engine_bench: cannot open %s\n", copy.c_str());
    g_broken = true;
    return;
  }
  std::atomic<bool> writer_failed{false}, done{false};
  std::thread writer([&] {
    uint8_t id[ENGINE_CLIENT_ID_SIZE] = {'w', 'a', 'l'};
    uint8_t block[ENGINE_POSITION_BLOCK_SIZE] = {};
    uint8_t key[255];
    std::memset(key, ' ', sizeof key);
    std::memcpy(key, copy.data(), copy.size());
    Record record{};
    uint32_t length = 0;
    auto call = [&](uint16_t operation) {
      return EngineCallWithId(operation, block, record.data(), &length, key, sizeof key, 0, id) == 0;
    };
    bool ok = call(ENGINE_OP_OPEN);
    for (uint32_t i = 0; ok && i < records; ++i) {
      if (i % 100 == 0) ok = call(ENGINE_OP_BEGIN_TRANSACTION);
      record = engine_test::MakeCustomer(i % 1000000, 0, engine_test::kDefaultKanaGroups);
      char code[16];
      std::snprintf(code, sizeof code, "W%05u", i);  // i < 100000: six bytes
      std::memcpy(record.data(), code, engine_test::kCodeLength);
      length = kRecordLength;
      ok = ok && call(ENGINE_OP_INSERT);
      if (ok && (i % 100 == 99 || i + 1 == records)) ok = call(ENGINE_OP_END_TRANSACTION);
    }
    call(ENGINE_OP_CLOSE);
    writer_failed = !ok;
    done = true;
  });
  std::error_code error;
  uintmax_t largest = 0;
  bool reads_failed = false;
  auto next_read = std::chrono::steady_clock::now();
  auto started = next_read;
  while (!done) {
    if (std::chrono::steady_clock::now() >= next_read) {
      reader.length = kRecordLength;
      if (reader.Call(ENGINE_OP_GET_FIRST, 0) != 0) reads_failed = true;
      next_read += std::chrono::seconds(1);
    }
    const uintmax_t size = std::filesystem::file_size(copy + "-wal", error);
    if (!error) largest = std::max(largest, size);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  writer.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("\nWAL while one client reads once a second and another inserts %u records (%.1f s):"
              " largest %.1f MiB, goal below 16 MiB%s%s\n",
              records, seconds, static_cast<double>(largest) / (1 << 20), largest >= (16u << 20) ? "  (goal missed)" : "",
              writer_failed || reads_failed ? "  (calls failed)" : "");
  if (writer_failed || reads_failed) g_broken = true;
  reader.Call(ENGINE_OP_CLOSE, 0);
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

void PrintTable(const std::vector<MultiRow>& rows) {
  std::printf("%-22s %9s  %-21s %12s  %-23s %12s %7s %6s\n", "file", "records", "operation", "engine ns/op",
              "against", "ns/op", "ratio", "goal");
  for (const MultiRow& row : rows) {
    bool first = true;
    for (const Measured& baseline : row.baselines) {
      const double ratio = row.engine_ns / baseline.ns;
      char goal[16] = "";
      if (baseline.goal > 0) std::snprintf(goal, sizeof goal, "%.2f", baseline.goal);
      if (first)
        std::printf("%-22s %9u  %-21s %12.0f", row.file.c_str(), row.records, row.operation.c_str(), row.engine_ns);
      else
        std::printf("%-22s %9s  %-21s %12s", "", "", "", "");
      std::printf("  %-23s %12.0f %7.2f %6s%s%s\n", baseline.name.c_str(), baseline.ns, ratio, goal,
                  baseline.goal > 0 && ratio > baseline.goal ? "  (goal missed)" : "",
                  first && row.failed ? "  (calls failed)" : "");
      first = false;
    }
  }
}

void PrintPairs(const std::vector<Pair>& pairs) {
  std::printf("\n%-22s %9s  %-26s %10s  %-18s %10s %7s %6s\n", "file", "", "operation", "ns/op", "against",
              "ns/op", "ratio", "goal");
  for (const Pair& pair : pairs)
    std::printf("%-22s %9s  %-26s %10.0f  %-18s %10.0f %7.2f %6.2f%s%s\n", pair.file.c_str(), "",
                pair.operation.c_str(), pair.ns, pair.baseline.c_str(), pair.baseline_ns, pair.ns / pair.baseline_ns,
                pair.goal, pair.ns / pair.baseline_ns > pair.goal ? "  (goal missed)" : "",
                pair.failed ? "  (calls failed)" : "");
}

// The engine's cost per read on the largest file over the smallest, per operation.
void PrintGrowth(const std::vector<MultiRow>& rows, const BenchFile& smallest, const BenchFile& largest) {
  std::map<std::string, double> small_ns;
  for (const MultiRow& row : rows)
    if (row.file == smallest.label) small_ns[row.operation] = row.engine_ns;
  std::printf("\nengine read cost, %s records against %s:\n", largest.label, smallest.label);
  for (const MultiRow& row : rows)
    if (row.file == largest.label && row.operation != "Insert" && small_ns.count(row.operation))
      std::printf("  %-16s x%.2f\n", row.operation.c_str(), row.engine_ns / small_ns[row.operation]);
}

}  // namespace
}  // namespace engine_bench

int main(int argc, char** argv) {
  using namespace engine_bench;
  if (argc == 4 && std::strcmp(argv[1], "--browse") == 0) {  // one busy browser of BenchBusyBrowsers
    const std::string error = engine_test::BrowseUntil(argv[2], argv[3], STDOUT_FILENO);
    if (!error.empty()) std::fprintf(stderr, "engine_bench --browse: %s\n", error.c_str());
    return error.empty() ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "--open-files") == 0) {  // BenchOpenFiles in a process of its own
    BenchOpenFiles(argv[3], argv[2]);
    EngineStop();
    return g_broken ? 1 : 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "--writer") == 0)  // one writer of BenchWritersInTransactions
    return TransactionWriter(argv[2], static_cast<uint32_t>(std::stoul(argv[3])), std::stoi(argv[4]));
  if (argc == 2 && std::strcmp(argv[1], "--wal") == 0) {  // only the WAL watch of the full run
    const std::string path = CustomerFile(100000, engine_test::kDefaultKanaGroups);
    if (path.empty()) g_broken = true;
    else BenchWalGrowth(path, 100000);
    EngineStop();
    return g_broken ? 1 : 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--page-checks") == 0) {
    // Only what the page checksums cost, on the customer file of that many
    // records.
    const BenchFile file{static_cast<uint32_t>(std::stoul(argv[2])), engine_test::kDefaultKanaGroups, argv[2]};
    const std::string path = CustomerFile(file.records, file.kana_groups);
    std::vector<Pair> pairs;
    if (path.empty()) g_broken = true;
    else BenchPageChecks(file, path, false, pairs);
    PrintPairs(pairs);
    EngineStop();
    return g_broken || std::any_of(pairs.begin(), pairs.end(), [](const Pair& pair) { return pair.failed; }) ? 1 : 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--transactions") == 0) {  // for profiling and repeated runs
    const BenchFile file{1000, engine_test::kDefaultKanaGroups, "10^3"};
    const std::string path = CustomerFile(file.records, file.kana_groups);
    std::vector<Pair> pairs;
    if (path.empty()) g_broken = true;
    else {
      BenchTransaction(file, path, pairs);
      BenchTwoFileTransaction(file, path, false, pairs);
    }
    PrintPairs(pairs);
    EngineStop();
    const bool failed = g_broken || std::any_of(pairs.begin(), pairs.end(), [](const Pair& pair) { return pair.failed; });
    return failed ? 1 : 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--reads") == 0) {
    // One piece of the full run, for profiling: the reads and the insert
    // on the customer file of that many records.
    const BenchFile file{static_cast<uint32_t>(std::stoul(argv[2])), engine_test::kDefaultKanaGroups, argv[2]};
    const std::string path = CustomerFile(file.records, file.kana_groups);
    std::vector<MultiRow> rows;
    std::vector<Pair> pairs;
    if (path.empty()) g_broken = true;
    else {
      BenchReads(file, path, false, rows);
      BenchInserts(file, path, false, rows);
      BenchPositions(file, path, false, pairs);
    }
    PrintTable(rows);
    PrintPairs(pairs);
    EngineStop();
    const bool failed = g_broken || std::any_of(rows.begin(), rows.end(), [](const MultiRow& row) { return row.failed; }) ||
                        std::any_of(pairs.begin(), pairs.end(), [](const Pair& pair) { return pair.failed; });
    return failed ? 1 : 0;
  }
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  std::vector<BenchFile> files = {{1000, engine_test::kDefaultKanaGroups, "10^3"}};
  if (!smoke) {
    files.push_back({10000, engine_test::kDefaultKanaGroups, "10^4"});
    files.push_back({100000, engine_test::kDefaultKanaGroups, "10^5"});
    files.push_back({1000000, engine_test::kDefaultKanaGroups, "10^6"});
    files.push_back({100000, 1, "10^5, one key-1 value"});
  }
  std::vector<MultiRow> rows;
  std::vector<Pair> pairs;
  for (const BenchFile& file : files) {
    std::string path = CustomerFile(file.records, file.kana_groups);
    if (path.empty()) {
      std::fprintf(stderr, "engine_bench: cannot make the %s file\n", file.label);
      g_broken = true;
      continue;
    }
    BenchReads(file, path, smoke, rows);
    BenchInserts(file, path, smoke, rows);
    BenchPositions(file, path, smoke, pairs);
    BenchPageChecks(file, path, smoke, pairs);
    if (&file == &files.front()) BenchTransaction(file, path, pairs);
    if (&file == &files.front()) BenchTwoFileTransaction(file, path, smoke, pairs);
    if (&file == &files.front()) BenchWritersInTransactions(file, path, smoke, pairs);
    if (&file == &files.front()) BenchLockedUpdate(file, path, smoke, pairs);
    if (&file == &files.front()) BenchBusyBrowsers(file, path, smoke, pairs);
  }
  if (smoke) BenchLoad(1000, "10^3", smoke, rows);
  else BenchLoad(1000000, "10^6", smoke, rows);
  std::vector<Row> typed_rows;
  BenchTypedBrowse(smoke ? 1000 : 100000, smoke ? "10^3" : "10^5", smoke, typed_rows);
  PrintTable(rows);
  PrintPairs(pairs);
  if (!smoke) PrintGrowth(rows, files.front(), files[3]);
  if (!smoke) {
    const std::string path = CustomerFile(100000, engine_test::kDefaultKanaGroups);
    if (!path.empty()) BenchWalGrowth(path, 100000);
  }
  PrintTypedTable(typed_rows);
  const BenchFile& opened = files[smoke ? 0 : 1];
  const std::string opened_path = CustomerFile(opened.records, opened.kana_groups);
  std::fflush(stdout);
  engine_test::Child child = engine_test::StartChild({"/proc/self/exe", "--open-files", opened_path, opened.label}, false);
  if (opened_path.empty() || engine_test::WaitChild(child) != 0) g_broken = true;
  EngineStop();
  const bool failed = g_broken || std::any_of(rows.begin(), rows.end(), [](const MultiRow& row) { return row.failed; }) ||
                      std::any_of(typed_rows.begin(), typed_rows.end(), [](const Row& row) { return row.failed; }) ||
                      std::any_of(pairs.begin(), pairs.end(), [](const Pair& pair) { return pair.failed; });
  if (failed) std::fprintf(stderr, "engine_bench: FAILED: a call failed or a file could not be used\n");
  return failed ? 1 : 0;
}
