// The Linux notification plugin: the systemd units it writes (checked by
// systemd-analyze itself), what it asks systemctl, the "not supported" case,
// and the notifier mode on a private session bus with a stand-in
// notification server. Runs under dbus-run-session.

#include "fakes/fakes.h"
#include "reminder_notifier.h"
#include "systemd_scheduler.h"
#include "systemd_units.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace quorvel::notifications {
namespace {

using fakes::run;

// exitCode -1 means the tool did not start, timed out or crashed; output holds stdout and stderr
// merged.
struct Tool {
    int exitCode = -1;
    QString output;
};

Tool runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Ten seconds to start and thirty to finish; a timeout returns the default Tool, with exit
    // code -1 and no output.
    if (!p.waitForStarted(10000) || !p.waitForFinished(30000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool writeExecutable(const QString &path, const QByteArray &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return false;
    f.close();
    // Owner read, write and execute, enough for QProcess and systemd to run the file.
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(SystemdUnits, CalendarExpressionsAreWhatSystemdReads)
{
    // As the expected strings show, day runs from 0 for Sunday to 6 for Saturday; day 7, hour 24
    // and minute 60 are out of range.
    const struct {
        int day, hour, minute;
        const char *zone;
        const char *expression;   // empty: refused
    } cases[] = {
        {0, 20, 0, "Asia/Shanghai", "Sun *-*-* 20:00:00 Asia/Shanghai"},
        {3, 9, 30, "Asia/Shanghai", "Wed *-*-* 09:30:00 Asia/Shanghai"},
        {6, 23, 59, "Asia/Shanghai", "Sat *-*-* 23:59:00 Asia/Shanghai"},
        {1, 0, 5, "America/Argentina/Buenos_Aires", "Mon *-*-* 00:05:00 America/Argentina/Buenos_Aires"},
        {7, 9, 0, "Asia/Shanghai", ""},
        {3, 24, 0, "Asia/Shanghai", ""},
        {3, 9, 60, "Asia/Shanghai", ""},
        {3, 9, 0, "Asia/Shanghai\nExecStart=/bin/sh", ""},
        {3, 9, 0, "../etc", ""},
        {3, 9, 0, "", ""},
    };
    for (const auto &c : cases) {
        const QString e = calendarExpression(c.day, c.hour, c.minute, QString::fromUtf8(c.zone));
        EXPECT_EQ(e, QString::fromUtf8(c.expression)) << c.zone;
        if (e.isEmpty())
            continue;
        // Every accepted expression also goes through systemd-analyze calendar, and the normalized
        // form must equal it exactly, so the generated text is already canonical.
        const Tool t = runTool(QStringLiteral("systemd-analyze"), {QStringLiteral("calendar"), e});
        EXPECT_EQ(t.exitCode, 0) << t.output.toStdString();
        EXPECT_TRUE(t.output.contains(QStringLiteral("Normalized form: ") + e)) << t.output.toStdString();
    }
}

class SystemdSchedulerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Units go under a temporary config folder instead of the user's real one.
        unitDir_ = dir_.filePath(QStringLiteral("config/systemd/user"));
        log_ = dir_.filePath(QStringLiteral("systemctl.log"));
        failFile_ = dir_.filePath(QStringLiteral("systemctl.fail"));
        // Stands in for systemctl: records its arguments, fails on request.
        const QByteArray script = "#!/bin/sh\necho \"$@\" >> '" + log_.toUtf8() + "'\nif [ -f '" + failFile_.toUtf8()
                                  + "' ]; then cat '" + failFile_.toUtf8() + "'; exit 1; fi\nexit 0\n";
        ASSERT_TRUE(writeExecutable(dir_.filePath(QStringLiteral("systemctl")), script));
        // The program as the service starts it, in a folder whose name systemd
        // would otherwise take apart.
        const QString programDir = dir_.filePath(QStringLiteral("my apps/100% $HOME;x `a` #b & c* ~ 澄禾"));
        ASSERT_TRUE(QDir().mkpath(programDir));
        program_ = programDir + QStringLiteral("/quorvel");
        ASSERT_TRUE(writeExecutable(program_, "#!/bin/sh\nexit 0\n"));
    }

    SystemdScheduler::Options options() const
    {
        SystemdScheduler::Options o;
        o.unitDir = unitDir_;
        o.systemctl = dir_.filePath(QStringLiteral("systemctl"));
        o.program = program_;
        return o;
    }

    // One logged systemctl call per entry, with blank lines dropped.
    QStringList calls() const { return readText(log_).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    void failWith(const QByteArray &message)
    {
        QFile f(failFile_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(message);
    }

    // Weekday 3 is Wednesday, matching the Wed line checked in the timer.
    static WeeklyNotification wednesday()
    {
        WeeklyNotification n;
        n.id = 1;
        n.weekday = 3;
        n.hour = 9;
        n.minute = 30;
        n.timeZone = QStringLiteral("Asia/Shanghai");
        return n;
    }

    QTemporaryDir dir_;
    QString unitDir_, log_, failFile_, program_;
};

TEST_F(SystemdSchedulerTest, ScheduleWritesUnitsSystemdAcceptsAndStartsTheTimer)
{
    SystemdScheduler scheduler(options());
    EXPECT_TRUE(run(scheduler.initialize()).ok);
    const SchedulerResult r = run(scheduler.scheduleWeekly(wednesday()));
    ASSERT_TRUE(r.ok) << r.error.toStdString();

    const QString timer = unitDir_ + QStringLiteral("/quorvel-reminder-1.timer");
    const QString service = unitDir_ + QStringLiteral("/quorvel-reminder-1.service");
    const QString timerText = readText(timer);
    // Newlines on both sides tie each check to a whole line of the unit.
    EXPECT_TRUE(timerText.contains(QStringLiteral("\nOnCalendar=Wed *-*-* 09:30:00 Asia/Shanghai\n"))) << timerText.toStdString();
    EXPECT_TRUE(timerText.contains(QStringLiteral("\nPersistent=true\n")));
    EXPECT_TRUE(timerText.contains(QStringLiteral("\nWantedBy=timers.target\n")));
    EXPECT_TRUE(readText(service).contains(QStringLiteral(" --remind\n")));

    // systemd's own check: the calendar parses, the command is an executable
    // file (so the quoting of its path held), the timer has its service.
    const Tool verify = runTool(QStringLiteral("systemd-analyze"), {QStringLiteral("verify"), timer, service});
    EXPECT_EQ(verify.exitCode, 0) << verify.output.toStdString();
    // Any warning that names the units fails this check, even when verify exits 0.
    EXPECT_FALSE(verify.output.contains(QStringLiteral("quorvel-reminder"))) << verify.output.toStdString();

    // Order matters: the version query from initialize, then reload, enable and restart for the
    // one timer.
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("--user --no-ask-password show --property=Version"),
                                    QStringLiteral("--user --no-ask-password daemon-reload"),
                                    QStringLiteral("--user --no-ask-password enable quorvel-reminder-1.timer"),
                                    QStringLiteral("--user --no-ask-password restart quorvel-reminder-1.timer")}));

    // A new time replaces the old one in place.
    WeeklyNotification later = wednesday();
    later.weekday = 0;
    later.hour = 20;
    later.minute = 0;
    ASSERT_TRUE(run(scheduler.scheduleWeekly(later)).ok);
    EXPECT_TRUE(readText(timer).contains(QStringLiteral("\nOnCalendar=Sun *-*-* 20:00:00 Asia/Shanghai\n")));
    // Still two files: the timer for id 1 is rewritten in place, not joined by a second pair.
    EXPECT_EQ(QDir(unitDir_).entryList(QDir::Files).size(), 2);
}

TEST_F(SystemdSchedulerTest, AnUnverifiableUnitIsCaughtBySystemdAnalyze)
{
    // The check above would catch a path systemd does not read back as written.
    const QString service = dir_.filePath(QStringLiteral("broken.service"));
    QFile f(service);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The same program path written without quoting; systemd-analyze must reject it, which shows
    // that the verify check above can detect bad quoting.
    f.write(QStringLiteral("[Service]\nType=exec\nExecStart=%1 --remind\n").arg(program_).toUtf8());
    f.close();
    const Tool verify = runTool(QStringLiteral("systemd-analyze"), {QStringLiteral("verify"), service});
    EXPECT_NE(verify.exitCode, 0) << verify.output.toStdString();
}

TEST_F(SystemdSchedulerTest, CancelRemovesTheUnits)
{
    SystemdScheduler scheduler(options());
    ASSERT_TRUE(run(scheduler.scheduleWeekly(wednesday())).ok);
    // Clearing the log leaves only the cancel's calls to compare.
    QFile::remove(log_);
    const SchedulerResult r = run(scheduler.cancel(1));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(QDir(unitDir_).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("--user --no-ask-password disable --now quorvel-reminder-1.timer"),
                                    QStringLiteral("--user --no-ask-password daemon-reload")}));
    // Nothing scheduled: nothing to ask.
    QFile::remove(log_);
    // A second cancel finds no units and succeeds without running systemctl.
    EXPECT_TRUE(run(scheduler.cancel(1)).ok);
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(SystemdSchedulerTest, WithoutAUserManagerItIsNotSupported)
{
    // From here on, every call to the fake systemctl prints this message and exits 1.
    failWith("Failed to connect to bus: No medium found\n");
    SystemdScheduler scheduler(options());
    const SchedulerResult init = run(scheduler.initialize());
    EXPECT_FALSE(init.ok);
    EXPECT_TRUE(init.error.contains(QStringLiteral("Failed to connect to bus: No medium found"))) << init.error.toStdString();

    // A manager that refuses the timer: the failure and its reason come back.
    const SchedulerResult schedule = run(scheduler.scheduleWeekly(wednesday()));
    EXPECT_FALSE(schedule.ok);
    // The error names the systemctl step that failed.
    EXPECT_TRUE(schedule.error.contains(QStringLiteral("daemon-reload"))) << schedule.error.toStdString();
    // Cancel still takes the units away.
    EXPECT_FALSE(run(scheduler.cancel(1)).ok);
    EXPECT_TRUE(QDir(unitDir_).entryList(QDir::Files).isEmpty());

    SystemdScheduler::Options none = options();
    // An empty systemctl path also makes initialize fail.
    none.systemctl.clear();
    EXPECT_FALSE(run(SystemdScheduler(none).initialize()).ok);
}

TEST_F(SystemdSchedulerTest, AProgramPathSystemdCannotCarryIsRefusedWithAMessage)
{
    // Each name holds something a unit file cannot carry unchanged (a newline, quotes, a
    // backslash, an apostrophe, a tab) or is a path that is not normalized.
    for (const char *name : {"line\nbreak/quorvel", "say \"hi\"/quorvel", "back\\slash/quorvel", "it's/quorvel",
                             "tab\there/quorvel", "a//b/quorvel", "a/../quorvel", "a/./quorvel"}) {
        SystemdScheduler::Options o = options();
        o.program = dir_.path() + QLatin1Char('/') + QString::fromUtf8(name);
        const SchedulerResult r = run(SystemdScheduler(o).scheduleWeekly(wednesday()));
        EXPECT_FALSE(r.ok) << name;
        // The learner hears why, with the path.
        EXPECT_TRUE(r.learnerText.contains(QStringLiteral("未能設定每週提醒"))) << name;
        EXPECT_TRUE(r.learnerText.contains(o.program)) << name;
    }
    // Nor a relative one.
    SystemdScheduler::Options o = options();
    o.program = QStringLiteral("quorvel");
    EXPECT_FALSE(run(SystemdScheduler(o).scheduleWeekly(wednesday())).ok);
    // Refused paths write no unit and run no systemctl.
    EXPECT_TRUE(QDir(unitDir_).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(calls().isEmpty());
}

// A notification server on the private session bus: answers as scripted and
// records what it was asked.
class StandInServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // What the server does after answering Notify: invoke the default action, close the
    // notification, or stay silent.
    enum class Then { InvokeAction, Close, Nothing };

    // A separate named connection owns the well-known name, so calls made from the shared session
    // bus really cross the bus.
    explicit StandInServer(QStringList capabilities) : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-in"))), m_capabilities(std::move(capabilities))
    {
        m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots);
        m_registered = m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~StandInServer() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        // Releases the named connection, so the next test can register the name again.
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in"));
    }
    bool registered() const { return m_registered; }

    Then then = Then::Close;
    QStringList summaries, bodies, appNames;
    QList<QStringList> actions;
    QList<uint> closedByClient;

public Q_SLOTS:
    QStringList GetCapabilities() { return m_capabilities; }
    // Reference parameters become D-Bus output arguments, which is how Qt returns several values
    // from one method.
    QString GetServerInformation(QString &vendor, QString &version, QString &spec)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        spec = QStringLiteral("1.2");
        return QStringLiteral("stand-in");
    }
    uint Notify(const QString &app, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &acts, const QVariantMap &, int)
    {
        appNames << app;
        summaries << summary;
        bodies << body;
        actions << acts;
        // Ids start at 41 and grow with each Notify; the second call returns 42.
        const uint id = 40 + uint(summaries.size());
        // Answer after the reply is out, as a real server does.
        QTimer::singleShot(20, this, [this, id] {
            if (then == Then::InvokeAction)
                emitSignal(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
            else if (then == Then::Close)
                emitSignal(QStringLiteral("NotificationClosed"), {id, 2u});
        });
        return id;
    }
    void CloseNotification(uint id) { closedByClient << id; }

private:
    // Signals go out from the server's own connection with no destination, so every subscriber on
    // the bus receives them.
    void emitSignal(const QString &name, const QVariantList &args)
    {
        QDBusMessage m = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                    QStringLiteral("org.freedesktop.Notifications"), name);
        m.setArguments(args);
        m_bus.send(m);
    }
    QDBusConnection m_bus;
    QStringList m_capabilities;
    bool m_registered = false;
};

class Notifier : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs a session bus: run under dbus-run-session";
    }
};

TEST_F(Notifier, TheActionOpensTheProgram)
{
    StandInServer server({QStringLiteral("actions"), QStringLiteral("body")});
    ASSERT_TRUE(server.registered());
    server.then = StandInServer::Then::InvokeAction;
    int opened = 0;
    NotifierOptions o;
    // The return value of openProgram decides between Opened and OpenFailed.
    o.openProgram = [&opened] {
        ++opened;
        return true;
    };
    EXPECT_EQ(postReminder(QDBusConnection::sessionBus(), o), NotifierOutcome::Opened);
    EXPECT_EQ(opened, 1);
    // The default summary and body of NotifierOptions must reach the server unchanged.
    EXPECT_EQ(server.summaries, QStringList{o.summary});
    EXPECT_EQ(server.bodies, QStringList{o.body});
    EXPECT_EQ(server.appNames, QStringList{QStringLiteral("澄禾")});
    // The action list pairs the key default with its visible label.
    EXPECT_EQ(server.actions, (QList<QStringList>{{QStringLiteral("default"), QStringLiteral("打開澄禾")}}));

    // A program that does not start is reported as such.
    o.openProgram = [] { return false; };
    EXPECT_EQ(postReminder(QDBusConnection::sessionBus(), o), NotifierOutcome::OpenFailed);
}

TEST_F(Notifier, DismissedOrUnansweredItEnds)
{
    StandInServer server({QStringLiteral("actions")});
    ASSERT_TRUE(server.registered());
    int opened = 0;
    NotifierOptions o;
    // Counts every call; opened staying at 0 shows that neither a close nor silence opens the
    // program.
    o.openProgram = [&opened] { return ++opened > 0; };
    server.then = StandInServer::Then::Close;
    EXPECT_EQ(postReminder(QDBusConnection::sessionBus(), o), NotifierOutcome::Closed);
    server.then = StandInServer::Then::Nothing;
    // With no answer, the wait ends after 300 ms and the result still counts as Closed.
    o.waitForAnswer = std::chrono::milliseconds(300);
    EXPECT_EQ(postReminder(QDBusConnection::sessionBus(), o), NotifierOutcome::Closed);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(server.summaries.size(), 2);
}

TEST_F(Notifier, AServerWithoutActionsGetsAPlainNotification)
{
    StandInServer server({QStringLiteral("body")});
    ASSERT_TRUE(server.registered());
    server.then = StandInServer::Then::Nothing;
    NotifierOptions o;
    EXPECT_EQ(postReminder(QDBusConnection::sessionBus(), o), NotifierOutcome::Posted);
    // Exactly one notification with an empty action list, because the server did not list the
    // actions capability.
    EXPECT_EQ(server.actions, QList<QStringList>{QStringList{}});
}

TEST_F(Notifier, NoServerNoNotification)
{
    NotifierOptions o;
    // No server has been created, so nothing owns the notifications name.
    EXPECT_EQ(postReminder(QDBusConnection::sessionBus(), o), NotifierOutcome::NoServer);
}

TEST_F(Notifier, TheProgramsRemindModePostsAndEnds)
{
    // The path of the built program, fixed when the tests are built.
    const QString program = QStringLiteral(QUORVEL_PROGRAM);
    ASSERT_TRUE(QFile::exists(program)) << "build the quorvel target first";
    StandInServer server({QStringLiteral("actions"), QStringLiteral("body")});
    ASSERT_TRUE(server.registered());
    server.then = StandInServer::Then::Close;
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    // The display variables are removed, so the run shows that the remind mode needs no graphical
    // session.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, {QStringLiteral("--remind")});
    ASSERT_TRUE(p.waitForStarted(10000));
    // The stand-in lives on this thread: keep its events flowing while waiting.
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    // The loop ends when the process finishes or after twenty seconds, whichever comes first.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    // Skips the loop if the process has already ended, since finished will not be emitted again.
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    ASSERT_EQ(p.state(), QProcess::NotRunning) << p.readAll().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    EXPECT_EQ(server.appNames, QStringList{QStringLiteral("澄禾")});
    // Only the first action key is checked here.
    EXPECT_EQ(server.actions.value(0).value(0), QStringLiteral("default"));
}

} // namespace
} // namespace quorvel::notifications

#include "test_notifications.moc"
