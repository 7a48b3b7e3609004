// CPU of receiving one 640×360 camera stream with its microphone (test
// sources; remote audio decoded and measured, not played), over 20 s:
//  1. a publisher and a subscriber link in this process, connected directly;
//  2. the publisher alone in this process, its subscriber in a child process
//     (so the publisher really encodes and sends, as in a class).
// The difference of the two is the receiving side's share: depayloading,
// decoding, colour conversion and the frames handed out. The child's own CPU
// in run 2 is printed as a cross-check.
//
//   bench_room_receive [SECONDS]
#include "peer_link.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace quorvel;
using namespace quorvel::room;

namespace {

// CPU time of this whole process so far, user plus system, over all its threads. Callers take the
// difference of two readings, so only the span between them counts.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// User + system time of another process, from /proc.
double cpuSecondsOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The name in parentheses may itself hold spaces or ')', so the split starts two bytes after
    // the last ')', skipping ") ". Field k then sits at index k − 3, which puts utime at 11 and
    // stime at 12.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // An unreadable or short stat file gives 0 rather than an error. Clock ticks become seconds
    // through _SC_CLK_TCK, so 250 ticks at 100 per second give 2.5 s.
    if (fields.size() < 13)
        return 0;
    // After the name: state is field 3, utime 14, stime 15.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Runs a nested event loop for ms milliseconds, so timers, signals and link callbacks are
// delivered while the caller waits, whether or not app.exec() is running.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Processes events in 50 ms slices until done holds or ms has passed, then checks once more so a
// condition met in the last slice still counts.
bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        runFor(50);
    return done();
}

// Sends microphone and camera from test sources at 640×360 and 15 frames per second, the figures
// main prints in its heading.
PeerLinkConfig publisherConfig()
{
    PeerLinkConfig c;
    c.send = {SendSource::Microphone, SendSource::Camera};
    c.testSources = true;
    c.videoSize = {640, 360};
    c.frameRate = 15;
    return c;
}

// Receives only; its remote audio is muted.
PeerLinkConfig subscriberConfig()
{
    PeerLinkConfig c;
    c.muteRemoteAudio = true;
    return c;
}

// Signalling between the processes: one line per message.
QByteArray line(char kind, const QString &a, const QString &b)
{
    // The parentheses build a QByteArray before kind is added, because kind + ' ' alone would be
    // integer arithmetic. Base64 keeps spaces and newlines out of both fields, so every line
    // splits into exactly three parts. This holds even for an empty b: "S <base64> \n" ends in a
    // zero-length part.
    return kind + (' ' + a.toUtf8().toBase64() + ' ' + b.toUtf8().toBase64() + '\n');
}

struct Message {
    char kind = 0;
    QString a, b;
};

// Accepts only a one-byte kind followed by two fields. Anything else gives nullopt, which both
// readers skip.
std::optional<Message> parse(const QByteArray &l)
{
    const QList<QByteArray> parts = l.split(' ');
    if (parts.size() != 3 || parts[0].size() != 1)
        return std::nullopt;
    return Message{parts[0][0], QString::fromUtf8(QByteArray::fromBase64(parts[1])),
                   QString::fromUtf8(QByteArray::fromBase64(parts[2]))};
}

// The child: a subscriber answering over stdin/stdout until stdin closes.
int subscriberProcess()
{
    std::unique_ptr<PeerLink> sub;
    // stdout is a pipe here, so each line is flushed at once. Otherwise stdio would hold it in its
    // buffer, and the parent would see offers and frame counts late.
    auto send = [](const QByteArray &l) {
        std::fwrite(l.constData(), 1, size_t(l.size()), stdout);
        std::fflush(stdout);
    };
    PeerLinkCallbacks cb;
    cb.localDescription = [&](const QString &type, const QString &sdp) { send(line('D', type, sdp)); };
    cb.iceCandidate = [&](int m, const QString &c) { send(line('C', QString::number(m), c)); };
    cb.connectionState = [&](const QString &s) { send(line('S', s, {})); };
    // Goes to stderr, which the parent forwards to its own.
    cb.failed = [](const QString &e) { std::fprintf(stderr, "subscriber failed: %s\n", qPrintable(e)); };
    int frames = 0;
    // Counts every decoded frame. The count is never reset and is reported as a running total.
    cb.videoFrame = [&](const QString &, const QImage &) { ++frames; };
    sub = std::make_unique<PeerLink>(subscriberConfig(), std::move(cb));
    QTimer count;
    // Every 500 ms the running total goes to the parent as an 'F' line, so the parent's figure can
    // lag by up to half a second.
    QObject::connect(&count, &QTimer::timeout, [&] { send(line('F', QString::number(frames), {})); });
    count.start(500);
    QByteArray pending;
    // Descriptor 0 is stdin. The notifier fires when the parent writes to it or closes it.
    QSocketNotifier in(0, QSocketNotifier::Read);
    QObject::connect(&in, &QSocketNotifier::activated, [&] {
        char buf[65536];
        const ssize_t n = read(0, buf, sizeof buf);
        // End of file (the parent closed its write channel) or a read error ends the event loop
        // and with it the child.
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        // A read may end mid-line, so bytes collect in pending and only complete lines up to each
        // '\n' are parsed. The remainder waits for the next read.
        pending.append(buf, n);
        for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0;) {
            const auto m = parse(pending.left(nl));
            pending.remove(0, nl + 1);
            // Only descriptions and candidates arrive this way; other kinds are ignored.
            if (m && m->kind == 'D')
                sub->setRemoteDescription(m->a, m->b);
            else if (m && m->kind == 'C')
                sub->addRemoteCandidate(m->a.toInt(), m->b);
        }
    });
    return QCoreApplication::exec();
}

// One measurement. It holds this process's CPU and the child's CPU as a percentage of one core,
// plus the frames received in the window. ok stays false when the links never connected.
struct Figure {
    double cpuPercent = 0;
    double childPercent = 0;
    int frames = 0;
    bool ok = false;
};

Figure measureTogether(int seconds)
{
    std::unique_ptr<PeerLink> pub, sub;
    bool connected = false;
    int frames = 0;
    PeerLinkCallbacks p, s;
    p.localDescription = [&](const QString &type, const QString &sdp) { sub->setRemoteDescription(type, sdp); };
    p.iceCandidate = [&](int m, const QString &c) { sub->addRemoteCandidate(m, c); };
    s.localDescription = [&](const QString &type, const QString &sdp) { pub->setRemoteDescription(type, sdp); };
    s.iceCandidate = [&](int m, const QString &c) { pub->addRemoteCandidate(m, c); };
    // Latches: once "connected" has been seen, later states do not clear it.
    s.connectionState = [&](const QString &st) { connected = connected || st == u"connected"; };
    s.videoFrame = [&](const QString &, const QImage &) { ++frames; };
    pub = std::make_unique<PeerLink>(publisherConfig(), std::move(p));
    sub = std::make_unique<PeerLink>(subscriberConfig(), std::move(s));
    // Both links exist by now, so the offer, the answer and each candidate can pass straight
    // across through the pointers the callbacks captured by reference.
    pub->createOffer();
    // No connection within 15 s gives a default Figure with ok false.
    if (!waitUntil([&] { return connected; }, 15000))
        return {};
    runFor(2000);  // settle
    const int frames0 = frames;
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();
    runFor(seconds * 1000);
    const double secs = double(wall.elapsed()) / 1000.0;
    // Percent of one core. For example, 3.0 s of CPU over 20.0 s of wall time gives 15 %, and
    // several busy threads can push it past 100 %. The wall time is measured rather than taken
    // from seconds, because the loop may overrun.
    return {100.0 * (cpuSeconds() - cpu0) / secs, 0, frames - frames0, true};
}

Figure measureApart(int seconds)
{
    QProcess child;
    // The child's stderr passes straight to ours, while its stdout carries the line protocol.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The same executable in subscriber mode; main checks this flag before anything else.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--subscriber")});
    if (!child.waitForStarted(5000))
        return {};
    std::unique_ptr<PeerLink> pub;
    bool connected = false;
    int childFrames = 0;
    QByteArray pending;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, [&] {
        pending += child.readAllStandardOutput();
        for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0;) {
            const auto m = parse(pending.left(nl));
            pending.remove(0, nl + 1);
            // Lines that fail to parse, or that arrive before pub exists, are dropped.
            if (!m || !pub)
                continue;
            if (m->kind == 'D')
                pub->setRemoteDescription(m->a, m->b);
            else if (m->kind == 'C')
                pub->addRemoteCandidate(m->a.toInt(), m->b);
            else if (m->kind == 'S')
                connected = connected || m->a == u"connected";
            else if (m->kind == 'F')
                childFrames = m->a.toInt();
        }
    });
    PeerLinkCallbacks p;
    // The publisher's offer and candidates go to the child's stdin in the same line format.
    p.localDescription = [&](const QString &type, const QString &sdp) { child.write(line('D', type, sdp)); };
    p.iceCandidate = [&](int m, const QString &c) { child.write(line('C', QString::number(m), c)); };
    pub = std::make_unique<PeerLink>(publisherConfig(), std::move(p));
    pub->createOffer();
    // Keeps its defaults, with ok false, if the child does not report "connected" within 15 s.
    Figure f;
    if (waitUntil([&] { return connected; }, 15000)) {
        runFor(2000);
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = cpuSeconds();
        // The child's CPU is read from /proc at both ends of the same window, so its percentage
        // covers the same seconds as this process's.
        const double child0 = cpuSecondsOf(child.processId());
        const int frames0 = childFrames;
        runFor(seconds * 1000);
        const double secs = double(wall.elapsed()) / 1000.0;
        f = {100.0 * (cpuSeconds() - cpu0) / secs, 100.0 * (cpuSecondsOf(child.processId()) - child0) / secs,
             childFrames - frames0, true};
    }
    // The publisher is destroyed first. Closing the child's stdin then makes its read return 0 and
    // it quits; if it has not quit after 5 s it is killed.
    pub.reset();
    child.closeWriteChannel();
    if (!child.waitForFinished(5000))
        child.kill();
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Checked before the number is parsed, because the child is started with this flag as its only
    // argument.
    if (argc > 1 && QByteArray(argv[1]) == "--subscriber")
        return subscriberProcess();
    // A non-numeric or zero argument gives atoi 0, which is raised to 1 s. No argument means 20 s.
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    // The two runs happen one after the other, so they do not share the CPU.
    const Figure both = measureTogether(seconds);
    const Figure apart = measureApart(seconds);
    if (!both.ok || !apart.ok) {
        std::fprintf(stderr, "the links did not connect (missing elements: %s)\n",
                     qPrintable(PeerLink::missingElements()));
        return 1;
    }
    std::printf("one 640x360 VP8 stream at 15 fps + Opus, %d s each, %% of one core:\n", seconds);
    // Frames per second divide by the requested seconds, not by the measured wall time.
    std::printf("  publisher + subscriber, one process: %6.1f %%  (%.1f frames/s received)\n", both.cpuPercent,
                double(both.frames) / seconds);
    std::printf("  publisher alone (subscriber apart):  %6.1f %%\n", apart.cpuPercent);
    std::printf("  receiving side (the difference):     %6.1f %%\n", both.cpuPercent - apart.cpuPercent);
    std::printf("  the subscriber process, measured:    %6.1f %%  (%.1f frames/s received)\n", apart.childPercent,
                double(apart.frames) / seconds);
    return 0;
}
