#pragma once
// The pages of the course screens, as routes: each one's properties are the
// page's arguments (its `required property` members, by the same names).
// Any screen may open them; screens/routes.cpp maps them to their pages.

#include <QObject>
#include <QString>

namespace quorvel {

struct SeasonRoute {
    Q_GADGET
    Q_PROPERTY(QString seasonId MEMBER seasonId)
public:
    QString seasonId;
};

struct LessonRoute {
    Q_GADGET
    Q_PROPERTY(QString seasonId MEMBER seasonId)
    Q_PROPERTY(int week MEMBER week)
public:
    QString seasonId;
    int week = 0;  // the week number, as weekByStart finds it
};

// The full-screen course search; it takes no arguments.
struct SearchRoute {
    Q_GADGET
};

// The scene bank; it takes no arguments.
struct SceneBankRoute {
    Q_GADGET
};

// "檢查更新": no arguments.
struct UpdateRoute {
    Q_GADGET
};

// The read-aloud engine guide: no arguments.
struct TtsGuideRoute {
    Q_GADGET
};

} // namespace quorvel
