#pragma once
// Helpers for tests that load the program's screens in an offscreen window.

#include "fakes/fakes.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>

namespace quorvel::uitest {

// Collects every QML warning so a test can fail on any of them.
struct QmlWarnings {
    QmlWarnings()
    {
        s_list = &list;
        s_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
            if (type == QtWarningMsg && (QByteArray(ctx.category) == "qml" || QByteArray(ctx.category) == "js"
                                          || msg.contains(QLatin1String(".qml"))))
                s_list->append(msg);
            if (s_previous)
                s_previous(type, ctx, msg);
        });
    }
    ~QmlWarnings() { qInstallMessageHandler(s_previous); }
    QStringList list;
    static inline QStringList *s_list = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};

inline void copyFixtureCourse(fakes::MemoryAssets &assets, const QString &dir)
{
    for (const char *f : {"s1.json", "season1.json", "s2.json", "season2.json", "scenes.json", "phonetics.json"}) {
        const QByteArray bytes = fakes::readFixture(dir + QLatin1String("/data/") + QLatin1String(f));
        if (!bytes.isEmpty())
            assets.files[QStringLiteral("assets/data/") + QLatin1String(f)] = bytes;
    }
}

inline bool isTextItem(QQuickItem *item)
{
    return QByteArray(item->metaObject()->className()).contains("Text");
}

// All texts shown under an item, depth first.
inline QStringList visibleTexts(QQuickItem *item)
{
    QStringList out;
    if (!item || !item->isVisible() || item->opacity() == 0)
        return out;
    const QVariant text = item->property("text");
    if (text.isValid() && !text.toString().isEmpty() && isTextItem(item))
        out << text.toString();
    for (QQuickItem *child : item->childItems())
        out << visibleTexts(child);
    return out;
}

// The first visible text item showing exactly this text.
inline QQuickItem *findText(QQuickItem *item, const QString &text)
{
    if (!item || !item->isVisible() || item->opacity() == 0)
        return nullptr;
    if (isTextItem(item) && item->property("text").toString() == text)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findText(child, text))
            return found;
    return nullptr;
}

// Processes events until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()> &condition, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// The first visible item whose property `name` reads `value` (a button by its
// tooltip, a field by its placeholder, …).
inline QQuickItem *findByProperty(QQuickItem *item, const char *name, const QString &value)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->property(name).toString() == value)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findByProperty(child, name, value))
            return found;
    return nullptr;
}

// A left click in the middle of an item, as the learner would make it.
// The first object of type T that an item under `item` holds (a view-model
// declared in a page or a delegate), searched along the visual tree, where
// list delegates hang.
template <typename T>
T *findModel(QQuickItem *item)
{
    if (!item)
        return nullptr;
    if (T *own = item->findChild<T *>(QString(), Qt::FindDirectChildrenOnly))
        return own;
    for (QQuickItem *child : item->childItems())
        if (T *found = findModel<T>(child))
            return found;
    return nullptr;
}

inline void click(QQuickWindow &window, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
}

// Clicks an item once it has stayed in place for a few frames: an item on a
// page that is still being laid out or moving moves under the pointer.
inline void clickWhenStill(QQuickWindow &window, QQuickItem *item)
{
    QPointF last(-1, -1);
    int still = 0;
    waitFor([&] {
        const QPointF now = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        still = now == last ? still + 1 : 0;
        last = now;
        QTest::qWait(16);
        return still >= 3;
    });
    click(window, item);
}

// Types text into the focused item, one key at a time.
inline void typeText(QQuickWindow &window, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, &window, c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
}

} // namespace quorvel::uitest
