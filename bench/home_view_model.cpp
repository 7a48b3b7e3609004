// Rebuilding the home screen's view-model after a change of the learner's
// records, over the full shipped course (97 lessons).
//   build/dev/bin/bench_home_view_model
// "AfterStoreChange" is what a tap costs: the change (written as one JSON map
// to the store) and the rebuild its notification triggers. "RebuildOnly" is
// the view-model's share of it. The season screen is there for comparison.

#include "content/content.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "records/app_state.h"
#include "screens/home_view_model.h"
#include "screens/season_view_model.h"
#include "ui/session.h"
#include "records_session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <cstdlib>
#include <benchmark/benchmark.h>

using namespace quorvel;
using quorvel::bench::MemoryStore;
using quorvel::bench::RecordsOnlySession;

namespace {

// A learner well into the course: 60 lessons complete, check-ins on 40 of
// them (3 to 7 days each, some this week), a last lesson.
struct Learner {
    Learner()
    {
        auto lib = std::make_shared<const Library>(loadLibrary(*makeDirAssets(QStringLiteral(QUORVEL_SHIPPED_ASSETS))));
        state = AppState::load(prefs, lib, std::make_shared<const Phonetics>());
        qint64 clock = QDateTime::currentMSecsSinceEpoch() - 30LL * 24 * 3600 * 1000;
        state->now = [&clock] { return clock; };
        int n = 0;
        for (const Season &s : lib->seasons) {
            for (const Week &w : s.weeks) {
                ++n;
                if (n <= 60)
                    state->toggleDone(AppState::deckKey(s.id, w));
                if (w.a && n % 2 == 0 && n <= 80)
                    for (int d = 1; d <= 3 + n % 5; ++d, clock += 3600 * 1000)
                        state->savePunch(s.id, w.week, d, {QStringLiteral("睡前講故事"), QStringLiteral("他說想玩手機")});
            }
        }
        state->setLast(QStringLiteral("s2-w3"));
        state->now = [] { return QDateTime::currentMSecsSinceEpoch(); };
        toggleKey = AppState::deckKey(lib->seasons[1].id, lib->seasons[1].weeks.back());
        session = std::make_unique<RecordsOnlySession>(*state);
    }
    MemoryStore prefs;
    std::unique_ptr<AppState> state;
    std::unique_ptr<RecordsOnlySession> session = nullptr;
    QString toggleKey;
};

Learner &learner()
{
    static Learner l;
    return l;
}

void BM_Home_AfterStoreChange(benchmark::State &st)
{
    Learner &l = learner();
    HomeViewModel home(l.session.get());
    for (auto _ : st) {
        l.state->toggleDone(l.toggleKey);  // notifies: the view-model rebuilds
        benchmark::DoNotOptimize(home.ringCaption());
    }
}
BENCHMARK(BM_Home_AfterStoreChange)->Unit(benchmark::kMicrosecond);

void BM_Home_RebuildOnly(benchmark::State &st)
{
    Learner &l = learner();
    HomeViewModel home(l.session.get());
    for (auto _ : st) {
        home.rebuild();
        benchmark::DoNotOptimize(home.weekly()->title());
    }
}
BENCHMARK(BM_Home_RebuildOnly)->Unit(benchmark::kMicrosecond);

void BM_Season_RebuildOnly(benchmark::State &st)
{
    Learner &l = learner();
    SeasonViewModel season(l.session.get());
    season.setSeasonId(QStringLiteral("s1"));
    for (auto _ : st) {
        season.rebuild();
        benchmark::DoNotOptimize(season.title());
    }
}
BENCHMARK(BM_Season_RebuildOnly)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
