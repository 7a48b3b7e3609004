// Speech on Windows through SAPI 5: the Qt glue that adapts the SAPI core
// (sapi_voice_core.h) to the platform's speech interface. Registered only when
// SAPI has a Chinese voice; otherwise the host registers the espeak-ng engine.

#include "platform/platform_registry.h"
#include "platform/tts_engine.h"
#include "sapi_voice_core.h"

#include <QStringList>
#include <QVariantList>

namespace {

using quorvel::TtsReply;
using quorvel::tts::sapi::SapiVoice;
using quorvel::tts::sapi::VoiceInfo;

// Trims, lowercases and turns underscores into hyphens, so "zh_CN" and " ZH-cn" compare equal.
QString normalisedLanguage(QString language)
{
    language = language.trimmed().toLower();
    language.replace(QLatin1Char('_'), QLatin1Char('-'));
    return language;
}

class SapiEngine final : public quorvel::TtsEngine {
public:
    bool open()
    {
        // The three callbacks are start, word and end; the voice list is read only when open
        // succeeds and is kept as read then.
        const bool opened = m_voice.open({[this] { started(); }, [this](int s, int e) { word(s, e); },
                                          [this] { ended(); }});
        if (opened)
            m_voices = m_voice.voices();
        return opened;
    }

    bool hasChineseVoice() const
    {
        // Any voice whose language starts with "zh" counts as Chinese, whatever its region.
        for (const VoiceInfo &v : m_voices)
            if (normalisedLanguage(QString::fromStdWString(v.language)).startsWith(QLatin1String("zh")))
                return true;
        return false;
    }

    void awaitSpeakCompletion(bool wait, Done done) override
    {
        // The flag decides how later speak calls answer; the text being spoken now is not
        // affected.
        m_awaitCompletion = wait;
        done(TtsReply::success());
    }

    void setSpeechRate(double rate, Done done) override { answer(m_voice.setRate(rate), done); }
    void setVolume(double volume, Done done) override { answer(m_voice.setVolume(volume), done); }

    void setPitch(double pitch, Done done) override
    {
        m_voice.setPitch(pitch);  // applied to each text spoken from now on
        done(TtsReply::success());
    }

    void getLanguages(Done done) override
    {
        QStringList languages;
        // Languages keep the order of the voice list, with duplicates and empty tags dropped.
        for (const VoiceInfo &v : m_voices) {
            const QString language = QString::fromStdWString(v.language);
            if (!language.isEmpty() && !languages.contains(language))
                languages << language;
        }
        done(TtsReply::success(languages));
    }

    void getVoices(Done done) override
    {
        QVariantList list;
        for (const VoiceInfo &v : m_voices) {
            QVariantMap m{{QStringLiteral("name"), QString::fromStdWString(v.name)},
                          {QStringLiteral("locale"), QString::fromStdWString(v.language)}};
            if (!v.gender.empty())
                m.insert(QStringLiteral("gender"), QString::fromStdWString(v.gender));
            list << m;
        }
        done(TtsReply::success(list));
    }

    void setLanguage(const QString &language, Done done) override
    {
        const QString wanted = normalisedLanguage(language);
        // The first voice whose normalised tag matches and that SAPI accepts wins; a refused voice
        // is passed over for the next match, and an empty tag matches none. Its id is kept so
        // clearVoice can return to it.
        for (const VoiceInfo &v : m_voices) {
            if (!wanted.isEmpty() && normalisedLanguage(QString::fromStdWString(v.language)) == wanted &&
                m_voice.setVoice(v.id)) {
                m_languageVoice = v.id;
                done(TtsReply::success());
                return;
            }
        }
        done(TtsReply::failure(QStringLiteral("language not available: ") + language));
    }

    void setVoice(const QVariantMap &voice, Done done) override
    {
        const QString name = voice.value(QStringLiteral("name")).toString();
        const QString locale = voice.value(QStringLiteral("locale")).toString();
        for (const VoiceInfo &v : m_voices) {
            // The name must match exactly; the locale, compared without normalising, is checked
            // only when given.
            if (QString::fromStdWString(v.name) == name &&
                (locale.isEmpty() || QString::fromStdWString(v.language) == locale)) {
                answer(m_voice.setVoice(v.id), done);
                return;
            }
        }
        done(TtsReply::failure(QStringLiteral("voice not available: ") + name));
    }

    void clearVoice(Done done) override
    {
        // Clearing a chosen voice falls back to the voice set by setLanguage, if any, before
        // SAPI's own default.
        answer(m_languageVoice.empty() ? m_voice.clearVoice() : m_voice.setVoice(m_languageVoice), done);
    }

    void speak(const QString &text, Done done) override
    {
        // A speak still held open is answered with success before the new text takes its place.
        finishWaiting();  // the text being spoken is replaced
        m_text = text;
        if (!m_voice.speak(text.toStdWString())) {
            done(TtsReply::failure(QStringLiteral("SAPI did not accept the text")));
            return;
        }
        // When awaiting completion, done is held until ended, stop or the next speak resolves it.
        if (m_awaitCompletion)
            m_speakDone = std::move(done);
        else
            done(TtsReply::success());
    }

    void stop(Done done) override
    {
        const bool wasSpeaking = m_voice.stop();
        finishWaiting();
        if (wasSpeaking)
            emitEvent(onCancel);
        done(TtsReply::success());
    }

    void pause(Done done) override
    {
        m_voice.pause();
        done(TtsReply::success());
    }

private:
    template <typename F>
    static void emitEvent(const std::function<F> &handler)
    {
        if (const auto h = handler)  // a copy: the handler may replace itself
            h();
    }

    void answer(bool ok, const Done &done)
    {
        // The last SAPI result is shown as eight zero-padded hex digits, e.g. 5 as 00000005.
        done(ok ? TtsReply::success()
                : TtsReply::failure(QStringLiteral("SAPI refused the call (0x%1)")
                                        .arg(quint32(m_voice.lastResult()), 8, 16, QLatin1Char('0'))));
    }

    void finishWaiting()
    {
        // The held done is taken out before it is called, so it runs once even if it starts
        // another speak.
        if (auto done = std::exchange(m_speakDone, {}))
            done(TtsReply::success());
    }

    void started() { emitEvent(onStart); }

    void word(int start, int end)
    {
        // start and end are offsets into the text last spoken, e.g. 3 and 5 report m_text.mid(3,
        // 2).
        if (const auto progress = onProgress)
            progress(m_text, start, end, m_text.mid(start, end - start));
    }

    void ended()
    {
        // The completion event fires before the held speak reply is answered.
        emitEvent(onCompletion);
        finishWaiting();
    }

    SapiVoice m_voice;
    std::vector<VoiceInfo> m_voices;
    std::wstring m_languageVoice;
    QString m_text;
    bool m_awaitCompletion = false;
    Done m_speakDone;
};

} // namespace

// Registers the SAPI engine when SAPI works here and has a Chinese voice;
// leaves the registrar alone otherwise.
extern "C" Q_DECL_EXPORT void quorvel_register_sapi_speech(quorvel::PlatformRegistrar *registrar)
{
    auto engine = std::make_shared<SapiEngine>();
    // The engine is handed to the registrar only when SAPI opens and offers a Chinese voice;
    // otherwise it is dropped here.
    if (engine->open() && engine->hasChineseVoice())
        registrar->tts = std::move(engine);
}
