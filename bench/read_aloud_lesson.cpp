// Read-aloud on the lesson screen with the real engine (espeak-ng; the null
// output where the machine has no sound device):
// - from pressing "朗讀這一課" (LessonViewModel::ttsAction) to the first audio
//   frame handed to the output, on an engine that is quiet and on one that is
//   reading (only then are the stop and its 200 ms wait paid);
// - what a highlight move costs the UI thread (the status of a chunk of the
//   next section reaching the follow-along, the list's highlight bindings and
//   the start of the scroll), and the frame times of the 320 ms scroll that
//   follows, on a list of lesson-sized cards in an offscreen window.
#include "fakes/fake_session.h"
#include "fakes/fakes.h"
#include "platform/platform.h"
#include "platform/platform_registry.h"
#include "read_aloud/reading_follow.h"
#include "read_aloud/tts_service.h"
#include "records/app_state.h"
#include "records/course_builder.h"
#include "screens/lesson_view_model.h"
#include "screens/read_aloud_controls.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>

extern "C" void quorvel_register_text_to_speech(quorvel::PlatformRegistrar *registrar);

using namespace quorvel;
using namespace quorvel::testing;

namespace {

QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// A lesson of eight slides with lines as long as the course's.
std::shared_ptr<const Library> course()
{
    Week w = lesson(1, q("先照顧好自己"), false);
    w.chars = 4000;
    w.slideCount = 8;
    for (int n = 1; n <= 8; ++n)
        w.slides.push_back(Slide{n,
                                 {q("孩子情緒上來的時候，父母先讓自己慢下來，蹲下來看着孩子的眼睛。"),
                                  q("先說出你看見的，再問孩子需要什麼，最後一起想下一步。")},
                                 std::nullopt});
    return library({season(QStringLiteral("s1"), {w})});
}

struct LessonRig {
    LessonRig()
    {
        PlatformRegistrar registrar;
        quorvel_register_text_to_speech(&registrar);
        engine = registrar.tts;
        Platform::instance().tts = engine;
        app = AppState::load(prefs, course(), std::make_shared<const Phonetics>());
        session = std::make_unique<fakes::FakeSession>(*app);
        vm = std::make_unique<LessonViewModel>(session.get());
        vm->setSeasonId(QStringLiteral("s1"));
        vm->setWeek(1);
    }
    ~LessonRig()
    {
        vm.reset();
        Platform::instance().tts.reset();
    }
    // Presses the title-bar button and waits for the first audio frame.
    std::optional<double> pressToFirstAudio()
    {
        bool started = false;
        engine->onStart = [&started] { started = true; };
        QElapsedTimer t;
        t.start();
        vm->ttsAction();
        if (!waitFor([&] { return started; }, 10000))
            return std::nullopt;
        return double(t.nsecsElapsed()) / 1e6;
    }

    fakes::FakePlatform platform;
    std::shared_ptr<TtsEngine> engine;
    fakes::MemoryPreferenceStore prefs;
    std::unique_ptr<AppState> app;
    std::unique_ptr<fakes::FakeSession> session;
    std::unique_ptr<LessonViewModel> vm;
};

LessonRig &lessonRig()
{
    static LessonRig rig;
    return rig;
}

// Presses, waits for the first audio, stops, and lets the engine rest.
void pressStopAndRest(benchmark::State &state)
{
    LessonRig &rig = lessonRig();
    for (auto _ : state) {
        const auto ms = rig.pressToFirstAudio();
        if (!ms) {
            state.SkipWithError("no audio within 10 s");
            break;
        }
        state.SetIterationTime(*ms / 1000.0);
        rig.vm->barStop();
        settle(300);
    }
}

// The very first press of the program: the engine is prepared on the way.
void BM_PressToFirstAudio_FirstOfSession(benchmark::State &state)
{
    pressStopAndRest(state);
}
BENCHMARK(BM_PressToFirstAudio_FirstOfSession)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Pressed again after the last reading was stopped: nothing is playing.
void BM_PressToFirstAudio_AfterAStop(benchmark::State &state)
{
    pressStopAndRest(state);
}
BENCHMARK(BM_PressToFirstAudio_AfterAStop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// "Read from here" on another card while the voice is speaking: the engine
// is stopped and given its 200 ms before the new reading.
void BM_ReadFromHere_WhileSpeaking(benchmark::State &state)
{
    LessonRig &rig = lessonRig();
    for (auto _ : state) {
        bool started = false;
        rig.engine->onStart = [&started] { started = true; };
        rig.vm->startReading();
        if (!waitFor([&] { return started; }, 10000)) {
            state.SkipWithError("no audio");
            break;
        }
        settle(100);
        started = false;
        QElapsedTimer t;
        t.start();
        rig.vm->startReadingAt(3);
        if (!waitFor([&] { return started; }, 10000)) {
            state.SkipWithError("no audio after the switch");
            break;
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        rig.vm->barStop();
        settle(300);
    }
}
BENCHMARK(BM_ReadFromHere_WhileSpeaking)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- the highlight on a real list ------------------------------------------------------

// Forty cards of a lesson's height, each with the highlight's bindings, in
// a list that is its own viewport, as on the lesson page.
const char *const kListQml = R"(
import QtQuick
ListView {
    id: list
    width: 800; height: 600
    model: 40
    cacheBuffer: 20000
    property QtObject follow: null
    delegate: Item {
        id: card
        required property int index
        width: ListView.view.width
        height: 220 + (index % 3) * 60
        Rectangle { anchors.fill: parent; anchors.margins: 8; radius: 16; color: "#f4efe9" }
        Text { x: 24; y: 24; width: parent.width - 48; wrapMode: Text.Wrap; text: "第" + card.index + "節 孩子情緒上來的時候，父母先讓自己慢下來，蹲下來看着孩子的眼睛。先說出你看見的，再問孩子需要什麼。" }
        Rectangle {
            anchors.fill: parent; anchors.margins: 8; radius: 16
            visible: list.follow !== null && list.follow.block === card.index
            color: Qt.rgba(0.75, 0.37, 0.24, 0.07)
            border.color: Qt.rgba(0.75, 0.37, 0.24, 0.55); border.width: 2
            Rectangle { width: 4; height: parent.height - 24; x: 6; y: 12; radius: 2; color: "#c05f3c" }
            Rectangle { anchors.bottom: parent.bottom; height: 3; width: parent.width * (list.follow ? list.follow.fraction : 0); color: "#c05f3c" }
        }
        Component.onCompleted: if (list.follow) list.follow.registerBlock(card.index, card)
    }
}
)";

struct ListRig {
    ListRig()
    {
        window.resize(800, 600);
        QQmlComponent component(&engine);
        component.setData(kListQml, QUrl());
        list.reset(qobject_cast<QQuickItem *>(component.beginCreate(engine.rootContext())));
        if (!list) {
            qFatal("%s", qPrintable(component.errorString()));
        }
        SpeechPlan plan;
        for (int b = 0; b < 40; ++b) {
            plan.chunks << q("孩子情緒上來的時候，父母先讓自己慢下來。");
            plan.blockOf << b;
            plan.lineOf << 0;
        }
        follow = std::make_unique<ReadingFollow>(QStringLiteral("k"), plan, nullptr, &view,
                                                 ReadingFollow::Deps{std::make_shared<QtWaitClock>(), [] { return qint64(0); }});
        list->setProperty("follow", QVariant::fromValue<QObject *>(follow.get()));
        component.completeCreate();
        list->setParentItem(window.contentItem());
        view.setList(list.get());
        window.show();
        QObject::connect(&window, &QQuickWindow::frameSwapped, [this] { frames << clock.nsecsElapsed(); });
        clock.start();
        settle(200);
    }
    ~ListRig()
    {
        list.reset();
        follow.reset();
    }
    TtsStatus status(int index) const
    {
        TtsStatus s;
        s.key = QStringLiteral("k");
        s.index = index;
        s.total = 40;
        return s;
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> list;
    ListFollowView view;
    std::unique_ptr<ReadingFollow> follow;
    QElapsedTimer clock;
    QList<qint64> frames;
};

void BM_HighlightMove(benchmark::State &state)
{
    ListRig rig;
    int index = 0;
    QList<double> frameMs;
    for (auto _ : state) {
        index = (index + 1) % 40;
        if (index == 0)
            rig.view.jumpTo(0);
        QElapsedTimer t;
        t.start();
        rig.follow->onStatus(rig.status(index));
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // The scroll it started, drawn frame by frame.
        state.PauseTiming();
        rig.frames.clear();
        const qint64 from = rig.clock.nsecsElapsed();
        waitFor([&] { return !rig.view.animating(); }, 2000);
        settle(20);
        qint64 previous = from;
        for (qint64 f : std::as_const(rig.frames)) {
            frameMs << double(f - previous) / 1e6;
            previous = f;
        }
        state.ResumeTiming();
    }
    // Frame intervals while the scrolls ran: a frame is late when it took
    // longer than two refreshes at 60 Hz.
    std::sort(frameMs.begin(), frameMs.end());
    const auto at = [&](double p) { return frameMs.isEmpty() ? 0.0 : frameMs.at(qsizetype(p * double(frameMs.size() - 1))); };
    state.counters["scroll_frames"] = benchmark::Counter(double(frameMs.size()));
    state.counters["frame_ms_median"] = benchmark::Counter(at(0.5));
    state.counters["frame_ms_p95"] = benchmark::Counter(at(0.95));
    state.counters["frame_ms_max"] = benchmark::Counter(at(1.0));
    state.counters["frames_over_33ms"] =
        benchmark::Counter(double(std::count_if(frameMs.cbegin(), frameMs.cend(), [](double ms) { return ms > 33.4; })));
}
BENCHMARK(BM_HighlightMove)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
