// _BTRV against the null engine beside a direct call of the null engine,
// side by side in one run. `--smoke` makes the run short.
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "record_calls.h"

namespace {

void BM_EngineCallDirectly(benchmark::State& state) {
  RecordCallItems items;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CallEngineDirectly(items));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EngineCallDirectly);

void BM_BtrvThroughLibrary(benchmark::State& state) {
  RecordCallItems items;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CallThroughLibrary(items));
    benchmark::ClobberMemory();
  }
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
  return 0;
}
