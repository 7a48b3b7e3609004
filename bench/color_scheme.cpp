// Time to generate the light and the dark colour scheme of one seed.
//   build/dev/bin/bench_color_scheme
// "NewSeed" pays for the palettes (key-colour searches) on every iteration;
// "SameSeed" is the common case of switching brightness with palettes cached.

#include "ui/color/color_scheme.h"

#include <benchmark/benchmark.h>

namespace {

void BM_BothSchemes_NewSeed(benchmark::State &state)
{
    quint32 seed = 0xFF000000u;
    for (auto _ : state) {
        // A new seed each time (stepping through colours of all hues), so the
        // palette cache never hits.
        seed = 0xFF000000u | ((seed + 0x9E3779u) & 0xFFFFFFu);
        benchmark::DoNotOptimize(quorvel::color::tonalSpotScheme(seed, false));
        benchmark::DoNotOptimize(quorvel::color::tonalSpotScheme(seed, true));
    }
}
BENCHMARK(BM_BothSchemes_NewSeed)->Unit(benchmark::kMicrosecond);

void BM_BothSchemes_SameSeed(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(quorvel::color::tonalSpotScheme(0xFFC05F3C, false));
        benchmark::DoNotOptimize(quorvel::color::tonalSpotScheme(0xFFC05F3C, true));
    }
}
BENCHMARK(BM_BothSchemes_SameSeed)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
