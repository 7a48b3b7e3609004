// The real player where the media stack cannot play. Qt aborts the process
// when its media back end does not load, and its GStreamer back end crashes
// without GStreamer's playback elements: the player must see both coming and
// answer every play with the reason instead. Each test breaks the stack for
// the whole process, so this program holds nothing else.

#include "platform/audio_player.h"
#include "platform/platform_registry.h"

#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

extern "C" void quorvel_register_audio_player(quorvel::PlatformRegistrar *registrar);

using namespace quorvel;

namespace {

struct Played {
    std::shared_ptr<AudioPlayer> player;
    QStringList errors;
};

// Plays twice, and tries every other control too: none of it may bring the stack up.
void playTwice(Played &p)
{
    PlatformRegistrar registrar;
    quorvel_register_audio_player(&registrar);
    p.player = registrar.audioPlayer;
    ASSERT_TRUE(p.player);
    p.player->onError = [&p](const QString &e) { p.errors << e; };
    p.player->pause();
    p.player->resume();
    p.player->seek(1000);
    p.player->play(QStringLiteral("/nowhere/s1_w03.mp3"));
    EXPECT_EQ(p.player->state(), AudioPlayer::State::Stopped);
    p.player->play(QStringLiteral("/nowhere/s1_w03.mp3"));
    p.player->stop();
    EXPECT_EQ(p.player->state(), AudioPlayer::State::Stopped);
}

TEST(BrokenMediaStack, ABackEndThatDoesNotLoadIsAnErrorOnEveryPlayNotAnAbort)
{
    qputenv("QT_MEDIA_BACKEND", "none-such");
    Played p;
    playTwice(p);
    qunsetenv("QT_MEDIA_BACKEND");
    EXPECT_EQ(p.errors, QStringList(2, QStringLiteral("沒有可用的媒體播放組件（none-such）")));
}

TEST(BrokenMediaStack, GStreamerWithoutItsPlaybackElementsIsAnErrorNotACrash)
{
    const QString backend =
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/multimedia/libgstreamermediaplugin.so");
    if (!QFile::exists(backend))
        GTEST_SKIP() << "Qt's GStreamer back end is not installed: " << backend.toStdString();
    // GStreamer with no plugins at all.
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    qputenv("GST_PLUGIN_SYSTEM_PATH_1_0", empty.path().toUtf8());
    qputenv("GST_PLUGIN_PATH_1_0", empty.path().toUtf8());
    qputenv("GST_REGISTRY_1_0", (empty.path() + QStringLiteral("/registry.bin")).toUtf8());
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    Played p;
    playTwice(p);
    qunsetenv("QT_MEDIA_BACKEND");
    ASSERT_EQ(p.errors.size(), 2);
    EXPECT_TRUE(p.errors[0].startsWith(QStringLiteral("缺少 GStreamer 播放元件（"))) << p.errors[0].toStdString();
    EXPECT_TRUE(p.errors[0].contains(QStringLiteral("decodebin"))) << p.errors[0].toStdString();
    EXPECT_EQ(p.errors[1], p.errors[0]);
}

} // namespace
