// A keystroke in the course search over the full shipped course (97 lessons):
// AppState::search alone and the search page's view-model (search and rows).
//   build/dev/bin/bench_course_search
// "Warm": every lesson's text is cached, as after the first keystroke.
// "Cold": the cache was just cleared, so the scan builds each text it reaches.
// Queries: a word in nearly every lesson (stops at 40 hits), a rarer word, and
// one found nowhere (scans every lesson: the slowest keystroke).

#include "content/content.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "records/app_state.h"
#include "screens/course_search_view_model.h"
#include "ui/session.h"
#include "records_session.h"

#include <QHash>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <optional>

using namespace quorvel;
using quorvel::bench::MemoryStore;
using quorvel::bench::RecordsOnlySession;

namespace {

struct Course {
    Course()
    {
        auto lib = std::make_shared<const Library>(loadLibrary(*makeDirAssets(QStringLiteral(QUORVEL_SHIPPED_ASSETS))));
        state = AppState::load(prefs, lib, std::make_shared<const Phonetics>());
    }
    MemoryStore prefs;
    std::unique_ptr<AppState> state;
};

Course &course()
{
    static Course c;
    return c;
}

const QString kQueries[] = {QStringLiteral("孩子"), QStringLiteral("家庭會議"), QStringLiteral("沒有這樣一句話")};

void BM_Search_Warm(benchmark::State &st)
{
    AppState &app = *course().state;
    const QString &q = kQueries[st.range(0)];
    app.search(QStringLiteral("沒有這樣一句話"));  // every text cached
    size_t hits = 0;
    for (auto _ : st) {
        auto r = app.search(q);
        hits = r.size();
        benchmark::DoNotOptimize(r);
    }
    st.counters["hits"] = double(hits);
}
BENCHMARK(BM_Search_Warm)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_Search_Cold(benchmark::State &st)
{
    AppState &app = *course().state;
    const QString &q = kQueries[st.range(0)];
    for (auto _ : st) {
        st.PauseTiming();
        app.clearCache();
        st.ResumeTiming();
        auto r = app.search(q);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_Search_Cold)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// What the page does per keystroke: the search and its rows (titles, snippets,
// done checks), alternating two queries so every iteration is a real change.
void BM_SearchPage_Keystroke_Warm(benchmark::State &st)
{
    AppState &app = *course().state;
    RecordsOnlySession session(app);
    CourseSearchViewModel page(&session);
    app.search(QStringLiteral("沒有這樣一句話"));
    const QString &q = kQueries[st.range(0)];
    int i = 0;
    for (auto _ : st)
        page.setQuery(i++ % 2 ? q : q + QStringLiteral(" "));
}
BENCHMARK(BM_SearchPage_Keystroke_Warm)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_SearchPage_Keystroke_Cold(benchmark::State &st)
{
    AppState &app = *course().state;
    RecordsOnlySession session(app);
    const QString &q = kQueries[st.range(0)];
    std::optional<CourseSearchViewModel> page;
    for (auto _ : st) {
        st.PauseTiming();
        page.reset();
        app.clearCache();
        page.emplace(&session);  // a fresh page: its blank query searches nothing
        st.ResumeTiming();
        page->setQuery(q);
    }
}
BENCHMARK(BM_SearchPage_Keystroke_Cold)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
