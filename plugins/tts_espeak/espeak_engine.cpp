// The speech engine on espeak-ng. Synthesis runs on the library's worker
// thread (it is one global instance) and hands back samples with the audio
// time of every word; the samples go out through Qt Multimedia, or through a
// clock-driven null output where the machine has no audio device; word
// events are raised from the playback position, so they follow what is heard
// and stop when playback is paused.

#include "espeak_synth.h"
#include "pcm_output.h"
#include "platform/platform_registry.h"
#include "platform/tts_engine.h"
#include "utf_positions.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVariantList>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel::espeak {

namespace {

// The interval of the playback timer. Each tick feeds samples and raises the word events up to the
// position already heard.
constexpr int kTickMs = 20;
constexpr const char *kMandarinId = "sit/cmn-Latn-pinyin";

// The rate maps linearly at 350 wpm per unit, so 1.0 gives 350. Results are clamped to 80..450, so
// a rate of 0.1 (35 wpm) becomes 80.
int wpmOf(double rate)
{
    // 0.5 is the engine's normal speed (espeak's 175 words a minute).
    return std::clamp(int(std::lround(rate * 350.0)), 80, 450);
}

// Expects a lowercased tag. "cmn", "zh", "zh-cn" and "zh_tw" match, while "zh-yue", "zh-hak" and
// "zhx" do not.
bool isMandarinTag(const QString &t)
{
    if (t.startsWith(QLatin1String("cmn")))
        return true;
    if (t == QLatin1String("zh"))
        return true;
    if (!t.startsWith(QLatin1String("zh-")) && !t.startsWith(QLatin1String("zh_")))
        return false;
    // Other Chinese languages that espeak speaks keep their own voices.
    const QString rest = t.mid(3);
    return !rest.startsWith(QLatin1String("yue")) && !rest.startsWith(QLatin1String("hak"));
}

std::unique_ptr<PcmOutput> makeOutput(int sampleRate)
{
    // Tests and headless runs can ask for silence even where a device exists.
    if (qEnvironmentVariableIntValue("QUORVEL_TTS_NULL_AUDIO") == 0 && QtAudioOutput::available())
        return std::make_unique<QtAudioOutput>(sampleRate);
    return std::make_unique<NullOutput>(sampleRate);
}

} // namespace

// Requests wait in m_waiting until the runtime has described itself. speak then submits a SynthJob
// whose blocks arrive in received, and the timer drives tick until the utterance completes, fails
// or is discarded. A shared generation counter marks the latest text, and any block carrying an
// older generation is ignored.
class EspeakEngine final : public QObject, public TtsEngine {
public:
    // The channel goes to the runtime with each describe and synthesis request. The destructor
    // closes it before shutting down.
    EspeakEngine() : m_channel(std::make_shared<Channel>(this))
    {
        // The engine's thread and voice data start with the first request
        // that needs them (whenReady), not with the program.
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(kTickMs);
        QObject::connect(&m_tick, &QTimer::timeout, this, [this] { tick(); });
        // Without an application instance, shutdown runs only from the destructor.
        if (auto *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, this, [this] { shutdown(); });
    }

    ~EspeakEngine() override
    {
        // shutdown returns at once if aboutToQuit has already run it.
        m_channel->close();
        shutdown();
    }

    // Affects only the speaks begun afterwards, because begin reads the flag when it decides when
    // to answer.
    void awaitSpeakCompletion(bool wait, Done done) override
    {
        m_awaitCompletion = wait;
        done(TtsReply::success());
    }

    void setSpeechRate(double rate, Done done) override
    {
        m_wpm = wpmOf(rate);
        done(TtsReply::success());
    }

    void setVolume(double volume, Done done) override
    {
        // 1.0 maps to 100, and values are capped at 200, which is 2.0.
        m_volume = std::clamp(int(std::lround(volume * 100.0)), 0, 200);
        done(TtsReply::success());
    }

    void setPitch(double pitch, Done done) override
    {
        // 1.0 maps to 50, the default pitch, and 2.0 or more gives 100.
        m_pitch = std::clamp(int(std::lround(pitch * 50.0)), 0, 100);
        done(TtsReply::success());
    }

    void getLanguages(Done done) override
    {
        whenReady(std::move(done), [this](const Done &d) {
            QStringList langs;
            // Each locale is listed once, in the order of the first voice that has it.
            for (const VoiceEntry &v : std::as_const(m_voices))
                if (!langs.contains(v.locale))
                    langs << v.locale;
            d(TtsReply::success(langs));
        });
    }

    void getVoices(Done done) override
    {
        whenReady(std::move(done), [this](const Done &d) {
            QVariantList list;
            for (const VoiceEntry &v : std::as_const(m_voices)) {
                QVariantMap m{{QStringLiteral("name"), v.name}, {QStringLiteral("locale"), v.locale}};
                if (!v.gender.isEmpty())
                    m.insert(QStringLiteral("gender"), v.gender);
                list << m;
            }
            d(TtsReply::success(list));
        });
    }

    void setLanguage(const QString &language, Done done) override
    {
        // The language is captured by value because the operation may run later, once the runtime
        // is ready.
        whenReady(std::move(done), [this, language](const Done &d) {
            const QByteArray id = resolveLanguage(language);
            if (id.isEmpty()) {
                d(TtsReply::failure(QStringLiteral("language not available: ") + language));
                return;
            }
            m_languageVoice = id;
            d(TtsReply::success());
        });
    }

    void setVoice(const QVariantMap &voice, Done done) override
    {
        whenReady(std::move(done), [this, voice](const Done &d) {
            const QString name = voice.value(QStringLiteral("name")).toString();
            const QString locale = voice.value(QStringLiteral("locale")).toString();
            // A voice matches by name, and also by locale when one is given. The first match wins.
            // A chosen voice takes precedence over the language voice in currentVoice.
            for (const VoiceEntry &v : std::as_const(m_voices)) {
                if (v.name == name && (locale.isEmpty() || v.locale == locale)) {
                    m_chosenVoice = v.id;
                    d(TtsReply::success());
                    return;
                }
            }
            d(TtsReply::failure(QStringLiteral("voice not available: ") + name));
        });
    }

    void clearVoice(Done done) override
    {
        // Clearing falls back to the language voice, or to English when no language voice is set.
        m_chosenVoice.clear();
        done(TtsReply::success());
    }

    void speak(const QString &text, Done done) override
    {
        whenReady(std::move(done), [this, text](const Done &d) { begin(text, d); });
    }

    void stop(Done done) override
    {
        ++*m_generation;  // whatever the worker synthesises now is abandoned
        // stop answers success even when nothing is playing. onCancel fires only if an utterance
        // existed.
        const bool was = m_utterance.has_value();
        discard();
        if (was)
            emitEvent(onCancel);
        done(TtsReply::success());
    }

    void pause(Done done) override
    {
        // Pausing an absent or already paused utterance only answers. While paused, received
        // neither ticks nor restarts the timer.
        if (m_utterance && !m_utterance->paused) {
            m_utterance->paused = true;
            m_tick.stop();
            if (m_output)
                m_output->suspend();
        }
        done(TtsReply::success());
    }

private:
    // offsets maps espeak's positions to text positions through wordSpan. fed counts the samples
    // handed to the output, and nextWord is the first word mark not yet raised. synthesised is set
    // by the last block.
    struct Utterance {
        quint64 generation = 0;
        QString text;
        std::vector<int> offsets;
        std::vector<int16_t> samples;
        QList<WordMark> words;
        qsizetype nextWord = 0;
        qint64 fed = 0;
        bool synthesised = false;
        bool started = false;
        bool paused = false;
        Done speakDone;  // when speak answers at the end
    };

    template <typename F>
    void emitEvent(const std::function<F> &handler)
    {
        if (const auto h = handler)  // a copy: the handler may replace itself
            h();
    }

    // Runs op at once when the runtime has answered, and otherwise queues it. std::exchange
    // returns the old m_starting, so only the first queued request asks the runtime to describe
    // itself. A failed initialisation answers every request with its error.
    void whenReady(Done done, std::function<void(const Done &)> op)
    {
        auto run = [this, done = std::move(done), op = std::move(op)] {
            if (!m_initError.isEmpty()) {
                done(TtsReply::failure(m_initError));
                return;
            }
            op(done);
        };
        if (m_ready) {
            run();
            return;
        }
        m_waiting.push_back(std::move(run));
        if (!std::exchange(m_starting, true))
            EspeakRuntime::instance().describe(m_channel, [this](EngineInfo info) { ready(info); });
    }

    void ready(const EngineInfo &info)
    {
        m_ready = true;
        // A sample rate of zero or less falls back to 22050.
        m_sampleRate = info.sampleRate > 0 ? info.sampleRate : 22050;
        m_voices = info.voices;
        m_initError = info.error;
        // Moving the queue out first leaves m_waiting empty and runs the requests in the order
        // they were queued.
        auto waiting = std::exchange(m_waiting, {});
        for (auto &run : waiting)
            run();
    }

    // The search goes in this order: an exact locale, then Mandarin tags, then any voice listing
    // the tag, then the primary subtag by locale or listing. Ids containing '+' are skipped at
    // every step. Example: " EN_gb" becomes "en-gb", and if nothing matches that, "en" is tried.
    QByteArray resolveLanguage(const QString &language) const
    {
        QString t = language.trimmed().toLower();
        t.replace(QLatin1Char('_'), QLatin1Char('-'));
        if (t.isEmpty())
            return {};
        for (const VoiceEntry &v : m_voices)
            if (v.locale == t && !v.id.contains('+'))
                return v.id;
        if (isMandarinTag(t))
            return kMandarinId;
        for (const VoiceEntry &v : m_voices)
            if (v.languages.contains(t) && !v.id.contains('+'))
                return v.id;
        const QString primary = t.section(QLatin1Char('-'), 0, 0);
        for (const VoiceEntry &v : m_voices)
            if ((v.locale == primary || v.languages.contains(primary)) && !v.id.contains('+'))
                return v.id;
        return {};
    }

    // Order: the chosen voice, then the language voice, then English. When no English voice
    // exists, the Mandarin id is used.
    QByteArray currentVoice() const
    {
        if (!m_chosenVoice.isEmpty())
            return m_chosenVoice;
        if (!m_languageVoice.isEmpty())
            return m_languageVoice;
        const QByteArray english = resolveLanguage(QStringLiteral("en"));
        return english.isEmpty() ? QByteArray(kMandarinId) : english;
    }

    void begin(const QString &text, const Done &done)
    {
        // Any earlier utterance is dropped first, so its waiting speak answers success with no
        // event. The new generation then makes its remaining blocks stale.
        discard();
        const quint64 generation = ++*m_generation;
        QString clean = text;
        clean.replace(QChar(u'\0'), QChar(u' '));  // espeak stops at a NUL

        if (!m_output)
            m_output = makeOutput(m_sampleRate);
        m_output->begin();
        if (m_output->failed()) {
            // Every step that follows assumes the output has started.
            m_output.reset();  // the next text looks for a device again
            done(TtsReply::failure(QStringLiteral("audio output failed")));
            return;
        }

        Utterance u;
        u.generation = generation;
        // Events use the original text. Replacing a NUL with a space changes no length or
        // position, so the offsets match both texts.
        u.text = text;
        u.offsets = codePointOffsets(clean);
        m_utterance = std::move(u);

        SynthJob job;
        job.generation = generation;
        job.current = m_generation;
        job.channel = m_channel;
        // received ignores any block whose generation is not the utterance's.
        job.deliver = [this](const SynthBlock &block) { received(block); };
        job.utf8 = clean.toUtf8();
        job.voiceId = currentVoice();
        job.rateWpm = m_wpm;
        job.pitch = m_pitch;
        job.volume = m_volume;
        EspeakRuntime::instance().submit(std::move(job));

        // When awaiting is on, done is answered at completion, failure or discard. Otherwise it is
        // answered at once, before any sound.
        if (m_awaitCompletion)
            m_utterance->speakDone = done;
        else
            done(TtsReply::success());
    }

    // Drops the utterance without any event; a waiting speak answers.
    void discard()
    {
        m_tick.stop();
        if (m_output)
            m_output->end();
        if (!m_utterance)
            return;
        const Done speakDone = std::exchange(m_utterance->speakDone, nullptr);
        m_utterance.reset();
        if (speakDone)
            speakDone(TtsReply::success());
    }

    void received(const SynthBlock &block)
    {
        if (!m_utterance || block.generation != m_utterance->generation)
            return;  // from a text that was stopped or replaced
        Utterance &u = *m_utterance;
        if (!block.error.isEmpty()) {
            fail(block.error);
            return;
        }
        // The samples arrive as bytes of native 16-bit values, and a trailing odd byte is dropped
        // by the division.
        const auto *samples = reinterpret_cast<const int16_t *>(block.samples.constData());
        u.samples.insert(u.samples.end(), samples, samples + block.samples.size() / 2);
        u.words << block.words;
        u.synthesised = block.last;
        if (!u.paused) {
            // tick may complete or fail the utterance, so it is checked again before the timer
            // starts.
            tick();  // start playing at once, not at the next tick
            if (m_utterance && !m_utterance->paused && !m_tick.isActive())
                m_tick.start();
        }
    }

    void fail(const QString &error)
    {
        // The answer is taken before the utterance is reset. The generation bump then makes later
        // blocks for this text be ignored.
        const Done speakDone = std::exchange(m_utterance->speakDone, nullptr);
        m_tick.stop();
        if (m_output)
            m_output->end();
        m_utterance.reset();
        ++*m_generation;
        if (speakDone)
            speakDone(TtsReply::failure(error));
        if (const auto h = onError)
            h(QVariant(error));
    }

    // Feeds as much as the output accepts, then raises the start, word and completion events from
    // heard, the played position. Any handler may stop or replace the utterance, so the generation
    // is checked again after each call.
    void tick()
    {
        if (!m_utterance || m_utterance->paused || !m_output) {
            m_tick.stop();
            return;
        }
        Utterance &u = *m_utterance;
        const quint64 generation = u.generation;
        const auto total = qint64(u.samples.size());
        // The third argument tells the output whether more samples can still come.
        if (u.fed < total)
            u.fed += m_output->feed(u.samples.data() + u.fed, total - u.fed, u.synthesised);
        if (m_output->failed()) {
            m_output.reset();
            fail(QStringLiteral("audio output failed"));
            return;
        }
        const qint64 heard = m_output->heard();

        if (!u.started && u.fed > 0) {
            u.started = true;
            emitEvent(onStart);
            if (!m_utterance || m_utterance->generation != generation)
                return;
        }
        // Word marks are raised in order once heard reaches their sample, and one tick may raise
        // several of them.
        while (m_utterance && m_utterance->generation == generation && m_utterance->nextWord < m_utterance->words.size()
               && m_utterance->words[m_utterance->nextWord].sample <= heard) {
            const WordMark w = m_utterance->words[m_utterance->nextWord++];
            // espeak follows punctuation with an empty word: not a word anyone hears.
            const auto span = wordSpan(m_utterance->offsets, w.position, w.length);
            if (!span)
                continue;
            // A copy is taken, because the handler may replace the utterance.
            const QString text = m_utterance->text;
            if (const auto h = onProgress)
                h(text, span->first, span->second, text.mid(span->first, span->second - span->first));
        }
        if (!m_utterance || m_utterance->generation != generation)
            return;
        // Rounding in a device's resampling can leave the last few samples unaccounted for.
        const qint64 slack = m_sampleRate / 50;
        // Completion needs the last block, every sample fed, and heard within slack of the total.
        if (u.synthesised && u.fed >= total && heard + slack >= total) {
            const Done speakDone = std::exchange(u.speakDone, nullptr);
            m_tick.stop();
            m_utterance.reset();
            if (speakDone)
                speakDone(TtsReply::success());
            emitEvent(onCompletion);
        }
    }

    void shutdown()
    {
        // Runs only once. The generation bump abandons any synthesis still in progress.
        if (m_shutDown)
            return;
        m_shutDown = true;
        ++*m_generation;
        m_tick.stop();
        m_utterance.reset();
        m_output.reset();  // the audio device goes while the application still exists
    }

    std::shared_ptr<Channel> m_channel;
    // Shared with every SynthJob as current, while the job's own generation is fixed when it is
    // submitted.
    std::shared_ptr<std::atomic<quint64>> m_generation = std::make_shared<std::atomic<quint64>>(0);
    bool m_ready = false;
    // Set when the first describe request is sent, so later requests only queue.
    bool m_starting = false;
    bool m_shutDown = false;
    QString m_initError;
    std::vector<std::function<void()>> m_waiting;
    QList<VoiceEntry> m_voices;
    int m_sampleRate = 22050;

    QByteArray m_languageVoice;
    QByteArray m_chosenVoice;
    // The defaults equal rate 0.5, pitch 1.0 and volume 1.0 under the mappings above.
    int m_wpm = 175;
    int m_pitch = 50;
    int m_volume = 100;
    bool m_awaitCompletion = true;

    std::optional<Utterance> m_utterance;
    std::unique_ptr<PcmOutput> m_output;
    QTimer m_tick;
};

} // namespace quorvel::espeak

extern "C" Q_DECL_EXPORT void quorvel_register_text_to_speech(quorvel::PlatformRegistrar *registrar)
{
    registrar->tts = std::make_shared<quorvel::espeak::EspeakEngine>();
}
