// The read-aloud controls of the lesson: the title-bar action and the bar
// for each status, the rate labels, the engine notice shown once, the
// settings sheet's gender pick and busy rules, the guide's check, and the
// lesson's plan, reading and follow-along wiring against a scripted engine.
#include "fakes/fake_session.h"
#include "fakes/fake_tts.h"
#include "fakes/fakes.h"
#include "platform/platform.h"
#include "read_aloud/reading_plan.h"
#include "read_aloud/speech_text.h"
#include "records/app_state.h"
#include "records/course_builder.h"
#include "screens/lesson_view_model.h"
#include "screens/read_aloud_controls.h"
#include "routes/course_routes.h"
#include "screens/course_pages.h"
#include "ui/navigator.h"
#include "ui/transient_messages.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::testing;
using fakes::FakeTtsEngine;
using Op = FakeTtsEngine::Op;

namespace {

QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds the status of a reading in progress. key names the reading, index is the chunk being read
// and total is the number of chunks. paused defaults to false, so most rows describe a live
// reading.
TtsStatus reading(const char *key, int index, int total, bool paused = false)
{
    TtsStatus s;
    s.key = q(key);
    s.index = index;
    s.total = total;
    s.paused = paused;
    return s;
}

} // namespace

// Every case is judged against the lesson key "s1#3". Only a reading under that same key turns the
// action into Pause or Resume. Another key, even a paused one such as "s1#4", still offers Start
// with the lesson's tip.
TEST(TtsControls, TitleBarActionForEachStatus)
{
    using Does = TtsActionView::Does;
    struct Case {
        TtsStatus status;
        Does does;
        const char *tip;
    };
    const Case cases[] = {
        {TtsStatus::idle(), Does::Start, "朗讀這一課"},
        {reading("s1#3", 2, 9), Does::Pause, "暫停朗讀"},
        {reading("s1#3", 2, 9, true), Does::Resume, "繼續朗讀"},
        // The deep-reading text of the same lesson is another reading.
        {reading("s1-w3#deep", 0, 4), Does::Start, "朗讀這一課"},
        {reading("s1#4", 0, 4, true), Does::Start, "朗讀這一課"},
    };
    for (const Case &c : cases) {
        // ttsActionView takes the status and the key of the lesson the page shows. The tip is
        // streamed into the failure of the first check so a failing row can be identified.
        const TtsActionView v = ttsActionView(c.status, q("s1#3"));
        EXPECT_EQ(v.does, c.does) << c.tip;
        EXPECT_EQ(v.tip, q(c.tip));
    }
}

// The bar shows for any active reading, whatever its key. Its counter stays empty for one chunk
// and reads "i / n" from two chunks up. An index past the total is held to the total, so (9, 12 →
// 9, 5) shows "5 / 5".
TEST(TtsControls, BarShowsAnyReadingAndCountsFromTwoChunks)
{
    struct Case {
        TtsStatus status;
        bool visible;
        const char *text;
        const char *counter;
        const char *toggle;
    };
    // Even when the bar is hidden, the idle row keeps the playing wording and the pause toggle.
    // Visibility alone hides it.
    const Case cases[] = {
        {TtsStatus::idle(), false, "正在朗讀這一課 · 屏幕會跟着走", "", "暫停"},
        {reading("s1#3", 0, 1), true, "正在朗讀這一課 · 屏幕會跟着走", "", "暫停"},
        {reading("s1#3", 0, 2), true, "正在朗讀這一課 · 屏幕會跟着走", "0 / 2", "暫停"},
        {reading("s1#3", 7, 12, true), true, "朗讀已暫停，可以從這裏接着聽", "7 / 12", "繼續"},
        {reading("s1-w3#deep", 5, 5), true, "正在朗讀這一課 · 屏幕會跟着走", "5 / 5", "暫停"},
        {reading("s1#3", 9, 5), true, "正在朗讀這一課 · 屏幕會跟着走", "5 / 5", "暫停"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.counter);
        const TtsBarView v = ttsBarView(c.status);
        EXPECT_EQ(v.visible, c.visible);
        EXPECT_EQ(v.text, q(c.text));
        EXPECT_EQ(v.counter, q(c.counter));
        EXPECT_EQ(v.toggleText, q(c.toggle));
        // The icon depends only on paused. It reads "pause" while paused and "equalizer"
        // otherwise, for every row including idle.
        EXPECT_EQ(v.icon, c.status.paused ? QStringLiteral("pause") : QStringLiteral("equalizer"));
    }
}

TEST(TtsControls, RateLabels)
{
    // The pairs straddle each band edge: 0.32/0.34, 0.40/0.42, 0.48/0.50 and 0.56/0.58. The bands
    // run from very slow through slow, slightly slow and normal to fast. The values between the
    // tested points are not pinned.
    const std::pair<double, const char *> cases[] = {{0.28, "很慢"}, {0.32, "很慢"}, {0.34, "慢"}, {0.38, "慢"},
                                                     {0.40, "慢"},   {0.42, "稍慢"}, {0.48, "稍慢"}, {0.50, "正常"},
                                                     {0.56, "正常"}, {0.58, "快"},   {0.72, "快"}};
    for (const auto &[rate, label] : cases)
        EXPECT_EQ(ttsRateLabel(rate), q(label)) << rate;
}

TEST(TtsControls, AMessageIsShownOnceUntilAStatusWithoutOne)
{
    // The filter remembers the last message it passed on. The same message twice yields nullopt
    // the second time. A different message passes at once. Only a status that carries no message
    // clears the memory, which lets the first message through again.
    TtsNoticeFilter f;
    // An idle status carrying a message stands for a reading that failed to start.
    const TtsStatus failed = TtsStatus::idle(q("讀不出聲音"));
    EXPECT_EQ(f.next(failed), q("讀不出聲音"));
    EXPECT_EQ(f.next(failed), std::nullopt);
    TtsStatus other = failed;
    other.message = q("另一條");
    EXPECT_EQ(f.next(other), q("另一條"));
    EXPECT_EQ(f.next(reading("s1#3", 0, 2)), std::nullopt);
    EXPECT_EQ(f.next(failed), q("讀不出聲音"));
}

TEST(TtsControls, GuideCheckResultAndCards)
{
    // checkResult takes the voice count and an optional engine error. With zero voices and an
    // error, the error is inserted in parentheses inside the failure sentence.
    EXPECT_EQ(TtsGuideViewModel::checkResult(1, std::nullopt), q("✓ 本機可用：找到 1 箇中文朗讀音色，自動朗讀可以直接用。"));
    EXPECT_EQ(TtsGuideViewModel::checkResult(0, std::nullopt),
              q("✗ 本機暫無中文朗讀音色。請按下面機型路徑開啓或安裝中文語音引擎，裝完回來再點一次檢測。"));
    EXPECT_EQ(TtsGuideViewModel::checkResult(0, q("本機沒有可用的語音引擎")),
              q("✗ 本機暫無中文朗讀音色（本機沒有可用的語音引擎）。請按下面機型路徑開啓或安裝中文語音引擎，裝完回來再點一次檢測。"));
    // The guide lists nine device cards, with the Linux card first naming espeak-ng and the
    // Windows card last, plus five question cards.
    const QVariantList devices = TtsGuideViewModel::deviceCards();
    ASSERT_EQ(devices.size(), 9);
    EXPECT_EQ(devices.first().toMap().value("title").toString(), q("Linux 桌面版"));
    EXPECT_TRUE(devices.first().toMap().value("body").toString().contains(QStringLiteral("espeak-ng")));
    EXPECT_EQ(devices.last().toMap().value("title").toString(), q("Windows 桌面版"));
    EXPECT_EQ(TtsGuideViewModel::questionCards().size(), 5);
}

namespace {

// Builds a slide from its number and paragraphs, with the third field left empty.
Slide slide(int n, QStringList paras)
{
    return Slide{n, std::move(paras), std::nullopt};
}

// A course of two slide lessons.
std::shared_ptr<const Library> course()
{
    // Slide 1 of week 1 has two paragraphs. The sleep test at the end of this file asserts that
    // section 1 reads in at least two chunks.
    Week w1 = lesson(1, "先照顧自己", false);
    w1.chars = 900;
    w1.slideCount = 2;
    w1.slides = {slide(1, {"先照顧自己。", "氧氣面罩原則。"}), slide(2, {"第二頁的話。"})};
    Week w2 = lesson(2, "暫停", false);
    w2.chars = 900;
    w2.slideCount = 1;
    w2.slides = {slide(1, {"停一下。"})};
    // Both weeks sit in season "s1". Week 2 gives the tests a second lesson to move to.
    return library({season("s1", {w1, w2}, {})});
}

// The fixture wires a scripted engine, an app state built from in-memory preferences, and a fake
// session. The desktop settings launcher is replaced so that no process is started.
class ReadAloudScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerCourseRoutes(); }
    void SetUp() override
    {
        // The engine is installed in the platform before the app state and session are built from
        // it.
        Platform::instance().tts = engine;
        // There are two zh-CN voices, one for each gender. This lets a gender pick find a matching
        // voice.
        engine->voices = QVariantList{
            QVariantMap{{"name", "cmn-m"}, {"locale", "zh-CN"}, {"gender", "male"}},
            QVariantMap{{"name", "cmn-f"}, {"locale", "zh-CN"}, {"gender", "female"}},
        };
        app = AppState::load(prefs, course(), std::make_shared<const Phonetics>());
        session = std::make_unique<fakes::FakeSession>(*app);
        // The launcher records each program it is asked to run and answers desktopHasSettings. A
        // test flips that flag to choose whether opening the desktop settings succeeds.
        DesktopSpeechSettings::setLauncherForTests([this](const QString &program, const QStringList &) {
            launched << program;
            return desktopHasSettings;
        });
    }
    void TearDown() override
    {
        // The singletons outlive the fixture, so they are put back here. This dismisses any
        // message, restores a launcher that always fails and removes the engine. Without this, the
        // next test would inherit them.
        TransientMessages::instance().dismiss();
        DesktopSpeechSettings::setLauncherForTests([](const QString &, const QStringList &) { return false; });
        Platform::instance().tts.reset();
    }
    // The service's own waits run on Qt's timers; the engine's speech on the manual clock.
    bool waitUntil(const std::function<bool()> &condition, int ms = 3000)
    {
        // qWaitFor keeps processing events while it polls. Waits that depend on the manual clock
        // must advance it inside the condition, because nothing else moves it.
        return QTest::qWaitFor(condition, ms);
    }

    fakes::FakePlatform platform;
    fakes::ManualClock clock;
    // The engine takes the clock by reference. This relies on clock being declared, and so
    // constructed, before engine.
    std::shared_ptr<FakeTtsEngine> engine = std::make_shared<FakeTtsEngine>(clock);
    fakes::MemoryPreferenceStore prefs;
    std::unique_ptr<AppState> app;
    std::unique_ptr<fakes::FakeSession> session;
    QStringList launched;
    bool desktopHasSettings = false;
};

} // namespace

// The lesson's follow controller reads under the key "s1#1". Its plan equals buildSpeechPlan over
// the card specs' indexes and lines.
TEST_F(ReadAloudScreenTest, ThePlanIsMadeOncePerSignatureAndReadUnderTheLessonKey)
{
    LessonViewModel vm(session.get());
    vm.setSeasonId(QStringLiteral("s1"));
    vm.setWeek(1);
    ReadingFollow *first = vm.follow();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->readingKey(), QStringLiteral("s1#1"));
    std::vector<SpeechBlock> blocks;
    for (const CardSpec &c : vm.cardSpecs())
        blocks.push_back({c.index, c.lines});
    EXPECT_EQ(vm.plan(), buildSpeechPlan(blocks, splitForSpeech));

    // A rebuild with the same sections keeps the controller.
    app->toggleDone(AppState::deckKey(QStringLiteral("s1"), 1));
    EXPECT_EQ(vm.follow(), first);

    EXPECT_EQ(vm.ttsActionTip(), q("朗讀這一課"));
    // Starting is asynchronous, so the test waits for the engine's first Speak. The first spoken
    // text is then the plan's first chunk, read under the lesson key.
    vm.ttsAction();
    ASSERT_TRUE(waitUntil([&] { return engine->count(Op::Speak) == 1; }));
    EXPECT_EQ(session->tts().status().key, QStringLiteral("s1#1"));
    EXPECT_EQ(engine->spoken().first(), vm.plan().chunks.first());
    EXPECT_EQ(vm.ttsActionTip(), q("暫停朗讀"));
    EXPECT_TRUE(vm.barVisible());
    EXPECT_EQ(vm.follow()->block(), 0);

    vm.ttsAction();  // pause
    EXPECT_TRUE(session->tts().status().paused);
    EXPECT_EQ(vm.ttsActionTip(), q("繼續朗讀"));
    EXPECT_EQ(vm.barToggleText(), q("繼續"));
    EXPECT_EQ(vm.follow()->block(), 0);  // the highlight stays
    // Stop hides the bar and sets the highlight to -1. Pause, by contrast, left the block at 0.
    vm.barStop();
    EXPECT_FALSE(vm.barVisible());
    EXPECT_EQ(vm.follow()->block(), -1);
}

TEST_F(ReadAloudScreenTest, ReadFromHereAndTheKeysOfTheReading)
{
    LessonViewModel vm(session.get());
    vm.setSeasonId(QStringLiteral("s1"));
    vm.setWeek(1);
    // handleReadingKey returns true only for keys it consumed. Space toggles pause, an unrelated
    // key passes through, and Escape stops the reading. Once nothing is reading, Escape passes
    // through too.
    EXPECT_FALSE(vm.handleReadingKey(Qt::Key_Space));  // no reading: the page's own
    vm.startReadingAt(2);  // the second slide
    ASSERT_TRUE(waitUntil([&] { return engine->count(Op::Speak) == 1; }));
    // Section 2 is the second slide, and its first chunk is that slide's heading.
    EXPECT_EQ(engine->spoken().first(), q("第2頁。"));
    EXPECT_EQ(vm.follow()->block(), 2);

    EXPECT_TRUE(vm.handleReadingKey(Qt::Key_Space));
    EXPECT_TRUE(session->tts().status().paused);
    EXPECT_TRUE(vm.handleReadingKey(Qt::Key_Space));
    EXPECT_FALSE(session->tts().status().paused);
    EXPECT_FALSE(vm.handleReadingKey(Qt::Key_A));
    EXPECT_TRUE(vm.handleReadingKey(Qt::Key_Escape));
    EXPECT_FALSE(session->tts().status().active());
    EXPECT_FALSE(vm.handleReadingKey(Qt::Key_Escape));  // back to going back a page

    // From the top again: the chunks count from the start of the plan.
    vm.startReading();
    // The engine's Speak count is cumulative over the test, so the restart is the second Speak.
    ASSERT_TRUE(waitUntil([&] { return engine->count(Op::Speak) == 2; }));
    EXPECT_EQ(vm.follow()->block(), 0);
    // An out-of-range section is ignored, and the reading keeps the lesson key.
    vm.startReadingAt(99);  // no such section: nothing changes
    EXPECT_EQ(session->tts().status().key, QStringLiteral("s1#1"));
}

TEST_F(ReadAloudScreenTest, AnotherKeysReadingShowsTheBarButNotTheHighlight)
{
    LessonViewModel vm(session.get());
    vm.setSeasonId(QStringLiteral("s1"));
    vm.setWeek(1);
    // The key is the deep-reading one, not "s1#1". Its two chunks make the bar counter "0 / 2".
    session->tts().start(QStringLiteral("s1-w1#deep"), {}, {q("深度稿。"), q("第二段。")});
    ASSERT_TRUE(waitUntil([&] { return engine->count(Op::Speak) == 1; }));
    EXPECT_TRUE(vm.barVisible());
    EXPECT_EQ(vm.barCounter(), QStringLiteral("0 / 2"));
    EXPECT_EQ(vm.ttsActionTip(), q("朗讀這一課"));
    // A reading under another key leaves the action at Start and sets no highlight.
    EXPECT_EQ(vm.follow()->block(), -1);
    // Leaving the lesson ends the reading.
    {
        // After a week-2 view model has been created and destroyed, no reading is active.
        LessonViewModel other(session.get());
        other.setSeasonId(QStringLiteral("s1"));
        other.setWeek(2);
    }
    EXPECT_FALSE(session->tts().status().active());
}

TEST_F(ReadAloudScreenTest, AnEngineMessageIsShownOnceWithItsSettingsAction)
{
    // With only an English language, the engine cannot start the reading, and the service reports
    // a message.
    engine->languages = QStringList{QStringLiteral("en-US")};  // no Chinese: the reading cannot start
    LessonViewModel vm(session.get());
    vm.setSeasonId(QStringLiteral("s1"));
    vm.setWeek(1);
    auto &messages = TransientMessages::instance();
    vm.startReading();
    ASSERT_TRUE(waitUntil([&] { return messages.showing(); }));
    const QString text = messages.text();
    EXPECT_TRUE(text.contains(q("沒有中文語音")));
    EXPECT_EQ(messages.actionText(), q("語音設置"));
    // The engine message stays for 10000 ms and carries a settings action.
    EXPECT_EQ(messages.currentDurationMs(), 10000);

    // Pressing again stops first, which publishes a status without a
    // message: the same message then shows again.
    messages.dismiss();
    vm.startReading();
    ASSERT_TRUE(waitUntil([&] { return messages.showing(); }));
    EXPECT_EQ(messages.text(), text);

    // The action opens the desktop's settings; without any, a hint follows.
    messages.act();
    // The action calls the launcher, which answers false. The message is then replaced by a
    // shorter 4000 ms hint.
    EXPECT_FALSE(launched.isEmpty());
    EXPECT_EQ(messages.text(), q("無法自動打開，請到系統設置裏找「文字轉語音輸出」"));
    EXPECT_EQ(messages.currentDurationMs(), 4000);
}

TEST_F(ReadAloudScreenTest, SettingsSheetGenderPickAndBusyRules)
{
    // Every voice query answers after 100 ms of manual-clock time. The sheet's own refresh at
    // creation therefore stays busy until the test advances the clock.
    engine->answerAlways(Op::GetVoices, {.delayMs = 100});
    TtsSettingsViewModel sheet(session.get());
    EXPECT_TRUE(sheet.busy());  // the refresh of its creation
    const int stops = engine->count(Op::Stop);
    const int lists = engine->count(Op::GetVoices);
    sheet.reinitialise();  // both ignored while busy
    sheet.refresh();
    // While busy, reinitialise sends no Stop and refresh sends no GetVoices, so both counts stay
    // where they were.
    EXPECT_EQ(engine->count(Op::Stop), stops);
    EXPECT_EQ(engine->count(Op::GetVoices), lists);
    ASSERT_TRUE(waitUntil([&] {
        // Each poll moves the manual clock 100 ms so that the delayed voice list can arrive.
        clock.advance(100);
        return !sheet.busy();
    }));
    EXPECT_EQ(sheet.voices().size(), 2);
    // The rate text is the label, two spaces, then the rate to two decimals. The starting rate,
    // 0.38, falls in the slow band.
    EXPECT_EQ(sheet.rateText(), q("慢  0.38"));

    // Picking female selects the female voice and sets the pitch to 1.1. An empty gender resets
    // the pitch to 1.0 but keeps the voice already chosen.
    sheet.pickGender(QStringLiteral("female"));
    ASSERT_TRUE(waitUntil([&] { return session->tts().pitch() == 1.1; }));
    EXPECT_EQ(sheet.voice(), QStringLiteral("cmn-f"));
    EXPECT_EQ(session->tts().voiceName(), QStringLiteral("cmn-f"));
    EXPECT_EQ(sheet.gender(), QStringLiteral("female"));

    sheet.pickGender(QString());
    ASSERT_TRUE(waitUntil([&] { return session->tts().pitch() == 1.0; }));
    EXPECT_EQ(sheet.voice(), QStringLiteral("cmn-f"));  // a voice stays chosen

    // moveRate only changes the shown text: 0.5512 shows as "0.56", in the normal band. commitRate
    // caps 0.9 at 0.72, and that capped value reaches the service.
    sheet.moveRate(0.5512);
    EXPECT_EQ(sheet.rateText(), q("正常  0.56"));
    sheet.commitRate(0.9);
    EXPECT_EQ(sheet.rateText(), q("快  0.72"));
    ASSERT_TRUE(waitUntil([&] { return session->tts().rate() == 0.72; }));

    // No desktop settings: the engine guide opens.
    QSignalSpy pushes(&Navigator::instance(), &Navigator::pushRequested);
    // A false return means the launcher failed. The sheet then pushes the guide page, whose URL is
    // the second argument of pushRequested. Once the launcher succeeds, nothing more is pushed.
    EXPECT_FALSE(sheet.openSystemSettings());
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_TRUE(pushes[0][1].toUrl().toString().endsWith(QStringLiteral("TtsGuidePage.qml")));
    desktopHasSettings = true;
    EXPECT_TRUE(sheet.openSystemSettings());
    EXPECT_EQ(pushes.size(), 1);
}

TEST_F(ReadAloudScreenTest, GenderPickWithoutVoicesOnlySetsThePitch)
{
    // With an empty voice list, a gender pick can only change the pitch. Male gives 0.85, no voice
    // is set, and no SetVoice reaches the engine.
    engine->voices = QVariantList{};
    TtsSettingsViewModel sheet(session.get());
    ASSERT_TRUE(waitUntil([&] { return !sheet.busy(); }));
    EXPECT_TRUE(sheet.voices().isEmpty());
    sheet.pickGender(QStringLiteral("male"));
    ASSERT_TRUE(waitUntil([&] { return session->tts().pitch() == 0.85; }));
    EXPECT_EQ(sheet.voice(), QString());
    EXPECT_EQ(engine->count(Op::SetVoice), 0);
}

TEST_F(ReadAloudScreenTest, TheGuideCheckCountsChineseVoices)
{
    engine->answerAlways(Op::GetVoices, {.delayMs = 100});
    // check sets checking at once, and a second check while it is set is ignored. The result
    // counts the fixture's two zh-CN voices once the delayed answer arrives.
    TtsGuideViewModel guide(session.get());
    guide.check();
    EXPECT_TRUE(guide.checking());
    guide.check();  // ignored while checking
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(100);
        return !guide.checking();
    }));
    EXPECT_EQ(guide.result(), q("✓ 本機可用：找到 2 箇中文朗讀音色，自動朗讀可以直接用。"));
}

namespace {

// The desktop's media controls as the lesson sees them: what it was last
// shown, and a way to press its keys.
class FakeMediaControls final : public MediaControls {
public:
    // Every state the lesson publishes is appended, so last() is the current one.
    void show(const State &state) override { shown << state; }
    // Presses go to onCommand, the handler the lesson installs. When no lesson holds the keys, it
    // is empty and a press does nothing.
    void press(Command c)
    {
        if (onCommand)
            onCommand(c);
    }
    QList<State> shown;
};

} // namespace

TEST_F(ReadAloudScreenTest, MediaKeysActOnTheLessonsReadingOnly)
{
    using Command = MediaControls::Command;
    auto media = std::make_shared<FakeMediaControls>();
    Platform::instance().mediaControls = media;
    {
        LessonViewModel vm(session.get());
        vm.setSeasonId(QStringLiteral("s1"));
        vm.setWeek(1);
        // Opening a lesson alone publishes nothing and installs no handler. Both happen when its
        // own reading starts.
        EXPECT_TRUE(media->shown.isEmpty());
        EXPECT_FALSE(media->onCommand);

        vm.startReading();
        ASSERT_TRUE(waitUntil([&] { return engine->count(Op::Speak) == 1; }));
        ASSERT_FALSE(media->shown.isEmpty());
        // The published state carries the lesson title, and shows the reading as active, not
        // paused, with a next section available.
        EXPECT_EQ(media->shown.last(), (MediaControls::State{true, false, true, vm.lessonTitle()}));
        EXPECT_FALSE(vm.lessonTitle().isEmpty());

        // PlayPause toggles. Pause while paused and Play while reading change nothing.
        media->press(Command::PlayPause);
        EXPECT_TRUE(session->tts().status().paused);
        EXPECT_TRUE(media->shown.last().paused);
        media->press(Command::Pause);  // already paused: stays so
        EXPECT_TRUE(session->tts().status().paused);
        media->press(Command::Play);
        EXPECT_FALSE(session->tts().status().paused);
        media->press(Command::Play);  // already reading: nothing changes
        EXPECT_FALSE(session->tts().status().paused);

        // Next: the following section from its start.
        media->press(Command::Next);
        ASSERT_TRUE(waitUntil([&] { return vm.follow()->block() == 1; }));
        EXPECT_EQ(vm.readingSection(), 1);
        // blockOf maps each chunk to its section, so the section of the last chunk is the lesson's
        // final section. From there canNext is false and Next leaves the section unchanged.
        const int last = vm.plan().blockOf.last();
        vm.startReadingAt(last);
        ASSERT_TRUE(waitUntil([&] { return vm.follow()->block() == last; }));
        EXPECT_FALSE(media->shown.last().canNext);  // the last section
        media->press(Command::Next);
        EXPECT_EQ(vm.readingSection(), last);

        // Stop ends the reading, publishes a default-constructed state and removes the handler.
        media->press(Command::Stop);
        EXPECT_FALSE(session->tts().status().active());
        EXPECT_EQ(media->shown.last(), MediaControls::State{});
        EXPECT_FALSE(media->onCommand);

        // Another key's reading does not take the keys for this lesson.
        session->tts().start(QStringLiteral("s1-w1#deep"), {}, {q("深度稿。")});
        ASSERT_TRUE(waitUntil([&] { return session->tts().status().active(); }));
        EXPECT_EQ(media->shown.last(), MediaControls::State{});
        EXPECT_FALSE(media->onCommand);

        // Reading the lesson again takes the keys back.
        vm.startReading();
        ASSERT_TRUE(waitUntil([&] { return media->shown.last().active; }));
    }
    // Leaving the lesson lets go of the keys.
    EXPECT_EQ(media->shown.last(), MediaControls::State{});
    EXPECT_FALSE(media->onCommand);
    // The media controls are a singleton member, so they are cleared for later tests.
    Platform::instance().mediaControls.reset();
}

TEST_F(ReadAloudScreenTest, SleepTimerChipsAndNote)
{
    // The selected chip id is wrapped in a list so that it compares directly with a list literal.
    auto selected = [](const TtsSettingsViewModel &sheet) { return QStringList{sheet.sleepSelected()}; };
    TtsSettingsViewModel sheet(session.get());
    QStringList labels;
    for (const QVariant &c : sheet.sleepChoiceList())
        labels << c.toMap().value("label").toString();
    // The four chips in order are off, end of section, 15 minutes and 30 minutes. Off is selected
    // at first, and its note explains that the timer only pauses.
    EXPECT_EQ(labels, (QStringList{q("關閉"), q("本節讀完"), q("15 分鐘"), q("30 分鐘")}));
    EXPECT_EQ(selected(sheet), QStringList{"off"});
    EXPECT_EQ(sheet.sleepNoteText(), q("到時只會暫停，按「繼續」可以從停下的地方接着聽。"));

    QSignalSpy changes(&sheet, &TtsSettingsViewModel::changed);
    sheet.pickSleep("15");
    EXPECT_EQ(selected(sheet), QStringList{"15"});
    EXPECT_EQ(sheet.sleepNoteText(), q("15 分鐘後暫停朗讀。"));
    EXPECT_GE(changes.count(), 1);
    const auto before = changes.count();
    // The sleep timer runs on the session's own clock. Moving it one minute emits changed, and the
    // note drops from 15 to 14 minutes.
    session->sleepClock->advance(60'000);
    EXPECT_GT(changes.count(), before);  // the shown minutes follow the clock
    EXPECT_EQ(sheet.sleepNoteText(), q("14 分鐘後暫停朗讀。"));
    // An unknown id leaves the selection as it was.
    sheet.pickSleep("nonsense");
    EXPECT_EQ(selected(sheet), QStringList{"15"});

    // The timer outlives the sheet: the next opening shows it.
    TtsSettingsViewModel again(session.get());
    EXPECT_EQ(selected(again), QStringList{"15"});
    again.pickSleep("section");
    EXPECT_EQ(selected(sheet), QStringList{"section"});
    EXPECT_EQ(sheet.sleepNoteText(), q("讀完正在讀的這一節，朗讀就暫停。"));
}

TEST_F(ReadAloudScreenTest, SleepAtTheEndOfTheSectionGoesByTheLessonsSections)
{
    LessonViewModel vm(session.get());
    vm.setSeasonId(QStringLiteral("s1"));
    vm.setWeek(1);
    // The reading starts at section 1, and the end-of-section mode is set only after the first
    // Speak.
    vm.startReadingAt(1);
    ASSERT_TRUE(waitUntil([&] { return engine->count(Op::Speak) == 1; }));
    session->sleepTimer().set(SleepTimer::Mode::EndOfSection);
    // This counts the plan chunks that belong to section 1.
    const int chunksOfSection1 = int(vm.plan().blockOf.count(1));
    ASSERT_GE(chunksOfSection1, 2);  // the fixture's slide reads in more than one chunk
    // Every chunk of the section is read; the pause comes as the next one begins.
    ASSERT_TRUE(waitUntil([&] {
        // Each poll gives the engine one chunk's worth of clock and lets the sleep clock settle
        // its pending work. The loop stops at the first paused status.
        clock.advance(1000);
        session->sleepClock->settle();
        return session->tts().status().paused;
    }));
    // At the pause, the reading has moved to section 2 and the status index equals section 1's
    // chunk count. The timer has switched itself back to Off, and the bar offers to continue.
    EXPECT_EQ(vm.readingSection(), 2);
    EXPECT_EQ(session->tts().status().index, chunksOfSection1);
    EXPECT_EQ(session->sleepTimer().mode(), SleepTimer::Mode::Off);
    EXPECT_EQ(vm.barToggleText(), q("繼續"));
}
