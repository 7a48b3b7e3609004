/*
 * Runs a fake speech engine off a manual clock. Every engine call goes through answer(), which
 * logs the call, picks a scripted Answer (a queued one for that op first, then the op's default),
 * and replies at once, later through a clock timer, or never. An accepted speak schedules
 * word-progress timers and a final completion or error timer on the same clock. Their ids are kept
 * in m_speechTimers, so the engine counts as speaking while that list is non-empty. Stop, pause or
 * a new speak cancels them through silence(), and tests fire timers by moving the clock with
 * advance().
 */
#include "fakes/fake_tts.h"

namespace quorvel::fakes {

// Ids come from a counter starting at 1, so no two are equal. The map key pairs due time with id,
// so timers due at the same moment fire in the order they were set. A negative delay counts as
// zero.
quint64 ManualClock::after(int ms, std::function<void()> fn)
{
    const quint64 id = ++m_next;
    const qint64 due = m_now + std::max(ms, 0);
    m_timers.emplace(std::make_pair(due, id), std::move(fn));
    m_dueOf.insert(id, due);
    return id;
}

// Unknown or already fired ids are ignored. m_dueOf supplies the due time needed to rebuild the
// map key.
void ManualClock::cancel(quint64 id)
{
    const auto it = m_dueOf.constFind(id);
    if (it == m_dueOf.cend())
        return;
    m_timers.erase(std::make_pair(*it, id));
    m_dueOf.erase(it);
}

// Each pass takes the earliest timer, so a callback that sets a timer due at or before the target
// is fired in the same call. Example: now is 0 with timers at 100 and 300; advance(200) fires the
// first with now at 100, then sets now to 200 and leaves the second pending.
void ManualClock::advance(qint64 ms)
{
    const qint64 target = m_now + std::max<qint64>(ms, 0);
    while (!m_timers.empty() && m_timers.begin()->first.first <= target) {
        // The timer is taken out of both maps before its callback runs, so a callback that cancels
        // its own id does nothing and the loop never runs it twice.
        auto node = m_timers.extract(m_timers.begin());
        m_dueOf.remove(node.key().second);
        m_now = node.key().first;
        node.mapped()();
    }
    m_now = target;
}

int FakeTtsEngine::count(Op op) const
{
    return int(std::count_if(calls.cbegin(), calls.cend(), [op](const Call &c) { return c.op == op; }));
}

QList<FakeTtsEngine::Call> FakeTtsEngine::callsOf(Op op) const
{
    QList<Call> out;
    for (const Call &c : calls)
        if (c.op == op)
            out << c;
    return out;
}

QStringList FakeTtsEngine::spoken() const
{
    QStringList out;
    for (const Call &c : callsOf(Op::Speak))
        out << c.arg.toString();
    return out;
}

// A queued answer for op wins over answerAlways, and with neither the default Answer succeeds at
// once. The call is logged before this choice, so even hung calls appear in calls, stamped with
// the clock time.
void FakeTtsEngine::answer(Op op, QVariant arg, Done done, QVariant value, std::function<void()> onAccepted)
{
    calls << Call{op, arg, m_clock.now()};
    Answer a;
    if (auto q = m_next.find(op); q != m_next.end() && !q->second.empty()) {
        a = q->second.front();
        q->second.pop_front();
    } else if (auto d = m_always.find(op); d != m_always.end()) {
        a = d->second;
    }
    // A hung call never runs done or onAccepted.
    if (a.hang)
        return;
    // onAccepted runs only on success and just before done, so starting or silencing speech
    // happens when the reply is delivered, including after a delay.
    auto reply = [a, done = std::move(done), value, onAccepted = std::move(onAccepted)] {
        if (a.error) {
            done(TtsReply::failure(*a.error));
            return;
        }
        if (onAccepted)
            onAccepted();
        done(TtsReply::success(value));
    };
    if (a.delayMs > 0)
        m_clock.after(a.delayMs, std::move(reply));
    else
        reply();
}

void FakeTtsEngine::awaitSpeakCompletion(bool wait, Done done) { answer(Op::AwaitCompletion, wait, std::move(done)); }
void FakeTtsEngine::setSpeechRate(double rate, Done done) { answer(Op::SetRate, rate, std::move(done)); }
void FakeTtsEngine::setVolume(double volume, Done done) { answer(Op::SetVolume, volume, std::move(done)); }
void FakeTtsEngine::setPitch(double pitch, Done done) { answer(Op::SetPitch, pitch, std::move(done)); }
void FakeTtsEngine::getLanguages(Done done) { answer(Op::GetLanguages, {}, std::move(done), languages); }
void FakeTtsEngine::getVoices(Done done) { answer(Op::GetVoices, {}, std::move(done), voices); }
void FakeTtsEngine::setLanguage(const QString &language, Done done) { answer(Op::SetLanguage, language, std::move(done)); }
void FakeTtsEngine::setVoice(const QVariantMap &voice, Done done) { answer(Op::SetVoice, voice, std::move(done)); }
void FakeTtsEngine::clearVoice(Done done) { answer(Op::ClearVoice, {}, std::move(done)); }

void FakeTtsEngine::speak(const QString &text, Done done)
{
    answer(Op::Speak, text, std::move(done), {}, [this, text] { startSpeaking(text); });
}

void FakeTtsEngine::stop(Done done)
{
    // onCancel fires only if speech was in progress when the stop was accepted.
    answer(Op::Stop, {}, std::move(done), {}, [this] {
        const bool was = speaking();
        silence();
        if (was && onCancel)
            onCancel();
    });
}

void FakeTtsEngine::pause(Done done)
{
    answer(Op::Pause, {}, std::move(done), {}, [this] { silence(); });
}

// Cancels the current speech's word, completion and hold timers, after which speaking() is false.
void FakeTtsEngine::silence()
{
    for (quint64 id : std::as_const(m_speechTimers))
        m_clock.cancel(id);
    m_speechTimers.clear();
}

// A new speech replaces any old one without calling onCancel. A speakNext script is used once;
// otherwise the speech field is used.
void FakeTtsEngine::startSpeaking(const QString &text)
{
    silence();
    Speech s = speech;
    if (!m_speeches.empty()) {
        s = std::move(m_speeches.front());
        m_speeches.pop_front();
    }
    for (const Word &w : s.words) {
        // Word offsets count from the moment the text is accepted. Each event reports the slice
        // from start to end: for "hello world", start 6 and end 11 give "world".
        m_speechTimers << m_clock.after(w.atMs, [this, text, w] {
            if (onProgress)
                onProgress(text, w.start, w.end, text.mid(w.start, w.end - w.start));
        });
    }
    if (!s.completes && !s.errorAtEnd) {
        // Hold a timer far away so the engine still counts as speaking.
        m_speechTimers << m_clock.after(s.durationMs, [this] { m_speechTimers.clear(); });
        return;
    }
    m_speechTimers << m_clock.after(s.durationMs, [this, s] {
        // The ids are cleared before the callback, so speaking() is already false inside
        // onCompletion or onError, and a callback that starts new speech keeps its new timers.
        m_speechTimers.clear();
        if (s.errorAtEnd) {
            if (onError)
                onError(*s.errorAtEnd);
        } else if (onCompletion) {
            onCompletion();
        }
    });
}

} // namespace quorvel::fakes
