#pragma once
// Local notifications that the system delivers on a schedule, even while the
// program is not running. Implemented by a plugin, so it is plain C++: Qt
// value types only, no QObject crosses the library boundary.

#include <QCoroTask>
#include <QDateTime>
#include <QString>

namespace quorvel {

// How a scheduler operation ended; `error` says why when it failed.
struct SchedulerResult {
    bool ok = true;
    QString error;
    // For a failure the learner can act on: what to tell them (empty otherwise).
    QString learnerText;

    static SchedulerResult success() { return {}; }
    static SchedulerResult failure(QString why) { return {false, std::move(why), {}}; }
};

// One notification repeated every week on the same weekday and time of a
// named time zone.
struct WeeklyNotification {
    int id = 0;
    int weekday = 0;     // 0 = Sunday, 1 = Monday ... 6 = Saturday
    int hour = 0;        // 0-23
    int minute = 0;      // 0-59
    QString timeZone;    // IANA name the weekday and time are meant in
    QDateTime first;     // the first occurrence, in that zone
};

class NotificationScheduler {
public:
    virtual ~NotificationScheduler() = default;
    // Prepares the scheduler (and asks for permission where the platform has one).
    virtual QCoro::Task<SchedulerResult> initialize() = 0;
    // Replaces any notification scheduled under the same id.
    virtual QCoro::Task<SchedulerResult> scheduleWeekly(WeeklyNotification notification) = 0;
    virtual QCoro::Task<SchedulerResult> cancel(int id) = 0;
};

} // namespace quorvel
