// The program's first frame against the floor, side by side in one run:
// start to the home screen's first drawn frame, and resident memory at that
// moment, of the real program and of a minimal Qt Quick window
// (bench_startup_floor: one line of Chinese text in the same fonts), started
// alternately under a virtual display of this benchmark's own, with the
// OpenGL renderer (Mesa's llvmpipe here) and the software renderer. Absolute
// times on a shared machine are noise; the ratios are the figures.
//
//   bench_startup_ratio [STARTS]        (default 9 of each, per renderer)
//
// Each start of the program gets a fresh learner folder, nothing listens at
// the service address, and the program quits after its root frame
// (QUORVEL_EXIT_AFTER_ROOT_FRAME). The time is taken when the root-frame line
// reaches this process, not when the program has ended.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

struct Start {
    double ms = 0;
    double rssMiB = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A virtual display of our own, on a number no one else uses.
class VirtualDisplay {
public:
    bool start()
    {
        for (int n = 150 + int(QCoreApplication::applicationPid() % 200); n < 1000; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))
                || QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                continue;
            m_name = QStringLiteral(":%1").arg(n);
            m_xvfb.setProgram(QStringLiteral("Xvfb"));
            m_xvfb.setArguments({m_name, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1600x1000x24"),
                                 QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            m_xvfb.setStandardOutputFile(QProcess::nullDevice());
            m_xvfb.setStandardErrorFile(QProcess::nullDevice());
            m_xvfb.start();
            if (!m_xvfb.waitForStarted(5000))
                return false;
            for (int i = 0; i < 100; ++i) {
                if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                    return true;
                if (m_xvfb.state() != QProcess::Running)
                    break;  // lost a race for the number: try the next
                QThread::msleep(50);
            }
            m_xvfb.kill();
            m_xvfb.waitForFinished(2000);
        }
        return false;
    }
    ~VirtualDisplay()
    {
        if (m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.terminate();
            if (!m_xvfb.waitForFinished(3000))
                m_xvfb.kill();
            m_xvfb.waitForFinished(2000);
        }
    }
    QString name() const { return m_name; }

private:
    QProcess m_xvfb;
    QString m_name;
};

// A loopback port with nothing listening on it: bound for a moment, then let go.
int closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 9;
    const int port = probe.serverPort();
    probe.close();
    return port;
}

std::optional<Start> startOnce(const QString &program, const QProcessEnvironment &env)
{
    static const QRegularExpression rssLine(QStringLiteral("root-frame VmRSS: (\\d+) kB"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setReadChannel(QProcess::StandardError);  // what waitForReadyRead waits for
    p.setWorkingDirectory(QFileInfo(program).absolutePath());
    QElapsedTimer timer;
    timer.start();
    p.start(program, {});
    QByteArray err;
    std::optional<Start> out;
    while (!out && timer.elapsed() < 60000) {
        if (!p.waitForReadyRead(1000) && p.state() == QProcess::NotRunning)
            break;
        err += p.readAllStandardError();
        const auto m = rssLine.match(QString::fromUtf8(err));
        if (m.hasMatch())
            out = Start{timer.nsecsElapsed() / 1e6, m.captured(1).toDouble() / 1024};
    }
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(3000);
    }
    if (!out) {
        err += p.readAllStandardError();
        std::fprintf(stderr, "%s reported no root frame:\n%s\n", qPrintable(program), err.right(2000).constData());
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const QString program = QStringLiteral(QUORVEL_BIN_DIR "/quorvel");
    const QString floor = QStringLiteral(QUORVEL_BIN_DIR "/bench_startup_floor");

    VirtualDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    const QString serviceUrl = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());

    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_QUICK_BACKEND", "QSG_RHI_BACKEND",
                             "QT_LOGGING_RULES", "QML_DISK_CACHE_PATH", "QML_DISABLE_DISK_CACHE"})
        base.remove(QString::fromLatin1(name));
    base.insert(QStringLiteral("DISPLAY"), display.name());
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    std::printf("first frame and resident memory, program / minimal window, %d starts each, alternated\n", starts);
    int failures = 0;
    for (const bool software : {false, true}) {
        QProcessEnvironment env = base;
        if (software)
            env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        std::vector<Start> prog;
        std::vector<Start> floorStarts;
        // One start of each first, not counted: the file cache and the QML
        // disk cache are then warm for both, as on a learner's machine.
        for (int i = -1; i < starts; ++i) {
            QTemporaryDir home;
            QProcessEnvironment penv = env;
            penv.insert(QStringLiteral("HOME"), home.path());
            penv.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("c")));
            penv.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("d")));
            penv.insert(QStringLiteral("QUORVEL_DATA_DIR"), home.filePath(QStringLiteral("q")));
            penv.insert(QStringLiteral("QUORVEL_BASE_URL"), serviceUrl);
            penv.insert(QStringLiteral("QUORVEL_EXIT_AFTER_ROOT_FRAME"), QStringLiteral("1"));
            penv.insert(QStringLiteral("QUORVEL_TTS_NULL_AUDIO"), QStringLiteral("1"));
            const bool programFirst = i % 2 == 0;
            for (int k = 0; k < 2; ++k) {
                const bool isProgram = (k == 0) == programFirst;
                const auto s = startOnce(isProgram ? program : floor, isProgram ? penv : env);
                if (!s) {
                    ++failures;
                    continue;
                }
                if (i >= 0)
                    (isProgram ? prog : floorStarts).push_back(*s);
            }
        }
        if (prog.empty() || floorStarts.empty())
            continue;
        auto column = [](const std::vector<Start> &v, double Start::*field) {
            std::vector<double> out;
            for (const Start &s : v)
                out.push_back(s.*field);
            return out;
        };
        const double pt = median(column(prog, &Start::ms));
        const double ft = median(column(floorStarts, &Start::ms));
        const double pr = median(column(prog, &Start::rssMiB));
        const double fr = median(column(floorStarts, &Start::rssMiB));
        const auto ptv = column(prog, &Start::ms);
        const auto ftv = column(floorStarts, &Start::ms);
        std::printf("%-8s first frame %4.0f vs %4.0f ms median (min %.0f vs %.0f): %.2fx   "
                    "resident %5.1f vs %5.1f MiB: %.2fx\n",
                    software ? "software" : "opengl", pt, ft, *std::min_element(ptv.begin(), ptv.end()),
                    *std::min_element(ftv.begin(), ftv.end()), pt / ft, pr, fr, pr / fr);
        std::fflush(stdout);
    }
    return failures ? 1 : 0;
}
