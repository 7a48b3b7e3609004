// Process start to the first drawn frame of the application root, with the
// shipped course, offscreen; and the resident memory at that moment. Runs the
// real program several times (the program quits itself after that frame).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 11;
    const QString program = QStringLiteral(QUORVEL_BIN_DIR "/quorvel");
    QTemporaryDir data;
    std::vector<double> ms;
    std::vector<double> rssMb;
    for (int i = 0; i < runs + 1; ++i) {  // the first run warms the caches
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QUORVEL_EXIT_AFTER_ROOT_FRAME", "1");
        env.insert("QUORVEL_DATA_DIR", data.path());
        env.insert("QUORVEL_BASE_URL", "http://127.0.0.1:9");  // nothing listens: an offline start
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(program, {});
        p.waitForFinished(30000);
        const double elapsed = t.nsecsElapsed() / 1e6;
        const QString err = QString::fromUtf8(p.readAllStandardError());
        const auto m = QRegularExpression(QStringLiteral("root-frame VmRSS: (\\d+) kB")).match(err);
        if (!m.hasMatch()) {
            std::fprintf(stderr, "run %d: no root frame reported\n%s\n", i, qPrintable(err));
            return 1;
        }
        if (i == 0)
            continue;
        ms.push_back(elapsed);
        rssMb.push_back(m.captured(1).toDouble() / 1024);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(rssMb.begin(), rssMb.end());
    std::printf("start to root frame (and exit), offscreen, %d runs: min %.0f ms, median %.0f ms, max %.0f ms\n",
                runs, ms.front(), ms[ms.size() / 2], ms.back());
    std::printf("resident memory at the root frame: median %.1f MB (max %.1f MB)\n", rssMb[rssMb.size() / 2],
                rssMb.back());
    return 0;
}
