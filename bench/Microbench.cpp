// Google Benchmark cases of small hot functions.
#include "app/AppIdentity.h"

#include <benchmark/benchmark.h>

static void userAgent(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarnwick::AppIdentity::userAgent());
    }
}
BENCHMARK(userAgent);
