// The speech service against a scripted engine on a manual clock: preparation,
// the reading loop with its time-outs, skip, recovery and abort, pause and
// resume at the last word, stop, settings.
#include "fakes/fake_tts.h"
#include "fakes/fakes.h"
#include "read_aloud/tts_service.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

using namespace quorvel;
using fakes::FakeTtsEngine;
using Op = FakeTtsEngine::Op;

namespace {

// Turns a UTF-8 literal into a QString, so the Chinese text in the source compares equal to the
// strings the service publishes and the fake engine records.
QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds a voice entry shaped like the engine's voice list. The gender key is left out when none
// is given, so the service has to fall back to its own guess. "plain" below has no gender, which
// is why it sorts after the female and male voices.
QVariantMap voice(const char *name, const char *locale, const char *gender = nullptr)
{
    QVariantMap m{{QStringLiteral("name"), q(name)}, {QStringLiteral("locale"), q(locale)}};
    if (gender)
        m.insert(QStringLiteral("gender"), q(gender));
    return m;
}

// Exact message that a reading's result and its idle status must carry when the engine reports no
// Chinese language; compared verbatim, so any wording change in the service must be mirrored here.
const QString kNoChinese = q(
    "這臺設備當前的語音引擎沒有中文語音，所以讀不出聲音。請打開「設置 → 文字轉語音輸出」，把首選引擎換成帶中文的（或安裝"
    "「Google 文字轉語音」並下載中文語音），再回到 App 點朗讀設置裏的「刷新語音」重試。");
// The abort message is assembled as head, then the error text, then tail. The abort test puts the
// text for an error without a value between the two halves.
const QString kAbortHead = q("自動朗讀中斷：語音引擎連續無響應（");
const QString kAbortTail = q(
    "）。這是手機系統層面的問題，課程內容不受影響。可以這樣恢復：① 點下方「再試一次」；② 到「設置 → 文字轉語音輸出」換一個引擎"
    "（推薦訊飛或 Google）並確認中文語音包已安裝；③ 或改用「完整錄音」模式收聽本課。");

// Filled by collect. done stays false while start is still suspended on the manual clock, so a
// test can check after each advance whether the reading has ended.
struct Outcome {
    bool done = false;
    std::optional<QString> message;
};

// Awaits start and stores its result in a shared Outcome. The shared_ptr keeps the Outcome alive,
// because the coroutine usually finishes long after begin has returned.
QCoro::Task<void> collect(QCoro::Task<std::optional<QString>> task, std::shared_ptr<Outcome> out)
{
    out->message = co_await std::move(task);
    out->done = true;
}

// Same as collect for tasks with no result, such as resume and the setting calls; the flag turns
// true only once the task has run to its end.
QCoro::Task<void> markDone(QCoro::Task<void> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

// Collects the debug lines of the speech service while it lives (whatever
// QT_LOGGING_RULES says).
class LogCapture {
public:
    // Points the static list at this instance, then installs a category filter and a message
    // handler. The handler is a capture-less lambda, so it can only reach the list through the
    // static pointer; that means one capture can be active at a time.
    LogCapture()
    {
        s_lines = &lines;
        s_previousFilter = QLoggingCategory::installFilter(&filter);
        // Keeps only lines of the service's category. Other categories are dropped here, not
        // passed on to the previous handler.
        m_previousHandler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &ctx, const QString &msg) {
            if (s_lines && ctx.category && QByteArray(ctx.category) == "quorvel.tts")
                *s_lines << msg;
        });
    }
    // Puts back the handler before clearing the static pointer, so the capturing lambda is no
    // longer called by the time the list it writes to is unset.
    ~LogCapture()
    {
        qInstallMessageHandler(m_previousHandler);
        s_lines = nullptr;
        QLoggingCategory::installFilter(s_previousFilter);
    }
    QStringList lines;

private:
    // Runs the previous filter first so its settings still apply, then enables info-level output
    // for the service's category only while a capture is active, whatever the logging rules say.
    static void filter(QLoggingCategory *category)
    {
        if (s_previousFilter)
            s_previousFilter(category);
        if (s_lines && QByteArray(category->categoryName()) == "quorvel.tts")
            category->setEnabled(QtInfoMsg, true);
    }
    static inline QStringList *s_lines = nullptr;
    static inline QLoggingCategory::CategoryFilter s_previousFilter = nullptr;
    QtMessageHandler m_previousHandler;
};

// The service runs on a manual clock, with a scripted engine tied to that same clock and an
// in-memory preference store. The engine and store providers read engineOn and storeOn on every
// call, so a test can switch either off and call reinit to have it asked again.
class TtsServiceTest : public ::testing::Test {
protected:
    TtsServiceTest()
    {
        // Two gendered zh-CN voices, one zh-TW voice without a gender, and one English voice. The
        // expected chineseVoices order (xiao, yun, plain) follows from these entries.
        engine->voices = QVariantList{voice("yun", "zh-CN", "male"), voice("xiao", "zh-CN", "female"),
                                      voice("plain", "zh-TW"), voice("eva", "en-US", "female")};
        svc = std::make_unique<TtsService>(TtsService::Deps{
            clock, [this] { return engineOn ? std::shared_ptr<TtsEngine>(engine) : nullptr; },
            [this] { return storeOn ? &prefs : nullptr; }});
        // Records every published status and every progress change, so tests can compare the full
        // sequence afterwards.
        QObject::connect(svc.get(), &TtsService::statusChanged, [this](const TtsStatus &s) { statuses << s; });
        QObject::connect(svc.get(), &TtsService::progressChanged, [this](int p) { progress << p; });
    }
    // Stops first, then advances an hour, so every coroutine still waiting on a clock timer
    // finishes while the service and engine still exist.
    ~TtsServiceTest() override
    {
        // Lets every waiting coroutine run out before the service goes.
        svc->stop();
        clock->advance(3600 * 1000);
    }

    // collect runs start synchronously up to its first suspension. By the time begin returns, the
    // preparation calls and the first Speak may already be recorded, as the first test checks.
    std::shared_ptr<Outcome> begin(const QString &key, const QStringList &preset, const QString &text = {})
    {
        auto out = std::make_shared<Outcome>();
        collect(svc->start(key, text, preset), out);
        return out;
    }
    // Runs a task on the manual clock until it finishes.
    void finish(QCoro::Task<void> task)
    {
        // Advances in 1 s steps and stops as soon as the task ends, up to 100 s. The 4 s limit on
        // a hanging setting fits well inside that.
        auto done = std::make_shared<bool>(false);
        markDone(std::move(task), done);
        for (int i = 0; i < 100 && !*done; ++i)
            clock->advance(1000);
        ASSERT_TRUE(*done);
    }
    // Clock time of each Speak call. Gaps between these show the waits: {0, 1200, 2400} means each
    // chunk followed the previous one by its playing time plus 200 ms.
    QList<qint64> speakTimes() const
    {
        QList<qint64> out;
        for (const auto &c : engine->callsOf(Op::Speak))
            out << c.at;
        return out;
    }
    // Expected status while chunk index of total is being read; message is left unset, as it is
    // during normal reading.
    static TtsStatus reading(const char *key, int index, int total, bool paused = false)
    {
        TtsStatus s;
        s.key = q(key);
        s.index = index;
        s.total = total;
        s.paused = paused;
        return s;
    }

    std::shared_ptr<fakes::ManualClock> clock = std::make_shared<fakes::ManualClock>();
    // Built with the shared clock, so the engine's scripted word, completion and error events fire
    // only as the clock is advanced.
    std::shared_ptr<FakeTtsEngine> engine = std::make_shared<FakeTtsEngine>(*clock);
    fakes::MemoryPreferenceStore prefs;
    bool engineOn = true;
    bool storeOn = true;
    std::unique_ptr<TtsService> svc;
    QList<TtsStatus> statuses;
    QList<int> progress;
};

} // namespace

namespace quorvel {
// Lets gtest print TtsStatus values in failure output; it is found by argument-dependent lookup
// because it sits in the type's namespace.
void PrintTo(const TtsStatus &s, std::ostream *os)
{
    *os << "{key=" << (s.key ? s.key->toStdString() : "none") << " " << s.index << "/" << s.total
        << (s.paused ? " paused" : "") << " message=" << (s.message ? s.message->toStdString() : "none") << "}";
}
} // namespace quorvel

// Case and surrounding spaces are ignored, and hyphenated tags and English names map to a key. The
// underscore form "zh_CN", near misses like "zhx", and "yue" give no key.
TEST(TtsServiceStatics, LanguageKeys)
{
    const struct {
        const char *text;
        std::optional<const char *> key;
    } cases[] = {
        {"zh-TW", "zh"},          {"cmn-Hans-CN", "zh"},    {"ZH", "zh"},          {" zh-cn ", "zh"},
        {"cmn-latn-pinyin", "zh"}, {"zh_CN", std::nullopt}, {"zhx", std::nullopt}, {"Chinese (Taiwan)", "zh"},
        {"en-US", "en"},          {"eng", "en"},            {"British English", "en"}, {"yue", std::nullopt},
        {"fr-FR", std::nullopt},  {"Mandarin", std::nullopt}, {"", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto got = TtsService::_langKeyOfStatic(q(c.text));
        if (c.key)
            EXPECT_EQ(got, q(*c.key)) << c.text;
        else
            EXPECT_FALSE(got.has_value()) << c.text;
    }
}

// A reported gender wins over the name; "neutral" falls through to the name. Female words are
// checked before male ones, because "female" contains "male".
TEST(TtsServiceStatics, GenderOfVoice)
{
    const struct {
        QVariantMap item;
        const char *name;
        std::optional<const char *> gender;
    } cases[] = {
        {{{"gender", "Female"}}, "yunxi", "female"},  // the reported gender wins over the name
        {{{"gender", "MALE"}}, "xiaoxiao female", "male"},
        {{{"gender", "neutral"}}, "cmn-cn-x-ccc#female_2", "female"},
        {{}, "Female 1", "female"},  // "female" contains "male": female words come first
        {{}, "Woman", "female"},
        {{}, "zh-tw-x-ctd#male_1-local", "male"},
        {{}, "普通話 女聲", "female"},
        {{}, "雲飛", "male"},
        {{}, "zh-cn-htm-local", "female"},
        {{}, "zh-cn-htz", "male"},
        {{}, "Human", "male"},  // a name hint is only a hint
        {{}, "Mei-Jia", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto got = TtsService::_genderOfVoice(c.item, q(c.name));
        if (c.gender)
            EXPECT_EQ(got, q(*c.gender)) << c.name;
        else
            EXPECT_FALSE(got.has_value()) << c.name;
    }
}

// Each unit of text allows 0.3 s, bounded to 15 s below and 180 s above. Worked example: 55 units
// give 16.5 s, expected as 17; 160 give 48; 5000 are capped at 180.
TEST(TtsServiceStatics, CompletionTimeoutIsThreeTenthsOfASecondPerUnitWithinBounds)
{
    const std::pair<qsizetype, int> cases[] = {{0, 15}, {20, 15}, {50, 15}, {55, 17}, {160, 48}, {600, 180}, {5000, 180}};
    for (const auto &[length, seconds] : cases)
        EXPECT_EQ(TtsService::_completionTimeoutSeconds(length), seconds) << length;
}

// The label puts the gender word before the name only when a gender is known. The args handed to
// the engine carry name and locale but never the gender.
TEST(TtsServiceStatics, VoiceLabelAndArgs)
{
    EXPECT_EQ((TtsVoice{q("xiao"), q("zh-CN"), q("female")}).label(), q("女聲 · xiao"));
    EXPECT_EQ((TtsVoice{q("yun"), q("zh-CN"), q("male")}).label(), q("男聲 · yun"));
    EXPECT_EQ((TtsVoice{q("plain"), q("zh-TW"), std::nullopt}).label(), q("plain"));
    EXPECT_EQ((TtsVoice{q("xiao"), q("zh-CN"), q("female")}).toArgs(),
              (QVariantMap{{"name", q("xiao")}, {"locale", q("zh-CN")}}));
}

TEST_F(TtsServiceTest, PreparesTheEngineThenReadsEveryChunkPublishingAfterEach)
{
    // en-US comes first, so choosing zh-TW shows the service takes the first Chinese entry, not
    // the first entry.
    engine->languages = QStringList{q("en-US"), q("zh-TW"), q("zh-CN")};
    auto out = begin(q("s1#3"), {q("  第一段。 "), q(""), q("第二段。"), q("第三段。")});

    // Preparation, in order, then the first chunk at once: a quiet engine needs no stop.
    QList<Op> ops;
    for (const auto &c : engine->calls)
        ops << c.op;
    // Preparation is one sequence per reading: await-completion off, rate, volume, pitch,
    // languages, language choice, a second language query, then voices. Nothing was playing, so no
    // Stop is issued before the first Speak.
    const QList<Op> prepare{Op::AwaitCompletion, Op::SetRate, Op::SetVolume, Op::SetPitch, Op::GetLanguages,
                            Op::SetLanguage, Op::GetLanguages, Op::GetVoices, Op::Speak};
    EXPECT_EQ(ops, prepare);
    EXPECT_EQ(engine->calls[0].arg, QVariant(false));
    // Defaults with no stored settings: rate 0.38, volume and pitch 1.0.
    EXPECT_DOUBLE_EQ(engine->calls[1].arg.toDouble(), 0.38);
    EXPECT_DOUBLE_EQ(engine->calls[2].arg.toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(engine->calls[3].arg.toDouble(), 1.0);
    EXPECT_EQ(engine->calls[5].arg, QVariant(q("zh-TW")));  // the first Chinese language as reported
    EXPECT_EQ(svc->langByKey(), (QMap<QString, QString>{{"zh", q("zh-TW")}, {"en", q("en-US")}}));
    QStringList names;
    for (const auto &v : svc->chineseVoices())
        names << v.name;
    EXPECT_EQ(names, (QStringList{"xiao", "yun", "plain"}));  // female first, then male, then unknown

    clock->advance(10'000);
    ASSERT_TRUE(out->done);
    EXPECT_FALSE(out->message);
    // Preset items are trimmed and blanks dropped; each further chunk waits 200 ms after the stop.
    EXPECT_EQ(engine->spoken(), (QStringList{q("第一段。"), q("第二段。"), q("第三段。")}));
    EXPECT_EQ(speakTimes(), (QList<qint64>{0, 1200, 2400}));
    // The index reaches the total (3/3) once after the last chunk, before the idle status is
    // published.
    EXPECT_EQ(statuses, (QList<TtsStatus>{reading("s1#3", 0, 3), reading("s1#3", 1, 3), reading("s1#3", 2, 3),
                                          reading("s1#3", 3, 3), TtsStatus::idle()}));
    EXPECT_EQ(engine->count(Op::AwaitCompletion), 1);
}

TEST_F(TtsServiceTest, RawTextIsCutIntoChunksByTheTextPipeline)
{
    // Heading marks, the rule line and the emoji are dropped, and each remaining line is spoken as
    // a sentence ending in a full stop.
    auto out = begin(q("s1#1"), {}, q("## 標題\n---\n正文 😀\n"));
    clock->advance(10'000);
    ASSERT_TRUE(out->done);
    EXPECT_EQ(engine->spoken(), (QStringList{q("標題。"), q("正文。")}));
}

TEST_F(TtsServiceTest, StoredSettingsAreReadClampedAndApplied)
{
    // A rate of 5.0 is clamped to the 0.72 maximum. The pitch of 1.1 is within range. The stored
    // voice name is matched against the voice list, which supplies its zh-TW locale.
    prefs.setDouble(q("tts_rate"), 5.0);
    prefs.setDouble(q("tts_pitch"), 1.1);
    prefs.setString(q("tts_voice"), q("plain"));
    auto out = begin(q("k"), {q("一。")});
    clock->advance(5'000);
    ASSERT_TRUE(out->done);
    EXPECT_DOUBLE_EQ(svc->rate(), 0.72);
    EXPECT_DOUBLE_EQ(engine->callsOf(Op::SetRate).value(0).arg.toDouble(), 0.72);
    EXPECT_DOUBLE_EQ(engine->callsOf(Op::SetPitch).value(0).arg.toDouble(), 1.1);
    ASSERT_EQ(engine->count(Op::SetVoice), 1);
    EXPECT_EQ(engine->callsOf(Op::SetVoice)[0].arg.toMap(), (QVariantMap{{"name", q("plain")}, {"locale", q("zh-TW")}}));
}

TEST_F(TtsServiceTest, AWronglyTypedSettingKeepsWhatWasReadBeforeIt)
{
    LogCapture log;
    prefs.setDouble(q("tts_rate"), 0.5);
    // The voice is stored with the wrong type, so reading preferences stops there. The rate read
    // before it is kept, the pitch after it stays at 1.0, and no voice is set; the reading still
    // goes ahead without a message.
    prefs.setInt(q("tts_voice"), 3);
    prefs.setDouble(q("tts_pitch"), 1.1);
    auto out = begin(q("k"), {q("一。")});
    clock->advance(5'000);
    ASSERT_TRUE(out->done);
    EXPECT_FALSE(out->message);
    EXPECT_DOUBLE_EQ(svc->rate(), 0.5);
    EXPECT_DOUBLE_EQ(svc->pitch(), 1.0);  // read after the failure: never reached
    EXPECT_EQ(engine->count(Op::SetVoice), 0);
    ASSERT_FALSE(log.lines.isEmpty());
    EXPECT_TRUE(log.lines[0].startsWith(q("TTS prefs failed: "))) << log.lines[0].toStdString();
}

// reinit forces a fresh preparation on each pass. In variant 2 the language answer is a single
// string rather than a list, so its "zh-TW" is not used. Variant 0 hangs, so its value is never
// delivered.
TEST_F(TtsServiceTest, AnUnreadableLanguageListMeansZhCn)
{
    // A list that hangs for 8 s, an empty list and an answer that is not a list.
    for (int variant = 0; variant < 3; ++variant) {
        svc->reinit();
        engine->calls.clear();
        if (variant == 0)
            engine->answerNext(Op::GetLanguages, {.hang = true});
        engine->languages = variant == 1 ? QVariant(QVariantList{}) : QVariant(q("zh-TW"));
        const qint64 t0 = clock->now();
        auto out = begin(q("k"), {q("一。")});
        clock->advance(20'000);
        ASSERT_TRUE(out->done) << variant;
        const auto setLang = engine->callsOf(Op::SetLanguage);
        ASSERT_EQ(setLang.size(), 1) << variant;
        EXPECT_EQ(setLang[0].arg, QVariant(q("zh-CN"))) << variant;
        // A hanging language query is abandoned after 8 s; the two unreadable answers fall back to
        // zh-CN at once.
        EXPECT_EQ(setLang[0].at - t0, variant == 0 ? 8000 : 0) << variant;
    }
}

TEST_F(TtsServiceTest, VoiceProbingThatHangsGivesUpAfterEightSeconds)
{
    // A hanging voice query likewise ends after 8 s with no Chinese voices, and the first chunk is
    // still spoken, at 8000 ms.
    engine->answerNext(Op::GetVoices, {.hang = true});
    auto out = begin(q("k"), {q("一。")});
    clock->advance(30'000);
    ASSERT_TRUE(out->done);
    EXPECT_TRUE(svc->chineseVoices().isEmpty());
    EXPECT_EQ(speakTimes(), (QList<qint64>{8000}));
}

TEST_F(TtsServiceTest, AnUnderscoreLocaleIsNotChineseButAnUnderscoreLanguageIs)
{
    engine->languages = QStringList{q("fr_FR"), q("zh_CN")};
    // Excluded: "a" (underscore locale), the entry that is not a map, and "e" (empty locale). "d"
    // takes its name from "identifier". The female voice comes first, then the male one, then the
    // two without gender in list order.
    engine->voices = QVariantList{voice("a", "zh_CN"),
                                  voice("b", "zh-TW", "male"),
                                  voice("c", "Chinese (Taiwan)"),
                                  QVariantMap{{"identifier", q("d")}, {"locale", q("zh-HK")}},
                                  q("not a map"),
                                  voice("e", ""),
                                  voice("f", "cmn-Hans-CN", "female"),
                                  voice("g", "en_GB")};
    auto out = begin(q("k"), {q("一。")});
    clock->advance(5'000);
    ASSERT_TRUE(out->done);
    EXPECT_EQ(engine->callsOf(Op::SetLanguage).value(0).arg, QVariant(q("zh_CN")));
    QStringList names;
    for (const auto &v : svc->chineseVoices())
        names << v.name;
    EXPECT_EQ(names, (QStringList{"f", "b", "c", "d"}));
    EXPECT_EQ(svc->langByKey().value("en"), q("en_GB"));  // from a voice; the language list had none by key
}

// Three ways a reading ends before speaking: no Chinese language, no chunk to read, and no engine.
// Each ends with a message in the result.
TEST_F(TtsServiceTest, MessagesWhenAReadingCannotStart)
{
    {
        engine->languages = QStringList{q("en-US"), q("fr-FR")};
        auto out = begin(q("k"), {q("一。")});
        clock->advance(1'000);
        ASSERT_TRUE(out->done);
        EXPECT_EQ(out->message, kNoChinese);
        EXPECT_EQ(statuses.value(0), TtsStatus::idle(kNoChinese));
        EXPECT_EQ(engine->count(Op::Speak), 0);
        EXPECT_FALSE(svc->prepared());
    }
    engine->languages = QStringList{q("zh-CN")};
    // Neither blank presets (spaces, an ideographic space) nor an empty preset with text made only
    // of a rule, a bracketed label and a table separator yields a chunk.
    for (const QStringList &preset : {QStringList{q("  "), q("\u3000")}, QStringList{}}) {
        auto out = begin(q("k"), preset, q("---\n【標籤】\n| --- | --- |"));
        clock->advance(1'000);
        ASSERT_TRUE(out->done);
        EXPECT_EQ(out->message, q("這一課暫時沒有可朗讀的內容"));
        EXPECT_EQ(statuses.last(), TtsStatus::idle(q("這一課暫時沒有可朗讀的內容")));
    }
    // The provider is asked again only after reinit, so switching the engine off alone would not
    // be seen.
    engineOn = false;
    svc->reinit();
    auto out = begin(q("k"), {q("一。")});
    clock->advance(1'000);
    ASSERT_TRUE(out->done);
    EXPECT_EQ(out->message, q("朗讀沒能啓動：本機沒有可用的語音引擎"));
}

TEST_F(TtsServiceTest, EngineStopThatHangsDelaysSpeakingByThreeSeconds)
{
    // Every Stop hangs. The first chunk plays 1000 ms, the stop before the next chunk is given up
    // after 3 s, then the 200 ms wait follows: 4200.
    engine->answerAlways(Op::Stop, {.hang = true});
    auto out = begin(q("k"), {q("一。"), q("二。")});
    clock->advance(20'000);
    ASSERT_TRUE(out->done);
    EXPECT_EQ(speakTimes(), (QList<qint64>{0, 1000 + 3200}));
}

TEST_F(TtsServiceTest, ASpeakCallThatHangsIsRetriedOnceAfterSixSeconds)
{
    // Only the first Speak hangs. After the 6 s guard the engine is stopped and 400 ms pass, so
    // the retry starts at 6400. It plays 1000 ms, and the next chunk follows 200 ms later.
    engine->answerNext(Op::Speak, {.hang = true});
    auto out = begin(q("k"), {q("一。"), q("二。")});
    clock->advance(30'000);
    ASSERT_TRUE(out->done);
    EXPECT_FALSE(out->message);
    EXPECT_EQ(engine->spoken(), (QStringList{q("一。"), q("一。"), q("二。")}));
    // 6 s guard, engine stop, 400 ms pause, then the second attempt succeeds.
    EXPECT_EQ(speakTimes(), (QList<qint64>{0, 6400, 6400 + 1000 + 200}));
    EXPECT_FALSE(svc->lastError());
}

TEST_F(TtsServiceTest, TwoFailedSpeakCallsCountAsOneErrorAndSkipTheChunk)
{
    // The retry at 6400 fails at once with "busy", so the chunk is skipped and the next one is
    // spoken 200 ms later, at 6600. The two failed calls count as one error, so the reading ends
    // idle with no message.
    engine->answerNext(Op::Speak, {.hang = true});
    engine->answerNext(Op::Speak, {.error = q("busy")});
    auto out = begin(q("k"), {q("一。"), q("二。")});
    clock->advance(30'000);
    ASSERT_TRUE(out->done);
    EXPECT_EQ(engine->spoken(), (QStringList{q("一。"), q("一。"), q("二。")}));
    EXPECT_EQ(speakTimes(), (QList<qint64>{0, 6400, 6600}));
    EXPECT_EQ(svc->lastError(), q("speak 調用失敗/超時：busy"));
    EXPECT_EQ(statuses.last(), TtsStatus::idle());
}

TEST_F(TtsServiceTest, AMissingCompletionCountsAsAnErrorAfterSSeconds)
{
    // Each case pairs a chunk length with the timeout from _completionTimeoutSeconds; 400 units
    // give 120 s.
    const std::pair<int, int> cases[] = {{20, 15}, {160, 48}, {400, 120}, {700, 180}};
    for (const auto &[units, seconds] : cases) {
        svc->stop();
        engine->calls.clear();
        FakeTtsEngine::Speech silent;
        silent.completes = false;
        // Only the first Speak of this reading is scripted to stay silent; the next chunk
        // completes normally, so the reading ends and leaves the engine quiet for the next case.
        engine->speakNext(silent);
        const qint64 t0 = clock->now();
        auto out = begin(q("k"), {QString(units, u'字'), q("下一段。")});
        // Each reading starts on a quiet engine: the previous one ended with a completed chunk.
        clock->advance(seconds * 1000 - 1);
        EXPECT_EQ(engine->count(Op::Speak), 1) << units;
        clock->advance(1 + 200);
        EXPECT_EQ(engine->count(Op::Speak), 2) << units;
        EXPECT_EQ(engine->callsOf(Op::Speak).value(1).at - t0, seconds * 1000 + 200) << units;
        EXPECT_EQ(svc->lastError(), q("這一段朗讀後一直沒有完成回調（可能根本沒出聲）"));
        clock->advance(2'000);
        EXPECT_TRUE(out->done);
    }
}

TEST_F(TtsServiceTest, OneFailureThenACleanChunkResetsTheCount)
{
    // Failures alternate with clean chunks. Each clean chunk resets the failure count, so recovery
    // never starts and every chunk is spoken once.
    FakeTtsEngine::Speech failing;
    failing.errorAtEnd = q("synthesis failed");
    FakeTtsEngine::Speech fine;
    engine->speakNext(failing);
    engine->speakNext(fine);
    engine->speakNext(failing);
    engine->speakNext(fine);
    auto out = begin(q("k"), {q("甲。"), q("乙。"), q("丙。"), q("丁。")});
    clock->advance(20'000);
    ASSERT_TRUE(out->done);
    EXPECT_EQ(engine->spoken(), (QStringList{q("甲。"), q("乙。"), q("丙。"), q("丁。")}));
    EXPECT_EQ(engine->count(Op::AwaitCompletion), 1);  // never re-prepared
    EXPECT_EQ(statuses.last(), TtsStatus::idle());
}

TEST_F(TtsServiceTest, TwoFailuresInARowRecoverOnceAndRetryTheChunk)
{
    LogCapture log;
    FakeTtsEngine::Speech failing;
    failing.errorAtEnd = q("synthesis failed");
    // Two errors in a row are logged with their count. The engine is then prepared again (a second
    // AwaitCompletion) and 乙 is retried once.
    engine->speakNext(failing);
    engine->speakNext(failing);
    auto out = begin(q("s1#2"), {q("甲。"), q("乙。"), q("丙。")});
    clock->advance(20'000);
    ASSERT_TRUE(out->done);
    EXPECT_FALSE(out->message);
    EXPECT_EQ(engine->spoken(), (QStringList{q("甲。"), q("乙。"), q("乙。"), q("丙。")}));
    EXPECT_EQ(engine->count(Op::AwaitCompletion), 2);  // prepared again
    EXPECT_EQ(statuses.last(), TtsStatus::idle());
    EXPECT_TRUE(log.lines.contains(q("TTS speak error #1: synthesis failed")));
    EXPECT_TRUE(log.lines.contains(q("TTS speak error #2: synthesis failed")));
    EXPECT_TRUE(log.lines.contains(q("TTS auto-recover: reinit engine and retry current chunk")));
}

TEST_F(TtsServiceTest, TwoMoreFailuresAfterTheRecoveryAbort)
{
    LogCapture log;
    FakeTtsEngine::Speech failing;
    failing.errorAtEnd = q("synthesis failed");
    FakeTtsEngine::Speech unknown;
    unknown.errorAtEnd = QVariant();
    // After a recovery, the retried chunk fails and is skipped, and the next failure aborts. 丁 is
    // never spoken, progress returns to 0, and the error with no value appears as the
    // unknown-error text inside the abort message.
    engine->speakNext(failing);
    engine->speakNext(failing);
    engine->speakNext(failing);  // the retried chunk fails again: skipped
    engine->speakNext(unknown);  // and the next one too: abort
    auto out = begin(q("s1#2"), {q("甲。"), q("乙。"), q("丙。"), q("丁。")});
    clock->advance(20'000);
    ASSERT_TRUE(out->done);
    EXPECT_FALSE(out->message);  // start itself ran; the status carries the message
    EXPECT_EQ(engine->spoken(), (QStringList{q("甲。"), q("乙。"), q("乙。"), q("丙。")}));
    EXPECT_EQ(statuses.last(), TtsStatus::idle(kAbortHead + q("未知錯誤") + kAbortTail));
    EXPECT_EQ(svc->progress(), 0);
    EXPECT_TRUE(log.lines.contains(q("TTS aborted after auto-recover (was s1#2)")));
}

TEST_F(TtsServiceTest, PauseAndResumeAtTheLastWordHeard)
{
    const QString chunk = q("一二三四五六七八九十");
    // Words of the first speaking, then of the resumed one (offsets into the text spoken).
    FakeTtsEngine::Speech first{{{100, 0, 1}, {300, 3, 4}, {500, 6, 7}}, 1000};
    FakeTtsEngine::Speech resumed{{{100, 2, 3}}, 1000};
    engine->speakNext(first);
    engine->speakNext(resumed);
    auto out = begin(q("k"), {chunk, q("下一段。")});
    clock->advance(350);
    EXPECT_EQ(svc->progress(), 3);
    // The reading loop ends with the pause: start's task completes while the status stays on chunk
    // 0, marked paused.
    svc->pause();
    EXPECT_TRUE(out->done);  // the loop ended with the pause
    EXPECT_EQ(statuses.last(), reading("k", 0, 2, true));
    EXPECT_EQ(engine->count(Op::Pause), 1);
    clock->advance(5'000);  // the engine is silent: nothing moves
    EXPECT_EQ(svc->progress(), 3);

    auto resumedDone = std::make_shared<bool>(false);
    markDone(svc->resume(), resumedDone);
    EXPECT_EQ(statuses.last(), reading("k", 0, 2));
    clock->advance(200);
    // The resumed speaking starts 200 ms later with the chunk from the last word heard, offset 3.
    EXPECT_EQ(engine->spoken().value(1), chunk.mid(3));
    clock->advance(150);
    EXPECT_EQ(svc->progress(), 5);  // offsets of the resumed text count from where it began

    // Paused again before the resumed speaking reports a word past its start:
    // resumes from the start of the last word heard again.
    svc->pause();
    markDone(svc->resume(), resumedDone);
    clock->advance(200);
    EXPECT_EQ(engine->spoken().value(2), chunk.mid(5));
    // This third speaking follows the default script; pausing right after its Speak means no word
    // was heard, so the fourth speaking again starts at offset 5.
    svc->pause();  // before any word of this speaking: from where it began
    auto lastDone = std::make_shared<bool>(false);
    markDone(svc->resume(), lastDone);
    clock->advance(200);
    EXPECT_EQ(engine->spoken().value(3), chunk.mid(5));
    EXPECT_FALSE(*lastDone);
    // The last resume runs the rest of the reading: the tail of the chunk, then the next chunk,
    // then idle.
    clock->advance(10'000);
    EXPECT_TRUE(*lastDone);
    EXPECT_EQ(engine->spoken().value(4), q("下一段。"));
    EXPECT_EQ(statuses.last(), TtsStatus::idle());
}

TEST_F(TtsServiceTest, PauseBeforeAnyWordResumesFromTheChunkStart)
{
    auto out = begin(q("k"), {q("一二三。")});
    // Paused at 250 ms with no word heard, so the resumed speaking repeats the whole chunk.
    clock->advance(250);
    svc->pause();
    markDone(svc->resume(), std::make_shared<bool>());
    clock->advance(200);
    EXPECT_EQ(engine->spoken(), (QStringList{q("一二三。"), q("一二三。")}));
    // Pause and resume do nothing out of place.
    const auto before = statuses.size();
    // resume when not paused publishes no status.
    markDone(svc->resume(), std::make_shared<bool>());  // not paused
    EXPECT_EQ(statuses.size(), before);
}

TEST_F(TtsServiceTest, StopAndStopIf)
{
    engine->speech.words = {{100, 1, 2}};
    auto out = begin(q("s1#4"), {q("一二三。"), q("四五六。")});
    clock->advance(400);
    EXPECT_EQ(svc->progress(), 1);

    // stopIf compares the key with the current reading's key. A different key leaves the reading
    // and the engine untouched.
    svc->stopIf(q("s1#5"));  // another reading's key: nothing happens
    EXPECT_EQ(svc->status().key, q("s1#4"));
    EXPECT_EQ(engine->count(Op::Stop), 0);

    svc->stopIf(q("s1#4"));
    EXPECT_TRUE(out->done);
    EXPECT_EQ(statuses.last(), TtsStatus::idle());
    // A stop resets progress to 0, issues one engine Stop, and ends the loop, which speaks no
    // further chunk.
    EXPECT_EQ(svc->progress(), 0);
    EXPECT_EQ(engine->count(Op::Stop), 1);
    EXPECT_FALSE(engine->speaking());

    const auto published = statuses.size();
    clock->advance(10'000);
    EXPECT_EQ(statuses.size(), published);  // the ended loop stays quiet
    EXPECT_EQ(engine->count(Op::Speak), 1);
}

TEST_F(TtsServiceTest, TheStopAndItsWaitArePaidOnlyWhenSomethingWasPlaying)
{
    // A finished reading leaves the engine quiet: the next one speaks at once.
    auto first = begin(q("k"), {q("一。")});
    clock->advance(5'000);
    ASSERT_TRUE(first->done);
    engine->calls.clear();
    const qint64 t0 = clock->now();
    auto second = begin(q("k"), {q("二。"), q("三。")});
    EXPECT_EQ(engine->count(Op::Stop), 0);
    ASSERT_EQ(speakTimes().size(), 1);
    EXPECT_EQ(speakTimes()[0], t0);

    // Stopped in the middle of a chunk: the engine may still be sounding, so
    // the next reading stops it and waits 200 ms first.
    clock->advance(500);
    // Stopped 500 ms into a chunk, so the next start issues Stop at t1 and speaks only 200 ms
    // after it.
    svc->stop();
    engine->calls.clear();
    const qint64 t1 = clock->now();
    auto third = begin(q("k"), {q("四。")});
    EXPECT_EQ(engine->count(Op::Speak), 0);
    clock->advance(200);
    ASSERT_EQ(speakTimes().size(), 1);
    EXPECT_EQ(speakTimes()[0], t1 + 200);
    EXPECT_EQ(engine->callsOf(Op::Stop).value(0).at, t1);

    // Stopped, and pressed again after the stop had its 200 ms: nothing is
    // playing, so nothing is waited for.
    clock->advance(300);
    svc->stop();
    clock->advance(200);
    engine->calls.clear();
    const qint64 t2 = clock->now();
    auto fourth = begin(q("k"), {q("五。")});
    EXPECT_EQ(engine->count(Op::Stop), 0);
    ASSERT_EQ(speakTimes().size(), 1);
    EXPECT_EQ(speakTimes()[0], t2);

    // Pressed again 199 ms after a stop: the wait is still paid.
    clock->advance(300);
    // Only 199 ms have passed since this stop, so the new reading still waits before its Speak.
    svc->stop();
    clock->advance(199);
    engine->calls.clear();
    auto fifth = begin(q("k"), {q("六。")});
    EXPECT_EQ(engine->count(Op::Speak), 0);
    clock->advance(200);
    EXPECT_EQ(engine->count(Op::Speak), 1);
}

TEST_F(TtsServiceTest, ANewReadingSupersedesTheOldLoop)
{
    auto first = begin(q("a"), {q("一。"), q("二。"), q("三。")});
    clock->advance(700);
    // Stopped while 一 is playing. The new reading b starts its own loop; the old loop never speaks
    // 二, and no status of key a follows b's first status.
    svc->stop();
    auto second = begin(q("b"), {q("四。")});
    clock->advance(10'000);
    ASSERT_TRUE(first->done);
    ASSERT_TRUE(second->done);
    EXPECT_EQ(engine->spoken(), (QStringList{q("一。"), q("四。")}));
    const auto bStart = statuses.indexOf(reading("b", 0, 1));
    ASSERT_GE(bStart, 0);
    for (qsizetype i = bStart; i < statuses.size(); ++i)
        EXPECT_NE(statuses[i].key, q("a"));
}

TEST_F(TtsServiceTest, CompletionKeepsTheLastProgress)
{
    // Words at offsets 0 and 2. The first equals the initial progress of 0, so only 2 is
    // signalled, and completion leaves progress at 2.
    engine->speech.words = {{100, 0, 1}, {300, 2, 3}};
    auto out = begin(q("k"), {q("一二三。")});
    clock->advance(5'000);
    ASSERT_TRUE(out->done);
    EXPECT_EQ(statuses.last(), TtsStatus::idle());
    EXPECT_EQ(svc->progress(), 2);
    EXPECT_EQ(progress, (QList<int>{2}));  // told only of changes
}

TEST_F(TtsServiceTest, ReinitAndRefreshVoices)
{
    auto out = begin(q("k"), {q("一。")});
    clock->advance(5'000);
    ASSERT_TRUE(out->done);
    ASSERT_TRUE(svc->prepared());
    const auto published = statuses.size();

    // A refresh keeps the chosen language and lists the voices again.
    engine->languages = QStringList{q("zh-HK"), q("en-GB")};
    engine->voices = QVariantList{voice("new", "zh-HK")};
    finish(svc->refreshVoices());
    EXPECT_EQ(svc->langByKey(), (QMap<QString, QString>{{"zh", q("zh-CN")}, {"en", q("en-GB")}}));
    ASSERT_EQ(svc->chineseVoices().size(), 1);
    EXPECT_EQ(svc->chineseVoices()[0].name, q("new"));
    EXPECT_EQ(engine->count(Op::AwaitCompletion), 1);  // no second preparation

    // reinit clears the prepared state, the voices and the language map, and publishes no status.
    // The next start prepares again and chooses zh-HK, the first Chinese language now reported.
    svc->reinit();
    EXPECT_FALSE(svc->prepared());
    EXPECT_TRUE(svc->voices().isEmpty());
    EXPECT_TRUE(svc->langByKey().isEmpty());
    EXPECT_EQ(statuses.size(), published);  // reinit publishes nothing
    out = begin(q("k"), {q("一。")});
    clock->advance(5'000);
    EXPECT_EQ(engine->count(Op::AwaitCompletion), 2);
    EXPECT_EQ(engine->callsOf(Op::SetLanguage).last().arg, QVariant(q("zh-HK")));
}

TEST_F(TtsServiceTest, SettingsAreClampedStoredAndApplied)
{
    // Rates are clamped to between 0.28 and 0.72; each applied value is stored and sent to the
    // engine.
    const std::pair<double, double> rates[] = {{1.0, 0.72}, {0.1, 0.28}, {0.5, 0.5}};
    for (const auto &[asked, applied] : rates) {
        finish(svc->setRate(asked));
        EXPECT_DOUBLE_EQ(svc->rate(), applied);
        EXPECT_DOUBLE_EQ(*prefs.getDouble(q("tts_rate")), applied);
        EXPECT_DOUBLE_EQ(engine->callsOf(Op::SetRate).last().arg.toDouble(), applied);
    }

    // Gender maps to pitch: male 0.85, female 1.1, anything else or none 1.0. The gender string
    // itself is stored as given.
    const std::pair<std::optional<QString>, double> pitches[] = {
        {q("male"), 0.85}, {q("female"), 1.1}, {std::nullopt, 1.0}, {q("other"), 1.0}};
    for (const auto &[gender, pitch] : pitches) {
        finish(svc->setGenderPitch(gender));
        EXPECT_DOUBLE_EQ(*prefs.getDouble(q("tts_pitch")), pitch);
        EXPECT_EQ(*prefs.getString(q("tts_gender")), gender.value_or(QString()));
        EXPECT_EQ(svc->genderPitch(), gender.value_or(QString()));
        EXPECT_DOUBLE_EQ(engine->callsOf(Op::SetPitch).last().arg.toDouble(), pitch);
    }

    finish(svc->setVoice(TtsVoice{q("xiao"), q("zh-CN"), q("female")}));
    EXPECT_EQ(svc->voiceName(), q("xiao"));
    EXPECT_EQ(*prefs.getString(q("tts_voice")), q("xiao"));
    EXPECT_EQ(engine->callsOf(Op::SetVoice).last().arg.toMap(), (QVariantMap{{"name", q("xiao")}, {"locale", q("zh-CN")}}));
    // The default voice clears the stored name and calls ClearVoice on the engine.
    finish(svc->useDefaultVoice());
    EXPECT_EQ(svc->voiceName(), QString());
    EXPECT_EQ(*prefs.getString(q("tts_voice")), QString());
    EXPECT_EQ(engine->count(Op::ClearVoice), 1);

    // An engine that hangs holds a setting for 4 s at most.
    engine->answerNext(Op::SetRate, {.hang = true});
    const qint64 t0 = clock->now();
    auto done = std::make_shared<bool>(false);
    markDone(svc->setRate(0.4), done);
    clock->advance(3'999);
    EXPECT_FALSE(*done);
    clock->advance(1);
    EXPECT_TRUE(*done);
    EXPECT_EQ(clock->now() - t0, 4000);

    // Without a store the values still take effect in memory.
    storeOn = false;
    finish(svc->setRate(0.6));
    EXPECT_DOUBLE_EQ(svc->rate(), 0.6);
    EXPECT_DOUBLE_EQ(*prefs.getDouble(q("tts_rate")), 0.4);
    EXPECT_EQ(svc->genderPitch(), QString());
}
