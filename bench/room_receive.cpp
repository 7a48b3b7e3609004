// CPU of receiving one 640×360 camera stream with its microphone: a
// publisher and a subscriber link in one process, connected directly (test
// sources, remote audio decoded and measured but not played), for 20 s; then
// the publisher alone for as long. The difference is the receiving side's
// share: depayloading, decoding, colour conversion and the frames handed out.
//
//   bench_room_receive [SECONDS]
#include "peer_link.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

using namespace quorvel;
using namespace quorvel::room;

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

PeerLinkConfig publisherConfig()
{
    PeerLinkConfig c;
    c.send = {SendSource::Microphone, SendSource::Camera};
    c.testSources = true;
    c.videoSize = {640, 360};
    c.frameRate = 15;
    return c;
}

struct Figure {
    double cpuPercent = 0;
    int frames = 0;
};

// CPU over `seconds` once the links settled (2 s after connecting).
Figure measure(bool withSubscriber, int seconds)
{
    std::unique_ptr<PeerLink> pub, sub;
    bool connected = false;
    int frames = 0;
    PeerLinkCallbacks p;
    PeerLinkCallbacks s;
    p.localDescription = [&](const QString &type, const QString &sdp) {
        if (sub)
            sub->setRemoteDescription(type, sdp);
    };
    p.iceCandidate = [&](int m, const QString &c) {
        if (sub)
            sub->addRemoteCandidate(m, c);
    };
    p.failed = [](const QString &e) { std::fprintf(stderr, "publisher failed: %s\n", qPrintable(e)); };
    s.localDescription = [&](const QString &type, const QString &sdp) { pub->setRemoteDescription(type, sdp); };
    s.iceCandidate = [&](int m, const QString &c) { pub->addRemoteCandidate(m, c); };
    s.connectionState = [&](const QString &st) { connected = connected || st == u"connected"; };
    s.videoFrame = [&](const QString &, const QImage &) { ++frames; };
    s.failed = [](const QString &e) { std::fprintf(stderr, "subscriber failed: %s\n", qPrintable(e)); };

    pub = std::make_unique<PeerLink>(publisherConfig(), std::move(p));
    if (withSubscriber) {
        PeerLinkConfig c;
        c.muteRemoteAudio = true;
        sub = std::make_unique<PeerLink>(c, std::move(s));
        pub->createOffer();
        QElapsedTimer t;
        t.start();
        while (!connected && t.elapsed() < 15000)
            runFor(50);
        if (!connected) {
            std::fprintf(stderr, "the links did not connect\n");
            return {};
        }
    }
    runFor(2000);
    const int framesBefore = frames;
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();
    runFor(seconds * 1000);
    const double cpu = cpuSeconds() - cpu0;
    return {100.0 * cpu / (double(wall.elapsed()) / 1000.0), frames - framesBefore};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const QString missing = PeerLink::missingElements();
    if (!missing.isEmpty())
        std::printf("(missing GStreamer elements, devices are not needed here: %s)\n", qPrintable(missing));
    const Figure both = measure(true, seconds);
    const Figure alone = measure(false, seconds);
    std::printf("receiving one 640x360 VP8 stream at 15 fps + Opus, %d s each, %% of one core:\n", seconds);
    std::printf("  publisher + subscriber: %6.1f %%  (%d frames received, %.1f fps)\n", both.cpuPercent, both.frames,
                double(both.frames) / seconds);
    std::printf("  publisher alone:        %6.1f %%\n", alone.cpuPercent);
    std::printf("  receiving side:         %6.1f %%\n", both.cpuPercent - alone.cpuPercent);
    return 0;
}
