// The real speech engine (espeak-ng, played against the null output at real
// time): word offsets, pause and stop, voices, and a whole reading through
// the speech service.
#include "fakes/fakes.h"
#include "platform/platform_registry.h"
#include "read_aloud/tts_service.h"
#include "pcm_output.h"
#include "utf_positions.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

extern "C" void quorvel_register_text_to_speech(quorvel::PlatformRegistrar *registrar);

using namespace quorvel;

namespace {

QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

struct Word {
    int start;
    int end;
    QString word;
    qint64 atMs;
};

class EspeakEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Silent and device-independent wherever the tests run.
        qputenv("QUORVEL_TTS_NULL_AUDIO", "1");
    }

    EspeakEngineTest()
    {
        PlatformRegistrar registrar;
        quorvel_register_text_to_speech(&registrar);
        engine = registrar.tts;
        clock.start();
        engine->onProgress = [this](const QString &text, int start, int end, const QString &word) {
            spokenText = text;
            words << Word{start, end, word, clock.elapsed()};
        };
        engine->onCompletion = [this] { ++completions; };
        engine->onCancel = [this] { ++cancels; };
        engine->onError = [this](const QVariant &e) { errors << e.toString(); };
        engine->onStart = [this] { ++starts; };
    }

    // Runs an engine call and waits for its answer.
    TtsReply call(const std::function<void(TtsEngine::Done)> &op)
    {
        std::optional<TtsReply> reply;
        op([&reply](const TtsReply &r) { reply = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 5000));
        return reply.value_or(TtsReply::failure(QStringLiteral("no answer")));
    }

    std::shared_ptr<TtsEngine> engine;
    QElapsedTimer clock;
    QList<Word> words;
    QString spokenText;
    int completions = 0;
    int cancels = 0;
    int starts = 0;
    QStringList errors;
};

} // namespace

TEST(EspeakPositions, CodePointsMapToUtf16)
{
    using namespace quorvel::espeak;
    const QString text = q("a𠮷b") + QChar(0xD800) + q("你");  // a lone surrogate counts as one code point
    EXPECT_EQ(codePointOffsets(text), (std::vector<int>{0, 1, 3, 4, 5, 6}));
    const auto offsets = codePointOffsets(text);
    const struct {
        int position, length;
        std::optional<std::pair<int, int>> span;
    } cases[] = {
        {1, 1, std::make_pair(0, 1)}, {2, 1, std::make_pair(1, 3)}, {3, 2, std::make_pair(3, 5)},
        {5, 1, std::make_pair(5, 6)}, {5, 9, std::make_pair(5, 6)},  // a length past the end stops at it
        {4, 0, std::nullopt},                                         // the empty event after punctuation
        {0, 1, std::nullopt},         {6, 1, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wordSpan(offsets, c.position, c.length), c.span) << c.position << "/" << c.length;
    EXPECT_EQ(codePointOffsets(QString()), (std::vector<int>{0}));
}

TEST(EspeakOutput, ConverterResamplesIntoTheDeviceFormat)
{
    using namespace quorvel::espeak;
    const int16_t src[] = {0, 16384, -16384, 32767};

    // The synthesiser's own format passes through unchanged, one sample kept
    // back for interpolation until the stream is final.
    QAudioFormat same;
    same.setSampleRate(22050);
    same.setChannelCount(1);
    same.setSampleFormat(QAudioFormat::Int16);
    PcmConverter pass(22050, same);
    QByteArray out;
    EXPECT_EQ(pass.convert(src, 4, 100, false, out), 3);
    EXPECT_EQ(pass.convert(src + 3, 1, 100, true, out), 1);
    ASSERT_EQ(out.size(), 8);
    const auto *s16 = reinterpret_cast<const int16_t *>(out.constData());
    EXPECT_EQ((std::vector<int16_t>(s16, s16 + 4)), (std::vector<int16_t>{0, 16384, -16384, 32766}));

    // Twice the rate in stereo floats: frames between samples are interpolated.
    QAudioFormat wide;
    wide.setSampleRate(44100);
    wide.setChannelCount(2);
    wide.setSampleFormat(QAudioFormat::Float);
    PcmConverter up(22050, wide);
    out.clear();
    EXPECT_EQ(up.convert(src, 4, 5, false, out), 2);  // room for five frames only
    ASSERT_EQ(out.size(), 5 * 2 * int(sizeof(float)));
    const auto *f = reinterpret_cast<const float *>(out.constData());
    const float expected[] = {0.0f, 0.25f, 0.5f, 0.0f, -0.5f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(f[2 * i], expected[i], 1e-4) << i;
        EXPECT_EQ(f[2 * i], f[2 * i + 1]) << i;
    }
}

TEST(EspeakOutput, NullOutputPlaysAtRealTimeAndStallsWhenStarved)
{
    using namespace quorvel::espeak;
    constexpr int rate = 22050;
    NullOutput out(rate);
    QElapsedTimer clock;
    const std::vector<int16_t> tenth(rate / 10, 0);

    clock.start();
    out.begin();
    EXPECT_EQ(out.feed(tenth.data(), qsizetype(tenth.size()), false), qsizetype(tenth.size()));
    QTest::qWait(40);
    const qint64 early = out.heard();
    const qint64 bound = clock.nsecsElapsed() * rate / 1'000'000'000 + 1;
    EXPECT_GT(early, 0);
    EXPECT_LE(early, bound);  // never ahead of the clock

    QTest::qWait(300);
    EXPECT_EQ(out.heard(), qint64(tenth.size()));  // all heard, and no further

    // Time spent with nothing to play is not made up afterwards.
    QElapsedTimer gap;
    gap.start();
    out.feed(tenth.data(), qsizetype(tenth.size()), true);
    const qint64 after = out.heard();
    EXPECT_LE(after, qint64(tenth.size()) + gap.nsecsElapsed() * rate / 1'000'000'000 + 1);

    out.suspend();
    const qint64 paused = out.heard();
    QTest::qWait(100);
    EXPECT_EQ(out.heard(), paused);
    out.resume();
    QTest::qWait(200);
    EXPECT_EQ(out.heard(), qint64(2 * tenth.size()));
}

TEST_F(EspeakEngineTest, WordOffsetsAreUtf16AndFollowPlayback)
{
    ASSERT_TRUE(call([&](auto d) { engine->awaitSpeakCompletion(false, d); }).ok);
    ASSERT_TRUE(call([&](auto d) { engine->setLanguage(q("zh-TW"), d); }).ok);
    ASSERT_TRUE(call([&](auto d) { engine->setSpeechRate(0.72, d); }).ok);
    const QString text = q("𠮷你好，世界。");
    // speak answers when the text is accepted, before anything is heard.
    int heardAtAnswer = -1;
    ASSERT_TRUE(call([&](auto d) {
                    engine->speak(text, [&, d](const TtsReply &r) {
                        heardAtAnswer = int(words.size()) + completions + starts;
                        d(r);
                    });
                }).ok);
    EXPECT_EQ(heardAtAnswer, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions == 1; }, 15000));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(", ").toStdString();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(spokenText, text);

    // Every Han character is a word at its UTF-16 place (the first one takes two units).
    QList<std::pair<int, int>> spans;
    for (const Word &w : words) {
        spans << std::make_pair(w.start, w.end);
        EXPECT_EQ(w.word, text.mid(w.start, w.end - w.start));
    }
    for (const auto &expected : {std::make_pair(2, 3), std::make_pair(3, 4), std::make_pair(5, 6), std::make_pair(6, 7)})
        EXPECT_TRUE(spans.contains(expected)) << expected.first;
    for (qsizetype i = 1; i < spans.size(); ++i)
        EXPECT_GT(spans[i].first, spans[i - 1].first);
    // Raised as the words are heard, not as they are synthesised (which
    // takes a few milliseconds for the whole sentence).
    ASSERT_GE(words.size(), 4);
    EXPECT_GE(words.last().atMs - words.first().atMs, 400);
}

TEST_F(EspeakEngineTest, PauseSilencesAndStopCancels)
{
    ASSERT_TRUE(call([&](auto d) { engine->awaitSpeakCompletion(false, d); }).ok);
    ASSERT_TRUE(call([&](auto d) { engine->setLanguage(q("cmn"), d); }).ok);
    ASSERT_TRUE(call([&](auto d) { engine->speak(q("我們今天一起慢慢地讀完這一段很長的句子，然後再休息一下。"), d); }).ok);
    ASSERT_TRUE(QTest::qWaitFor([&] { return words.size() >= 2; }, 10000));
    ASSERT_TRUE(call([&](auto d) { engine->pause(d); }).ok);
    const auto heard = words.size();
    QTest::qWait(700);
    EXPECT_EQ(words.size(), heard);  // nothing more is heard while paused
    EXPECT_EQ(completions, 0);

    ASSERT_TRUE(call([&](auto d) { engine->stop(d); }).ok);
    EXPECT_EQ(cancels, 1);
    QTest::qWait(300);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(words.size(), heard);

    // The engine speaks again after a stop; a stop with nothing to stop cancels nothing.
    ASSERT_TRUE(call([&](auto d) { engine->speak(q("好。"), d); }).ok);
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions == 1; }, 10000));
    ASSERT_TRUE(call([&](auto d) { engine->stop(d); }).ok);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(", ").toStdString();
}

TEST_F(EspeakEngineTest, LanguagesAndVoices)
{
    const TtsReply langs = call([&](auto d) { engine->getLanguages(d); });
    ASSERT_TRUE(langs.ok);
    const QStringList list = langs.value.toStringList();
    EXPECT_TRUE(list.contains(q("cmn-latn-pinyin")));
    EXPECT_FALSE(list.contains(q("cmn")));  // the voice that reads Han through English rules is left out
    EXPECT_TRUE(list.contains(q("en-gb")) || list.contains(q("en"))) << list.join(",").toStdString();

    const TtsReply voices = call([&](auto d) { engine->getVoices(d); });
    ASSERT_TRUE(voices.ok);
    int female = 0, male = 0;
    for (const QVariant &v : voices.value.toList()) {
        const QVariantMap m = v.toMap();
        if (m.value("locale") != q("cmn-latn-pinyin"))
            continue;
        female += m.value("gender") == q("female");
        male += m.value("gender") == q("male");
    }
    EXPECT_EQ(female, 3);
    EXPECT_EQ(male, 3);

    EXPECT_TRUE(call([&](auto d) { engine->setVoice({{"name", q("Mandarin F3")}, {"locale", q("cmn-latn-pinyin")}}, d); }).ok);
    EXPECT_FALSE(call([&](auto d) { engine->setVoice({{"name", q("Nobody")}}, d); }).ok);
    EXPECT_FALSE(call([&](auto d) { engine->setLanguage(q("xx-YY"), d); }).ok);
    EXPECT_TRUE(call([&](auto d) { engine->clearVoice(d); }).ok);
}

TEST_F(EspeakEngineTest, TheServiceReadsThreeChunks)
{
    fakes::MemoryPreferenceStore prefs;
    prefs.setDouble(q("tts_rate"), 0.72);
    prefs.setString(q("tts_voice"), q("Mandarin F2"));
    TtsService svc(TtsService::Deps{std::make_shared<QtWaitClock>(), [this] { return engine; }, [&prefs] { return &prefs; }});

    const QStringList chunks{q("你好，世界。"), q("今天一起讀書。"), q("謝謝大家。")};
    QList<TtsStatus> statuses;
    QList<std::pair<int, int>> progress;  // (chunk index, offset)
    int completions = 0;
    int errorsSeen = 0;
    QObject::connect(&svc, &TtsService::statusChanged, [&](const TtsStatus &s) {
        // Count the engine's completions behind the service's back, once its handlers are in.
        if (statuses.isEmpty() && s.key) {
            auto done = engine->onCompletion;
            engine->onCompletion = [&completions, done] {
                ++completions;
                done();
            };
            auto error = engine->onError;
            engine->onError = [&errorsSeen, error](const QVariant &e) {
                ++errorsSeen;
                error(e);
            };
        }
        statuses << s;
    });
    QObject::connect(&svc, &TtsService::progressChanged,
                     [&](int offset) { progress << std::make_pair(svc.status().index, offset); });

    const auto message = fakes::run(svc.start(q("s1#1"), QString(), chunks));
    EXPECT_FALSE(message.has_value());
    EXPECT_EQ(completions, 3);
    EXPECT_EQ(errorsSeen, 0);
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.last(), TtsStatus::idle());
    QList<int> indices;
    for (const TtsStatus &s : statuses)
        indices << s.index;
    EXPECT_EQ(indices, (QList<int>{0, 1, 2, 3, 0}));
    EXPECT_EQ(svc.voiceName(), q("Mandarin F2"));

    // Each chunk reported words, at offsets inside it, in reading order.
    for (int i = 0; i < 3; ++i) {
        QList<int> offsets;
        for (const auto &[chunk, offset] : progress)
            if (chunk == i)
                offsets << offset;
        EXPECT_GE(offsets.size(), 2) << i;
        for (qsizetype k = 0; k < offsets.size(); ++k) {
            EXPECT_GE(offsets[k], 0);
            EXPECT_LT(offsets[k], chunks[i].size()) << i;
            if (k > 0) {
                EXPECT_GT(offsets[k], offsets[k - 1]) << i;
            }
        }
    }
    svc.stop();
}
