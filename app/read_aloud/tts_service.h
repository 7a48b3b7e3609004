#pragma once
// TtsService: the one object that drives the platform's speech engine. It
// prepares the engine (settings, a Chinese language, the Chinese voices),
// reads a list of chunks aloud one at a time with its own completion
// tracking and time-outs, pauses and resumes at the last word heard,
// recovers once from an engine that stops answering, and publishes a status
// record and the offset of the word being heard.
//
// Engine failures never reach callers: every engine call either has a
// time-out that turns a failure into "no result", or is logged and ignored.
// Everything runs on the UI thread; a reading is cancelled by bumping a
// generation counter that every waiting loop checks when it wakes.

#include "platform/tts_engine.h"
#include "platform/wait_clock.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class PreferenceStore;

// An engine call's answer, awaited with a time-out.
using TtsPending = Pending<TtsReply>;

// One Chinese voice offered by the engine.
struct TtsVoice {
    QString name;
    QString locale;
    std::optional<QString> gender;  // "female", "male" or unknown

    // What the engine is given to select the voice.
    QVariantMap toArgs() const;
    // "女聲 · name", "男聲 · name", or the name alone.
    QString label() const;
    bool operator==(const TtsVoice &) const = default;
};

// The reading state as published after every change.
struct TtsStatus {
    Q_GADGET
    QML_VALUE_TYPE(ttsStatus)
    Q_PROPERTY(bool active READ active)
    Q_PROPERTY(QString key READ keyText)
    Q_PROPERTY(int index MEMBER index)
    Q_PROPERTY(int total MEMBER total)
    Q_PROPERTY(bool paused MEMBER paused)
    Q_PROPERTY(QString message READ messageText)
public:
    std::optional<QString> key;  // who started the reading in progress; none when idle
    int index = 0;               // chunk being read = chunks already finished
    int total = 0;
    bool paused = false;
    std::optional<QString> message;  // for the user, when a reading could not start or was aborted

    static TtsStatus idle(std::optional<QString> message = std::nullopt)
    {
        TtsStatus s;
        s.message = std::move(message);
        return s;
    }
    bool active() const { return key.has_value(); }
    QString keyText() const { return key.value_or(QString()); }
    QString messageText() const { return message.value_or(QString()); }
    bool operator==(const TtsStatus &) const = default;
};

// The running program has one, owned by its session and shown to the views
// as the TtsService singleton.
class TtsService : public QObject {
    Q_OBJECT
    Q_PROPERTY(quorvel::TtsStatus status READ status NOTIFY statusChanged)
    Q_PROPERTY(int progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(double rate READ rate NOTIFY settingsChanged)
    Q_PROPERTY(QString voiceName READ voiceName NOTIFY settingsChanged)
public:
    // Preference keys.
    static constexpr const char *kRateKey = "tts_rate";
    static constexpr const char *kVoiceKey = "tts_voice";
    static constexpr const char *kPitchKey = "tts_pitch";
    static constexpr const char *kGenderKey = "tts_gender";

    static constexpr double kDefaultRate = 0.38;
    static constexpr double kMinRate = 0.28;
    static constexpr double kMaxRate = 0.72;

    // Where the service gets its engine, its time and its preference store.
    // The engine and the store are asked for when first needed; either may
    // be absent.
    struct Deps {
        std::shared_ptr<WaitClock> clock;
        std::function<std::shared_ptr<TtsEngine>()> engine;
        std::function<PreferenceStore *()> prefs;
    };

    explicit TtsService(Deps deps, QObject *parent = nullptr);
    ~TtsService() override;

    // Reads `preset` when it is not empty, otherwise the chunks of `text`.
    // Finishes when the reading has ended (completed, stopped, paused,
    // superseded or aborted); answers a message when it could not start.
    // Does not stop a reading in progress: callers stop first.
    QCoro::Task<std::optional<QString>> start(QString key, QString text, QStringList preset = {});
    Q_INVOKABLE void pause();
    // Reads on from the start of the word heard last before the pause.
    QCoro::Task<void> resume();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void stopIf(const QString &key);
    // Forgets the engine state; the next use prepares again.
    Q_INVOKABLE void reinit();
    // Prepares if needed and lists languages and voices again.
    QCoro::Task<void> refreshVoices();
    QList<TtsVoice> chineseVoices() const;

    QCoro::Task<void> setVoice(TtsVoice voice);
    QCoro::Task<void> useDefaultVoice();
    QCoro::Task<void> setRate(double rate);
    // "male", "female" or none: a lower, higher or normal pitch.
    QCoro::Task<void> setGenderPitch(std::optional<QString> gender);
    // The stored gender preference: "male", "female" or empty.
    QString genderPitch() const;
    // This desktop has no speech settings to open.
    static bool openTtsSettings() { return false; }
    static QStringList planChunks(const QString &text);

    TtsStatus status() const { return m_status; }
    int progress() const { return m_progress; }
    double rate() const { return m_rate; }
    QString voiceName() const { return m_voiceName; }
    double pitch() const { return m_pitch; }
    bool prepared() const { return m_prepared; }
    const QList<TtsVoice> &voices() const { return m_voices; }
    const QMap<QString, QString> &langByKey() const { return m_langByKey; }
    std::optional<QString> lastError() const { return m_lastError; }

    // "zh", "en" or none for a language or locale text.
    static std::optional<QString> _langKeyOfStatic(const QString &text);
    // "female", "male" or none, from the reported gender, else the name.
    static std::optional<QString> _genderOfVoice(const QVariantMap &item, const QString &name);
    // How long a chunk of `length` code units may take before its missing
    // completion counts as an error, in seconds.
    static int _completionTimeoutSeconds(qsizetype length);

Q_SIGNALS:
    // Every newly published status, also one equal to the last.
    void statusChanged(const quorvel::TtsStatus &status);
    void progressChanged(int progress);
    void settingsChanged();

private:
    using EngineOp = std::function<void(TtsEngine &, TtsEngine::Done)>;

    QCoro::Task<std::optional<QString>> _prepare();
    QCoro::Task<std::optional<QString>> _pickChinese();
    QCoro::Task<void> _useLanguage();
    QCoro::Task<void> _probeVoices();
    QCoro::Task<void> _probeVoiceList();
    QCoro::Task<void> _loop();
    QCoro::Task<void> _speakChunk(QString text);
    void _finishChunk();
    void _abandonReading();
    void _abort();

    // Waits for an engine call at most `ms`; a failure, a time-out or a
    // missing engine gives a failed reply, never an exception.
    QCoro::Task<TtsReply> _guarded(EngineOp op, int ms = 4000);
    // The same for a whole task of several calls.
    QCoro::Task<TtsReply> _guardedTask(QCoro::Task<void> task, int ms);
    // Starts an engine call and does not wait; a failure is logged with
    // `logPrefix` when one is given.
    void _fire(EngineOp op, const char *logPrefix = nullptr);
    QCoro::Task<void> _sleep(int ms);
    QCoro::Task<TtsReply> _engineStop(int ms);
    QCoro::Task<QVariantList> _listQuery(EngineOp op);

    std::shared_ptr<TtsEngine> _engine();
    void _bindHandlers(TtsEngine &engine);
    void _unbindHandlers();
    PreferenceStore *_prefs() const;
    void _publish(TtsStatus status);
    void _publishReading();
    void _setProgress(int value);

    Deps m_deps;
    std::shared_ptr<TtsEngine> m_engine;

    TtsStatus m_status;
    int m_progress = 0;
    bool m_handlersBound = false;
    bool m_prepared = false;
    std::optional<QString> m_readingKey;
    std::optional<QString> m_currentLang;
    int m_errorCount = 0;
    std::optional<QString> m_lastError;
    bool m_recoveryUsed = false;
    double m_pitch = 1.0;
    QMap<QString, QString> m_langByKey;
    QList<TtsVoice> m_voices;
    QString m_voiceName;
    double m_rate = kDefaultRate;
    QStringList m_chunks;
    int m_index = 0;
    int m_resumeAt = 0;
    int m_chunkBase = 0;
    int m_wordStart = 0;
    quint64 m_runId = 0;
    // Nothing is playing: no speech was handed to the engine since its last
    // completion. A reading that starts then skips the stop and its wait.
    bool m_engineQuiet = true;
    bool m_settleFirst = true;
    bool m_paused = false;
    std::shared_ptr<TtsPending> m_chunkDone;
};

} // namespace quorvel
