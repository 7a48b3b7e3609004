// Two peer links in one process, wired to each other as the server would
// be: what one sends arrives decoded at the other.
#include "peer_link.h"

#include <QNetworkInterface>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

using namespace quorvel;
using namespace quorvel::room;

namespace {

// Everything one link reported through its callbacks, kept by the test. calls counts every
// callback, including localDescription, which Call counts by hand. wrongThread turns true if any
// callback ran on a thread other than the one that built the callbacks.
struct Seen {
    QStringList states;
    QStringList errors;
    QHash<QString, QImage> lastFrame;
    QHash<QString, int> frames;
    QList<double> levels;
    int dataOpen = 0;
    QStringList texts;
    QList<TransportStats> stats;
    int calls = 0;
    bool wrongThread = false;
};

// The callbacks hold seen by reference, so the Seen must outlive the link they are given to. owner
// is the thread that calls observe, so each callback checks that it is delivered on the test's
// thread. localDescription and iceCandidate are left empty here; Call and the self-release test
// fill them in.
PeerLinkCallbacks observe(Seen &seen)
{
    QThread *owner = QThread::currentThread();
    // Every observed callback goes through this first, so calls goes up before anything is
    // recorded.
    auto onOwner = [&seen, owner] {
        ++seen.calls;
        if (QThread::currentThread() != owner)
            seen.wrongThread = true;
    };
    PeerLinkCallbacks cb;
    cb.connectionState = [&seen, onOwner](const QString &s) { onOwner(); seen.states << s; };
    cb.failed = [&seen, onOwner](const QString &e) { onOwner(); seen.errors << e; };
    cb.videoFrame = [&seen, onOwner](const QString &mid, const QImage &f) {
        onOwner();
        seen.lastFrame[mid] = f;
        ++seen.frames[mid];
    };
    cb.audioLevel = [&seen, onOwner](const QString &, double level) { onOwner(); seen.levels << level; };
    cb.dataOpen = [&seen, onOwner] { onOwner(); ++seen.dataOpen; };
    cb.dataText = [&seen, onOwner](const QString &t) { onOwner(); seen.texts << t; };
    cb.stats = [&seen, onOwner](const TransportStats &s) { onOwner(); seen.stats << s; };
    return cb;
}

// An offering link and an answering one, signalled directly.
struct Call {
    // The Seen members are declared before the links, so the links are destroyed first and no
    // callback can outlive the record it writes to.
    Seen offerSide, answerSide;
    std::unique_ptr<PeerLink> offerer, answerer;

    Call(PeerLinkConfig offering, PeerLinkConfig answering)
    {
        PeerLinkCallbacks a = observe(offerSide);
        PeerLinkCallbacks b = observe(answerSide);
        // Each side checks whether the other side still exists. One side may have been reset in
        // the middle of a call, and its partner can still produce descriptions and candidates
        // after that.
        a.localDescription = [this](const QString &type, const QString &sdp) {
            ++offerSide.calls;
            if (answerer)
                answerer->setRemoteDescription(type, sdp);
        };
        b.localDescription = [this](const QString &type, const QString &sdp) {
            ++answerSide.calls;
            if (offerer)
                offerer->setRemoteDescription(type, sdp);
        };
        a.iceCandidate = [this](int mline, const QString &c) {
            if (answerer)
                answerer->addRemoteCandidate(mline, c);
        };
        b.iceCandidate = [this](int mline, const QString &c) {
            if (offerer)
                offerer->addRemoteCandidate(mline, c);
        };
        // The offerer is built first and createOffer is called only after both links exist, so the
        // first description and candidates always have a link to go to.
        offerer = std::make_unique<PeerLink>(std::move(offering), std::move(a));
        answerer = std::make_unique<PeerLink>(std::move(answering), std::move(b));
        offerer->createOffer();
    }

    // Stops waiting as soon as either side reports an error. It returns true only if both sides
    // reached "connected" in time and neither side reported an error.
    bool connected(int ms = 15000)
    {
        return QTest::qWaitFor([&] {
            return (offerSide.states.contains(u"connected") && answerSide.states.contains(u"connected"))
                   || !offerSide.errors.isEmpty() || !answerSide.errors.isEmpty();
        }, ms) && offerSide.errors.isEmpty() && answerSide.errors.isEmpty();
    }
};

// The sending side uses its own test sources; by the first test these are a pattern of colour bars
// and a tone.
PeerLinkConfig sending(QList<SendSource> sources)
{
    PeerLinkConfig c;
    c.send = std::move(sources);
    c.testSources = true;
    return c;
}

// Remote audio is muted so the receiver plays nothing back, while its levels are still reported.
PeerLinkConfig receiving()
{
    PeerLinkConfig c;
    c.muteRemoteAudio = true;
    return c;
}

// Compares red, green and blue separately and ignores alpha. For example 0xF0F0F0 differs from
// white by 15 per channel, which is within 40.
bool near(QRgb a, QRgb b, int tolerance = 40)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
           && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The ICE library gathers no candidates on loopback nor on interfaces named
// like virtual links: two links in one process need another interface.
bool hasUsableInterface()
{
    static const QStringList skipped = {QStringLiteral("veth"), QStringLiteral("docker"), QStringLiteral("virbr"),
                                        QStringLiteral("vnet")};
    // An interface counts if it is up, is not loopback, has at least one address, and its name
    // starts with none of the skipped prefixes.
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack)
            || i.addressEntries().isEmpty())
            continue;
        if (std::none_of(skipped.cbegin(), skipped.cend(), [&](const QString &p) { return i.name().startsWith(p); }))
            return true;
    }
    return false;
}

class PeerLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A missing environment skips the test rather than failing it.
        if (!hasUsableInterface())
            GTEST_SKIP() << "no network interface the ICE library would use (run it inside tests/room/netns_run.sh)";
        // missingElements gives a comma-separated list. Only the device sources and the audio sink
        // may be missing, since the test uses its own sources and mutes playback.
        const QString missing = PeerLink::missingElements();
        // Devices are not needed here; everything else is.
        for (const QString &name : missing.split(QStringLiteral(", "), Qt::SkipEmptyParts))
            if (name != u"pulsesrc" && name != u"v4l2src" && name != u"ximagesrc" && name != u"autoaudiosink")
                GTEST_SKIP() << "GStreamer elements missing: " << missing.toStdString();
    }
};

} // namespace

TEST_F(PeerLinkTest, VideoAndToneArriveAndTheMicrophoneCanBeHeldBack)
{
    // The offerer publishes microphone and camera; the answerer only receives.
    Call call(sending({SendSource::Microphone, SendSource::Camera}), receiving());
    ASSERT_TRUE(call.connected()) << call.offerSide.errors.join(u'\n').toStdString()
                                  << call.answerSide.errors.join(u'\n').toStdString();

    // The camera is the second m-line: mid "1". Its frames arrive at the size
    // sent, with the test pattern's colour bars: white at the left,
    // yellow next to it, blue at the right of the top part.
    ASSERT_TRUE(QTest::qWaitFor([&] { return call.answerSide.frames.value(QStringLiteral("1")) >= 5; }, 10000));
    // Pixels are read at y = 100, in the top part of the bars. x = 40 should be white, x = 130
    // yellow and x = 600 blue, each within the tolerance of near.
    const QImage frame = call.answerSide.lastFrame.value(QStringLiteral("1"));
    EXPECT_EQ(frame.size(), QSize(640, 360));
    EXPECT_TRUE(frame.format() == QImage::Format_RGBX8888 || frame.format() == QImage::Format_RGBA8888);
    const int y = 100;
    EXPECT_TRUE(near(frame.pixel(40, y), qRgb(255, 255, 255))) << std::hex << frame.pixel(40, y);
    EXPECT_TRUE(near(frame.pixel(130, y), qRgb(255, 255, 0))) << std::hex << frame.pixel(130, y);
    EXPECT_TRUE(near(frame.pixel(600, y), qRgb(0, 0, 255))) << std::hex << frame.pixel(600, y);
    // The publisher previews what it sends under the same mid.
    EXPECT_GT(call.offerSide.frames.value(QStringLiteral("1")), 0);
    // Mid "0" is the microphone's m-line, so no video frames may arrive under it.
    EXPECT_FALSE(call.answerSide.frames.contains(QStringLiteral("0")));

    // The tone (about 0.3 × full scale / √2 RMS) is well above silence.
    ASSERT_TRUE(QTest::qWaitFor([&] { return call.answerSide.levels.size() >= 10; }, 5000));
    // 0.3 / √2 is about 0.21, which is above the 0.1 threshold.
    EXPECT_GT(call.answerSide.levels.last(), 0.1);
    // The publisher measures what its microphone sends, too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !call.offerSide.levels.isEmpty(); }, 5000));
    EXPECT_GT(call.offerSide.levels.last(), 0.1);

    // The wait lets audio that is already in flight drain. The old levels are then cleared, so
    // only levels measured after muting are checked against 0.01.
    call.offerer->setSending(SendSource::Microphone, false);
    QTest::qWait(1000);
    call.answerSide.levels.clear();
    call.offerSide.levels.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return call.answerSide.levels.size() >= 5 && call.offerSide.levels.size() >= 5; },
                                5000));
    for (double level : call.answerSide.levels)
        EXPECT_LT(level, 0.01);
    for (double level : call.offerSide.levels)
        EXPECT_LT(level, 0.01);

    // Held-back video: once what was in flight arrived, no more frames.
    call.offerer->setSending(SendSource::Camera, false);
    auto framesNow = [&] { return call.answerSide.frames.value(QStringLiteral("1")); };
    int before = framesNow();
    // Passes once the frame count stays the same across a 700 ms pause. Until then qWaitFor tries
    // again, and before keeps the latest count.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const int n = framesNow();
        QTest::qWait(700);
        const bool still = framesNow() == n;
        before = framesNow();
        return still;
    }, 6000));
    // A further second with no new frames shows that sending has really stopped, not just paused.
    QTest::qWait(1000);
    EXPECT_EQ(framesNow(), before);
    call.offerer->setSending(SendSource::Camera, true);
    // After resuming, more than three new frames must arrive, not just one straggler.
    EXPECT_TRUE(QTest::qWaitFor([&] { return framesNow() > before + 3; }, 10000));

    EXPECT_FALSE(call.offerSide.wrongThread);
    EXPECT_FALSE(call.answerSide.wrongThread);
}

// The answering side sends on the far end's channel, or (as against the
// server's text room) on one it opens itself while it answers; either way
// both directions carry the text unchanged.
TEST_F(PeerLinkTest, TextCrossesTheDataChannelIntact)
{
    // Runs twice. With an empty label the answerer sends on the offerer's channel; with a label it
    // opens its own channel while answering.
    for (const QString &answerLabel : {QString(), QStringLiteral("JanusDataChannel")}) {
        SCOPED_TRACE(answerLabel.toStdString());
        PeerLinkConfig offering;
        offering.offerDataChannel = true;
        PeerLinkConfig answering;
        answering.answerDataChannel = answerLabel;
        Call call(offering, answering);
        ASSERT_TRUE(QTest::qWaitFor([&] { return call.offerSide.dataOpen && call.answerSide.dataOpen; }, 15000))
            << call.offerSide.errors.join(u'\n').toStdString() << call.answerSide.errors.join(u'\n').toStdString();

        // The text mixes CJK, emoji with a skin-tone modifier, and a literal backslash escape, so
        // any re-encoding on the way would show up.
        const QString text = QStringLiteral("老師好！今天的功課做完了 🎉👍🏽 {\"a\":\"\\u0000\"}");
        EXPECT_TRUE(call.answerer->sendText(text));
        EXPECT_TRUE(call.offerer->sendText(QStringLiteral("收到 ✅")));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !call.offerSide.texts.isEmpty() && !call.answerSide.texts.isEmpty(); }, 5000));
        // The extra wait gives any duplicate delivery time to arrive before the exact list
        // comparisons.
        QTest::qWait(200);
        EXPECT_EQ(call.offerSide.texts, QStringList{text});
        EXPECT_EQ(call.answerSide.texts, QStringList{QStringLiteral("收到 ✅")});
        // Each side must report its channel open exactly once, even when two channels could be
        // open.
        EXPECT_EQ(call.offerSide.dataOpen, 1);
        EXPECT_EQ(call.answerSide.dataOpen, 1);
    }
}

TEST_F(PeerLinkTest, NoDataChannelMeansNothingIsSent)
{
    // Neither data channel option is set, the callbacks are empty and no offer is made, so there
    // is no channel for sendText to use.
    PeerLink link(sending({SendSource::Microphone}), {});
    EXPECT_FALSE(link.sendText(QStringLiteral("hello")));
}

// Waits for at least two reports on each side, so the checked figures come from a window between
// two reports.
TEST_F(PeerLinkTest, StatsArriveWhileConnected)
{
    Call call(sending({SendSource::Microphone, SendSource::Camera}), receiving());
    ASSERT_TRUE(call.connected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return call.answerSide.stats.size() >= 2 && call.offerSide.stats.size() >= 2; },
                                12000));
    const TransportStats sub = call.answerSide.stats.last();
    EXPECT_TRUE(sub.receiving);
    EXPECT_GE(sub.lossFraction, 0.0);
    EXPECT_LT(sub.lossFraction, 0.05);
    // The sender learns the round trip from the receiver's reports.
    const TransportStats pub = call.offerSide.stats.last();
    EXPECT_GE(pub.roundTripMs, 0);
    EXPECT_LT(pub.roundTripMs, 1000);
}

// Runs once releasing the answerer and once releasing the offerer. After the reset, the released
// side's call count must not change.
TEST_F(PeerLinkTest, ReleasingMidCallCallsNothingMore)
{
    for (const bool releaseAnswerer : {true, false}) {
        Call call(sending({SendSource::Microphone, SendSource::Camera}), receiving());
        ASSERT_TRUE(call.connected());
        ASSERT_TRUE(QTest::qWaitFor([&] { return call.answerSide.frames.value(QStringLiteral("1")) > 0; }, 10000));
        // A frame held past the release stays readable.
        const QImage held = call.answerSide.lastFrame.value(QStringLiteral("1"));
        // The reference is taken before the reset; the Seen itself lives on in Call.
        Seen &released = releaseAnswerer ? call.answerSide : call.offerSide;
        (releaseAnswerer ? call.answerer : call.offerer).reset();
        const int calls = released.calls;
        QTest::qWait(1500);
        EXPECT_EQ(released.calls, calls);
        // The QImage copied out before the release stays valid and keeps its colour bars.
        EXPECT_EQ(held.size(), QSize(640, 360));
        EXPECT_TRUE(near(held.pixel(40, 100), qRgb(255, 255, 255)));
        // The other side notices in its own time; it is released as well.
    }
}

// The link deletes itself from inside whichever of its callbacks fires first. The test passes if
// the pointer becomes null without a crash.
TEST_F(PeerLinkTest, ReleasedFromItsOwnCallback)
{
    Seen seen;
    std::unique_ptr<PeerLink> link;
    PeerLinkCallbacks cb = observe(seen);
    cb.localDescription = [&](const QString &, const QString &) { link.reset(); };
    cb.iceCandidate = [&](int, const QString &) { link.reset(); };
    link = std::make_unique<PeerLink>(sending({SendSource::Microphone}), std::move(cb));
    link->createOffer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link; }, 5000));
    // Gives any work still queued for the destroyed link time to run.
    QTest::qWait(300);
}

TEST_F(PeerLinkTest, UnreadableDescriptionFailsTheLink)
{
    Seen seen;
    PeerLink link(PeerLinkConfig{}, observe(seen));
    // Two unreadable descriptions are sent, but exactly one failure must be reported for them.
    link.setRemoteDescription(QStringLiteral("offer"), QStringLiteral("this is not a session description"));
    link.setRemoteDescription(QStringLiteral("pranswer"), QStringLiteral("v=0\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.errors.isEmpty(); }, 2000));
    // The short wait would let a second error arrive if one were going to.
    QTest::qWait(100);
    EXPECT_EQ(seen.errors.size(), 1);
}
