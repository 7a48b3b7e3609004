/*
 * Queues messages and shows them one at a time: a single-shot timer ends each one, and next takes
 * the queue's front or, when the queue is empty, clears the text and the showing flag; every
 * change emits currentChanged.
 */
#include "ui/transient_messages.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <utility>

namespace quorvel {

TransientMessages::TransientMessages()
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TransientMessages::next);
}

TransientMessages &TransientMessages::instance()
{
    static TransientMessages *m = new TransientMessages;
    return *m;
}

TransientMessages *TransientMessages::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void TransientMessages::show(const QString &text, int durationMs)
{
    // A duration of zero or less falls back to 4000 ms.
    m_queue.push_back({text, durationMs > 0 ? durationMs : kDefaultMs, {}, {}});
    if (!m_showing)
        next();
}

void TransientMessages::dismiss()
{
    m_timer.stop();
    next();
}

void TransientMessages::showNow(const QString &text, int durationMs, const QString &actionText,
                                std::function<void()> action)
{
    m_timer.stop();
    // The displaced message is not queued again; this one goes to the front, ahead of the waiting
    // ones.
    m_queue.push_front({text, durationMs > 0 ? durationMs : kDefaultMs, actionText, std::move(action)});
    next();
}

void TransientMessages::act()
{
    // Taken first: the action may show a message of its own.
    std::function<void()> action = std::exchange(m_action, {});
    dismiss();
    if (action)
        action();
}

void TransientMessages::next()
{
    m_actionText.clear();
    // Cleared first, so the empty-queue path leaves no earlier action behind.
    m_action = {};
    if (m_queue.empty()) {
        m_showing = false;
        m_text.clear();
        Q_EMIT currentChanged();
        return;
    }
    // Copied before pop_front, which destroys the queue's item.
    const Item item = m_queue.front();
    m_queue.pop_front();
    m_text = item.text;
    m_actionText = item.actionText;
    m_action = item.action;
    m_showing = true;
    m_timer.start(item.ms);
    Q_EMIT currentChanged();
}

} // namespace quorvel
