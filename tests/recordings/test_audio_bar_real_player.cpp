// The lesson audio bar with the real player (Qt Multimedia, muted) and a
// demo recording from the reference service over real HTTP: download, play
// and watch the position run, pause, seek, switch modes, stop. Where this
// machine's media stack cannot play MP3 the test is skipped and says why.

#include "platform/platform.h"
#include "platform/platform_registry.h"
#include "platform/qt_http_client.h"
#include "recordings/audio_pack_service.h"
#include "recordings/screens/lesson_audio_bar_view_model.h"
#include "seed.h"
#include "server.h"
#include "shell/program_session.h"
#include "time_util.h"
#include "ui/navigator.h"
#include "../integration/local_service.h"
#include "../screens/program_ui_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Drives the lesson audio bar end to end against a local reference service, using the real HTTP
// client and the audio player that `quorvel_register_audio_player` supplies. Setup starts the
// service, seeds the demo content and loads the shipped manifest. It then points the program at
// the service through `QUORVEL_BASE_URL` and installs the player into `Platform`, all before the
// test body starts the program. The test steps through the bar in order: download, play, pause,
// seek, switch modes, stop. It checks each step against the service's state as well as the bar's
// texts. When the seeding cannot make the recording, or the player reports a known media-stack
// failure, the test is skipped rather than failed.
extern "C" void quorvel_register_audio_player(quorvel::PlatformRegistrar *registrar);

namespace quorvel::uitest {
namespace {

namespace ds = devserver;

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to any
// non-empty download.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Failures that belong to the machine's media stack rather than to the program.
bool isMediaStackProblem(const QString &message)
{
    // A plain substring match against each marker: any one of them in the message is enough.
    for (const char *sign : {"GStreamer", "媒體播放組件", "missing a plug-in", "No decoder available"})
        if (message.contains(QString::fromUtf8(sign)))
            return true;
    return false;
}

class RealPlayerUiTest : public ProgramUiTest {
protected:
    static void SetUpTestSuite()
    {
        ProgramUiTest::SetUpTestSuite();
        // Set once for the whole suite, so it is already in the environment when each `SetUp`
        // registers the player.
        qputenv("QUORVEL_AUDIO_NULL_OUTPUT", "1");
    }

    void SetUp() override
    {
        ProgramUiTest::SetUp();
        // The temporary directory holds the service's data. Without it there is nothing to start
        // the server on.
        ASSERT_TRUE(dataDir_.isValid());
        ds::ServerOptions o = ds::localOptions(dataDir_.path());
        server_ = std::make_unique<ds::DevServer>(o);
        port_ = server_->start();
        const ds::SeedReport seeded = ds::seedDemo(
            server_->store(), {server_->options().recordingsDir, server_->options().updatesDir, true, ds::nowMs()});
        const auto &made = seeded.recordingsMade;
        // The test needs this one lesson file. The seed report lists what it actually produced,
        // and its first warning explains why nothing was made.
        if (std::find(made.begin(), made.end(), "s1_w03.mp3") == made.end()) {
            GTEST_SKIP() << "the demo recordings cannot be made here (espeak-ng and lame are needed): "
                         << (seeded.warnings.empty() ? std::string("no reason given") : seeded.warnings.front());
        }
        // Keeps the exact bytes the service will send, for the byte-for-byte check after the
        // download.
        served_ = readFile(QString::fromStdString((server_->options().recordingsDir / "s1_w03.mp3").string()));

        // The manifest the program ships, the account pointed at the service.
        platform.assets->files.insert(QString::fromLatin1(AudioPackService::kManifestAsset),
                                      readFile(QStringLiteral(QUORVEL_SHIPPED_ASSETS "/data/recordings_manifest.json")));
        // Must be set before `startProgram` runs in the test body, so the session reads the local
        // port.
        qputenv("QUORVEL_BASE_URL", QStringLiteral("http://127.0.0.1:%1/").arg(port_).toUtf8());
        // Removes any earlier download so the lesson starts in the not-yet-downloaded state and
        // offers the download.
        QDir(platform.files->documentsDir() + QStringLiteral("/audio")).removeRecursively();
        Platform::instance().http = std::make_shared<QtHttpClient>();
        PlatformRegistrar registrar;
        // The registrar is filled by the registration call, and only its player is taken into the
        // platform.
        quorvel_register_audio_player(&registrar);
        Platform::instance().audioPlayer = registrar.audioPlayer;
    }

    void TearDown() override
    {
        // The base teardown runs first, so the service stays up until the program side has been
        // torn down.
        ProgramUiTest::TearDown();
        qunsetenv("QUORVEL_BASE_URL");
        server_.reset();
    }

    // Returns null until a lesson screen with an audio bar exists; callers wait on it.
    LessonAudioBarViewModel *bar() { return findModel<LessonAudioBarViewModel>(view.contentItem()); }
    AudioPackService &recordings() { return ProgramSession::running()->recordings(); }

    QQuickItem *named(const char *name)
    {
        // Depth-first search that returns the first visible item with the name. It still descends
        // into children of invisible items.
        std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
            if (item->isVisible() && item->objectName() == QLatin1String(name))
                return item;
            for (QQuickItem *c : item->childItems())
                if (QQuickItem *hit = find(c))
                    return hit;
            return nullptr;
        };
        return find(view.contentItem());
    }
    void clickNamed(const char *name)
    {
        ASSERT_TRUE(waitFor([&] { return named(name) != nullptr; })) << name << " in " << dump();
        // Waits for pending page transitions, then looks the item up again, because the tree may
        // have changed while settling.
        settle();
        click(view, named(name));
    }

    QTemporaryDir dataDir_;
    std::unique_ptr<ds::DevServer> server_;
    int port_ = 0;
    QByteArray served_;
};

TEST_F(RealPlayerUiTest, ADemoRecordingDownloadsPlaysPausesSeeksAndStops)
{
    startProgram();
    clickText(QStringLiteral("第一季"));
    // Depth 2 means the season's lesson list has been pushed.
    ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 2; }));
    clickText(QStringLiteral("暫停"));
    ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("第3周 · 暫停")); })) << dump();
    settle();
    ASSERT_TRUE(waitFor([&] { return bar() != nullptr; }));

    clickText(QStringLiteral("完整錄音"));
    // The shipped manifest's size of the lesson, 127,425 bytes.
    ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("下載錄音（0.1 MB）")); })) << dump();
    clickNamed("download");
    ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("已下載 · 可離線收聽")); }, 15000)) << dump();
    const auto file = recordings().localPath(QStringLiteral("s1_w03"));
    ASSERT_TRUE(file);
    // The stored file must equal what the service served, byte for byte.
    EXPECT_EQ(readFile(*file), served_);

    // Play: the real pipeline learns the length and moves the position.
    QString failure;
    // The service is also the connection's context, so the lambda goes away with it. Only the last
    // failure message is kept.
    QObject::connect(&recordings(), &AudioPackService::playbackFailed, &recordings(),
                     [&failure](const QString &message) { failure = message; });
    clickNamed("playPause");
    // Stops waiting on either outcome: a reported failure, or 600 ms of playback.
    const bool running = waitFor([&] { return !failure.isEmpty() || recordings().position() >= 600; }, 10000);
    if (!failure.isEmpty() && isMediaStackProblem(failure))
        GTEST_SKIP() << "this machine's media stack cannot play MP3: " << failure.toStdString();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_TRUE(running) << "the position did not move: " << recordings().position();
    EXPECT_EQ(bar()->playText(), QStringLiteral("暫停"));
    const qint64 duration = recordings().duration();
    // The bar's length comes from the real decoder. More than 2 s leaves room for the 600 ms check
    // above and for the seek to the middle plus 400 ms below.
    ASSERT_GT(duration, 2000);
    EXPECT_TRUE(bar()->sliderEnabled());
    // The expected text only has a seconds field, so it assumes a recording under a minute. For
    // example, 4,200 ms gives `00:04`.
    EXPECT_EQ(bar()->durationText(), QStringLiteral("00:%1").arg(duration / 1000, 2, 10, QLatin1Char('0')));
    EXPECT_TRUE(shows(bar()->durationText())) << dump();
    EXPECT_TRUE(waitFor([&] { return bar()->positionText() != QStringLiteral("00:00"); }, 3000));

    // Pause: the position holds.
    clickNamed("playPause");
    ASSERT_TRUE(waitFor([&] { return recordings().isPaused(); }));
    EXPECT_EQ(bar()->playText(), QStringLiteral("播放整課"));
    // The first wait lets the pause take effect; over the next 500 ms the position must not move
    // at all.
    QTest::qWait(150);
    const qint64 held = recordings().position();
    QTest::qWait(500);
    EXPECT_EQ(recordings().position(), held);

    // Seek to the middle while paused, then go on from there.
    QQuickItem *slider = named("position");
    ASSERT_TRUE(slider);
    // The slider's value is a fraction of the length. Emitting `moved` afterwards acts like a user
    // drag, so the bar seeks.
    slider->setProperty("value", 0.5);
    QMetaObject::invokeMethod(slider, "moved");
    // For example, a 4,000 ms recording gives a middle of 2,000, and any position from 1,701 to
    // 2,299 passes.
    const qint64 middle = duration / 2;
    EXPECT_TRUE(waitFor([&] { return std::abs(recordings().position() - middle) < 300; }, 3000))
        << recordings().position() << " of " << duration;
    clickNamed("playPause");
    // Resuming must continue from the seek point, not restart, so the position has to pass the
    // middle by 400 ms.
    ASSERT_TRUE(waitFor([&] { return recordings().position() >= middle + 400; }, 5000))
        << recordings().position() << " of " << duration;

    // Read-aloud mode stops the recording; back in recording mode it is ready again.
    clickNamed("modeAuto");
    // Leaving recording mode stops playback and clears the current key, not just pauses.
    ASSERT_TRUE(waitFor([&] { return !recordings().isPlaying() && recordings().currentKey().isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return shows(QStringLiteral("朗讀這一課")); })) << dump();
    clickNamed("modeRecording");
    ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("播放整課")); })) << dump();

    // Play again from the start, then stop: the bar goes back to the start.
    clickNamed("playPause");
    ASSERT_TRUE(waitFor([&] { return recordings().isPlaying() && recordings().position() > 200; }, 5000));
    clickText(QStringLiteral("停止"));
    // Stop leaves the player neither playing nor paused, and the bar resets its position text to
    // the start.
    ASSERT_TRUE(waitFor([&] { return !recordings().isPlaying() && !recordings().isPaused(); }));
    EXPECT_EQ(bar()->positionText(), QStringLiteral("00:00"));
    EXPECT_EQ(bar()->playText(), QStringLiteral("播放整課"));
    // Any QML warning collected during the whole run fails the test.
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}

} // namespace
} // namespace quorvel::uitest
