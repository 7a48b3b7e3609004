// Loading the shipped course: both seasons, the scene list and the reading aids.
#include "content/content.h"
#include "platform/platform.h"

#include <benchmark/benchmark.h>

static void BM_LoadShippedCourse(benchmark::State &state)
{
    // The asset directory is opened once, outside the loop, so only the loading is timed.
    const auto assets = quorvel::makeDirAssets(QStringLiteral(QUORVEL_SHIPPED_ASSETS));
    for (auto _ : state) {
        auto lib = quorvel::loadLibrary(*assets);
        // Keeps the loaded library from being optimised away.
        benchmark::DoNotOptimize(lib);
    }
}
BENCHMARK(BM_LoadShippedCourse)->Unit(benchmark::kMillisecond);

static void BM_LoadPhonetics(benchmark::State &state)
{
    const auto assets = quorvel::makeDirAssets(QStringLiteral(QUORVEL_SHIPPED_ASSETS));
    for (auto _ : state) {
        // Phonetics::load runs alone here, apart from the library.
        auto p = quorvel::Phonetics::load(*assets);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_LoadPhonetics)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
