// _BTRV against the null engine beside a direct call of the null engine,
// side by side in one run. `--smoke` makes the run short. Exits 1 when any
// call gave a status other than 0.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "record_calls.h"

namespace {

bool g_failed = false;

void Check(benchmark::State& state, uint64_t statuses) {
  if (statuses == 0) return;
  g_failed = true;
  state.SkipWithError("a call gave a status other than 0");
}

void BM_EngineCallDirectly(benchmark::State& state) {
  RecordCallItems items;
  uint64_t statuses = 0;
  for (auto _ : state) {
    uint16_t status = CallEngineDirectly(items);
    benchmark::DoNotOptimize(status);
    statuses |= status;
    benchmark::ClobberMemory();
  }
  Check(state, statuses);
}
BENCHMARK(BM_EngineCallDirectly);

void BM_BtrvThroughLibrary(benchmark::State& state) {
  RecordCallItems items;
  uint64_t statuses = 0;
  for (auto _ : state) {
    RecLinkResult result = CallThroughLibrary(items);
    benchmark::DoNotOptimize(result);
    statuses |= static_cast<uint64_t>(result) | items.status;
    benchmark::ClobberMemory();
  }
  Check(state, statuses);
}
BENCHMARK(BM_BtrvThroughLibrary);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  bool smoke = false;
  for (int i = 0; i < argc; ++i) {
    if (strcmp(argv[i], "--smoke") == 0) {
      smoke = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  static char short_run[] = "--benchmark_min_time=0.02";
  if (smoke) args.push_back(short_run);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_failed) fprintf(stderr, "reclink_bench: FAILED: a call gave a status other than 0\n");
  return g_failed ? 1 : 0;
}
