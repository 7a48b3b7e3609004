#pragma once
// A manual clock and a scriptable speech engine, so the speech service's
// time-outs of seconds are tested without waiting and every engine fault can
// be staged: slow, hung or failing calls, lost completions, errors while
// speaking, word events at chosen offsets, odd language and voice lists.

#include "platform/tts_engine.h"
#include "platform/wait_clock.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <deque>
#include <map>
#include <optional>

namespace quorvel::fakes {

class ManualClock final : public WaitClock {
public:
    quint64 after(int ms, std::function<void()> fn) override;
    void cancel(quint64 id) override;

    qint64 now() const { return m_now; }
    // Moves time forward, firing every timer that falls due on the way in
    // order of its due time (timers set while firing included).
    void advance(qint64 ms);
    // Fires what is due now.
    void settle() { advance(0); }
    std::size_t pending() const { return m_timers.size(); }

private:
    qint64 m_now = 0;
    quint64 m_next = 0;
    std::map<std::pair<qint64, quint64>, std::function<void()>> m_timers;
    QHash<quint64, qint64> m_dueOf;
};

class FakeTtsEngine final : public TtsEngine {
public:
    enum class Op {
        AwaitCompletion, SetRate, SetVolume, SetPitch, GetLanguages, GetVoices,
        SetLanguage, SetVoice, ClearVoice, Speak, Stop, Pause
    };

    // How one call answers: after a delay, never, or with an error.
    struct Answer {
        int delayMs = 0;
        bool hang = false;
        std::optional<QString> error;
    };

    // How an accepted text is spoken.
    struct Word {
        int atMs;
        int start;
        int end;
    };
    struct Speech {
        QList<Word> words;
        int durationMs = 1000;
        bool completes = true;                 // false: the completion never comes
        std::optional<QVariant> errorAtEnd;    // an error event instead of the completion
    };

    explicit FakeTtsEngine(ManualClock &clock) : m_clock(clock) {}

    void awaitSpeakCompletion(bool wait, Done done) override;
    void setSpeechRate(double rate, Done done) override;
    void setVolume(double volume, Done done) override;
    void setPitch(double pitch, Done done) override;
    void getLanguages(Done done) override;
    void getVoices(Done done) override;
    void setLanguage(const QString &language, Done done) override;
    void setVoice(const QVariantMap &voice, Done done) override;
    void clearVoice(Done done) override;
    void speak(const QString &text, Done done) override;
    void stop(Done done) override;
    void pause(Done done) override;

    // The next call of `op` answers so (queued, one per call).
    void answerNext(Op op, Answer a) { m_next[op].push_back(a); }
    // Every call of `op` without a queued answer answers so.
    void answerAlways(Op op, Answer a) { m_always[op] = a; }
    // The next accepted text is spoken so (queued); otherwise `speech`.
    void speakNext(Speech s) { m_speeches.push_back(std::move(s)); }

    QVariant languages = QStringList{QStringLiteral("en-US"), QStringLiteral("zh-CN")};
    QVariant voices;
    Speech speech;

    struct Call {
        Op op;
        QVariant arg;
        qint64 at;
    };
    QList<Call> calls;
    int count(Op op) const;
    QList<Call> callsOf(Op op) const;
    QStringList spoken() const;  // the texts of every speak call
    bool speaking() const { return !m_speechTimers.isEmpty(); }

private:
    void answer(Op op, QVariant arg, Done done, QVariant value = {}, std::function<void()> onAccepted = {});
    void silence();
    void startSpeaking(const QString &text);

    ManualClock &m_clock;
    std::map<Op, std::deque<Answer>> m_next;
    std::map<Op, Answer> m_always;
    std::deque<Speech> m_speeches;
    QList<quint64> m_speechTimers;
};

} // namespace quorvel::fakes
