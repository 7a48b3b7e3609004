#pragma once
// The program's notifier mode (quorvel --remind), started by the reminder's
// systemd timer: posts one freedesktop notification over D-Bus whose action
// opens the program, waits until the notification is answered or closed,
// and ends. No window, no display needed.

#include <QDBusConnection>
#include <QString>
#include <chrono>
#include <functional>

namespace quorvel::notifications {

struct NotifierOptions {
    QString appName = QStringLiteral("澄禾");
    QString summary = QStringLiteral("每週學習提醒");
    QString body = QStringLiteral("這週的課在等你，抽十分鐘讀一讀吧。");
    QString actionLabel = QStringLiteral("打開澄禾");
    // Starts the program; false when it could not be started.
    std::function<bool()> openProgram;
    // How long the action stays usable before the notifier gives up waiting.
    std::chrono::milliseconds waitForAnswer = std::chrono::hours(12);
};

enum class NotifierOutcome {
    Opened,        // the action was chosen and the program started
    OpenFailed,    // the action was chosen but the program did not start
    Closed,        // dismissed, expired, or the wait ran out
    Posted,        // the server has no actions: posted, nothing to wait for
    NoServer,      // no bus or no notification server
};

// Must run on a thread with an event loop (it spins its own while waiting).
NotifierOutcome postReminder(QDBusConnection bus, const NotifierOptions &options);

} // namespace quorvel::notifications

// The notifier's main: exit code 0 once the notification was posted, 1 when it
// could not be.
extern "C" int quorvel_reminder_notifier_main(int argc, char **argv);
