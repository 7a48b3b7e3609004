/*
 * Keeps the weekly reminder's choice in memory, mirrors it to the preference store and turns it
 * into one weekly notification at the platform scheduler. load reads and clamps the stored values;
 * setEnabled and setTime change them, write all four back through _persist and then schedule or
 * cancel. Scheduling first passes _ensureInit, which prepares the scheduler once and caches
 * success. Any failure there or in scheduleWeekly clears m_supported, and no code here sets it
 * true again.
 */
#include "services/reminder_service.h"

#include "platform/preference_store.h"
#include "services/logging.h"

#include <QTimeZone>
#include <algorithm>

namespace quorvel {

namespace {

// Falls back to a fixed eight-hour offset only when the named zone cannot be built from the
// time-zone database.
QTimeZone reminderZone()
{
    const QTimeZone zone(ReminderService::kZone);
    // Shanghai has kept UTC+8 all year since 1991.
    return zone.isValid() ? zone : QTimeZone(8 * 3600);
}

} // namespace

ReminderService::ReminderService(Deps deps, QObject *parent) : QObject(parent), m_deps(std::move(deps)) {}

QString ReminderService::weekdayName(int day)
{
    static const char16_t *const names[] = {u"週日", u"週一", u"週二", u"週三", u"週四", u"週五", u"週六"};
    // Out-of-range days are clamped rather than rejected: 9 gives index 6 (週六) and -1 gives index
    // 0 (週日).
    return QString::fromUtf16(names[std::clamp(day, 0, 6)]);
}

QString ReminderService::timeLabel() const
{
    // Hour and minute are zero-padded to two digits, so day 3 at 9:05 reads 每週三 09:05.
    return QStringLiteral("每") + weekdayName(m_day) + QLatin1Char(' ')
           + QStringLiteral("%1:%2").arg(m_hour, 2, 10, QLatin1Char('0')).arg(m_minute, 2, 10, QLatin1Char('0'));
}

QDateTime ReminderService::_nextOccurrence(const QDateTime &now, int day, int hour, int minute)
{
    const QTimeZone zone = reminderZone();
    const QDateTime there = now.toTimeZone(zone);
    // Starts today at hour:minute in the reminder zone; each pass adds a day until the weekday
    // matches and the moment lies after now. Example: now Wednesday 21:00 there, day 0 at 20:00
    // walks Thursday, Friday, Saturday and stops at Sunday 20:00 after four steps. Now Sunday
    // 21:00 with the same setting walks seven days to the next Sunday, the longest case, so eight
    // passes suffice.
    QDateTime candidate(there.date(), QTime(hour, minute), zone);
    // Qt counts Monday 1 ... Sunday 7; the reminder counts Sunday 0.
    const int target = day == 0 ? 7 : day;
    for (int step = 0; step < 8; ++step) {
        // QDateTime compares instants, so the zone `now` was given in does not change the result.
        if (candidate.date().dayOfWeek() == target && candidate > now)
            break;
        candidate = candidate.addSecs(86400);
    }
    return candidate;
}

QDateTime ReminderService::_nextOccurrence() const
{
    return _nextOccurrence(m_deps.now(), m_day, m_hour, m_minute);
}

QCoro::Task<void> ReminderService::load()
{
    // Without a store the defaults stay (off, Sunday, 20:00), yet the service still counts as
    // loaded below.
    if (PreferenceStore *prefs = m_deps.prefs()) {
        // A value of another type counts as absent.
        m_enabled = prefs->tryGet<bool>(QString::fromLatin1(kOnKey)).value_or(false);
        // Stored values outside the ranges are clamped, e.g. a stored hour of 30 becomes 23;
        // nothing is written back or scheduled here.
        m_day = int(std::clamp<qint64>(prefs->tryGet<qint64>(QString::fromLatin1(kDayKey)).value_or(0), 0, 6));
        m_hour = int(std::clamp<qint64>(prefs->tryGet<qint64>(QString::fromLatin1(kHourKey)).value_or(20), 0, 23));
        m_minute = int(std::clamp<qint64>(prefs->tryGet<qint64>(QString::fromLatin1(kMinuteKey)).value_or(0), 0, 59));
    }
    m_loaded = true;
    Q_EMIT changed();
    co_return;
}

QCoro::Task<void> ReminderService::setEnabled(bool on)
{
    m_enabled = on;
    // The choice is stored before the scheduler is asked, so it is kept on even when scheduling
    // then fails; a failure does not turn m_enabled off.
    _persist();
    if (on)
        co_await _schedule();
    else
        co_await _cancel();
    Q_EMIT changed();
}

QCoro::Task<void> ReminderService::setTime(int day, int hour, int minute)
{
    // Same clamping as load: setTime(7, 24, 60) keeps 6, 23, 59.
    m_day = std::clamp(day, 0, 6);
    m_hour = std::clamp(hour, 0, 23);
    m_minute = std::clamp(minute, 0, 59);
    _persist();
    // While the reminder is off the new time is only stored; it reaches the scheduler at the next
    // setEnabled(true).
    if (m_enabled)
        co_await _schedule();
    Q_EMIT changed();
}

void ReminderService::_persist()
{
    PreferenceStore *prefs = m_deps.prefs();
    // Without a store nothing is written, while the in-memory values stay as just set.
    if (!prefs)
        return;
    prefs->setBool(QString::fromLatin1(kOnKey), m_enabled);
    prefs->setInt(QString::fromLatin1(kDayKey), m_day);
    prefs->setInt(QString::fromLatin1(kHourKey), m_hour);
    prefs->setInt(QString::fromLatin1(kMinuteKey), m_minute);
}

QCoro::Task<bool> ReminderService::_ensureInit()
{
    // Success is cached; a failure is not, so the next schedule tries again, though m_supported
    // has already gone false.
    if (m_initialized)
        co_return true;
    QString failure;
    if (!QTimeZone::isTimeZoneIdAvailable(kZone)) {
        failure = QStringLiteral("the time-zone database has no Asia/Shanghai");
    } else if (const auto scheduler = m_deps.scheduler ? m_deps.scheduler() : nullptr; !scheduler) {
        failure = QStringLiteral("no notification scheduler on this system");
    } else {
        const SchedulerResult result = co_await scheduler->initialize();
        if (result.ok) {
            m_initialized = true;
            co_return true;
        }
        failure = result.error;
    }
    qCInfo(lcReminder).noquote() << QStringLiteral("提醒初始化失敗：") + failure;
    m_supported = false;
    co_return false;
}

QCoro::Task<void> ReminderService::_schedule()
{
    if (!co_await _ensureInit())
        co_return;
    WeeklyNotification n;
    n.id = kNotificationId;
    n.weekday = m_day;
    n.hour = m_hour;
    n.minute = m_minute;
    n.timeZone = QString::fromLatin1(kZone);
    // The first firing comes from the stored day and time relative to the injected clock.
    n.first = _nextOccurrence();
    const auto scheduler = m_deps.scheduler();
    const SchedulerResult result = co_await scheduler->scheduleWeekly(std::move(n));
    if (!result.ok) {
        qCInfo(lcReminder).noquote() << QStringLiteral("提醒排程失敗：") + result.error;
        // A refused schedule also marks the service unsupported; changed is emitted here so
        // observers learn of it.
        m_supported = false;
        if (!result.learnerText.isEmpty() && m_deps.tell)
            m_deps.tell(result.learnerText);
        Q_EMIT changed();
    }
}

QCoro::Task<void> ReminderService::_cancel()
{
    // Cancelling skips _ensureInit and never touches m_supported; a failure is only logged.
    const auto scheduler = m_deps.scheduler ? m_deps.scheduler() : nullptr;
    if (!scheduler) {
        qCInfo(lcReminder).noquote() << QStringLiteral("提醒取消失敗：no notification scheduler on this system");
        co_return;
    }
    const SchedulerResult result = co_await scheduler->cancel(kNotificationId);
    if (!result.ok)
        qCInfo(lcReminder).noquote() << QStringLiteral("提醒取消失敗：") + result.error;
}

} // namespace quorvel
