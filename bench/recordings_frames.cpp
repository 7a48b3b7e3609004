// Frame times of the lesson page while its audio bar downloads a 50 MB
// recording from the reference service on loopback, in the real program (the
// module's entry with the shipped course, a fresh learner store, the desktop
// HTTP client and file system). The window is asked for a new frame as soon
// as each one is drawn, so a frame's time is its drawing plus whatever else
// the UI thread did meanwhile (reading the answer, writing the file, progress
// notifications). The same is measured with the page at rest, for comparison,
// and the frames of the download are split into those that redraw the bar
// (its progress changed) and those that only took the download's work.
//
//   bench_recordings_frames [--width W]
#include "real_program.h"
#include "recordings/screens/lesson_audio_bar_view_model.h"
#include "routes/course_routes.h"
#include "screens/ui_support.h"
#include "server.h"
#include "shell/program_session.h"
#include "ui/navigator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quorvel;

namespace {

constexpr qint64 kSize = 50LL * 1024 * 1024;

// Frames drawn back to back until `stop` says so; the time of each, in ms.
// With `marked`, the frames during which it was set go to `markedMs` instead.
std::vector<double> frames(QQuickView &view, const std::function<bool(int)> &stop, bool *marked = nullptr,
                           std::vector<double> *markedMs = nullptr)
{
    std::vector<double> ms;
    QElapsedTimer t;
    auto conn = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        const double took = t.nsecsElapsed() / 1e6;
        if (marked && *marked && markedMs)
            markedMs->push_back(took);
        else
            ms.push_back(took);
        if (marked)
            *marked = false;
        t.restart();
        view.update();
    });
    t.start();
    view.update();
    uitest::waitFor([&] { return stop(int(ms.size())); }, 600000);
    QObject::disconnect(conn);
    uitest::waitFor([] { return false; }, 100);
    if (!ms.empty())
        ms.erase(ms.begin());   // from the request, not a whole frame
    return ms;
}

void report(const char *what, std::vector<double> ms, double seconds)
{
    if (ms.empty()) {
        std::printf("%s: no frames\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    const auto over = std::count_if(ms.begin(), ms.end(), [](double v) { return v > 16.7; });
    std::printf("%s, %zu frames in %.1f s: median %.1f ms, 95th %.1f ms, max %.1f ms, %ld over 16.7 ms\n", what,
                ms.size(), seconds, ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(), long(over));
}

} // namespace

int main(int argc, char **argv)
{
    // The recording goes to Documents/audio: keep it out of the real home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("QUORVEL_DATA_DIR", (home.path() + QStringLiteral("/data")).toUtf8());
    // No pacing between frames: a frame waits only for the UI thread.
    if (qEnvironmentVariableIsEmpty("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    // The reference service with a 50 MB recording where the shipped manifest puts week 3.
    QTemporaryDir served;
    const QString recordings = served.filePath(QStringLiteral("recordings"));
    QDir().mkpath(recordings);
    {
        QFile f(recordings + QStringLiteral("/s1_w03.mp3"));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        const QByteArray block(1024 * 1024, 'q');
        for (qint64 i = 0; i < kSize / block.size(); ++i)
            f.write(block);
    }
    devserver::ServerOptions o;
    o.dataDir = served.path().toStdString();
    o.recordingsDir = recordings.toStdString();
    o.port = 0;
    o.accessLog = false;
    devserver::DevServer server(o);
    const int port = server.start();
    qputenv("QUORVEL_BASE_URL", QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8());

    bench::RealProgram program;
    if (!program.start(args))
        return 1;
    QQuickView &view = program.view;
    Navigator::instance().push(LessonRoute{QStringLiteral("s1"), 3});
    LessonAudioBarViewModel *bar = nullptr;
    uitest::waitFor(
        [&] { return (bar = uitest::findModel<LessonAudioBarViewModel>(view.contentItem())) != nullptr; }, 10000);
    if (!bar) {
        std::fprintf(stderr, "the lesson page has no audio bar\n");
        return 1;
    }
    bar->setMode(QStringLiteral("recording"));
    if (!uitest::waitFor([&] { return bar->recordingState() == QLatin1String("offer"); }, 10000)) {
        std::fprintf(stderr, "the bar offers no download: %s\n", qPrintable(bar->recordingState()));
        return 1;
    }
    uitest::waitFor([] { return false; }, 800);

    std::printf("renderer: %s, window %dx%d, %lld MB from 127.0.0.1\n",
                qPrintable(qEnvironmentVariable("QT_QUICK_BACKEND", "default")), view.width(), view.height(),
                kSize / 1024 / 1024);
    QElapsedTimer t;
    t.start();
    const auto rest = frames(view, [](int n) { return n > 300; });
    report("lesson page at rest", rest, t.nsecsElapsed() / 1e9);

    int redraws = 0;
    bool barChanged = false;
    QObject::connect(bar, &LessonAudioBarViewModel::changed, bar, [&] {
        ++redraws;
        barChanged = true;
    });
    bar->download();
    t.restart();
    std::vector<double> withBar;
    auto during = frames(view, [&](int) { return bar->recordingState() != QLatin1String("downloading"); },
                         &barChanged, &withBar);
    const double seconds = t.nsecsElapsed() / 1e9;
    std::vector<double> all = during;
    all.insert(all.end(), withBar.begin(), withBar.end());
    report("lesson page while downloading", all, seconds);
    report("  of which frames that redraw the bar", withBar, seconds);
    report("  of which frames with only the download", during, seconds);
    std::printf("download: %s in %.1f s (%.0f MB/s), %d redraws of the bar\n", qPrintable(bar->recordingState()),
                seconds, double(kSize) / 1048576.0 / seconds, redraws);
    return bar->recordingState() == QLatin1String("ready") ? 0 : 1;
}
