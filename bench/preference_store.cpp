// How long the UI thread waits for one preference write during a burst of
// 10 000, and how long the writer needs to get them all on disk.
#include "platform/sqlite_preference_store.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

static void BM_PreferenceWriteBurst(benchmark::State &state)
{
    for (auto _ : state) {
        // Opening the store in a fresh temporary directory and reserving all 10 000 slots stay
        // outside the timed region, so neither the file's creation nor vector growth lands in a
        // write's wait.
        state.PauseTiming();
        QTemporaryDir dir;
        auto store = std::make_unique<quorvel::SqlitePreferenceStore>(dir.filePath("p.sqlite"));
        std::vector<qint64> waits;
        waits.reserve(10000);
        state.ResumeTiming();
        QElapsedTimer burst;
        burst.start();
        for (int i = 0; i < 10000; ++i) {
            QElapsedTimer t;
            t.start();
            // Every write replaces the same key; only the text varies with i.
            store->setString(QStringLiteral("qv_progress"), QStringLiteral("{\"s1-w%1\":1765800000000}").arg(i));
            waits.push_back(t.nsecsElapsed());
        }
        const double burstMs = burst.nsecsElapsed() / 1e6;
        QElapsedTimer flush;
        flush.start();
        store->flush();
        const double flushMs = flush.nsecsElapsed() / 1e6;
        // Taken before the sort destroys the order, it shows which write in the burst was the
        // slowest.
        state.counters["slowest_write_index"] = double(std::max_element(waits.begin(), waits.end()) - waits.begin());
        std::sort(waits.begin(), waits.end());
        state.counters["ui_wait_max_us"] = double(waits.back()) / 1000;
        // With 10 000 waits, the 99th percentile is waits[9900] and the median is waits[5000].
        state.counters["ui_wait_p99_us"] = double(waits[waits.size() * 99 / 100]) / 1000;
        state.counters["ui_wait_median_us"] = double(waits[waits.size() / 2]) / 1000;
        state.counters["burst_ms"] = burstMs;
        state.counters["on_disk_after_ms"] = flushMs;
        // Each pass overwrites the counters, so the report shows the last of the three passes.
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PreferenceWriteBurst)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
