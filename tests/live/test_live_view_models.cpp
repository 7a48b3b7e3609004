// The room list's and the class page's view-models: the state the page shows,
// the cards' roles, what the trailing button does, and the class page's
// answer texts.

#include "content/content.h"
#include "fakes/fake_session.h"
#include "live_test_client.h"
#include "live/screens/live_class_view_model.h"
#include "live/screens/live_room_list_view_model.h"
#include "live/screens/room_video_view.h"
#include "records/app_state.h"
#include "ui/transient_messages.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

// Drives the room-list and class-page view-models against scripted HTTP replies from the fixture's
// fake platform, and checks the state, texts and rows they expose. Each load or enter in these
// tests comes right after exactly one enqueued reply and is run to completion with fakes::run, so
// enqueue-then-run is the order every test keeps. Class pages built with a room-client maker go on
// from a granted token into a fake room hub. Two pages made from the same hub see each other's
// tracks there. Tile rows and frame sinks are then checked through the fake client found by
// identity. PrintTo lets gtest print QString values as quoted text in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace quorvel {
namespace {

// Builds a JSON reply with status 200 unless told otherwise. Callers pass 401 or 410 to reach the
// non-success paths. A body that is not JSON, such as an HTML fragment, still gets the JSON
// content type.
HttpResponse answer(const char *json, int status = 200)
{
    HttpResponse r;
    r.status = status;
    r.body = QByteArray(json);
    r.contentType = "application/json";
    return r;
}

class LiveViewModelsTest : public ::testing::Test {
protected:
    // Loads app state from the in-memory preference store with empty content libraries and wraps
    // it in a fake session. The live client is built over the fake platform, whose HTTP queue the
    // tests fill before each call.
    void SetUp() override
    {
        app_ = AppState::load(prefs_, std::make_shared<const Library>(), std::make_shared<const Phonetics>());
        session_ = std::make_unique<fakes::FakeSession>(*app_);
        client_ = fakes::scriptedLiveClient(platform_);
    }
    // Transient messages are a process-wide singleton. Dismissing here stops one test's toast from
    // showing up in the next test's text check.
    void TearDown() override { TransientMessages::instance().dismiss(); }

    // The clock is fixed at 08:00 UTC the day before the waiting class, and the zone is UTC, so
    // subtitle times print exactly as scheduled_at gives them. prefs is a lambda returning a
    // pointer to the fixture's store, so the store must outlive the view-model.
    LiveRoomList::Deps deps()
    {
        LiveRoomList::Deps d;
        d.client = client_;
        d.prefs = [this] { return &prefs_; };
        d.urls = platform_.urlLauncher;
        d.now = [] { return QDateTime(QDate(2026, 12, 15), QTime(8, 0), QTimeZone::utc()); };
        d.zone = QTimeZone::utc();
        return d;
    }

    // Copies the shared factory pointer into the lambda, so the maker stays usable after this call
    // returns. Each call of the maker creates one fake room client, and the hub lists it.
    RoomClientMaker maker()
    {
        auto factory = platform_.rooms;
        return [factory] { return factory->createRoom(); };
    }
    // Returns the first connected hub client whose local identity matches, or nullptr. The tests
    // rely on identity being the part of the granted token before '|'.
    fakes::FakeRoomClient *clientOf(const QString &identity)
    {
        for (fakes::FakeRoomClient *c : platform_.rooms->hub->clients)
            if (c->isConnected() && c->local().identity == identity)
                return c;
        return nullptr;
    }

    fakes::FakePlatform platform_;
    fakes::MemoryPreferenceStore prefs_;
    std::unique_ptr<AppState> app_;
    std::unique_ptr<fakes::FakeSession> session_;
    std::shared_ptr<LiveClient> client_;
};

TEST_F(LiveViewModelsTest, RoomListStatesAndCards)
{
    LiveRoomListViewModel vm(session_.get(), deps());
    EXPECT_EQ(vm.title(), QStringLiteral("直播課堂"));
    // Before any load has run, the page reports loading.
    EXPECT_EQ(vm.state(), QStringLiteral("loading"));

    platform_.http->enqueue(answer(R"({"ok":true,"rooms":[]})"));
    fakes::run(vm.list()->_load());
    EXPECT_EQ(vm.state(), QStringLiteral("empty"));
    EXPECT_EQ(vm.centerText(), QStringLiteral("暫無排課。老師開設直播課後會顯示在這裏。"));

    // The three rooms cover the three trailing-button kinds: a live room this user hosts, one that
    // has only a schedule time, and an ended one with a recording.
    platform_.http->enqueue(answer(R"({"ok":true,"rooms":[
        {"class_id":"l","title":"情緒教練","status":"live","is_host":true},
        {"class_id":"w","title":"睡前對話","scheduled_at":"2026-12-16T12:00:00Z"},
        {"class_id":"r","title":"回顧","status":"ended","recording_url":"https://media.test/r.mp4"}]})"));
    fakes::run(vm.list()->_load());
    EXPECT_EQ(vm.state(), QStringLiteral("list"));
    const auto &rows = vm.rooms()->rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].trailing, QStringLiteral("status"));
    EXPECT_TRUE(rows[0].live);
    // The live room has no scheduled_at, so its accessible name puts the time-to-be-decided text
    // before the status and the host mark, joined by full-width commas.
    EXPECT_EQ(rows[0].accessibleName, QStringLiteral("情緒教練，時間待定，🔴 進行中，我主講"));
    EXPECT_EQ(rows[1].trailing, QStringLiteral("remind"));
    EXPECT_EQ(rows[1].actionIcon, QStringLiteral("bell"));
    // The subtitle is the scheduled time formatted in the UTC zone from deps(), followed by the
    // waiting text. A room with no status field is treated as waiting and gets the remind button.
    EXPECT_EQ(rows[1].subtitle, QStringLiteral("2026-12-16 12:00 · 等待開課"));
    EXPECT_EQ(rows[2].trailing, QStringLiteral("replay"));
    EXPECT_EQ(rows[2].actionIcon, QStringLiteral("film"));

    // The trailing button: a mark on the waiting class, the replay on the ended one.
    vm.act(1);
    // Acting on the waiting row changes that row's label and icon in place.
    EXPECT_EQ(vm.rooms()->rows()[1].actionLabel, QStringLiteral("已提醒"));
    EXPECT_EQ(vm.rooms()->rows()[1].actionIcon, QStringLiteral("bell-ring"));
    EXPECT_EQ(TransientMessages::instance().text(), QStringLiteral("已設置開播提醒，開播後請回到本頁加入"));
    // The reminder toast lasts 3000 ms.
    EXPECT_EQ(TransientMessages::instance().currentDurationMs(), 3000);
    // Acting on the ended row opens its recording URL through the launcher from deps().
    vm.act(2);
    ASSERT_EQ(platform_.urlLauncher->opened.size(), 1);
    EXPECT_EQ(platform_.urlLauncher->opened[0].toString(), QStringLiteral("https://media.test/r.mp4"));
}

TEST_F(LiveViewModelsTest, RoomListErrorText)
{
    LiveRoomListViewModel vm(session_.get(), deps());
    // A 401 with ok false puts the list in the error state, and the centre text is the generic
    // load-failure text with no status code.
    platform_.http->enqueue(answer(R"({"ok":false})", 401));
    fakes::run(vm.list()->_load());
    EXPECT_EQ(vm.state(), QStringLiteral("error"));
    EXPECT_EQ(vm.centerText(), QStringLiteral("加載失敗"));
}

TEST_F(LiveViewModelsTest, ClassPageShowsWhatTheServiceHandedOut)
{
    // Each case pairs one service reply with the expected state, texts, room address and token
    // kind. The page is built without a room maker, so a granted token stays at granted and never
    // joins.
    const struct {
        const char *what;
        bool host;
        HttpResponse response;
        QString state;
        QString stateText;
        QString address;
        QString kind;
        QString statusText;
    } cases[] = {
        {"student granted", false, answer(R"({"ok":true,"token":"secret","wsUrl":"wss://rooms.test","status":"live"})"),
         "granted", "已取得通行證，課堂連線將在此頁開始。", "wss://rooms.test", "學員通行證", "🔴 進行中"},
        {"host granted", true, answer(R"({"ok":true,"token":"secret","wsUrl":"wss://rooms.test"})"), "granted",
         "已取得通行證，課堂連線將在此頁開始。", "wss://rooms.test", "主講老師通行證", "⏰ 即將開始 · 我主講"},
        {"ended", false, answer(R"({"ok":false})", 410), "ended", "本場直播已結束。", "", "", "已結束"},
        {"refused", false, answer(R"({"ok":false})", 200), "failed", "無法進入課堂（200）", "", "", "⏰ 即將開始"},
        {"failed", false, answer("<html>"), "failed", "連接失敗：回應不是有效的 JSON（HTTP 200）", "", "",
         "⏰ 即將開始"},
    };
    // A fresh view-model is made per case so no state carries over. The arguments describe a
    // scheduled class, which is why the non-live cases show the upcoming status. A status in the
    // reply, as in the first case, replaces the scheduled one, and the host case appends the host
    // mark.
    for (const auto &c : cases) {
        LiveClassViewModel vm(session_.get(), client_);
        vm.setArguments(QStringLiteral("c1"), QStringLiteral("睡前對話"), c.host,
                        QStringLiteral("2026-12-16T12:00:00Z"), QStringLiteral("scheduled"));
        platform_.http->enqueue(c.response);
        fakes::run(vm.enterAndWait());
        EXPECT_EQ(vm.state(), c.state) << c.what;
        EXPECT_EQ(vm.stateText(), c.stateText) << c.what;
        EXPECT_EQ(vm.roomAddress(), c.address) << c.what;
        EXPECT_EQ(vm.tokenKind(), c.kind) << c.what;
        EXPECT_EQ(vm.statusText(), c.statusText) << c.what;
        // Retry is offered only in failed, not after ended or granted.
        EXPECT_EQ(vm.canRetry(), c.state == QLatin1String("failed")) << c.what;
        // The token from the reply must never appear in the state text.
        EXPECT_FALSE(vm.stateText().contains(QStringLiteral("secret"))) << c.what;
    }
    // The last request went to the token endpoint for the class id passed to setArguments.
    EXPECT_TRUE(platform_.http->requests.last().url.path().endsWith(QStringLiteral("/room/c1/token")));
}

// Builds a granted reply carrying the given token. The tests take the part before '|' as the
// identity and the part after it as the display name.
HttpResponse grant(const char *token)
{
    return answer((QByteArray(R"({"ok":true,"wsUrl":"wss://rooms.test","token":")") + token + "\"}").constData());
}

// The class page's cameras and screens: a tile each, and frames reaching the view of their track.
TEST_F(LiveViewModelsTest, TilesFollowTheRoomAndFramesReachTheirView)
{
    // The host page joins first, so the parent page has a remote participant whose camera can be
    // switched. Both makers come from the same hub, so both pages share one room.
    LiveClassViewModel teacherPage(session_.get(), client_, maker());
    teacherPage.setArguments(QStringLiteral("c1"), QStringLiteral("睡前對話"), true, std::nullopt, QStringLiteral("live"));
    platform_.http->enqueue(grant("t1|王老師"));
    fakes::run(teacherPage.enterAndWait());
    LiveClassViewModel page(session_.get(), client_, maker());
    page.setArguments(QStringLiteral("c1"), QStringLiteral("睡前對話"), false, std::nullopt, QStringLiteral("live"));
    platform_.http->enqueue(grant("p1|林媽媽"));
    fakes::run(page.enterAndWait());
    ASSERT_EQ(page.state(), QStringLiteral("joined"));
    // Joining adds no tile, because the teacher has no video yet and the page's own participant
    // publishes none.
    EXPECT_TRUE(page.videoTileList().rows().empty());

    // The teacher's camera comes on: a tile for it.
    ASSERT_TRUE(fakes::run(teacherPage.room()->setCamera(true)).ok());
    // Turning the camera on publishes a track that reaches the other page through the hub. That
    // gives exactly one tile, whose accessible name is the teacher's display name.
    ASSERT_EQ(page.videoTileList().rows().size(), 1u);
    const QString sid = page.videoTileList().rows()[0].trackSid;
    EXPECT_EQ(page.videoTileList().rows()[0].accessibleName, QStringLiteral("王老師"));

    // Frame sinks live on the parent's own room client, keyed by track sid.
    fakes::FakeRoomClient *mine = clientOf(QStringLiteral("p1"));
    ASSERT_TRUE(mine);
    auto view = std::make_unique<RoomVideoView>();
    view->setTrackSid(sid);
    // Binding registers a sink for the view's current sid. Feeding an image into that sink marks
    // the view as having a frame.
    page.bindVideo(view.get());
    ASSERT_TRUE(mine->sinks.contains(sid));
    mine->sinks.value(sid)(QImage(64, 36, QImage::Format_RGBX8888));
    EXPECT_TRUE(view->hasFrame());

    // The view shows another track: the first one's frames stop going to it.
    view->setTrackSid(QStringLiteral("t1/other"));
    // Rebinding after a sid change moves the registration: the old sid's sink goes and the new sid
    // gets one, even though no track with that sid exists.
    page.bindVideo(view.get());
    EXPECT_FALSE(mine->sinks.contains(sid));
    EXPECT_TRUE(mine->sinks.contains(QStringLiteral("t1/other")));

    // A view that goes away takes its sink with it.
    view.reset();
    // Destroying the view removes its sink without another bindVideo call.
    EXPECT_TRUE(mine->sinks.isEmpty());

    // Camera off: no tile.
    ASSERT_TRUE(fakes::run(teacherPage.room()->setCamera(false)).ok());
    // Switching the camera off removes the publication, so the tile list empties.
    EXPECT_TRUE(page.videoTileList().rows().empty());
}

TEST_F(LiveViewModelsTest, LeavingTheRoomStopsEveryFrame)
{
    LiveClassViewModel page(session_.get(), client_, maker());
    page.setArguments(QStringLiteral("c1"), QStringLiteral("睡前對話"), false, std::nullopt, QStringLiteral("live"));
    platform_.http->enqueue(grant("p1|林媽媽"));
    fakes::run(page.enterAndWait());
    fakes::FakeRoomClient *mine = clientOf(QStringLiteral("p1"));
    ASSERT_TRUE(mine);
    // Two views on different sids give two sinks, one each.
    RoomVideoView a, b;
    a.setTrackSid(QStringLiteral("x/1"));
    b.setTrackSid(QStringLiteral("y/1"));
    page.bindVideo(&a);
    page.bindVideo(&b);
    EXPECT_EQ(mine->sinks.size(), 2);
    // Dropping the link moves the page to failed, clears every registered sink and empties the
    // tile list, even though both views are still alive.
    mine->dropLink();
    EXPECT_TRUE(mine->sinks.isEmpty());
    EXPECT_EQ(page.state(), QStringLiteral("failed"));
    EXPECT_TRUE(page.videoTileList().rows().empty());
}

} // namespace
} // namespace quorvel
