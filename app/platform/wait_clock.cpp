/*
 * Runs one-shot callbacks on precise Qt timers owned by the clock's context object, each keyed by
 * a rising id so it can be cancelled; sleepFor waits on a Pending that nothing settles, so only
 * the time-out resumes it.
 */
#include "platform/wait_clock.h"

#include <QTimer>
#include <algorithm>

namespace quorvel {

QtWaitClock::~QtWaitClock() = default;

quint64 QtWaitClock::after(int ms, std::function<void()> fn)
{
    const quint64 id = ++m_next;
    auto *timer = new QTimer(&m_context);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, &m_context, [this, id, timer, fn = std::move(fn)] {
        // The entry goes before fn runs, so cancelling this id from inside fn finds nothing.
        m_timers.remove(id);
        timer->deleteLater();
        fn();
    });
    m_timers.insert(id, timer);
    timer->start(std::max(ms, 0));
    return id;
}

void QtWaitClock::cancel(quint64 id)
{
    if (QTimer *t = m_timers.take(id)) {
        t->stop();
        t->deleteLater();
    }
}

QCoro::Task<void> sleepFor(WaitClock &clock, int ms)
{
    auto never = std::make_shared<Pending<bool>>();
    co_await never->wait(clock, ms);
}

} // namespace quorvel
