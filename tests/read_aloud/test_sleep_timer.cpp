// The sleep timer against the speech service and a scripted engine on one
// manual clock: it pauses at the end of a section or when its minutes are up,
// only ever pauses, and turns itself off once it has.
#include "fakes/fake_tts.h"
#include "fakes/fakes.h"
#include "read_aloud/sleep_timer.h"
#include "read_aloud/tts_service.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quorvel;
using fakes::FakeTtsEngine;
using Op = FakeTtsEngine::Op;
using Mode = SleepTimer::Mode;

namespace {

QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QCoro::Task<void> run(QCoro::Task<std::optional<QString>> task)
{
    co_await std::move(task);
}

class SleepTimerTest : public ::testing::Test {
protected:
    SleepTimerTest()
    {
        engine->voices = QVariantList{QVariantMap{{QStringLiteral("name"), q("xiao")}, {QStringLiteral("locale"), q("zh-CN")}}};
        engine->speech.durationMs = 1000;
    }
    ~SleepTimerTest() override
    {
        tts.stop();
        clock->advance(3600 * 1000);
    }
    // Five chunks: two of section 0, two of section 1, one of section 2.
    void startReading(const char *key = "s1#3")
    {
        run(tts.start(q(key), QString(), {q("一。"), q("二。"), q("三。"), q("四。"), q("五。")}));
        clock->settle();
    }
    // Fifty minutes of reading in chunks of ten seconds.
    void startLongReading()
    {
        engine->speech.durationMs = 10'000;
        run(tts.start(q("s1#3"), QString(), QStringList(300, q("長。"))));
        clock->settle();
    }
    // Runs until the service publishes chunk `index` (or the time is up).
    void runUntilIndex(int index)
    {
        for (int i = 0; i < 200 && tts.status().index < index && tts.status().active(); ++i)
            clock->advance(50);
    }

    std::shared_ptr<fakes::ManualClock> clock = std::make_shared<fakes::ManualClock>();
    std::shared_ptr<FakeTtsEngine> engine = std::make_shared<FakeTtsEngine>(*clock);
    fakes::MemoryPreferenceStore prefs;
    TtsService tts{TtsService::Deps{clock, [this] { return std::shared_ptr<TtsEngine>(engine); }, [this] { return &prefs; }}};
    SleepTimer timer{tts, SleepTimer::Deps{clock, [this] { return clock->now(); }}};
};

} // namespace

TEST_F(SleepTimerTest, EndOfSectionPausesAtTheNextSectionsStart)
{
    timer.setSections(q("s1#3"), [](int index) { return QList<int>{0, 0, 1, 1, 2}.value(index, -1); });
    startReading();
    timer.set(Mode::EndOfSection);

    runUntilIndex(1);  // a second chunk of the same section reads on
    clock->settle();
    EXPECT_FALSE(tts.status().paused);
    EXPECT_EQ(timer.mode(), Mode::EndOfSection);

    runUntilIndex(2);
    clock->settle();
    EXPECT_TRUE(tts.status().paused);
    EXPECT_EQ(tts.status().index, 2);
    EXPECT_EQ(engine->count(Op::Pause), 1);
    EXPECT_EQ(timer.mode(), Mode::Off);

    // Continuing reads the new section from its first word, and the timer
    // stays off.
    run([this]() -> QCoro::Task<std::optional<QString>> {
        co_await tts.resume();
        co_return std::nullopt;
    }());
    clock->advance(10'000);
    EXPECT_EQ(engine->spoken().last(3), (QStringList{q("三。"), q("四。"), q("五。")}));
    EXPECT_EQ(engine->count(Op::Pause), 1);
    EXPECT_FALSE(tts.status().active());
}

TEST_F(SleepTimerTest, WithoutSectionsEveryChunkIsASection)
{
    startReading(/*key=*/"s1-w3#deep");
    timer.set(Mode::EndOfSection);
    runUntilIndex(1);
    clock->settle();
    EXPECT_TRUE(tts.status().paused);
    EXPECT_EQ(tts.status().index, 1);
}

TEST_F(SleepTimerTest, ArmedBeforeTheReadingWaitsForItsFirstSection)
{
    timer.setSections(q("s1#3"), [](int index) { return QList<int>{0, 0, 1, 1, 2}.value(index, -1); });
    timer.set(Mode::EndOfSection);
    startReading();
    runUntilIndex(1);
    clock->settle();
    EXPECT_FALSE(tts.status().paused);
    runUntilIndex(2);
    clock->settle();
    EXPECT_TRUE(tts.status().paused);
}

TEST_F(SleepTimerTest, TimedModesPauseWhenTheirMinutesAreUp)
{
    for (const auto &[mode, minutes] : {std::pair{Mode::Minutes15, 15}, std::pair{Mode::Minutes30, 30}}) {
        SCOPED_TRACE(minutes);
        startLongReading();
        timer.set(mode);
        EXPECT_EQ(timer.minutesLeft(), minutes);
        clock->advance(minutes * 60'000 - 1);
        EXPECT_FALSE(tts.status().paused);
        EXPECT_EQ(timer.minutesLeft(), 1);
        clock->advance(1);
        EXPECT_TRUE(tts.status().paused);
        EXPECT_EQ(timer.mode(), Mode::Off);
        EXPECT_EQ(timer.minutesLeft(), 0);
        tts.stop();
    }
}

TEST_F(SleepTimerTest, MinutesLeftCountDownWithAChangeEachMinute)
{
    QSignalSpy changes(&timer, &SleepTimer::changed);
    timer.set(Mode::Minutes15);
    EXPECT_EQ(changes.count(), 1);
    clock->advance(59'999);
    EXPECT_EQ(timer.minutesLeft(), 15);  // rounded up
    EXPECT_EQ(changes.count(), 1);
    clock->advance(1);
    EXPECT_EQ(timer.minutesLeft(), 14);
    EXPECT_EQ(changes.count(), 2);
    clock->advance(13 * 60'000);
    EXPECT_EQ(timer.minutesLeft(), 1);
    EXPECT_EQ(changes.count(), 15);
}

TEST_F(SleepTimerTest, OnlyEverPausesAndCanBeTurnedOff)
{
    // Minutes up with nothing being read: nothing starts, the timer turns off.
    timer.set(Mode::Minutes15);
    clock->advance(15 * 60'000);
    EXPECT_EQ(timer.mode(), Mode::Off);
    EXPECT_EQ(engine->count(Op::Speak), 0);
    EXPECT_FALSE(tts.status().active());

    // A reading the learner paused stays paused and is not touched.
    startLongReading();
    timer.set(Mode::Minutes15);
    tts.pause();
    clock->advance(15 * 60'000);
    EXPECT_EQ(engine->count(Op::Pause), 1);
    EXPECT_EQ(timer.mode(), Mode::Off);

    // Turned off, or changed to another mode, the old deadline is gone.
    tts.stop();
    startLongReading();
    timer.set(Mode::Minutes15);
    clock->advance(10 * 60'000);
    timer.set(Mode::Minutes30);
    clock->advance(10 * 60'000);
    EXPECT_FALSE(tts.status().paused);
    EXPECT_EQ(timer.minutesLeft(), 20);
    timer.set(Mode::Off);
    clock->advance(25 * 60'000);  // past the old deadline, before the reading ends
    EXPECT_FALSE(tts.status().paused);
    EXPECT_TRUE(tts.status().active());
}
