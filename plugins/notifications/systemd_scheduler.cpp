/*
 * Keeps each reminder as a service and timer unit file named after its id in the user's unit
 * folder, and drives the systemd user manager through systemctl. Every systemctl call goes through
 * the private systemctl coroutine, which starts the process, bounds it with commandTimeout and
 * turns any failure into a SchedulerResult carrying text. initialize only checks that the manager
 * answers; scheduleWeekly writes both units and then reloads, enables and restarts the timer;
 * cancel disables the timer, removes the files and reloads. Each step is awaited before the next
 * one starts, so systemctl calls never overlap.
 */
#include "systemd_scheduler.h"

#include "systemd_units.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace quorvel::notifications {

namespace {

// QSaveFile replaces the target only on commit(), so a failed or short write returns false and
// leaves any existing unit as it was.
bool writeText(const QString &path, const QString &text)
{
    QSaveFile f(path);
    const QByteArray data = text.toUtf8();
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit();
}

} // namespace

SystemdScheduler::SystemdScheduler(Options options) : m_options(std::move(options)) {}

SystemdScheduler::Options SystemdScheduler::defaultOptions()
{
    Options o;
    // XDG_CONFIG_HOME counts only when it is absolute; when it is empty or relative, the folder
    // becomes ~/.config/systemd/user.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    o.unitDir = config + QStringLiteral("/systemd/user");
    // Empty when systemctl is not found on PATH; every systemctl() call then fails with "systemctl
    // not found".
    o.systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    o.program = QCoreApplication::applicationFilePath();
    return o;
}

QCoro::Task<SchedulerResult> SystemdScheduler::systemctl(QStringList arguments)
{
    if (m_options.systemctl.isEmpty())
        co_return SchedulerResult::failure(QStringLiteral("systemctl not found"));
    QProcess process;
    process.setProgram(m_options.systemctl);
    // --user addresses the per-user manager; --no-ask-password keeps systemctl from stopping at a
    // password prompt.
    process.setArguments(QStringList{QStringLiteral("--user"), QStringLiteral("--no-ask-password")} + arguments);
    // Merged channels put systemctl's error text into the output that becomes the failure message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    const int ms = int(m_options.commandTimeout.count());
    auto watcher = qCoro(process);
    const bool started = co_await watcher.start(QIODevice::ReadOnly, m_options.commandTimeout);
    if (!started)
        co_return SchedulerResult::failure(QStringLiteral("systemctl did not start: ") + process.errorString());
    // On timeout the process is killed and given up to one second to be reaped before the call is
    // reported as unanswered.
    if (!co_await watcher.waitForFinished(ms)) {
        process.kill();
        process.waitForFinished(1000);
        co_return SchedulerResult::failure(QStringLiteral("systemctl %1 did not answer").arg(arguments.join(' ')));
    }
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    // A crash or a non-zero exit fails with the output, or with "exit N" when there was none, e.g.
    // "systemctl enable quorvel-reminder-3.timer: exit 1".
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        co_return SchedulerResult::failure(QStringLiteral("systemctl %1: %2")
                                               .arg(arguments.join(' '),
                                                    output.isEmpty() ? QStringLiteral("exit %1").arg(process.exitCode())
                                                                     : output));
    co_return SchedulerResult::success();
}

QCoro::Task<SchedulerResult> SystemdScheduler::initialize()
{
    // The user manager answers only where it runs (not in containers or on
    // systems without systemd).
    const QStringList ask{QStringLiteral("show"), QStringLiteral("--property=Version")};
    // Any successful reply to this harmless query shows that the user manager is reachable.
    co_return co_await systemctl(ask);
}

QCoro::Task<SchedulerResult> SystemdScheduler::scheduleWeekly(WeeklyNotification n)
{
    const QString calendar = calendarExpression(n.weekday, n.hour, n.minute, n.timeZone);
    if (calendar.isEmpty())
        co_return SchedulerResult::failure(QStringLiteral("no calendar expression for the reminder time"));
    const QString service = serviceUnit(m_options.program);
    // This refusal also carries learnerText, the only failure in this class that does.
    if (service.isEmpty()) {
        SchedulerResult refused = SchedulerResult::failure(
            QStringLiteral("the program path cannot be written into a unit: ") + m_options.program);
        refused.learnerText = QStringLiteral("程式所在的路徑無法寫入系統的定時設定，未能設定每週提醒：")
                              + m_options.program;
        co_return refused;
    }
    const QString base = unitBaseName(n.id);
    // The folder is created first and then the service and the timer are written; any failure
    // stops before systemctl runs, and a file already written stays on disk.
    if (!QDir().mkpath(m_options.unitDir)
        || !writeText(m_options.unitDir + QLatin1Char('/') + base + QStringLiteral(".service"), service)
        || !writeText(m_options.unitDir + QLatin1Char('/') + base + QStringLiteral(".timer"), timerUnit(n.id, calendar)))
        co_return SchedulerResult::failure(QStringLiteral("cannot write the units to ") + m_options.unitDir);

    const QString timer = base + QStringLiteral(".timer");
    // restart: a running timer takes a changed time only this way.
    const QList<QStringList> steps{{QStringLiteral("daemon-reload")},
                                   {QStringLiteral("enable"), timer},
                                   {QStringLiteral("restart"), timer}};
    // Runs the steps in order and stops at the first failure, returning its result; daemon-reload
    // comes first so that the manager reads the new files before enable.
    for (const QStringList &step : steps) {
        const SchedulerResult r = co_await systemctl(step);
        if (!r.ok)
            co_return r;
    }
    co_return SchedulerResult::success();
}

QCoro::Task<SchedulerResult> SystemdScheduler::cancel(int id)
{
    const QString base = unitBaseName(id);
    const QString timerPath = m_options.unitDir + QLatin1Char('/') + base + QStringLiteral(".timer");
    const QString servicePath = m_options.unitDir + QLatin1Char('/') + base + QStringLiteral(".service");
    // With neither file on disk, cancel succeeds without calling systemctl, even where no manager
    // answers.
    if (!QFile::exists(timerPath) && !QFile::exists(servicePath))
        co_return SchedulerResult::success();
    const QStringList disable{QStringLiteral("disable"), QStringLiteral("--now"), base + QStringLiteral(".timer")};
    const SchedulerResult stopped = co_await systemctl(disable);
    // The units go even when the manager is unreachable: nothing fires once
    // it has re-read its folder.
    QFile::remove(timerPath);
    QFile::remove(servicePath);
    const QStringList reload{QStringLiteral("daemon-reload")};
    const SchedulerResult reloaded = co_await systemctl(reload);
    // A failed disable is reported in preference to the reload's result.
    co_return stopped.ok ? reloaded : stopped;
}

} // namespace quorvel::notifications
