// Weekly reminders on Windows: the Qt glue that adapts the Task Scheduler core
// (task_scheduler_core.h) to the platform's notification scheduler, and the
// notifier mode the task starts (quorvel --remind, reminder_balloon.h).

#include "platform/notification_scheduler.h"
#include "platform/platform_registry.h"
#include "reminder_balloon.h"
#include "task_scheduler_core.h"

#include <QCoreApplication>
#include <QDir>

namespace {

using quorvel::SchedulerResult;
using namespace quorvel::reminder::win32;

SchedulerResult resultOf(const TaskResult &r)
{
    return r.ok ? SchedulerResult::success() : SchedulerResult::failure(QString::fromStdWString(r.error));
}

class TaskSchedulerNotifications final : public quorvel::NotificationScheduler {
public:
    QCoro::Task<SchedulerResult> initialize() override { co_return resultOf(m_core.connect()); }

    QCoro::Task<SchedulerResult> scheduleWeekly(quorvel::WeeklyNotification notification) override
    {
        const QDateTime &first = notification.first;
        if (!first.isValid())
            co_return SchedulerResult::failure(QStringLiteral("no first occurrence"));
        WeeklyTask task;
        task.id = notification.id;
        task.year = first.date().year();
        task.month = first.date().month();
        task.day = first.date().day();
        task.hour = first.time().hour();
        task.minute = first.time().minute();
        task.utcOffsetMinutes = first.offsetFromUtc() / 60;
        task.weekday = first.date().dayOfWeek() % 7;  // Qt counts Monday 1 .. Sunday 7
        task.program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdWString();
        co_return resultOf(m_core.schedule(task));
    }

    QCoro::Task<SchedulerResult> cancel(int id) override { co_return resultOf(m_core.cancel(id)); }

private:
    TaskSchedulerCore m_core;
};

} // namespace

extern "C" Q_DECL_EXPORT void quorvel_register_notifications(quorvel::PlatformRegistrar *registrar)
{
    registrar->notifications = std::make_shared<TaskSchedulerNotifications>();
}

// quorvel --remind: shows the notification, opens the program when it is chosen.
extern "C" Q_DECL_EXPORT int quorvel_reminder_notifier_main(int, char **)
{
    return reminderNotifierMain();
}
