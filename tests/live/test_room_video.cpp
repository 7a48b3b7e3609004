// The class page's video: the view that draws a track's newest frame, the
// tiles the page shows, and the frames reaching the view through the room.

#include "fakes/fake_session.h"
#include "live/live_class_view_model.h"
#include "live/room_video_view.h"
#include "records/app_state.h"
#include "content/content.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Left half red, right half blue.
QImage twoColours(int w, int h)
{
    QImage img(w, h, QImage::Format_RGBX8888);
    img.fill(Qt::red);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x)
            img.setPixel(x, y, qRgb(0, 0, 255));
    return img;
}

TEST(RoomVideoView, LetterboxKeepsTheAspectCentred)
{
    const struct {
        QSizeF frame;
        QRectF area;
        QRectF expected;
    } cases[] = {
        {{640, 360}, {0, 0, 400, 400}, {0, 87.5, 400, 225}},       // wide frame: bars above and below
        {{360, 640}, {0, 0, 400, 400}, {87.5, 0, 225, 400}},       // tall frame: bars at the sides
        {{640, 360}, {10, 20, 320, 180}, {10, 20, 320, 180}},      // same aspect: fills, offset kept
        {{1, 1}, {0, 0, 300, 100}, {100, 0, 100, 100}},
        {{0, 0}, {0, 0, 300, 100}, {}},                            // no frame
        {{640, 360}, {0, 0, 0, 100}, {}},                          // no area
    };
    for (const auto &c : cases)
        EXPECT_EQ(RoomVideoView::letterboxed(c.frame, c.area), c.expected)
            << c.frame.width() << "x" << c.frame.height() << " in " << c.area.width() << "x" << c.area.height();
}

TEST(RoomVideoView, DrawsTheNewestFrameLetterboxedAndNothingWithout)
{
    QQuickWindow window;
    window.setColor(Qt::white);
    window.resize(400, 400);
    RoomVideoView view(window.contentItem());
    view.setSize({400, 400});
    view.setTrackSid(QStringLiteral("t1"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // No frame: nothing drawn.
    QImage shot = window.grabWindow();
    EXPECT_EQ(shot.pixelColor(200, 200), QColor(Qt::white));
    EXPECT_FALSE(view.hasFrame());

    view.sink()(twoColours(160, 90));
    EXPECT_TRUE(view.hasFrame());
    shot = window.grabWindow();
    const double k = shot.width() / 400.0;  // device pixels
    auto at = [&](int x, int y) { return shot.pixelColor(int(x * k), int(y * k)); };
    EXPECT_EQ(at(200, 40), QColor(Qt::white)) << "bar above";
    EXPECT_EQ(at(200, 360), QColor(Qt::white)) << "bar below";
    EXPECT_EQ(at(100, 200), QColor(Qt::red));
    EXPECT_EQ(at(300, 200), QColor(Qt::blue));

    // A newer frame replaces it; another track clears it.
    QImage green(160, 90, QImage::Format_RGBX8888);
    green.fill(Qt::green);
    view.setFrame(green);
    shot = window.grabWindow();
    EXPECT_EQ(at(100, 200), QColor(Qt::green));
    view.setTrackSid(QStringLiteral("t2"));
    EXPECT_FALSE(view.hasFrame());
    shot = window.grabWindow();
    EXPECT_EQ(at(100, 200), QColor(Qt::white));

    // The sink of a view that is gone does nothing.
    auto sink = std::make_unique<RoomVideoView>()->sink();
    sink(green);
}

TEST(VideoTiles, OnePerVideoTrackWithSomethingToShow)
{
    auto track = [](const char *sid, TrackKind kind, TrackSource source, bool muted = false, bool has = true) {
        TrackPublication t;
        t.sid = QString::fromUtf8(sid);
        t.kind = kind;
        t.source = source;
        t.muted = muted;
        t.hasTrack = has;
        return t;
    };
    RoomParticipant me{QStringLiteral("p1"), QStringLiteral("林媽媽"), false, ConnectionQuality::Unknown,
                       {track("p1/a", TrackKind::Audio, TrackSource::Microphone),
                        track("p1/c", TrackKind::Video, TrackSource::Camera)}};
    RoomParticipant teacher{QStringLiteral("t1"), QStringLiteral("王老師"), false, ConnectionQuality::Unknown,
                            {track("t1/c", TrackKind::Video, TrackSource::Camera),
                             track("t1/s", TrackKind::Video, TrackSource::ScreenShare)}};
    RoomParticipant quiet{QStringLiteral("p2"), QString(), false, ConnectionQuality::Unknown,
                          {track("p2/c", TrackKind::Video, TrackSource::Camera, true),
                           track("p2/s", TrackKind::Video, TrackSource::ScreenShare, false, false)}};
    RoomParticipant nameless{QStringLiteral("p3"), QStringLiteral("  "), false, ConnectionQuality::Unknown,
                             {track("p3/c", TrackKind::Video, TrackSource::Camera)}};

    const std::vector<VideoTileRow> rows = videoTilesOf(me, {teacher, quiet, nameless});
    const std::vector<VideoTileRow> expected = {
        {QStringLiteral("p1/c"), QStringLiteral("林媽媽（我）"), QStringLiteral("林媽媽"), true},
        {QStringLiteral("t1/c"), QStringLiteral("王老師"), QStringLiteral("王老師"), false},
        {QStringLiteral("t1/s"), QStringLiteral("王老師 · 螢幕分享"), QStringLiteral("王老師的螢幕分享"), false},
        {QStringLiteral("p3/c"), QStringLiteral("p3"), QStringLiteral("p3"), false},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], expected[i]) << i << " " << rows[i].label.toStdString();
    EXPECT_TRUE(videoTilesOf(std::nullopt, {}).empty());
}

HttpResponse grant(const char *token)
{
    HttpResponse r;
    r.status = 200;
    r.body = QByteArray(R"({"ok":true,"wsUrl":"wss://rooms.test","token":")") + token + "\"}";
    r.contentType = "application/json";
    return r;
}

class ClassVideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app_ = AppState::load(prefs_, std::make_shared<const Library>(), std::make_shared<const Phonetics>());
        session_ = std::make_unique<fakes::FakeSession>(*app_);
        LiveClient::Deps c;
        c.http = platform_.http;
        c.access = [] { return LiveAccess{QStringLiteral("http://service.test"), QStringLiteral("t")}; };
        client_ = std::make_shared<LiveClient>(c);
    }
    RoomClientMaker maker()
    {
        auto factory = platform_.rooms;
        return [factory] { return factory->createRoom(); };
    }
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

TEST_F(ClassVideoTest, TilesFollowTheRoomAndFramesReachTheirView)
{
    LiveClassViewModel teacherPage(session_.get(), client_, maker());
    teacherPage.setArguments(QStringLiteral("c1"), QStringLiteral("睡前對話"), true, std::nullopt, QStringLiteral("live"));
    platform_.http->enqueue(grant("t1|王老師"));
    fakes::run(teacherPage.enterAndWait());
    LiveClassViewModel page(session_.get(), client_, maker());
    page.setArguments(QStringLiteral("c1"), QStringLiteral("睡前對話"), false, std::nullopt, QStringLiteral("live"));
    platform_.http->enqueue(grant("p1|林媽媽"));
    fakes::run(page.enterAndWait());
    ASSERT_EQ(page.state(), QStringLiteral("joined"));
    EXPECT_TRUE(page.videoTileList().rows().empty());

    // The teacher's camera comes on: a tile for it.
    ASSERT_TRUE(fakes::run(teacherPage.room()->setCamera(true)).ok());
    ASSERT_EQ(page.videoTileList().rows().size(), 1u);
    const QString sid = page.videoTileList().rows()[0].trackSid;
    EXPECT_EQ(page.videoTileList().rows()[0].accessibleName, QStringLiteral("王老師"));

    fakes::FakeRoomClient *mine = clientOf(QStringLiteral("p1"));
    ASSERT_TRUE(mine);
    auto view = std::make_unique<RoomVideoView>();
    view->setTrackSid(sid);
    page.bindVideo(view.get());
    ASSERT_TRUE(mine->sinks.contains(sid));
    mine->sinks.value(sid)(twoColours(64, 36));
    EXPECT_TRUE(view->hasFrame());

    // The view shows another track: the first one's frames stop going to it.
    view->setTrackSid(QStringLiteral("t1/other"));
    page.bindVideo(view.get());
    EXPECT_FALSE(mine->sinks.contains(sid));
    EXPECT_TRUE(mine->sinks.contains(QStringLiteral("t1/other")));

    // A view that goes away takes its sink with it.
    view.reset();
    EXPECT_TRUE(mine->sinks.isEmpty());

    // Camera off: no tile.
    ASSERT_TRUE(fakes::run(teacherPage.room()->setCamera(false)).ok());
    EXPECT_TRUE(page.videoTileList().rows().empty());
}

TEST_F(ClassVideoTest, LeavingTheRoomStopsEveryFrame)
{
    LiveClassViewModel page(session_.get(), client_, maker());
    page.setArguments(QStringLiteral("c1"), QStringLiteral("睡前對話"), false, std::nullopt, QStringLiteral("live"));
    platform_.http->enqueue(grant("p1|林媽媽"));
    fakes::run(page.enterAndWait());
    fakes::FakeRoomClient *mine = clientOf(QStringLiteral("p1"));
    ASSERT_TRUE(mine);
    RoomVideoView a, b;
    a.setTrackSid(QStringLiteral("x/1"));
    b.setTrackSid(QStringLiteral("y/1"));
    page.bindVideo(&a);
    page.bindVideo(&b);
    EXPECT_EQ(mine->sinks.size(), 2);
    mine->dropLink();
    EXPECT_TRUE(mine->sinks.isEmpty());
    EXPECT_EQ(page.state(), QStringLiteral("failed"));
    EXPECT_TRUE(page.videoTileList().rows().empty());
}

} // namespace
} // namespace quorvel
