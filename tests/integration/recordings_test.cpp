// Recording downloads against the reference service over real HTTP: whole,
// without a declared length, refused, cut off and resumed, and an answer that
// starts too late. No partial download ever looks like a recording.

#include "fakes/fakes.h"
#include "platform/qt_http_client.h"
#include "recordings/audio_pack_service.h"
#include "server.h"
#include "local_service.h"
#include "observing_client.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

namespace ds = devserver;
using fakes::run;

// Each test gets its own data folder with two served recordings, a server on a fresh port, and an
// AudioPackService that reaches it through an ObservingClient that records requests and counts
// body bytes.
class RecordingsAgainstServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dataDir_.isValid());
        const QString served = dataDir_.filePath(QStringLiteral("recordings"));
        ASSERT_TRUE(QDir().mkpath(served));
        // 700*1024+17 = 716817 bytes and 90*1024+5 = 92165 bytes, the same sizes the manifest
        // below declares for the lesson and its deep recording.
        lesson_ = noise(700 * 1024 + 17, 3);
        deep_ = noise(90 * 1024 + 5, 4);
        write(served + QStringLiteral("/s1_w03.mp3"), lesson_);
        write(served + QStringLiteral("/s1_w03_deep.mp3"), deep_);

        ds::ServerOptions o = ds::localOptions(dataDir_.path());
        o.recordingsDir = served.toStdString();
        http_ = std::make_shared<ObservingClient>(std::make_shared<QtHttpClient>());
        // The cut fault calls this on the server's thread before hanging up, so a cut always comes
        // after some body has reached the client; the lambda holds its own reference to http_.
        o.beforeCut = ObservingClient::cutAfterFirstBytes(http_);
        server_ = std::make_unique<ds::DevServer>(o);
        port_ = server_->start();

        // The manifest's relative URLs are joined later to the base URL passed to download.
        platform_.assets->files.insert(QString::fromLatin1(AudioPackService::kManifestAsset), R"({"lessons": [
            {"sid": "s1", "week": 3, "key": "s1_w03", "url": "recordings/s1_w03.mp3", "bytes": 716817,
             "deep_url": "recordings/s1_w03_deep.mp3", "deep_bytes": 92165, "deep_seconds": 40}]})");
        // Removes audio left by an earlier test so each test starts with no finished or partial
        // file.
        QDir(audioDir()).removeRecursively();
        // Every whole percent told: loopback is faster than any frame.
        makeService(std::chrono::milliseconds(0));
        // value() throws if the manifest has no entry for s1, week 3, which fails SetUp.
        entry_ = service_->entryFor(QStringLiteral("s1"), 3).value();
    }

    void makeService(std::chrono::milliseconds progressInterval)
    {
        // Each dependency is a getter the service calls; 400 ms is the request timeout the first
        // test checks, and progressInterval spaces the progress reports.
        service_ = std::make_unique<AudioPackService>(AudioPackService::Deps{
            [this] { return std::static_pointer_cast<HttpClient>(http_); },
            [this] { return std::static_pointer_cast<FileSystem>(platform_.files); },
            [this] { return std::static_pointer_cast<Assets>(platform_.assets); }, [this] { return &prefs_; },
            [this] { return std::static_pointer_cast<AudioPlayer>(platform_.audioPlayer); },
            std::chrono::milliseconds(400), progressInterval});
        // Reads the asset inserted in SetUp; entryFor needs it to have run.
        service_->loadManifest();
    }

    void TearDown() override
    {
        service_.reset();
        server_.reset();
    }

    // A fixed seed gives the same bytes on every run; each byte is the low 8 bits of one generated
    // value.
    static QByteArray noise(qsizetype size, quint32 seed)
    {
        QByteArray b(size, Qt::Uninitialized);
        QRandomGenerator gen(seed);
        for (auto &c : b)
            c = char(gen.generate() & 0xff);
        return b;
    }
    static void write(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // An unreadable file gives an empty array, which then fails the content comparison.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void fault(std::function<void(ds::FaultRule &)> change, const char *path = "/recordings/s1_w03.mp3")
    {
        ds::FaultRule f;
        f.method = "GET";
        f.path = path;
        // One match only: the next request for the same path gets a normal answer, which is how
        // the resume test's second download succeeds without clearing faults.
        f.remaining = 1;
        change(f);
        server_->store().addFault(f);
    }

    // No trailing slash here; the first test adds one to show the service does not double it.
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    QString audioDir() const { return platform_.files->documentsDir() + QStringLiteral("/audio"); }
    QString lessonFile() const { return audioDir() + QStringLiteral("/s1_w03.mp3"); }
    // Lists only files, so a leftover ".part" file shows up in the comparisons.
    QStringList filesInAudioDir() const { return QDir(audioDir()).entryList(QDir::Files); }

    QTemporaryDir dataDir_;
    std::unique_ptr<ds::DevServer> server_;
    int port_ = 0;
    fakes::FakePlatform platform_;
    fakes::MemoryPreferenceStore prefs_;
    std::shared_ptr<ObservingClient> http_;
    std::unique_ptr<AudioPackService> service_;
    RecordingEntry entry_;
    QByteArray lesson_;
    QByteArray deep_;
};

TEST_F(RecordingsAgainstServer, DownloadsWholeWithProgressAndRemembersIt)
{
    QList<double> seen;
    // Records progress only while a download runs; once it ends the key is empty, and the final
    // 1.0 is read separately.
    QObject::connect(service_.get(), &AudioPackService::changed, [&] {
        if (!service_->downloadingKey().isEmpty())
            seen << service_->downloadProgress();
    });
    // One trailing "/" of the base is dropped, so no double slash.
    const auto path = run(service_->download(entry_, baseUrl() + QLatin1Char('/')));
    ASSERT_EQ(path, lessonFile());
    EXPECT_EQ(read(*path), lesson_);
    // "recordings/s1_w03.mp3" joined to a base ending in "/" still gives a path with a single
    // slash.
    EXPECT_EQ(http_->requests.at(0).url.path(), QStringLiteral("/recordings/s1_w03.mp3"));
    // Recordings are fetched without a token.
    EXPECT_TRUE(http_->header(0, "Authorization").isEmpty());
    EXPECT_EQ(http_->requests.at(0).timeout, std::chrono::milliseconds(400));

    EXPECT_EQ(service_->downloadingKey(), QString());
    EXPECT_DOUBLE_EQ(service_->downloadProgress(), 1.0);
    EXPECT_TRUE(service_->isDone(entry_.key));
    // Completion is stored in preferences under kDoneKey as a list of keys.
    EXPECT_EQ(prefs_.getStringList(QString::fromLatin1(AudioPackService::kDoneKey)), QStringList{entry_.key});
    // The ".part" file is gone once the recording is whole.
    EXPECT_EQ(filesInAudioDir(), QStringList{QStringLiteral("s1_w03.mp3")});
    // Progress climbs in steps no finer than the whole percents shown.
    ASSERT_GE(seen.size(), 3);
    EXPECT_EQ(seen.first(), 0.0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // The starting 0.0 plus at most one report per whole percent from 0 to 100 caps the count at
    // 102.
    EXPECT_LE(seen.size(), 102);

    // Done already: no second request.
    EXPECT_EQ(run(service_->download(entry_, baseUrl())), lessonFile());
    // The service answers from its done state; the client saw only the first request.
    EXPECT_EQ(http_->requests.size(), 1);
}

TEST_F(RecordingsAgainstServer, WithoutALengthProgressStaysAtZeroUntilTheEnd)
{
    // Without Content-Length no fraction can be computed, so only the starting 0.0 is reported
    // while running, and 1.0 appears once the key is cleared.
    fault([](ds::FaultRule &f) { f.noLength = true; });
    QList<double> seen;
    QObject::connect(service_.get(), &AudioPackService::changed, [&] {
        if (!service_->downloadingKey().isEmpty())
            seen << service_->downloadProgress();
    });
    ASSERT_EQ(run(service_->download(entry_, baseUrl())), lessonFile());
    EXPECT_EQ(read(lessonFile()), lesson_);
    EXPECT_EQ(seen, QList<double>{0.0});
    EXPECT_DOUBLE_EQ(service_->downloadProgress(), 1.0);
}

// With an hour between reports, the starting 0.0 and a single first step are all that is reported
// while the download runs.
TEST_F(RecordingsAgainstServer, ProgressIsToldNoMoreOftenThanTheScreenShowsIt)
{
    // A frame longer than the whole download: the first step is told, the rest wait for it.
    makeService(std::chrono::hours(1));
    QList<double> seen;
    QObject::connect(service_.get(), &AudioPackService::changed, [&] {
        if (!service_->downloadingKey().isEmpty())
            seen << service_->downloadProgress();
    });
    ASSERT_EQ(run(service_->download(entry_, baseUrl())), lessonFile());
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0], 0.0);
    EXPECT_GT(seen[1], 0.0);
    EXPECT_LT(seen[1], 1.0);
    EXPECT_DOUBLE_EQ(service_->downloadProgress(), 1.0);
}

TEST_F(RecordingsAgainstServer, ARefusedDownloadLeavesNothing)
{
    // A 503 on the one request leaves no file, no done mark and no preference key.
    fault([](ds::FaultRule &f) { f.status = 503; });
    EXPECT_EQ(run(service_->download(entry_, baseUrl())), std::nullopt);
    EXPECT_FALSE(service_->isDone(entry_.key));
    EXPECT_EQ(service_->downloadingKey(), QString());
    EXPECT_FALSE(QFile::exists(lessonFile()));
    EXPECT_FALSE(prefs_.contains(QString::fromLatin1(AudioPackService::kDoneKey)));

    // A path the served folder does not hold fails the same way.
    RecordingEntry missing = entry_;
    missing.url = QStringLiteral("recordings/none.mp3");
    EXPECT_EQ(run(service_->download(missing, baseUrl())), std::nullopt);
    EXPECT_FALSE(QFile::exists(lessonFile()));
}

TEST_F(RecordingsAgainstServer, ACutDownloadIsNeverPlayedAndResumesWhereItStopped)
{
    // beforeCut makes the cut come only after the client holds some body bytes.
    fault([](ds::FaultRule &f) { f.cut = true; });
    EXPECT_EQ(run(service_->download(entry_, baseUrl())), std::nullopt);
    EXPECT_FALSE(service_->isDone(entry_.key));
    EXPECT_FALSE(QFile::exists(lessonFile()));
    // A partial file is never offered for playing.
    EXPECT_EQ(service_->localPath(entry_.key), std::nullopt);
    // The bytes received before the cut stay in the ".part" file: more than none and fewer than
    // the 716817 of the recording.
    const qint64 kept = QFileInfo(lessonFile() + QStringLiteral(".part")).size();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, lesson_.size());

    ASSERT_EQ(run(service_->download(entry_, baseUrl())), lessonFile());
    // The second request is index 1 in the kept list, and it asks from the kept size: 65536 kept
    // bytes would give "bytes=65536-".
    EXPECT_EQ(http_->header(1, "Range"), "bytes=" + QByteArray::number(kept) + "-");
    EXPECT_EQ(read(lessonFile()), lesson_);
    // After the resume the ".part" file is gone and only the whole recording remains.
    EXPECT_EQ(filesInAudioDir(), QStringList{QStringLiteral("s1_w03.mp3")});
    EXPECT_TRUE(service_->isDone(entry_.key));
}

TEST_F(RecordingsAgainstServer, APartialFileThatIsNoPrefixStartsOver)
{
    QDir().mkpath(audioDir());
    // Longer than the recording: the range cannot be served.
    write(lessonFile() + QStringLiteral(".part"), noise(lesson_.size() + 10, 9));
    // The 716827-byte partial reaches past the recording's end, so the service discards it and
    // fetches the whole file, which ends up identical to the original.
    ASSERT_EQ(run(service_->download(entry_, baseUrl())), lessonFile());
    EXPECT_EQ(read(lessonFile()), lesson_);
}

TEST_F(RecordingsAgainstServer, AnAnswerThatStartsTooLateFails)
{
    // 1200 ms before the answer starts is beyond the 400 ms request timeout given in makeService.
    fault([](ds::FaultRule &f) { f.delayMs = 1200; });
    EXPECT_EQ(run(service_->download(entry_, baseUrl())), std::nullopt);
    EXPECT_EQ(service_->downloadingKey(), QString());
    EXPECT_FALSE(service_->isDone(entry_.key));
    EXPECT_FALSE(QFile::exists(lessonFile()));
}

TEST_F(RecordingsAgainstServer, DeepRecordingsDownloadBesideAndAreDeletedWithTheRest)
{
    ASSERT_TRUE(run(service_->download(entry_, baseUrl())));
    const auto deep = run(service_->downloadDeep(entry_, baseUrl()));
    // Deep recordings land in the same audio folder under their own name.
    ASSERT_EQ(deep, audioDir() + QStringLiteral("/s1_w03_deep.mp3"));
    EXPECT_EQ(read(*deep), deep_);
    EXPECT_TRUE(service_->isDeepDone(entry_.key));
    // 716817 + 92165 = 808982 bytes, the two files together.
    EXPECT_EQ(service_->audioDirBytes(), lesson_.size() + deep_.size());

    RecordingEntry noDeep = entry_;
    noDeep.deepUrl.clear();
    // An entry without a deep URL has nothing to fetch.
    EXPECT_EQ(run(service_->downloadDeep(noDeep, baseUrl())), std::nullopt);

    // Both files are deleted and counted.
    EXPECT_EQ(service_->deleteAll(), 2);
    EXPECT_TRUE(filesInAudioDir().isEmpty());
    // Both download again afterwards, so their done state was cleared along with the files.
    ASSERT_TRUE(run(service_->download(entry_, baseUrl())));
    ASSERT_TRUE(run(service_->downloadDeep(entry_, baseUrl())));
    EXPECT_EQ(filesInAudioDir().size(), 2);
}

} // namespace
} // namespace quorvel
