// Tap on a lesson to its first drawn frame, in the real program (the module's
// entry with the shipped course and a fresh learner store), for the longest
// shipped lessons. Each run pushes the lesson page as the week card does and
// waits for the next frame the window draws; then goes back and settles.
// Then each lesson is scrolled from top to bottom and every frame timed.
//
//   bench_lesson_open [RUNS]                    the figures
//   bench_lesson_open --show SEASON WEEK [--dark] [--width W]
//                                               opens one lesson and stays, for looking at it
#include "real_program.h"
#include "records/app_state.h"
#include "routes/course_routes.h"
#include "shell/program_session.h"
#include "ui/navigator.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quorvel;
using quorvel::bench::waitUntil;

namespace {

// Push to the next swapped frame, in milliseconds.
double openOnce(QQuickView &view, const QString &season, int week)
{
    bool drawn = false;
    QElapsedTimer t;
    auto conn = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] { drawn = true; });
    t.start();
    Navigator::instance().push(LessonRoute{season, week});
    waitUntil([&] { return drawn; }, 10000);
    const double ms = t.nsecsElapsed() / 1e6;
    QObject::disconnect(conn);
    // Let the transition end, go back, and let that end too.
    waitUntil([] { return false; }, 600);
    Navigator::instance().pop();
    waitUntil([] { return false; }, 600);
    return ms;
}

QQuickItem *findList(QQuickItem *item)
{
    if (item->inherits("QQuickListView") && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findList(child))
            return found;
    return nullptr;
}

// Scrolls the open lesson from top to bottom, 24 px a frame as a wheel or a
// flick does, and times each frame: from the change to the swapped frame.
void scrollFrames(QQuickView &view, const char *what)
{
    QQuickItem *list = findList(view.contentItem());
    if (!list)
        return;
    std::vector<double> ms;
    const double end = list->property("contentHeight").toDouble() - list->height();
    for (double y = 0; y < end; y += 24) {
        bool drawn = false;
        auto conn = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] { drawn = true; });
        QElapsedTimer t;
        t.start();
        list->setProperty("contentY", y);
        waitUntil([&] { return drawn; }, 2000);
        ms.push_back(t.nsecsElapsed() / 1e6);
        QObject::disconnect(conn);
    }
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    const auto over = std::count_if(ms.begin(), ms.end(), [](double v) { return v > 16.7; });
    std::printf("scrolling %s, %zu frames: median %.1f ms, 95th %.1f ms, max %.1f ms, %ld over 16.7 ms\n", what,
                ms.size(), ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(), long(over));
}

} // namespace

int main(int argc, char **argv)
{
    // Outlives the program's objects, which hold the instance lock inside it.
    QTemporaryDir data;
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool show = args.value(0) == QLatin1String("--show");
    qputenv("QUORVEL_DATA_DIR", data.path().toUtf8());
    qputenv("QUORVEL_BASE_URL", "http://127.0.0.1:9");

    bench::RealProgram program;
    if (!program.start(args))
        return 1;
    QQuickView &view = program.view;
    waitUntil([] { return false; }, 500);

    if (show) {
        // Through the learner's setting, as the program's theme follows it.
        ProgramSession::running()->app().setThemeMode(args.contains(QStringLiteral("--dark")) ? ThemeMode::Dark
                                                                                         : ThemeMode::Light);
        Navigator::instance().push(LessonRoute{args.value(1), args.value(2).toInt()});
        return app.exec();
    }

    const int runs = args.isEmpty() ? 15 : std::max(1, args.value(0).toInt());
    struct Lesson {
        const char *what;
        QString season;
        int week;
    };
    // The longest shipped lessons by characters: slides s1 w48 (13 pages), adapted s1 w44.
    const std::vector<Lesson> lessons = {{"s1 w48, slides, the longest lesson", "s1", 48},
                                         {"s1 w44, the longest adapted lesson", "s1", 44}};
    std::printf("renderer: %s, window %dx%d\n", qPrintable(qEnvironmentVariable("QT_QUICK_BACKEND", "default")),
                view.width(), view.height());
    for (const Lesson &l : lessons) {
        openOnce(view, l.season, l.week);  // warms the caches
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i)
            ms.push_back(openOnce(view, l.season, l.week));
        std::sort(ms.begin(), ms.end());
        std::printf("tap to first drawn frame, %s, %d runs: min %.1f ms, median %.1f ms, max %.1f ms\n", l.what, runs,
                    ms.front(), ms[ms.size() / 2], ms.back());
    }
    for (const Lesson &l : lessons) {
        Navigator::instance().push(LessonRoute{l.season, l.week});
        waitUntil([] { return false; }, 800);
        scrollFrames(view, l.what);
        Navigator::instance().pop();
        waitUntil([] { return false; }, 600);
    }
    return 0;
}
