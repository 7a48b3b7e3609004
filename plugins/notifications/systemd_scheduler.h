#pragma once
// Weekly notifications as systemd user timers. Where no systemd user manager
// answers, initialize() fails and the reminder says it is not supported.

#include "platform/notification_scheduler.h"

#include <QStringList>
#include <chrono>

namespace quorvel::notifications {

class SystemdScheduler final : public NotificationScheduler {
public:
    struct Options {
        QString unitDir;      // the user's unit folder
        QString systemctl;    // the systemctl program
        QString program;      // absolute path of the program whose notifier the service runs
        std::chrono::milliseconds commandTimeout{15000};
    };

    explicit SystemdScheduler(Options options);
    // The user's own unit folder, the system's systemctl and this program.
    static Options defaultOptions();

    QCoro::Task<SchedulerResult> initialize() override;
    QCoro::Task<SchedulerResult> scheduleWeekly(WeeklyNotification notification) override;
    QCoro::Task<SchedulerResult> cancel(int id) override;

private:
    // Runs systemctl --user with the arguments; a failure says why.
    QCoro::Task<SchedulerResult> systemctl(QStringList arguments);
    Options m_options;
};

} // namespace quorvel::notifications
