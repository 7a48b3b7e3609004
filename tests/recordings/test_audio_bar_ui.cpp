// The lesson audio bar and the deep-reading controls as the learner uses them
// on the fixture course: pick the recording, download it, play, pause, seek,
// switch back to read-aloud and meet an engine that is missing. Set
// QUORVEL_SHOTS_DIR to keep a picture of every state, light and dark.

#include "fakes/fakes.h"
#include "records/app_state.h"
#include "recordings/audio_pack_service.h"
#include "recordings/screens/deep_reading_controls_view_model.h"
#include "recordings/screens/lesson_audio_bar_view_model.h"
#include "routes/course_routes.h"
#include "shell/pages.h"
#include "shell/program_session.h"
#include "ui/navigator.h"
#include "ui/theme_controller.h"
#include "ui/transient_messages.h"
#include "../screens/ui_support.h"

#include <QDir>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickView>
#include <gtest/gtest.h>

// Drives the lesson audio bar and the deep-reading controls through the real QML shell, on a fake
// platform whose HTTP answers and audio player the test controls by hand. `SetUp` loads the
// fixture course and a one-lesson manifest, starts the shell from `Bootstrap.qml`, and applies the
// theme given by the test parameter. Each test is therefore instantiated for both values, 1
// (light) and 2 (dark). The tests find controls by visible text or by `objectName`, and wait for
// page transitions through `settle`. They queue delayed HTTP answers so the downloading state can
// be seen. They set the fake player's length and position directly and read back the calls the bar
// made. The disabled test saves strips of the window for every state, at two widths.
void qml_register_types_Quorvel();

using namespace quorvel;
using namespace quorvel::uitest;

namespace {

// Only week 3 of `s1` is listed, which is why week 5 in the screenshot test has no recording. The
// sizes are shown in MB: 5,033,164 / 1,048,576 gives 4.8, and 1,048,576 gives 1.0.
const QByteArray kManifest = R"({"lessons": [
  {"sid": "s1", "week": 3, "key": "s1_w03", "url": "recordings/s1_w03.mp3", "bytes": 5033164,
   "deep_url": "recordings/s1_w03_deep.mp3", "deep_bytes": 1048576, "deep_seconds": 93}]})";

class AudioBarUiTest : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite()
    {
        registerAllPages();
        qml_register_types_Quorvel();
    }
    void SetUp() override
    {
        // Ends any session a previous test left running, before the fixture files and manifest are
        // installed.
        ProgramSession::end();
        copyFixtureCourse(*platform.assets, QStringLiteral("course"));
        platform.assets->files.insert(QString::fromLatin1(AudioPackService::kManifestAsset), kManifest);
        // Clears earlier downloads so the lesson offers the download again.
        QDir(platform.files->documentsDir() + QStringLiteral("/audio")).removeRecursively();
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1280, 1100);
        view.setSource(QUrl(QStringLiteral("qrc:/Quorvel/Shell/qml/Bootstrap.qml")));
        view.show();
        // Bootstrap creates the session asynchronously. The next wait is for the course title, so
        // the first screen is up before the theme is changed.
        ASSERT_TRUE(waitFor([] { return ProgramSession::running() != nullptr; }, 5000));
        ASSERT_TRUE(waitFor([this] { return shows("澄禾成長營"); }));
        // After start-up, which applies the learner's stored theme.
        ProgramSession::running()->app().setThemeMode(ThemeMode(GetParam()));
        // Both the stored setting and the controller are set, so the screens and the learner's
        // preference agree.
        ThemeController::instance().setMode(GetParam());
    }
    void TearDown() override
    {
        // Clears any toast left by the test, so it does not carry over into the next one.
        TransientMessages::instance().dismiss();
        // Back to light while the screens still have their session.
        ThemeController::instance().setMode(1);
        ProgramSession::end();
    }

    void settle()
    {
        // A `QPointer`, so that if the stack view is destroyed during the wait the condition ends
        // the wait instead of touching a dead object.
        QPointer<QObject> stack;
        for (QObject *o : view.rootObject()->findChildren<QObject *>()) {
            if (o->inherits("QQuickStackView")) {
                stack = o;
                break;
            }
        }
        // With no stack view present, nothing is waited for.
        if (stack)
            waitFor([&] { return !stack || !stack->property("busy").toBool(); });
    }
    bool shows(const QString &text) { return findText(view.contentItem(), text) != nullptr; }
    std::string dump() { return visibleTexts(view.contentItem()).join('|').toStdString(); }
    void clickText(const QString &text)
    {
        ASSERT_TRUE(waitFor([&] { return shows(text); })) << text.toStdString() << ": " << dump();
        settle();
        QQuickItem *item = findText(view.contentItem(), text);
        ASSERT_TRUE(item) << text.toStdString();
        click(view, item);
    }
    // Does nothing unless the directory variable is set. The short wait gives the scene a frame to
    // redraw before the grab. Parameter 2 names the file dark; any other value names it light.
    void shot(const char *name)
    {
        const QString dir = qEnvironmentVariable("QUORVEL_SHOTS_DIR");
        if (dir.isEmpty())
            return;
        QTest::qWait(50);
        view.grabWindow().save(QStringLiteral("%1/audio-%2-%3.png").arg(dir, QString::fromLatin1(name),
                                                                       GetParam() == 2 ? "dark" : "light"));
    }
    // Unlike a first-match search, this walks the whole tree and keeps the last visible item with
    // the name in pre-order.
    QQuickItem *named(const char *name)
    {
        QQuickItem *found = nullptr;
        std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
            if (item->isVisible() && item->objectName() == QLatin1String(name))
                found = item;
            for (QQuickItem *c : item->childItems())
                find(c);
        };
        find(view.contentItem());
        return found;
    }
    // Members are destroyed in reverse order: the view first, then the fake platform, then the
    // warning collector.
    QmlWarnings warnings;
    fakes::FakePlatform platform;
    QQuickView view;
};

TEST_P(AudioBarUiTest, DownloadPlayPauseSeekAndSwitchModes)
{
    clickText("第一季");
    ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 2; }));
    clickText("暫停");
    ASSERT_TRUE(waitFor([&] { return shows("第3周 · 暫停"); })) << dump();
    settle();

    // A fresh lesson opens in read-aloud mode.
    ASSERT_TRUE(waitFor([&] { return shows("朗讀這一課"); })) << dump();
    // The read-aloud description is checked as one text with its line break.
    EXPECT_TRUE(shows("不下載音頻，用手機自帶語音朗讀\n邊讀邊滾動、難點高亮跟隨"));
    shot("auto-idle");

    clickText("完整錄音");
    // 5,033,164 bytes from the manifest, shown as 4.8 MB.
    ASSERT_TRUE(waitFor([&] { return shows("下載錄音（4.8 MB）"); })) << dump();
    shot("offer");

    // The answer comes after a while: meanwhile the bar shows the download.
    HttpResponse mp3;
    mp3.status = 200;
    mp3.body = QByteArray(4096, 'a');
    // The 600 ms delay keeps the request open long enough to see the 0% downloading text before
    // the answer arrives.
    platform.http->enqueue(mp3, std::chrono::milliseconds(600));
    clickText("下載錄音（4.8 MB）");
    ASSERT_TRUE(waitFor([&] { return shows("正在下載 0%（4.8 MB），完成後自動可離線收聽"); })) << dump();
    shot("downloading");
    ASSERT_TRUE(waitFor([&] { return shows("已下載 · 可離線收聽"); })) << dump();
    EXPECT_TRUE(shows("播放整課"));
    shot("ready");

    auto &player = *platform.audioPlayer;
    clickText("播放整課");
    ASSERT_TRUE(waitFor([&] { return player.state() == AudioPlayer::State::Playing; }));
    // The player is given the downloaded file under the documents audio directory, not the remote
    // URL.
    EXPECT_TRUE(player.source.endsWith(QStringLiteral("/audio/s1_w03.mp3"))) << player.source.toStdString();
    // A length of 3,725,000 ms is shown as `1:02:05`, and a position of 65,000 ms as `01:05`.
    // Lengths past an hour get an hour field, while this position shows only minutes and seconds.
    player.reachDuration(3725000);
    player.moveTo(65000);
    ASSERT_TRUE(waitFor([&] { return shows("01:05") && shows("1:02:05"); })) << dump();
    shot("playing");

    QQuickItem *position = named("position");
    ASSERT_TRUE(position);
    EXPECT_TRUE(position->property("enabled").toBool());
    position->setProperty("value", 0.5);
    QMetaObject::invokeMethod(position, "moved");
    // A slider value of 0.5 times 3,725,000 ms gives a seek to 1,862,500. The bar's last call to
    // the player must be exactly that.
    EXPECT_EQ(player.calls.last(), QStringLiteral("seek 1862500"));

    // (the lesson itself is called 暫停: the button is found by name)
    ASSERT_TRUE(named("playPause"));
    // While playing, the play button's text is the pause label.
    EXPECT_EQ(named("playPause")->property("text").toString(), QStringLiteral("暫停"));
    click(view, named("playPause"));
    ASSERT_TRUE(waitFor([&] { return shows("播放整課"); }));
    EXPECT_EQ(player.state(), AudioPlayer::State::Paused);
    shot("paused");

    // Back to read-aloud: the recording stops; no speech engine here, so the notice.
    clickText("自動朗讀");
    // Checked without waiting: switching to read-aloud stops the player straight away.
    EXPECT_EQ(player.state(), AudioPlayer::State::Stopped);
    clickText("朗讀這一課");
    // The fake platform has no speech engine, so reading aloud ends in the notice with a retry
    // button.
    ASSERT_TRUE(waitFor([&] { return shows("再試一次"); })) << dump();
    EXPECT_TRUE(dump().find("自動朗讀暫不可用：") != std::string::npos) << dump();
    shot("notice");
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}

// Every state of the bar and of the deep-reading controls, wide and narrow,
// in the theme of the run. Run with --gtest_also_run_disabled_tests and
// QUORVEL_SHOT_DIR set; each picture is the strip of the window around the controls.
TEST_P(AudioBarUiTest, DISABLED_Screenshots)
{
    // Falls back to a fixed directory, which `mkpath` creates when missing.
    const QString dir = qEnvironmentVariable("QUORVEL_SHOT_DIR", QStringLiteral("/tmp/audio-shots"));
    QDir().mkpath(dir);
    // The visible list view is taken to be the lesson's scrolling content; screens without one are
    // captured without scrolling.
    auto list = [this]() -> QQuickItem * {
        for (QQuickItem *item : view.contentItem()->findChildren<QQuickItem *>())
            if (item->inherits("QQuickListView") && item->isVisible())
                return item;
        return nullptr;
    };
    // Scrolls the lesson so that the item stands near the top, and saves the strip around it.
    auto capture = [&](const char *name, const std::function<QQuickItem *()> &find) {
        QQuickItem *l = list();
        const QVariant back = l ? l->property("contentY") : QVariant();
        for (int width : {1280, 420}) {
            view.resize(width, 1100);
            QTest::qWait(250);
            QQuickItem *item = find();
            ASSERT_TRUE(item) << name;
            if (l) {
                const qreal y = item->mapToItem(l->property("contentItem").value<QQuickItem *>(), QPointF()).y();
                l->setProperty("contentY", std::max<qreal>(0, y - 40));
                QTest::qWait(250);
            }
            const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            const QRect strip(0, std::max(0, int(r.top()) - 24), width, int(r.height()) + 48);
            const QString file = QStringLiteral("%1/%2-%3-%4.png")
                                     .arg(dir, QString::fromLatin1(name), GetParam() == 2 ? "dark" : "light")
                                     .arg(width);
            EXPECT_TRUE(view.grabWindow().copy(strip).save(file)) << file.toStdString();
        }
        view.resize(1280, 1100);
        if (l)
            l->setProperty("contentY", back);
        QTest::qWait(150);
    };
    auto barModel = [this] { return findModel<LessonAudioBarViewModel>(view.contentItem()); };
    auto deepModel = [this] { return findModel<DeepReadingControlsViewModel>(view.contentItem()); };
    // Relies on each view model being parented to the QML item it belongs to.
    auto barItem = [&]() -> QQuickItem * { return barModel() ? qobject_cast<QQuickItem *>(barModel()->parent()) : nullptr; };
    auto deepItem = [&]() -> QQuickItem * {
        return deepModel() ? qobject_cast<QQuickItem *>(deepModel()->parent()) : nullptr;
    };
    auto &player = *platform.audioPlayer;

    clickText("第一季");
    ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 2; }));
    clickText("暫停");
    ASSERT_TRUE(waitFor([&] { return shows("朗讀這一課"); })) << dump();
    settle();
    capture("bar-auto-idle", barItem);
    capture("deep-offer", deepItem);

    clickText("完整錄音");
    ASSERT_TRUE(waitFor([&] { return shows("下載錄音（4.8 MB）"); })) << dump();
    capture("bar-offer", barItem);

    HttpResponse mp3;
    mp3.status = 200;
    mp3.body = QByteArray(4096, 'a');
    // A 4 s delay keeps the downloading state on screen long enough to capture it. The wait below
    // allows 8 s for completion.
    platform.http->enqueue(mp3, std::chrono::milliseconds(4000));
    click(view, named("download"));
    ASSERT_TRUE(waitFor([&] { return shows("正在下載 0%（4.8 MB），完成後自動可離線收聽"); })) << dump();
    capture("bar-downloading", barItem);
    ASSERT_TRUE(waitFor([&] { return shows("已下載 · 可離線收聽"); }, 8000)) << dump();
    capture("bar-ready", barItem);

    click(view, named("playPause"));
    ASSERT_TRUE(waitFor([&] { return player.state() == AudioPlayer::State::Playing; }));
    player.reachDuration(3725000);
    player.moveTo(65000);
    capture("bar-playing", barItem);
    click(view, named("playPause"));
    ASSERT_TRUE(waitFor([&] { return player.state() == AudioPlayer::State::Paused; }));
    capture("bar-paused", barItem);

    // The deep recording: fetched, ready, playing and paused.
    platform.http->enqueue(mp3, std::chrono::milliseconds(4000));
    QQuickItem *deep = deepItem();
    ASSERT_TRUE(deep);
    QMetaObject::invokeMethod(deepModel(), "download");
    // 1,048,576 bytes from `deep_bytes`, shown as 1.0 MB.
    ASSERT_TRUE(waitFor([&] { return shows("正在下載深入閱讀錄音 0%（1.0 MB）"); })) << dump();
    capture("deep-downloading", deepItem);
    ASSERT_TRUE(waitFor([&] { return named("deepPlay") != nullptr; }, 8000)) << dump();
    capture("deep-ready", deepItem);
    QMetaObject::invokeMethod(deepModel(), "playAudio");
    ASSERT_TRUE(waitFor([&] { return player.state() == AudioPlayer::State::Playing; }));
    // 93,000 ms matches the manifest's `deep_seconds` of 93.
    player.reachDuration(93000);
    player.moveTo(30000);
    capture("deep-playing", deepItem);
    QMetaObject::invokeMethod(deepModel(), "toggleAudio");
    ASSERT_TRUE(waitFor([&] { return player.state() == AudioPlayer::State::Paused; }));
    capture("deep-paused", deepItem);

    // Read-aloud with no speech engine: the framed notice.
    click(view, named("modeAuto"));
    ASSERT_TRUE(waitFor([&] { return named("readAloud") != nullptr; })) << dump();
    click(view, named("readAloud"));
    ASSERT_TRUE(waitFor([&] { return shows("再試一次"); })) << dump();
    capture("bar-notice", barItem);

    // A lesson the manifest does not list.
    Navigator::instance().pop();
    ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 2; }));
    settle();
    Navigator::instance().push(LessonRoute{QStringLiteral("s1"), 5});
    ASSERT_TRUE(waitFor([&] { return barItem() != nullptr && named("modeRecording") != nullptr; })) << dump();
    settle();
    // Recording mode on an unlisted lesson shows the no-recording message instead of a download
    // offer.
    click(view, named("modeRecording"));
    ASSERT_TRUE(waitFor([&] { return shows("本課暫無錄音，可用「自動朗讀」收聽"); })) << dump();
    capture("bar-none", barItem);
    // Dismissing the toast here keeps it from appearing in the next test's pictures.
    TransientMessages::instance().dismiss();
}

// Every test runs twice: 1 gives the light theme and 2 the dark theme, which also names the saved
// files.
INSTANTIATE_TEST_SUITE_P(Themes, AudioBarUiTest, ::testing::Values(1, 2));

} // namespace
