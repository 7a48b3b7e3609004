// Live rooms on the real media server: how long a student waits from asking
// for a room token to the first frame of the teacher's camera, and what the
// media server's process costs with one publisher and ten subscribers.
// Runs inside a network namespace with the media server started:
//
//   tests/room/netns_run.sh --needs-janus qvbench bash tests/room/room_live_test.sh
//     build/dev/bin/bench_room_join "$PWD" [SECONDS]   (one line)
#include "devserver_fixture.h"
#include "live_peers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace quorvel;
using quorvel::testing::LivePeer;

namespace {

// Owns a temporary data directory and a dev server wired to the media server; each user in the
// benchmark logs in and asks it for room tokens over HTTP.
struct Service {
    std::filesystem::path dir = devserver::test::makeTempDir();
    std::unique_ptr<devserver::DevServer> server;
    int port = 0;

    Service()
    {
        devserver::ServerOptions o;
        o.dataDir = dir;
        o.port = 0;
        o.accessLog = false;
        // main has already checked that QUORVEL_MEDIA_SETTINGS is set before a Service is built.
        o.mediaServer = devserver::makeJanusMediaServer(*devserver::JanusSettings::load(std::getenv("QUORVEL_MEDIA_SETTINGS")));
        server = std::make_unique<devserver::DevServer>(o);
        port = server->start();
        // Stores class bench-1, the room that every token request names, naming teacher-1 and with
        // a time a minute before now.
        server->store().saveClass({"bench-1", "Bench", devserver::isoUtc(devserver::nowMs() - 60000, false), "live", "teacher-1", "", false},
                                  devserver::isoUtc(devserver::nowMs()));
    }
    ~Service()
    {
        server.reset();
        std::filesystem::remove_all(dir);
    }

    nlohmann::json post(const std::string &path, const std::string &token, const nlohmann::json &body)
    {
        // A new client per request; an empty token sends no Authorization header, and no response
        // gives a null JSON value.
        httplib::Client cli("127.0.0.1", port);
        httplib::Headers h;
        if (!token.empty())
            h.emplace("Authorization", "Bearer " + token);
        auto res = cli.Post(path, h, body.dump(), "application/json");
        return res ? nlohmann::json::parse(res->body, nullptr, false) : nlohmann::json();
    }
    // The identity a user has in the rooms.
    QString identityOf(const std::string &user) const
    {
        return QString::fromStdString(server->signer().publicIdentity(user));
    }
    std::string login(const std::string &user)
    {
        return post("/api/v1/auth/device-login", {}, {{"userId", user}}).value("token", "");
    }
    // Token request and connection; none when either fails.
    std::unique_ptr<LivePeer> join(const std::string &user, bool host)
    {
        // The host asks the host-token route and students ask the token route, each with a fresh
        // login and an empty JSON body.
        const auto a = post("/api/v1/live/room/bench-1/" + std::string(host ? "host-token" : "token"), login(user),
                            nlohmann::json::object());
        auto peer = std::make_unique<LivePeer>(QString::fromStdString(user));
        const RoomResult r = peer->connect(QString::fromStdString(a.value("wsUrl", "")),
                                           QString::fromStdString(a.value("token", "")));
        // The failure is printed and null returned, which main turns into exit status 1.
        if (!r.ok()) {
            std::fprintf(stderr, "%s could not join: %s\n", user.c_str(), qUtf8Printable(r.error));
            return nullptr;
        }
        return peer;
    }
};

// User and system time of a process, in seconds.
double cpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The name in field 2 sits in parentheses and may hold spaces, so fields are read after the
    // last ')'; the +2 skips it and the following space, making the first word field 3.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields 14 and 15 are user and system time in clock ticks; e.g. 250 ticks at 100 per second
    // give 2.5 s.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double ownCpuSeconds()
{
    return cpuSeconds(getpid());
}

pid_t mediaServerPid()
{
    const char *data = std::getenv("QUORVEL_DEVSERVER_DATA");
    std::ifstream in(std::string(data ? data : "") + "/janus.pid");
    // A missing pid file leaves pid 0, whose stat cannot be read, so both readings are -1 and the
    // media server's share prints as 0 %.
    long pid = 0;
    in >> pid;
    return pid_t(pid);
}

// Share of one core the media server and this process used over `seconds`.
void measureCpu(const char *label, int seconds)
{
    const pid_t janus = mediaServerPid();
    const double j0 = cpuSeconds(janus), o0 = ownCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // qWait keeps serving events, so the clients go on receiving media while the clock runs; e.g.
    // 3 s of CPU over 30 s prints 10 %.
    QTest::qWait(seconds * 1000);
    const double elapsed = double(wall.elapsed()) / 1000.0;
    std::printf("%-42s media server %5.1f %% of a core, clients' process %5.1f %% (over %.0f s)\n", label,
                100.0 * (cpuSeconds(janus) - j0) / elapsed, 100.0 * (ownCpuSeconds() - o0) / elapsed, elapsed);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // 77 is the exit status that automake and meson test runners read as skipped.
    if (!std::getenv("QUORVEL_MEDIA_SETTINGS") || !room::PeerLink::missingElements().isEmpty()) {
        std::puts("SKIP: needs the media server (see the header) and the media layer");
        return 77;
    }
    // Measurement length comes from the first argument, at least 5 s and 30 when absent; a
    // non-number gives 0 and so 5.
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;
    Service service;

    auto host = service.join("teacher-1", true);
    if (!host || !host->set(&RoomClient::setMicrophoneEnabled, true).ok()
        || !host->set(&RoomClient::setCameraEnabled, true).ok())
        return 1;
    QTest::qWait(1000);

    // Join time: token request, connection, subscription, first decoded frame.
    std::vector<double> joins;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        // A new user each time; the timed span covers login, token request, connection, waiting
        // for the teacher's track and the first decoded frame.
        auto s = service.join("student-j" + std::to_string(i), false);
        if (!s || !s->waitFor(RoomEvent::TrackPublished, service.identityOf("teacher-1"), 20000))
            return 1;
        bool framed = false;
        s->room->setVideoSink(s->remote(service.identityOf("teacher-1"))->videoTracks().first().sid,
                              [&](const QImage &) { framed = true; });
        if (!QTest::qWaitFor([&] { return framed; }, 20000))
            return 1;
        joins.push_back(double(t.nsecsElapsed()) / 1e6);
        // Leaving before the next join keeps earlier students out of the room.
        s->leave();
    }
    std::sort(joins.begin(), joins.end());
    // Five sorted times: joins[2] is the median.
    std::printf("join time, token request to first remote video frame (5 joins): median %.0f ms, min %.0f ms, max %.0f ms\n",
                joins[2], joins.front(), joins.back());

    // A third of the run, at least 5 s: 30 gives 10 s.
    measureCpu("1 publisher (640x360 camera + microphone):", std::max(5, seconds / 3));
    std::vector<std::unique_ptr<LivePeer>> students;
    for (int i = 0; i < 10; ++i) {
        auto s = service.join("student-" + std::to_string(i), false);
        if (!s || !s->waitFor(RoomEvent::TrackPublished, service.identityOf("teacher-1"), 20000))
            return 1;
        students.push_back(std::move(s));
    }
    int frames = 0;
    for (auto &s : students)
        s->room->setVideoSink(s->remote(service.identityOf("teacher-1"))->videoTracks().first().sid,
                              [&](const QImage &) { ++frames; });
    // Two seconds for the subscriptions to start, then the count is reset so that only frames
    // inside the measured window are counted.
    QTest::qWait(2000);
    frames = 0;
    QElapsedTimer wall;
    wall.start();
    measureCpu("1 publisher, 10 subscribers:", seconds);
    // Frames from all ten sinks over the elapsed time, divided by ten; e.g. 9000 frames in 30 s
    // give 30 per second each.
    std::printf("frames decoded by the 10 subscribers: %.1f per second each\n",
                double(frames) / (double(wall.elapsed()) / 1000.0) / 10.0);
    for (auto &s : students)
        s->leave();
    host->leave();
    return 0;
}
