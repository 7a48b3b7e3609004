#pragma once
// The pages of the live classes, as routes. live/screens maps them to their pages.

#include <QObject>
#include <QString>

namespace quorvel {

// The room list; opened with no arguments.
struct LiveRoomListRoute {
    Q_GADGET
public:
};

// One class, opened from the room list with the tapped room's values.
struct LiveClassRoute {
    Q_GADGET
    Q_PROPERTY(QString classId MEMBER classId)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(bool isHost MEMBER isHost)
    Q_PROPERTY(QString scheduledAt MEMBER scheduledAt)
    Q_PROPERTY(bool hasScheduledAt MEMBER hasScheduledAt)
    Q_PROPERTY(QString status MEMBER status)
public:
    QString classId;
    QString title;
    bool isHost = false;
    QString scheduledAt;
    bool hasScheduledAt = false;
    QString status;
};

} // namespace quorvel
