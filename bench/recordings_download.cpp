// Download throughput of a 50 MB recording on loopback from the reference
// service: the recording service (streamed into a partial file, progress
// notified per whole percent) against curl on the same file in the same run.
// Prints MB/s for each, and how many change notifications the download sent.

#include "fakes/fakes.h"
#include "platform/qt_http_client.h"
#include "recordings/audio_pack_service.h"
#include "server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace quorvel;
// 50 MiB, written by Rig as 50 blocks of 1 MiB, so the loop count kSize / block.size() is exactly
// 50.
constexpr qint64 kSize = 50LL * 1024 * 1024;

// Reached only through rig(), so the file is written and the server started once per process, and
// both benchmarks fetch the same file from the same server.
struct Rig {
    QTemporaryDir dir;
    std::unique_ptr<devserver::DevServer> server;
    int port = 0;
    fakes::FakePlatform platform;
    fakes::MemoryPreferenceStore prefs;

    Rig()
    {
        const QString served = dir.filePath(QStringLiteral("recordings"));
        QDir().mkpath(served);
        QFile f(served + QStringLiteral("/s1_w03.mp3"));
        f.open(QIODevice::WriteOnly);
        QByteArray block(1024 * 1024, 'q');
        for (qint64 i = 0; i < kSize / block.size(); ++i)
            f.write(block);
        f.close();
        devserver::ServerOptions o;
        o.dataDir = dir.path().toStdString();
        o.recordingsDir = served.toStdString();
        // Port 0 is handed to the server; the port that start() returns is the one baseUrl() uses.
        o.port = 0;
        o.accessLog = false;
        server = std::make_unique<devserver::DevServer>(o);
        port = server->start();
        // The manifest's single entry points at the served file, and the service benchmark looks
        // it up by season s1 and week 3.
        platform.assets->files.insert(QString::fromLatin1(AudioPackService::kManifestAsset),
                                      R"({"lessons": [{"key": "s1_w03", "url": "recordings/s1_w03.mp3"}]})");
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
};

Rig &rig()
{
    static Rig r;
    return r;
}

void BM_ServiceDownload(benchmark::State &state)
{
    Rig &r = rig();
    auto http = std::make_shared<QtHttpClient>();
    int notifications = 0;
    for (auto _ : state) {
        // Each pass starts with no audio directory, and the prefs are cleared at the end of the
        // pass, so every download begins with nothing on record.
        QDir(r.platform.files->documentsDir() + QStringLiteral("/audio")).removeRecursively();
        AudioPackService service({[http] { return std::static_pointer_cast<HttpClient>(http); },
                                  [&r] { return std::static_pointer_cast<FileSystem>(r.platform.files); },
                                  [&r] { return std::static_pointer_cast<Assets>(r.platform.assets); },
                                  [&r] { return &r.prefs; }, [] { return std::shared_ptr<AudioPlayer>(); }});
        service.loadManifest();
        // Connected after loadManifest, so only notifications sent during the download are
        // counted; the count runs across all iterations.
        QObject::connect(&service, &AudioPackService::changed, [&] { ++notifications; });
        QElapsedTimer t;
        t.start();
        // Only the download is timed; building the service and loading the manifest are not. A
        // result that tests false marks a failed download.
        const auto path = fakes::run(service.download(*service.entryFor(QStringLiteral("s1"), 3), r.baseUrl()));
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (!path)
            state.SkipWithError("download failed");
        r.prefs.clear();
    }
    // Megabytes moved in all iterations, e.g. 50 × 5 = 250, which kIsRate turns into a per-second
    // figure.
    state.counters["MB/s"] = benchmark::Counter(double(kSize) / 1048576.0 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
    // Average change notifications per download.
    state.counters["notifications"] = double(notifications) / double(state.iterations());
}
BENCHMARK(BM_ServiceDownload)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Curl(benchmark::State &state)
{
    Rig &r = rig();
    // curl overwrites this one file on each pass.
    const QString out = r.dir.filePath(QStringLiteral("curl.mp3"));
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // execute blocks until curl exits, so process start-up is in the measured time; it returns
        // the exit code, or -1 or -2 when curl crashed or could not start.
        const int rc = QProcess::execute(QStringLiteral("curl"),
                                         {QStringLiteral("-s"), QStringLiteral("-o"), out,
                                          r.baseUrl() + QStringLiteral("/recordings/s1_w03.mp3")});
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (rc != 0)
            state.SkipWithError("curl failed");
    }
    state.counters["MB/s"] = benchmark::Counter(double(kSize) / 1048576.0 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Curl)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
