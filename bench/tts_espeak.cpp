// Read-aloud with the real engine: how long from TtsService::start to the
// first audio frame handed to the output (a reading that starts on a quiet
// engine skips the stop and its 200 ms wait), and how much CPU
// the process uses while a chunk is being spoken.
#include "platform/platform_registry.h"
#include "platform/sqlite_preference_store.h"
#include "read_aloud/tts_service.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <ctime>

extern "C" void quorvel_register_text_to_speech(quorvel::PlatformRegistrar *registrar);

using namespace quorvel;

namespace {

QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// Passes everything through to the real engine and notes when speak was
// called and when the first audio went out.
class TimedEngine final : public TtsEngine {
public:
    explicit TimedEngine(std::shared_ptr<TtsEngine> inner) : m_inner(std::move(inner))
    {
        m_inner->onStart = [this] {
            firstAudioNs = clock.nsecsElapsed();
            if (onStart)
                onStart();
        };
        m_inner->onCompletion = [this] {
            completedNs = clock.nsecsElapsed();
            if (onCompletion)
                onCompletion();
        };
        m_inner->onError = [this](const QVariant &e) {
            if (onError)
                onError(e);
        };
        m_inner->onProgress = [this](const QString &t, int s, int e, const QString &w) {
            if (onProgress)
                onProgress(t, s, e, w);
        };
        m_inner->onCancel = [this] {
            if (onCancel)
                onCancel();
        };
        clock.start();
    }
    void awaitSpeakCompletion(bool w, Done d) override { m_inner->awaitSpeakCompletion(w, std::move(d)); }
    void setSpeechRate(double r, Done d) override { m_inner->setSpeechRate(r, std::move(d)); }
    void setVolume(double v, Done d) override { m_inner->setVolume(v, std::move(d)); }
    void setPitch(double p, Done d) override { m_inner->setPitch(p, std::move(d)); }
    void getLanguages(Done d) override { m_inner->getLanguages(std::move(d)); }
    void getVoices(Done d) override { m_inner->getVoices(std::move(d)); }
    void setLanguage(const QString &l, Done d) override { m_inner->setLanguage(l, std::move(d)); }
    void setVoice(const QVariantMap &v, Done d) override { m_inner->setVoice(v, std::move(d)); }
    void clearVoice(Done d) override { m_inner->clearVoice(std::move(d)); }
    void speak(const QString &t, Done d) override
    {
        speakNs = clock.nsecsElapsed();
        m_inner->speak(t, std::move(d));
    }
    void stop(Done d) override { m_inner->stop(std::move(d)); }
    void pause(Done d) override { m_inner->pause(std::move(d)); }

    QElapsedTimer clock;
    qint64 speakNs = 0;
    qint64 firstAudioNs = 0;
    qint64 completedNs = 0;

private:
    std::shared_ptr<TtsEngine> m_inner;
};

struct Rig {
    Rig()
    {
        PlatformRegistrar registrar;
        quorvel_register_text_to_speech(&registrar);
        engine = std::make_shared<TimedEngine>(registrar.tts);
        service = std::make_unique<TtsService>(TtsService::Deps{
            std::make_shared<QtWaitClock>(), [this] { return std::shared_ptr<TtsEngine>(engine); },
            [this] { return &prefs; }});
    }
    // Waits on the event loop (without spinning) until the engine reports `what`.
    bool waitFor(std::function<void()> &hook, int timeoutMs)
    {
        QEventLoop loop;
        const auto previous = hook;
        hook = [&loop, previous] {
            if (previous)
                previous();
            loop.quit();
        };
        QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.exit(1); });
        const bool ok = loop.exec() == 0;
        hook = previous;
        return ok;
    }
    void settle(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    QTemporaryDir dir;
    SqlitePreferenceStore prefs{dir.filePath(QStringLiteral("preferences.sqlite"))};
    std::shared_ptr<TimedEngine> engine;
    std::unique_ptr<TtsService> service;
};

// A chunk as the lessons have them.
const char *const kChunk = "孩子情緒上來的時候，父母先讓自己慢下來，蹲下來看着孩子的眼睛。";

void startToFirstAudio(benchmark::State &state, bool fresh)
{
    std::unique_ptr<Rig> rig = fresh ? nullptr : std::make_unique<Rig>();
    if (rig) {
        // Prepared once, as after the first reading of a session.
        rig->service->start(q("warm"), QString(), {q("好。")});
        rig->waitFor(rig->engine->onCompletion, 10000);
        rig->service->stop();
        rig->settle(50);
    }
    double engineMs = 0;
    for (auto _ : state) {
        if (fresh) {
            // A new engine object each time; the library itself stays loaded,
            // as it does for the life of the program.
            rig = std::make_unique<Rig>();
        }
        QElapsedTimer t;
        t.start();
        rig->service->start(q("s1#1"), QString(), {q(kChunk)});
        if (!rig->waitFor(rig->engine->onStart, 10000)) {
            state.SkipWithError("no audio within 10 s");
            break;
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        engineMs += double(rig->engine->firstAudioNs - rig->engine->speakNs) / 1e6;
        rig->service->stop();
        rig->settle(20);
    }
    state.counters["speak_to_audio_ms"] = benchmark::Counter(engineMs / double(state.iterations()));
}

// The program has just started and read-aloud is the first thing asked for:
// the library loads while the service prepares. Once per process.
void BM_StartToFirstAudio_ColdProcess(benchmark::State &state)
{
    startToFirstAudio(state, true);
}
BENCHMARK(BM_StartToFirstAudio_ColdProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StartToFirstAudio_Prepared(benchmark::State &state)
{
    startToFirstAudio(state, false);
}
BENCHMARK(BM_StartToFirstAudio_Prepared)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StartToFirstAudio_NewService(benchmark::State &state)
{
    startToFirstAudio(state, true);
}
BENCHMARK(BM_StartToFirstAudio_NewService)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Speaks one chunk to its end at the default rate and reports the process's
// CPU time over the wall time of playback.
void BM_CpuWhileSpeaking(benchmark::State &state)
{
    Rig rig;
    for (auto _ : state) {
        rig.service->start(q("s1#1"), QString(), {q(kChunk)});
        if (!rig.waitFor(rig.engine->onStart, 10000)) {
            state.SkipWithError("no audio within 10 s");
            break;
        }
        const double cpu0 = processCpuMs();
        const qint64 wall0 = rig.engine->clock.nsecsElapsed();
        if (!rig.waitFor(rig.engine->onCompletion, 120000)) {
            state.SkipWithError("no completion");
            break;
        }
        const double cpuMs = processCpuMs() - cpu0;
        const double wallMs = double(rig.engine->clock.nsecsElapsed() - wall0) / 1e6;
        state.SetIterationTime(wallMs / 1000.0);
        state.counters["audio_s"] = benchmark::Counter(wallMs / 1000.0);
        state.counters["cpu_ms"] = benchmark::Counter(cpuMs);
        state.counters["cpu_pct_of_one_core"] = benchmark::Counter(100.0 * cpuMs / wallMs);
        rig.service->stop();
        rig.settle(20);
    }
}
BENCHMARK(BM_CpuWhileSpeaking)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
