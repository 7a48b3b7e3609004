#pragma once
// Time for the speech service's waits, and the one-shot event its coroutines
// wait on. The program takes time from Qt's timers; tests drive a manual
// clock, so waits of seconds take no time at all.

#include "platform/tts_engine.h"

#include <QHash>
#include <QObject>
#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

class QTimer;

namespace quorvel {

class WaitClock {
public:
    virtual ~WaitClock() = default;
    // Calls fn once, ms milliseconds from now, on the UI thread. The id
    // cancels it; an id that already fired or was cancelled is ignored.
    virtual quint64 after(int ms, std::function<void()> fn) = 0;
    virtual void cancel(quint64 id) = 0;
};

class QtWaitClock final : public WaitClock {
public:
    QtWaitClock() = default;
    ~QtWaitClock() override;
    quint64 after(int ms, std::function<void()> fn) override;
    void cancel(quint64 id) override;

private:
    QObject m_context;  // timers end with the clock
    QHash<quint64, QTimer *> m_timers;
    quint64 m_next = 0;
};

// Something that happens once, with an outcome. One coroutine at a time may
// wait for it, with a time-out; settling resumes that coroutine at once, on
// the settling caller's stack.
class Pending : public std::enable_shared_from_this<Pending> {
public:
    // The first call wins; later ones are ignored (a late answer).
    void settle(TtsReply outcome = {})
    {
        if (m_settled)
            return;
        m_settled = true;
        m_outcome = std::move(outcome);
        if (auto h = std::exchange(m_waiter, {}))
            h.resume();
    }
    bool settled() const { return m_settled; }
    const TtsReply &outcome() const { return m_outcome; }

    class Awaiter {
    public:
        Awaiter(std::shared_ptr<Pending> p, WaitClock *clock, int ms) : m_p(std::move(p)), m_clock(clock), m_ms(ms) {}
        bool await_ready() const noexcept { return m_p->m_settled; }
        void await_suspend(std::coroutine_handle<> h)
        {
            m_p->m_waiter = h;
            m_timer = m_clock->after(m_ms, [p = m_p, h, this] {
                if (p->m_waiter != h)
                    return;
                p->m_waiter = {};
                m_timedOut = true;
                h.resume();
            });
        }
        // true when settled, false when the time ran out first.
        bool await_resume()
        {
            if (m_timer && !m_timedOut)
                m_clock->cancel(m_timer);
            return !m_timedOut;
        }

    private:
        std::shared_ptr<Pending> m_p;
        WaitClock *m_clock;
        int m_ms;
        quint64 m_timer = 0;
        bool m_timedOut = false;
    };

    Awaiter wait(WaitClock &clock, int ms) { return Awaiter(shared_from_this(), &clock, ms); }

private:
    bool m_settled = false;
    TtsReply m_outcome;
    std::coroutine_handle<> m_waiter;
};

} // namespace quorvel
