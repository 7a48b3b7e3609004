#pragma once
// Short messages at the bottom of the window. They queue: each is shown for its
// own duration (4 s unless the caller says otherwise), then the next.

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <deque>

class QQmlEngine;
class QJSEngine;

namespace quorvel {

class TransientMessages : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Messages)
    QML_SINGLETON
    Q_PROPERTY(QString text READ text NOTIFY currentChanged)
    Q_PROPERTY(bool showing READ showing NOTIFY currentChanged)
public:
    static constexpr int kDefaultMs = 4000;

    static TransientMessages &instance();
    static TransientMessages *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void show(const QString &text, int durationMs = kDefaultMs);
    Q_INVOKABLE void dismiss();

    QString text() const { return m_text; }
    bool showing() const { return m_showing; }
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
    };
    std::deque<Item> m_queue;
    QTimer m_timer;
    QString m_text;
    bool m_showing = false;
};

} // namespace quorvel
