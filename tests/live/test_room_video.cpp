// The class page's video: the view that draws a track's newest frame, and
// the tiles the page shows.

#include "live/screens/live_class_view_model.h"
#include "live/screens/room_video_view.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Left half red, right half blue.
QImage twoColours(int w, int h)
{
    // Format_RGBX8888 is the same format the room tests feed into sinks.
    QImage img(w, h, QImage::Format_RGBX8888);
    img.fill(Qt::red);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x)
            img.setPixel(x, y, qRgb(0, 0, 255));
    return img;
}

TEST(RoomVideoView, LetterboxKeepsTheAspectCentred)
{
    // A 640x360 frame in a 400 square scales by 400/640 to 400x225, which leaves (400-225)/2 =
    // 87.5 above it. A 1x1 frame in 300x100 becomes 100x100, centred at x 100. An empty frame or
    // an empty area gives a null rectangle.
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
    // The white background lets the test tell drawn pixels apart from bars and empty areas.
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
    // Logical coordinates are scaled by the ratio of grab width to window width before sampling.
    const double k = shot.width() / 400.0;  // device pixels
    auto at = [&](int x, int y) { return shot.pixelColor(int(x * k), int(y * k)); };
    // A 160x90 frame in 400x400 is drawn at 400x225 starting at y 87.5. So y 40 and y 360 fall in
    // the bars, and x 100 and x 300 fall in the red and blue halves.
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
    // Changing the track sid drops the held frame at once, before any repaint.
    view.setTrackSid(QStringLiteral("t2"));
    EXPECT_FALSE(view.hasFrame());
    shot = window.grabWindow();
    EXPECT_EQ(at(100, 200), QColor(Qt::white));

    // The sink of a view that is gone does nothing.
    auto sink = std::make_unique<RoomVideoView>()->sink();
    // The view was destroyed at the end of the line that took its sink. This call must therefore
    // do nothing, and the test passes as long as it does not crash.
    sink(green);
}

TEST(VideoTiles, OnePerVideoTrackWithSomethingToShow)
{
    // With the defaults, a publication is unmuted and has media.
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

    // Rows come out with the local participant first, then the remote ones in the given order.
    // Audio tracks, muted tracks and publications without a track get no tile. A blank or
    // whitespace-only name falls back to the identity. The local tile is flagged and labelled as
    // self, and screen shares get their own label and accessible name.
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
    // No local participant and no remote ones give no tiles.
    EXPECT_TRUE(videoTilesOf(std::nullopt, {}).empty());
}

} // namespace
} // namespace quorvel
