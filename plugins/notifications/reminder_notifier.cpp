/*
 * Posts a single desktop notification over the session bus and waits for the user's answer.
 * postReminder subscribes to the server's ActionInvoked and NotificationClosed signals, asks for
 * the server's capabilities, sends Notify and, if the server supports actions, waits until the
 * action is chosen, the notification is closed or a timer runs out. All waiting uses the one
 * QEventLoop held by Answers; every D-Bus reply, server signal and the timer quit it, so each wait
 * re-checks its own condition after exec returns. quorvel_reminder_notifier_main runs this inside
 * a QCoreApplication, with an action that starts this program detached, and turns the outcome into
 * an exit code.
 */
#include "reminder_notifier.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QList>
#include <QProcess>
#include <QTimer>
#include <QVariantMap>
#include <cstdio>

namespace quorvel::notifications {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAction = QStringLiteral("default");

// Collects the server's answers; they may arrive before the id of our
// notification is known.
class Answers : public QObject {
    Q_OBJECT
public:
    // Pairs of notification id and action key, in arrival order; signals about other notifications
    // land here too and are filtered by id later.
    QList<QPair<uint, QString>> actions;
    QList<uint> closed;
    // Shared by await() and the final wait; any recorded answer quits it.
    QEventLoop loop;

public Q_SLOTS:
    void onAction(uint id, const QString &key)
    {
        actions.append({id, key});
        loop.quit();
    }
    void onClosed(uint id, uint)
    {
        closed.append(id);
        loop.quit();
    }
};

// Waits for a pending call without blocking the thread's event loop.
QDBusMessage await(const QDBusPendingCall &call, QEventLoop &loop)
{
    // Looping on isFinished() means a quit caused by a server signal resumes the wait instead of
    // returning before the reply has arrived.
    QDBusPendingCallWatcher watcher(call);
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    // The server's signals quit the loop too; they are kept for later.
    while (!watcher.isFinished())
        loop.exec();
    // On failure or after the 10000 ms call timeout this is an error message, so callers check its
    // type.
    return watcher.reply();
}

} // namespace

NotifierOutcome postReminder(QDBusConnection bus, const NotifierOptions &options)
{
    if (!bus.isConnected())
        return NotifierOutcome::NoServer;
    // Subscribed before any call is made, so an answer that arrives while Notify's reply is still
    // pending is already recorded.
    Answers answers;
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), &answers,
                SLOT(onAction(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), &answers,
                SLOT(onClosed(uint, uint)));

    const QDBusMessage caps = await(
        bus.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")),
                      10000),
        answers.loop);
    if (caps.type() != QDBusMessage::ReplyMessage)
        return NotifierOutcome::NoServer;
    // Actions are offered only when the first reply argument is a string list that contains
    // "actions".
    const bool withActions = !caps.arguments().isEmpty()
                             && caps.arguments().constFirst().toStringList().contains(QStringLiteral("actions"));

    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quorvel"));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
    // Notify's arguments in spec order: app name, replaces-id 0 (a new notification), icon,
    // summary, body, action key/label pairs, hints, and expire timeout -1 (the server's default).
    notify << options.appName << uint(0) << QStringLiteral("quorvel") << options.summary << options.body
           << (withActions ? QStringList{kAction, options.actionLabel} : QStringList{}) << hints << int(-1);
    const QDBusMessage posted = await(bus.asyncCall(notify, 10000), answers.loop);
    if (posted.type() != QDBusMessage::ReplyMessage || posted.arguments().isEmpty())
        return NotifierOutcome::NoServer;
    // The server's id for this notification; signals are matched against it.
    const uint id = posted.arguments().constFirst().toUInt();
    // Without actions nothing can be chosen, so there is nothing to wait for.
    if (!withActions)
        return NotifierOutcome::Posted;

    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &answers.loop, &QEventLoop::quit);
    // The timer's timeout only quits the loop; the check below then sees !isActive() and ends the
    // wait.
    limit.start(options.waitForAnswer);
    for (;;) {
        // Answers are checked before each exec, so an action recorded during the Notify wait is
        // handled at once.
        for (const auto &[nid, key] : std::as_const(answers.actions)) {
            if (nid == id && key == kAction) {
                // Take the notification away: the program is on its way.
                QDBusMessage close = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                                    QStringLiteral("CloseNotification"));
                close << id;
                bus.call(close, QDBus::NoBlock);
                // Opened only when openProgram is set and reports success.
                return options.openProgram && options.openProgram() ? NotifierOutcome::Opened
                                                                    : NotifierOutcome::OpenFailed;
            }
        }
        // A chosen action takes precedence, since it is checked first; otherwise a close or an
        // expired timer ends the wait.
        if (answers.closed.contains(id) || !limit.isActive())
            return NotifierOutcome::Closed;
        answers.loop.exec();
    }
}

} // namespace quorvel::notifications

extern "C" Q_DECL_EXPORT int quorvel_reminder_notifier_main(int argc, char **argv)
{
    using namespace quorvel::notifications;
    QCoreApplication app(argc, argv);
    NotifierOptions options;
    const QString program = QCoreApplication::applicationFilePath();
    // Starts this same executable, without arguments and detached, so it keeps running after the
    // notifier exits.
    options.openProgram = [program] { return QProcess::startDetached(program, {}); };
    const NotifierOutcome outcome = postReminder(QDBusConnection::sessionBus(), options);
    // Only NoServer gives exit code 1; OpenFailed is reported on stderr but still exits 0.
    if (outcome == NotifierOutcome::NoServer) {
        std::fprintf(stderr, "quorvel --remind: no notification server on the session bus\n");
        return 1;
    }
    if (outcome == NotifierOutcome::OpenFailed)
        std::fprintf(stderr, "quorvel --remind: could not start %s\n", qPrintable(program));
    return 0;
}

#include "reminder_notifier.moc"
