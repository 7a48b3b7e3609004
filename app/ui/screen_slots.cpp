/*
 * Keeps one process-wide map from slot name to QML URLs, filled by add and read by items; each
 * slot's list keeps the order of registration.
 */
#include "ui/screen_slots.h"

#include "ui/navigator.h"

#include <QHash>

namespace quorvel {

namespace {

QHash<QString, QList<QUrl>> &registry()
{
    static QHash<QString, QList<QUrl>> slots;
    return slots;
}

} // namespace

void ScreenSlots::add(const char *slot, const char *qmlFile)
{
    QList<QUrl> &items = registry()[QString::fromUtf8(slot)];
    const QUrl url = Navigator::moduleUrl(qmlFile);
    // Registering the same file twice for a slot keeps only its first place.
    if (!items.contains(url))
        items.append(url);
}

QList<QUrl> ScreenSlots::items(const char *slot)
{
    return registry().value(QString::fromUtf8(slot));
}

} // namespace quorvel
