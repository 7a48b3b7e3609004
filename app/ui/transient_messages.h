#pragma once
// Short messages at the bottom of the window. They queue: each is shown for its
// own duration (4 s unless the caller says otherwise), then the next.

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <deque>
#include <functional>

class QQmlEngine;
class QJSEngine;

namespace quorvel {

class TransientMessages : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Messages)
    QML_SINGLETON
    Q_PROPERTY(QString text READ text NOTIFY currentChanged)
    Q_PROPERTY(bool showing READ showing NOTIFY currentChanged)
    Q_PROPERTY(QString actionText READ actionText NOTIFY currentChanged)
public:
    static constexpr int kDefaultMs = 4000;

    static TransientMessages &instance();
    static TransientMessages *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void show(const QString &text, int durationMs = kDefaultMs);
    Q_INVOKABLE void dismiss();
    // Hides the message shown now and shows this one at once, with an action
    // button; the queue waits behind it.
    void showNow(const QString &text, int durationMs, const QString &actionText, std::function<void()> action);
    // The current message's action; the message goes away.
    Q_INVOKABLE void act();

    QString text() const { return m_text; }
    bool showing() const { return m_showing; }
    QString actionText() const { return m_actionText; }
    int currentDurationMs() const { return m_timer.interval(); }
    qsizetype queued() const { return qsizetype(m_queue.size()); }

Q_SIGNALS:
    void currentChanged();

private:
    TransientMessages();
    void next();

    struct Item {
        QString text;
        int ms;
        QString actionText;
        std::function<void()> action;
    };
    std::deque<Item> m_queue;
    QTimer m_timer;
    QString m_text;
    QString m_actionText;
    std::function<void()> m_action;
    bool m_showing = false;
};

} // namespace quorvel
