#pragma once
// Time for the waits of the services, and the one-shot event their coroutines
// wait on. The program takes time from Qt's timers; tests drive a manual
// clock, so waits of seconds take no time at all.
//
// Every time-out of a service is one of these: an operation settles a
// Pending, and the waiting coroutine races it against the clock. A result
// that arrives after the time ran out is dropped.

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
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
template <typename T>
class Pending : public std::enable_shared_from_this<Pending<T>> {
public:
    // The first call wins; later ones are ignored (a late answer).
    void settle(T outcome = {})
    {
        if (m_settled)
            return;
        m_settled = true;
        m_outcome = std::move(outcome);
        if (auto h = std::exchange(m_waiter, {}))
            h.resume();
    }
    bool settled() const { return m_settled; }
    const T &outcome() const { return m_outcome; }
    T takeOutcome() { return std::move(m_outcome); }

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

    Awaiter wait(WaitClock &clock, int ms) { return Awaiter(this->shared_from_this(), &clock, ms); }

private:
    bool m_settled = false;
    T m_outcome{};
    std::coroutine_handle<> m_waiter;
};

// Waits ms milliseconds of the clock.
QCoro::Task<void> sleepFor(WaitClock &clock, int ms);

namespace detail {
template <typename T>
QCoro::Task<void> settleWith(QCoro::Task<T> task, std::shared_ptr<Pending<std::optional<T>>> done)
{
    std::optional<T> value;
    try {
        value = co_await std::move(task);
    } catch (...) {
        // A task that throws counts as no result, like one that never answers.
    }
    done->settle(std::move(value));
}
} // namespace detail

// The task's result, or none when it did not finish within ms milliseconds
// (or threw). The task keeps running after a time-out; its late result is
// dropped. Callers name the task as a local and move it in (see the note on
// GCC 12 in tts_service.cpp).
template <typename T>
QCoro::Task<std::optional<T>> withTimeout(WaitClock &clock, int ms, QCoro::Task<T> task)
{
    auto done = std::make_shared<Pending<std::optional<T>>>();
    detail::settleWith<T>(std::move(task), done);
    if (!co_await done->wait(clock, ms))
        co_return std::nullopt;
    co_return done->takeOutcome();
}

} // namespace quorvel
