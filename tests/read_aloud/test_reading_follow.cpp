// The follow-along: the scroll band, the fraction and the plan signature as
// tables, then the controller against a scripted status feed and a plain list
// on a manual clock.
#include "fakes/fake_tts.h"
#include "read_aloud/reading_follow.h"

#include <gtest/gtest.h>
#include <map>

using namespace quorvel;
using fakes::ManualClock;

namespace {

TEST(FollowScrollDecision, BandEdgesTargetAndCaps)
{
    struct Case {
        double offset, bottom, top, max, vh;
        FollowScrollDecision want;
    };
    const Case cases[] = {
        {500, 700, 200, 5000, 1000, {false, 500}},   // top 20 %, bottom 70 %: inside
        {500, 720, 180, 5000, 1000, {false, 500}},   // exactly on both edges: inside
        {500, 600, 179, 5000, 1000, {true, 379}},    // top just above 18 %
        {500, 721, 300, 5000, 1000, {true, 500}},    // bottom just below 72 %: top brought to 30 %
        {500, 400, 100, 5000, 1000, {true, 300}},    // top at 10 % lands at 30 %
        {100, 400, -400, 5000, 1000, {true, 0}},     // never above the start
        {4900, 1900, 900, 5000, 1000, {true, 5000}}, // capped at the largest offset
        {0, 1900, 900, -20, 1000, {true, 0}},        // a negative largest offset counts as 0
        {500, 400, 100, 5000, 0, {false, 500}},      // no viewport
        {500, 400, 100, 5000, -3, {false, 500}},
    };
    for (const Case &c : cases) {
        const auto got = followScrollDecision(c.offset, c.bottom, c.top, c.max, c.vh);
        EXPECT_EQ(got.scroll, c.want.scroll) << c.top << " " << c.bottom;
        EXPECT_DOUBLE_EQ(got.offset, c.want.offset) << c.top << " " << c.bottom;
    }
}

TEST(FollowFraction, OneUnitChunksAndProgressZeroShowNothing)
{
    struct Case {
        int progress;
        qsizetype length;
        double want;
    };
    const Case cases[] = {{0, 10, 0}, {5, 1, 0}, {5, 0, 0}, {1, 2, 0.5}, {5, 10, 0.5}, {15, 10, 1}, {-3, 10, 0}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(followFraction(c.progress, c.length), c.want) << c.progress << "/" << c.length;
}

TEST(PlanSignature, KeyThenIndexAndLineLengths)
{
    const std::vector<SpeechBlock> blocks{{0, {QStringLiteral("ab"), QStringLiteral("cde")}}, {1, {}}, {2, {QStringLiteral("x")}}};
    EXPECT_EQ(planSignature(QStringLiteral("s1#3"), blocks), QStringLiteral("s1#3|0:5|1:0|2:1"));
    EXPECT_EQ(planSignature(QStringLiteral("s1#3"), {}), QStringLiteral("s1#3"));
    // Same lengths, other words: the same plan as far as the screen is concerned.
    const std::vector<SpeechBlock> other{{0, {QStringLiteral("xy"), QStringLiteral("zzz")}}, {1, {}}, {2, {QStringLiteral("q")}}};
    EXPECT_EQ(planSignature(QStringLiteral("s1#3"), other), planSignature(QStringLiteral("s1#3"), blocks));
    EXPECT_NE(planSignature(QStringLiteral("s1#4"), blocks), planSignature(QStringLiteral("s1#3"), blocks));
}

// A list of blocks stacked 400 pixels apart in a 1000-pixel viewport; an
// animation lands when told to, or never (a list that does not move).
class FakeList : public FollowView {
public:
    bool attached() const override { return isAttached; }
    double offset() const override { return current; }
    double maxExtent() const override { return extent; }
    std::optional<Geometry> measure(QObject *anchor) const override
    {
        const auto it = tops.find(anchor);
        if (it == tops.end())
            return std::nullopt;
        return Geometry{it->second - current, 300, 1000};
    }
    void animateTo(double target, int ms) override
    {
        animations.push_back({target, ms});
        if (animationMoves)
            current = target;
    }
    void jumpTo(double target) override
    {
        jumps.push_back(target);
        current = target;
    }
    bool reveal(int block) override
    {
        revealed.push_back(block);
        return onReveal && onReveal(block);
    }

    bool isAttached = true;
    bool animationMoves = true;
    double current = 0;
    double extent = 10000;
    std::map<QObject *, double> tops;  // content positions
    std::vector<std::pair<double, int>> animations;
    std::vector<double> jumps;
    std::vector<int> revealed;
    std::function<bool(int)> onReveal;
};

class ReadingFollowTest : public ::testing::Test {
protected:
    ReadingFollowTest()
    {
        // Block 0 has two lines, block 1 is empty, block 2 one line of two chunks.
        plan.chunks = QStringList{QStringLiteral("第一句話。"), QStringLiteral("第二句。"), QStringLiteral("第三"),
                                  QStringLiteral("第四句話很長。")};
        plan.blockOf = {0, 0, 2, 2};
        plan.lineOf = {0, 1, 0, 0};
        follow = std::make_unique<ReadingFollow>(key, plan, nullptr, &list,
                                                 ReadingFollow::Deps{clock, [this] { return clock->now(); }});
        for (int i = 0; i < 3; ++i) {
            list.tops[&anchors[i]] = 200.0 + 1200.0 * i;
            follow->registerBlock(i, &anchors[i]);
        }
        QObject::connect(follow.get(), &ReadingFollow::stateChanged, [this] { published.push_back(follow->state()); });
    }

    TtsStatus reading(int index, bool paused = false, QString k = QStringLiteral("s1#3"))
    {
        TtsStatus s;
        s.key = k;
        s.index = index;
        s.total = 4;
        s.paused = paused;
        return s;
    }

    const QString key = QStringLiteral("s1#3");
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    SpeechPlan plan;
    FakeList list;
    QObject anchors[3];
    std::unique_ptr<ReadingFollow> follow;
    std::vector<FollowState> published;
};

TEST_F(ReadingFollowTest, FollowsTheChunkAndScrollsOnlyOnANewLineOrSection)
{
    follow->onStatus(reading(0));
    EXPECT_EQ(follow->state(), (FollowState{0, 0, 0}));
    ASSERT_TRUE(list.animations.empty());  // block 0 sits at 20 %: inside the band

    follow->onProgress(2);  // same chunk, further in
    EXPECT_EQ(follow->state(), (FollowState{0, 0, 2.0 / 5.0}));

    follow->onStatus(reading(1));  // new line of block 0: re-checked, still inside
    EXPECT_EQ(follow->state().line, 1);
    EXPECT_TRUE(list.animations.empty());

    // The block's top moved above the band (the learner's list is elsewhere).
    list.current = 150;
    follow->onStatus(reading(1));  // the same line again: no re-check
    EXPECT_TRUE(list.animations.empty());

    list.current = 0;
    follow->onProgress(0);         // the service starts each chunk at 0
    follow->onStatus(reading(2));  // block 2 at 2600: brought to 30 %
    ASSERT_EQ(list.animations.size(), 1u);
    EXPECT_DOUBLE_EQ(list.animations[0].first, 2600 - 300);
    EXPECT_EQ(list.animations[0].second, 320);
    EXPECT_EQ(follow->state(), (FollowState{2, 0, 0}));

    list.current = 0;
    follow->onStatus(reading(3));  // next chunk of the same line: no scroll
    EXPECT_EQ(list.animations.size(), 1u);
    EXPECT_EQ(follow->state().block, 2);
}

TEST_F(ReadingFollowTest, AHandScrollHoldsTheListForThreeSeconds)
{
    for (const auto &[sinceMs, scrolls] : std::vector<std::pair<int, bool>>{{2900, false}, {2999, false}, {3000, true}, {4500, true}}) {
        SCOPED_TRACE(sinceMs);
        follow->clear();
        list.animations.clear();
        list.current = 0;
        follow->onUserScroll();
        clock->advance(sinceMs);
        follow->onStatus(reading(2));
        EXPECT_EQ(follow->state().block, 2);  // the highlight moves in every case
        EXPECT_EQ(!list.animations.empty(), scrolls);
        clock->advance(1000);
    }
}

TEST_F(ReadingFollowTest, AnAnimationThatDidNotMoveIsCompletedByAJump)
{
    list.animationMoves = false;
    follow->onStatus(reading(2));
    ASSERT_EQ(list.animations.size(), 1u);
    clock->advance(499);
    EXPECT_TRUE(list.jumps.empty());
    clock->advance(1);
    ASSERT_EQ(list.jumps.size(), 1u);
    EXPECT_DOUBLE_EQ(list.jumps[0], 2300);
}

TEST_F(ReadingFollowTest, TheDelayedCheckStandsDownWhenTheListMovedOrAnotherBlockIsRead)
{
    list.animationMoves = false;
    follow->onStatus(reading(2));
    list.current = 900;  // the animation got somewhere by itself
    clock->advance(500);
    EXPECT_TRUE(list.jumps.empty());

    follow->clear();
    list.current = 0;
    follow->onStatus(reading(2));
    follow->onStatus(reading(0));  // focus went back before the check
    clock->advance(500);
    EXPECT_TRUE(list.jumps.empty());

    follow->clear();
    list.current = 0;
    follow->onStatus(reading(2));
    list.isAttached = false;
    clock->advance(500);
    EXPECT_TRUE(list.jumps.empty());
}

TEST_F(ReadingFollowTest, PauseKeepsTheHighlightOtherKeysAndIdleRemoveIt)
{
    follow->onStatus(reading(2));
    follow->onProgress(1);
    const FollowState held = follow->state();
    published.clear();
    follow->onStatus(reading(2, true));
    ASSERT_EQ(published.size(), 1u);  // published again, unchanged
    EXPECT_EQ(published.back(), held);
    follow->onProgress(3);  // progress during a pause is not followed
    EXPECT_EQ(follow->state(), held);

    follow->onStatus(reading(0, false, QStringLiteral("s1-w3#deep")));
    EXPECT_EQ(follow->state(), FollowState{});
    follow->onStatus(reading(2));
    follow->onStatus(TtsStatus::idle());
    EXPECT_EQ(follow->state(), FollowState{});
    published.clear();
    follow->onStatus(TtsStatus::idle());  // nothing focused: nothing published
    EXPECT_TRUE(published.empty());
}

TEST_F(ReadingFollowTest, OutOfPlanIndexesUnregisteredBlocksAndRelease)
{
    follow->onStatus(reading(9));
    follow->onStatus(reading(-1));
    EXPECT_EQ(follow->state(), FollowState{});

    // The anchor of block 2 went away (its card left the list): no scroll.
    QObject stranger;
    follow->unregisterBlock(2, &stranger);  // not the registered anchor: kept
    EXPECT_EQ(follow->anchorOf(2), &anchors[2]);
    follow->unregisterBlock(2, &anchors[2]);
    follow->onStatus(reading(2));
    EXPECT_EQ(follow->state().block, 2);
    EXPECT_TRUE(list.animations.empty());

    follow->registerBlock(2, &anchors[2]);
    list.animationMoves = false;
    follow->onStatus(reading(0));
    follow->onStatus(reading(2));
    ASSERT_EQ(list.animations.size(), 1u);
    follow->release();
    clock->advance(1000);
    EXPECT_TRUE(list.jumps.empty());
    published.clear();
    follow->onStatus(reading(0));
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(follow->anchorOf(0), nullptr);
}

} // namespace

namespace {

TEST_F(ReadingFollowTest, TheWayBackAppearsAfterAHandScrollAndReturnsAtOnce)
{
    follow->onUserScroll();  // nothing read yet: nowhere to return to
    EXPECT_FALSE(follow->away());
    follow->onStatus(reading(0));
    list.current = 0;
    follow->onUserScroll();
    EXPECT_TRUE(follow->away());
    follow->onStatus(reading(2));  // held: the highlight moves, the list stays
    EXPECT_TRUE(list.animations.empty());
    EXPECT_TRUE(follow->away());

    follow->returnToReading();
    EXPECT_FALSE(follow->away());
    ASSERT_EQ(list.animations.size(), 1u);
    EXPECT_DOUBLE_EQ(list.animations[0].first, 2300);

    // After the hold the list follows by itself and the way back goes.
    follow->onUserScroll();
    clock->advance(3000);
    list.current = 0;
    follow->onStatus(reading(0));
    EXPECT_FALSE(follow->away());
    follow->onUserScroll();
    follow->clear();
    EXPECT_FALSE(follow->away());
}

TEST_F(ReadingFollowTest, AReadingFromASectionCountsItsChunksFromThere)
{
    follow->setChunkBase(2);
    follow->onStatus(reading(0));
    EXPECT_EQ(follow->state(), (FollowState{2, 0, 0}));
    follow->onStatus(reading(1));
    EXPECT_EQ(follow->state().block, 2);
    follow->onStatus(reading(2));  // past the plan's end
    EXPECT_EQ(follow->state().block, 2);
}

} // namespace

TEST_F(ReadingFollowTest, ASectionWithoutACardYetIsBroughtIntoTheList)
{
    // Block 2's card is far outside the list's cache: not made, not registered.
    follow->unregisterBlock(2, &anchors[2]);
    list.onReveal = [this](int block) {
        follow->registerBlock(block, &anchors[block]);  // the list made the card
        list.current = 2600.0 - 100;                      // at the list's top
        return true;
    };
    follow->onStatus(reading(2));
    EXPECT_EQ(list.revealed, std::vector<int>{2});
    ASSERT_EQ(list.animations.size(), 1u);
    EXPECT_DOUBLE_EQ(list.animations.back().first, 2600.0 - 300);  // then to 30 % as usual
    EXPECT_FALSE(follow->away());

    // A list that cannot make it leaves the list where it is.
    follow->unregisterBlock(0, &anchors[0]);
    list.onReveal = nullptr;
    follow->onStatus(reading(0));
    EXPECT_EQ(list.revealed, (std::vector<int>{2, 0}));
    EXPECT_EQ(list.animations.size(), 1u);
    EXPECT_EQ(follow->state().block, 0);  // the highlight still moves
}
