#pragma once
// ReminderService: the weekly study reminder. Keeps the learner's choice
// (on/off, weekday, time) in the preference store and hands one weekly
// notification to the platform's scheduler. Reminder times are always meant
// in Asia/Shanghai, whatever the zone of the device. Where the scheduler
// cannot be prepared or refuses, the service says it is not supported for the
// rest of the run; the failure itself is only logged.

#include "platform/notification_scheduler.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace quorvel {

class PreferenceStore;

class ReminderService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool supported READ supported NOTIFY changed)
    Q_PROPERTY(int day READ day NOTIFY changed)
    Q_PROPERTY(int hour READ hour NOTIFY changed)
    Q_PROPERTY(int minute READ minute NOTIFY changed)
    Q_PROPERTY(QString timeLabel READ timeLabel NOTIFY changed)
public:
    static constexpr const char *kOnKey = "qv_remind_on";
    static constexpr const char *kDayKey = "qv_remind_day";
    static constexpr const char *kHourKey = "qv_remind_hour";
    static constexpr const char *kMinuteKey = "qv_remind_min";
    static constexpr const char *kZone = "Asia/Shanghai";
    // Every schedule replaces the one before under this id.
    static constexpr int kNotificationId = 1;

    struct Deps {
        std::function<PreferenceStore *()> prefs;
        // Absent where the platform has no scheduler.
        std::function<std::shared_ptr<NotificationScheduler>()> scheduler;
        std::function<QDateTime()> now;
        // Tells the learner of a failure they can act on; may be empty.
        std::function<void(const QString &)> tell;
    };

    explicit ReminderService(Deps deps, QObject *parent = nullptr);

    // "週日" ... "週六", index 0 (Sunday) to 6.
    static QString weekdayName(int day);
    // The first moment after `now` on weekday `day` at hour:minute in Asia/Shanghai.
    static QDateTime _nextOccurrence(const QDateTime &now, int day, int hour, int minute);
    QDateTime _nextOccurrence() const;

    QCoro::Task<void> load();
    QCoro::Task<void> setEnabled(bool on);
    QCoro::Task<void> setTime(int day, int hour, int minute);

    bool loaded() const { return m_loaded; }
    bool enabled() const { return m_enabled; }
    bool supported() const { return m_supported; }
    int day() const { return m_day; }
    int hour() const { return m_hour; }
    int minute() const { return m_minute; }
    // "每週日 20:00".
    QString timeLabel() const;

Q_SIGNALS:
    void changed();

private:
    void _persist();
    QCoro::Task<bool> _ensureInit();
    QCoro::Task<void> _schedule();
    QCoro::Task<void> _cancel();

    Deps m_deps;
    bool m_loaded = false;
    bool m_enabled = false;
    bool m_supported = true;
    bool m_initialized = false;
    int m_day = 0;
    int m_hour = 20;
    int m_minute = 0;
};

} // namespace quorvel
