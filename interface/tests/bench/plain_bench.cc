// _BTRV against the null engine beside a direct call of the null engine,
// timed in one run, for trees without Google Benchmark (Windows under wine).
//   (no argument)           full run: prints ns per call both ways and the ratio
//   --smoke                 the same, short
//   --count direct|library N  makes N calls one way and prints nothing
//                           (for instruction counts under callgrind)
// Exits 1 when any call gave a status other than 0.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>

#include "record_calls.h"

namespace {

using Run = uint64_t (*)(uint64_t, RecordCallItems*);

double NanosecondsPerCall(Run run, uint64_t calls, RecordCallItems& items, bool& failed) {
  const auto start = std::chrono::steady_clock::now();
  if (run(calls, &items) != 0) failed = true;
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / static_cast<double>(calls);
}

int Count(const char* way, const char* calls_text) {
  RecordCallItems items;
  const uint64_t calls = strtoull(calls_text, nullptr, 10);
  uint64_t statuses;
  if (strcmp(way, "direct") == 0) {
    statuses = RunEngineDirectly(calls, &items);
  } else if (strcmp(way, "library") == 0) {
    statuses = RunThroughLibrary(calls, &items);
  } else {
    fprintf(stderr, "--count takes direct or library\n");
    return 2;
  }
  if (statuses != 0) fprintf(stderr, "reclink_bench: a %s call failed\n", way);
  return statuses != 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "--count") == 0) return Count(argv[2], argv[3]);
  const bool smoke = argc > 1 && strcmp(argv[1], "--smoke") == 0;
  const uint64_t calls = smoke ? 1000000 : 20000000;
  const int rounds = smoke ? 3 : 7;

  // Alternating rounds, best of each: the two ways see the same machine.
  RecordCallItems items;
  double direct = 1e300, library = 1e300;
  bool failed = false;
  for (int round = 0; round < rounds; ++round) {
    direct = std::min(direct, NanosecondsPerCall(RunEngineDirectly, calls, items, failed));
    library = std::min(library, NanosecondsPerCall(RunThroughLibrary, calls, items, failed));
  }
  printf("reclink_bench: %llu calls each way, best of %d rounds\n",
         static_cast<unsigned long long>(calls), rounds);
  printf("  %-32s %8.2f ns/call\n", "EngineCall directly", direct);
  printf("  %-32s %8.2f ns/call\n", "_BTRV through the library", library);
  printf("  %-32s %8.2f\n", "ratio library/direct", library / direct);
  if (failed) {
    fprintf(stderr, "reclink_bench: FAILED: a call gave a status other than 0\n");
    return 1;
  }
  return 0;
}
