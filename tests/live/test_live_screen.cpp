// The room list as the learner uses it: from the home screen's entry, the
// cached list while offline, the service's list after F5, a reminder mark,
// the refresh button, and a class opened with the room the service hands out.

#include "fakes/fakes.h"
#include "live/live_room_list.h"
#include "ui/session.h"
#include "records/app_state.h"
#include "ui/theme_controller.h"
#include "ui/transient_messages.h"
#include "../screens/program_ui_test.h"

#include <QDir>
#include <QPainter>
#include <gtest/gtest.h>


using namespace quorvel;
using namespace quorvel::uitest;

namespace {

// Takes bytes rather than a C string because the room lists below are built by concatenating times
// from future into the JSON.
HttpResponse answer(const QByteArray &json, int status = 200)
{
    HttpResponse r;
    r.status = status;
    r.body = json;
    r.contentType = "application/json; charset=utf-8";
    return r;
}

// Every HTTP request the program makes is answered by serve, so what each screen sees depends only
// on online and rooms at the moment of the request.
class LiveScreenTest : public ProgramUiTest {
protected:
    void SetUp() override
    {
        ProgramUiTest::SetUp();
        view.resize(900, 1000);
        platform.http->handler = [this](const HttpRequest &req) { return serve(req); };
    }

    HttpResponse serve(const HttpRequest &req)
    {
        const QString path = req.url.path();
        // While offline every request fails with a network error, and device-login fails even when
        // online. The rooms path returns the current rooms bytes, so changing them between loads
        // changes the next answer. The token path returns a fixed token and room address, and any
        // other path gets a 404 with ok false.
        if (!online || path.endsWith(QLatin1String("/device-login"))) {
            HttpResponse none;
            none.error = QStringLiteral("Network unreachable");
            return none;
        }
        if (path.endsWith(QLatin1String("/live/rooms")))
            return answer(rooms);
        if (path.endsWith(QLatin1String("/token")))
            return answer(R"({"ok":true,"token":"t0ken","wsUrl":"wss://rooms.test/rtc","status":"live"})");
        return answer(R"({"ok":false})", 404);
    }

    // Times come from the real clock, not a fixed one, so the program's past-or-future decision
    // sees them as intended. A negative count gives a time already passed.
    static QByteArray future(int hours)
    {
        return QDateTime::currentDateTimeUtc().addSecs(hours * 3600).toString(Qt::ISODate).toUtf8();
    }

    bool online = false;
    QByteArray rooms;
};

TEST_F(LiveScreenTest, CachedListOfflineThenTheLiveListAReminderARefreshAndAClass)
{
    const QString cached = QStringLiteral(R"([{"class_id":"old","title":"上週的親子課","status":"ended"}])");
    // The store is seeded through openPreferences before startProgram, so the program's own store
    // already holds the cached list when the room list first opens.
    platform.openPreferences = [cached] {
        auto prefs = std::make_unique<fakes::MemoryPreferenceStore>();
        prefs->setString(LiveRoomList::kCacheKey, cached);
        return std::unique_ptr<PreferenceStore>(std::move(prefs));
    };
    startProgram();

    // Offline: the cached list, and no error in its place.
    clickText(QStringLiteral("直播課堂"));
    // Offline, the cached ended class must appear with its status label, and no visible text may
    // begin with the network-error prefix.
    ASSERT_TRUE(waitFor([this] { return shows(QStringLiteral("上週的親子課")); }));
    settle();
    EXPECT_TRUE(shows(QStringLiteral("已結束")));
    for (const QString &t : visibleTexts(view.contentItem()))
        EXPECT_FALSE(t.startsWith(QStringLiteral("網絡錯誤"))) << t.toStdString();

    // Back online, F5 brings the service's list.
    online = true;
    rooms = "{\"ok\":true,\"rooms\":[{\"class_id\":\"live-1\",\"title\":\"情緒教練直播\",\"status\":\"live\"},"
            "{\"class_id\":\"next-1\",\"title\":\"睡前對話\",\"status\":\"scheduled\",\"scheduled_at\":\""
            + future(48) + "\"}]}";
    // F5 reloads the list. The live class must replace the old cached one, and the program's store
    // must now cache the new list.
    QTest::keyClick(&view, Qt::Key_F5);
    ASSERT_TRUE(waitFor([this] { return shows(QStringLiteral("情緒教練直播")); }));
    EXPECT_FALSE(shows(QStringLiteral("上週的親子課")));
    EXPECT_TRUE(shows(QStringLiteral("🔴 進行中")));
    PreferenceStore &prefs = Session::current()->app().prefs();
    EXPECT_TRUE(prefs.tryGet<QString>(LiveRoomList::kCacheKey)->contains(QStringLiteral("情緒教練直播")));

    // A reminder mark on the upcoming class.
    clickText(QStringLiteral("開播提醒"));
    // Only next-1, scheduled 48 hours ahead, has the reminder button. The click shows the message
    // and stores an array holding that one id.
    ASSERT_TRUE(waitFor([this] { return shows(QStringLiteral("已提醒")); }));
    EXPECT_EQ(TransientMessages::instance().text(), QStringLiteral("已設置開播提醒，開播後請回到本頁加入"));
    EXPECT_EQ(prefs.tryGet<QString>(LiveRoomList::kRemindedKey), std::optional<QString>(QStringLiteral(R"(["next-1"])")));

    // The refresh button asks again and shows what changed.
    rooms.replace("情緒教練直播", "情緒教練直播（第二講）");
    // The changed title is served on the next load. The refresh button is found by its tooltip,
    // and the reminder mark must survive the reload.
    QQuickItem *refresh = findByProperty(view.contentItem(), "tip", QStringLiteral("重新整理（F5）"));
    ASSERT_TRUE(refresh);
    click(view, refresh);
    ASSERT_TRUE(waitFor([this] { return shows(QStringLiteral("情緒教練直播（第二講）")); }));
    EXPECT_TRUE(shows(QStringLiteral("已提醒")));

    // Entering a class: its name and the room the service handed out.
    clickText(QStringLiteral("情緒教練直播（第二講）"));
    // Clicking the live class opens its classroom, which must ask the token path with that class
    // id and show the room address and title. The token itself must never be visible.
    ASSERT_TRUE(waitFor([this] { return shows(QStringLiteral("wss://rooms.test/rtc")); }));
    EXPECT_TRUE(shows(QStringLiteral("學員通行證")));
    EXPECT_TRUE(shows(QStringLiteral("情緒教練直播（第二講）")));
    for (const QString &t : visibleTexts(view.contentItem()))
        EXPECT_FALSE(t.contains(QStringLiteral("t0ken")));
    const HttpRequest &tokenRequest = platform.http->requests.last();
    EXPECT_EQ(tokenRequest.url.path(), QStringLiteral("/api/v1/live/room/live-1/token"));

    // Any warning collected during the run fails the test.
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join(QLatin1Char('\n')).toStdString();
}

// For looking, not for checking: run with --gtest_also_run_disabled_tests and
// QUORVEL_SHOT_DIR set; saves the room list with a live, an upcoming, a
// waiting and an ended class, in both themes, wide and narrow.
TEST_F(LiveScreenTest, DISABLED_Screenshots)
{
    // The class one hour past makes the waiting one. Each theme mode and width is saved after a
    // 400 ms wait for the layout to settle; mode 2 is named dark in the file name and the other
    // mode light.
    const QString dir = qEnvironmentVariable("QUORVEL_SHOT_DIR", QStringLiteral("/tmp/live-shots"));
    QDir().mkpath(dir);
    online = true;
    rooms = "{\"ok\":true,\"rooms\":[{\"class_id\":\"live-1\",\"title\":\"情緒教練直播\",\"status\":\"live\"},"
            "{\"class_id\":\"next-1\",\"title\":\"睡前對話\",\"status\":\"scheduled\",\"scheduled_at\":\""
            + future(48) + "\"},"
            "{\"class_id\":\"wait-1\",\"title\":\"週末家庭會議\",\"status\":\"scheduled\",\"scheduled_at\":\""
            + future(-1) + "\"},"
            "{\"class_id\":\"old-1\",\"title\":\"上週的親子課\",\"status\":\"ended\",\"recording_url\":\"https://example.org/r\"}]}";
    startProgram();
    clickText(QStringLiteral("直播課堂"));
    ASSERT_TRUE(waitFor([this] { return shows(QStringLiteral("上週的親子課")); }));
    for (int mode : {1, 2}) {
        ThemeController::instance().setMode(mode);
        for (int width : {1280, 420}) {
            view.resize(width, 900);
            QTest::qWait(400);
            const QString file = QStringLiteral("%1/rooms-%2-%3.png").arg(dir, mode == 2 ? QStringLiteral("dark") : QStringLiteral("light")).arg(width);
            EXPECT_TRUE(view.grabWindow().save(file)) << file.toStdString();
        }
    }
    // Mode 0 is set back on the shared controller so the theme chosen here does not carry into
    // later tests.
    ThemeController::instance().setMode(0);
}

// A frame that looks like somebody's camera or shared screen.
QImage pictureOf(const QString &text, QColor colour)
{
    // A 640 by 360 frame filled with the colour, with the text centred in white at 48 pixels.
    QImage img(640, 360, QImage::Format_RGBX8888);
    img.fill(colour);
    QPainter p(&img);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(48);
    p.setFont(f);
    p.drawText(img.rect(), Qt::AlignCenter, text);
    return img;
}

// For looking: the class page joined, with the teacher's camera and screen
// and another parent's camera still waiting for its first frame.
TEST_F(LiveScreenTest, DISABLED_ScreenshotsOfTheClassroom)
{
    const QString dir = qEnvironmentVariable("QUORVEL_SHOT_DIR", QStringLiteral("/tmp/live-shots"));
    QDir().mkpath(dir);
    // Two fake participants join before the learner. Each step runs in the callback of the one
    // before, so the teacher has connected and turned on camera and screen share before the other
    // parent connects. ready is set only at the very end.
    platform.enableRooms();
    online = true;
    rooms = "{\"ok\":true,\"rooms\":[{\"class_id\":\"live-1\",\"title\":\"情緒教練直播\",\"status\":\"live\"}]}";
    startProgram();
    auto teacher = platform.rooms->createRoom();
    auto other = platform.rooms->createRoom();
    bool ready = false;
    teacher->connect(QStringLiteral("wss://rooms.test/rtc"), QStringLiteral("t1|王老師"), [&](RoomResult) {
        teacher->setCameraEnabled(true, [&](RoomResult) {
            teacher->setScreenShareEnabled(true, [&](RoomResult) {
                other->connect(QStringLiteral("wss://rooms.test/rtc"), QStringLiteral("p2|陳爸爸"), [&](RoomResult) {
                    other->setCameraEnabled(true, [&](RoomResult) { ready = true; });
                });
            });
        });
    });
    ASSERT_TRUE(waitFor([&] { return ready; }));
    clickText(QStringLiteral("直播課堂"));
    ASSERT_TRUE(waitFor([this] { return shows(QStringLiteral("情緒教練直播")); }));
    clickText(QStringLiteral("情緒教練直播"));
    ASSERT_TRUE(waitFor([this] { return shows(QStringLiteral("王老師 · 螢幕分享")); }));
    // The learner's client is the last one in the hub. It must hold three sinks, two from the
    // teacher and one from the other parent, before frames are fed.
    fakes::FakeRoomClient *mine = platform.rooms->hub->clients.last();
    ASSERT_TRUE(waitFor([&] { return mine->sinks.size() == 3; }));
    mine->sinks.value(QStringLiteral("t1/1"))(pictureOf(QStringLiteral("王老師"), QColor(0x3d, 0x6b, 0x8c)));
    mine->sinks.value(QStringLiteral("t1/2"))(pictureOf(QStringLiteral("第三課：睡前對話"), QColor(0x55, 0x55, 0x55)));
    for (int mode : {1, 2}) {
        ThemeController::instance().setMode(mode);
        for (int width : {1280, 420}) {
            view.resize(width, 900);
            QTest::qWait(400);
            const QString file = QStringLiteral("%1/classroom-%2-%3.png").arg(dir, mode == 2 ? QStringLiteral("dark") : QStringLiteral("light")).arg(width);
            EXPECT_TRUE(view.grabWindow().save(file)) << file.toStdString();
        }
    }
    // The shared theme controller is set back to mode 0, as in the room-list screenshots.
    ThemeController::instance().setMode(0);
}

} // namespace
