// The weekly reminder: the next occurrence in Asia/Shanghai whatever the
// device's zone, the stored choice, and what the scheduler is asked and how
// its failures show.

#include "fakes/fakes.h"
#include "services/reminder_service.h"

#include <QSignalSpy>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace quorvel {
namespace {

using fakes::run;

// Splits "YYYY-MM-DDTHH:MM:SS" at fixed positions: the first 10 characters are the date and
// everything from index 11 the time, both placed in the named IANA zone.
QDateTime at(const char *iso, const char *zone)
{
    return QDateTime(QDate::fromString(QString::fromLatin1(iso).left(10), Qt::ISODate),
                     QTime::fromString(QString::fromLatin1(iso).mid(11), Qt::ISODate), QTimeZone(zone));
}

// Runs with the process's own time zone set to `zone`, then restores it.
class DeviceZone {
public:
    // Records whether TZ was set, and its old value, before overwriting it, so the destructor can
    // restore the exact prior state; tzset() makes the C library re-read TZ at once.
    explicit DeviceZone(const char *zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~DeviceZone()
    {
        // A TZ that was unset before is unset again rather than left holding an empty value.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

TEST(ReminderNextOccurrence, IsTheFirstMatchingMomentAfterNowInShanghai)
{
    // 2026-12-16 is a Wednesday.
    const struct {
        const char *what;
        const char *now;
        const char *nowZone;
        const char *deviceZone;
        // Days count 0 for Sunday to 6 for Saturday: 3 is Wednesday 2026-12-16 and 0 the Sunday
        // after it, 2026-12-20.
        int day, hour, minute;
        const char *expectedShanghai;
    } cases[] = {
        {"later today", "2026-12-16T09:00:00", "Asia/Shanghai", "Asia/Shanghai", 3, 9, 30, "2026-12-16T09:30:00"},
        {"earlier today", "2026-12-16T09:00:00", "Asia/Shanghai", "Asia/Shanghai", 3, 8, 0, "2026-12-23T08:00:00"},
        {"exactly now", "2026-12-16T09:00:00", "Asia/Shanghai", "Asia/Shanghai", 3, 9, 0, "2026-12-23T09:00:00"},
        {"a second ago", "2026-12-16T09:00:01", "Asia/Shanghai", "Asia/Shanghai", 3, 9, 0, "2026-12-23T09:00:00"},
        {"coming Sunday", "2026-12-16T09:00:00", "Asia/Shanghai", "Asia/Shanghai", 0, 20, 0, "2026-12-20T20:00:00"},
        {"tomorrow", "2026-12-16T09:00:00", "Asia/Shanghai", "Asia/Shanghai", 4, 0, 0, "2026-12-17T00:00:00"},
        {"end of week", "2026-12-19T23:59:00", "Asia/Shanghai", "Asia/Shanghai", 6, 23, 59, "2026-12-26T23:59:00"},
        {"across the year", "2026-12-31T21:00:00", "Asia/Shanghai", "Asia/Shanghai", 5, 8, 0, "2027-01-01T08:00:00"},
        // Tuesday evening in New York is already Wednesday morning in Shanghai.
        {"device in New York", "2026-12-15T20:00:00", "America/New_York", "America/New_York", 3, 9, 30,
         "2026-12-16T09:30:00"},
        {"device in UTC", "2026-12-16T01:00:00", "UTC", "UTC", 3, 9, 30, "2026-12-16T09:30:00"},
        // Berlin moves its clocks on 2027-03-28; Shanghai does not.
        {"device zone changing its clocks", "2027-03-28T01:30:00", "Europe/Berlin", "Europe/Berlin", 0, 20, 0,
         "2027-03-28T20:00:00"},
        {"just after the change", "2027-03-28T03:30:00", "Europe/Berlin", "Europe/Berlin", 3, 9, 0,
         "2027-03-31T09:00:00"},
        {"device in Kathmandu", "2026-12-16T06:44:00", "Asia/Kathmandu", "Asia/Kathmandu", 3, 9, 0,
         "2026-12-16T09:00:00"},
        {"device in Kathmandu, a minute late", "2026-12-16T06:46:00", "Asia/Kathmandu", "Asia/Kathmandu", 3, 9, 0,
         "2026-12-23T09:00:00"},
    };
    // The DeviceZone lives for one iteration, so each case runs under its own TZ and the old one
    // is back before the next. "exactly now" moving to the next week shows the result must be
    // strictly after now.
    for (const auto &c : cases) {
        DeviceZone device(c.deviceZone);
        // In Kathmandu (UTC+5:45), 06:44 is 00:59 UTC, which is 08:59 in Shanghai (UTC+8), one
        // minute before Wednesday 09:00; at 06:46 it is already 09:01, so the answer is a week
        // later.
        const QDateTime next = ReminderService::_nextOccurrence(at(c.now, c.nowZone), c.day, c.hour, c.minute);
        EXPECT_EQ(next, at(c.expectedShanghai, "Asia/Shanghai")) << c.what << ": " << next.toString(Qt::ISODate).toStdString();
        // The zone of the result is checked too, so the right instant carried in another zone
        // would still fail.
        EXPECT_EQ(next.timeZone().id(), QByteArray("Asia/Shanghai")) << c.what;
    }
}

TEST(ReminderNextOccurrence, EightInTheEveningInShanghaiIsNoonUtc)
{
    // Los Angeles in December is UTC-8: 10:00 there is 18:00 UTC, which is Wednesday 02:00 in
    // Shanghai, and 20:00 that evening in Shanghai is 12:00 UTC.
    DeviceZone device("America/Los_Angeles");
    // Tuesday 10:00 in Los Angeles is Wednesday 02:00 in Shanghai.
    const QDateTime next =
        ReminderService::_nextOccurrence(at("2026-12-15T10:00:00", "America/Los_Angeles"), 3, 20, 0);
    EXPECT_EQ(next.toUTC(), QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC));
}

// The service is given the preference store, the scheduler, a fixed now of Wednesday 2026-12-16
// 09:00 in Shanghai, and a sink that collects text meant for the learner in told_.
class ReminderServiceTest : public ::testing::Test {
protected:
    ReminderServiceTest()
        : service_({[this] { return &prefs_; },
                    [this] { return scheduler_; },
                    [] { return at("2026-12-16T09:00:00", "Asia/Shanghai"); },
                    [this](const QString &text) { told_ << text; }})
    {
    }

    // The diagnostic lines of the reminder.
    static QStringList &logged()
    {
        // A function-local static because the message handler is a lambda without captures and
        // cannot reach the fixture; SetUp empties it before each test.
        static QStringList lines;
        return lines;
    }
    void SetUp() override
    {
        logged().clear();
        // Collects only messages in the quorvel.reminder category and does not pass any message
        // on; the previous handler is saved so TearDown can put it back.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &ctx, const QString &msg) {
            if (QByteArray(ctx.category) == "quorvel.reminder")
                logged() << msg;
        });
    }
    void TearDown() override { qInstallMessageHandler(m_previous); }

    fakes::FakePlatform platform_;
    fakes::MemoryPreferenceStore prefs_;
    QStringList told_;
    // The provider returns this pointer each time it is asked, so resetting it leaves the service
    // with no scheduler.
    std::shared_ptr<fakes::FakeNotificationScheduler> scheduler_ = std::make_shared<fakes::FakeNotificationScheduler>();
    ReminderService service_;
    QtMessageHandler m_previous = nullptr;
};

TEST_F(ReminderServiceTest, NothingStoredMeansOffThenSundayAtEight)
{
    // Created before load so the one change signal from loading is counted.
    QSignalSpy changed(&service_, &ReminderService::changed);
    EXPECT_FALSE(service_.loaded());
    run(service_.load());
    EXPECT_TRUE(service_.loaded());
    EXPECT_FALSE(service_.enabled());
    EXPECT_TRUE(service_.supported());
    EXPECT_EQ(changed.count(), 1);

    // With nothing stored, enabling uses Sunday 20:00 and writes all four keys, not just the
    // enabled flag.
    run(service_.setEnabled(true));
    EXPECT_EQ(service_.timeLabel(), QStringLiteral("每週日 20:00"));
    EXPECT_EQ(prefs_.getBool(QStringLiteral("qv_remind_on")), true);
    EXPECT_EQ(prefs_.getInt(QStringLiteral("qv_remind_day")), 0);
    EXPECT_EQ(prefs_.getInt(QStringLiteral("qv_remind_hour")), 20);
    EXPECT_EQ(prefs_.getInt(QStringLiteral("qv_remind_min")), 0);
    ASSERT_EQ(scheduler_->scheduled.size(), 1);
    const WeeklyNotification &n = scheduler_->scheduled.first();
    EXPECT_EQ(n.id, ReminderService::kNotificationId);
    EXPECT_EQ(n.weekday, 0);
    EXPECT_EQ(n.hour, 20);
    EXPECT_EQ(n.minute, 0);
    EXPECT_EQ(n.timeZone, QStringLiteral("Asia/Shanghai"));
    // From the fixed now, Wednesday 09:00, the next Sunday 20:00 is four days later.
    EXPECT_EQ(n.first, at("2026-12-20T20:00:00", "Asia/Shanghai"));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ReminderServiceTest, TheStoredChoiceIsReadBackAndOutOfRangeValuesClamped)
{
    prefs_.setBool(QStringLiteral("qv_remind_on"), true);
    prefs_.setInt(QStringLiteral("qv_remind_day"), 3);
    prefs_.setInt(QStringLiteral("qv_remind_hour"), 8);
    prefs_.setInt(QStringLiteral("qv_remind_min"), 5);
    run(service_.load());
    EXPECT_TRUE(service_.enabled());
    // Day 3 gives the Wednesday label, and the minute is written with two digits.
    EXPECT_EQ(service_.timeLabel(), QStringLiteral("每週三 08:05"));
    // Loading alone schedules nothing.
    EXPECT_TRUE(scheduler_->scheduled.isEmpty());

    prefs_.setInt(QStringLiteral("qv_remind_day"), 12);
    prefs_.setInt(QStringLiteral("qv_remind_hour"), -4);
    prefs_.setString(QStringLiteral("qv_remind_min"), QStringLiteral("half past"));
    // Day 12 clamps to 6 and hour -4 to 0, while a minute and a flag stored as strings are read as
    // 0 and off rather than parsed.
    prefs_.setString(QStringLiteral("qv_remind_on"), QStringLiteral("yes"));
    run(service_.load());
    EXPECT_FALSE(service_.enabled());
    EXPECT_EQ(service_.timeLabel(), QStringLiteral("每週六 00:00"));
}

TEST_F(ReminderServiceTest, SetTimeClampsStoresAndReschedulesWhenOn)
{
    run(service_.load());
    // Each part is clamped on its own (9 to 6, 25 to 23, 70 to 59), and the clamped values are
    // what gets stored.
    run(service_.setTime(9, 25, 70));
    EXPECT_EQ(service_.day(), 6);
    EXPECT_EQ(service_.hour(), 23);
    EXPECT_EQ(service_.minute(), 59);
    EXPECT_EQ(prefs_.getInt(QStringLiteral("qv_remind_day")), 6);
    EXPECT_EQ(prefs_.getInt(QStringLiteral("qv_remind_hour")), 23);
    EXPECT_EQ(prefs_.getInt(QStringLiteral("qv_remind_min")), 59);
    EXPECT_EQ(service_.timeLabel(), QStringLiteral("每週六 23:59"));
    // Off: nothing is scheduled.
    EXPECT_TRUE(scheduler_->scheduled.isEmpty());

    // Negative values clamp to the bottom of each range: Sunday at 00:00.
    run(service_.setTime(-2, -1, -9));
    EXPECT_EQ(service_.timeLabel(), QStringLiteral("每週日 00:00"));

    run(service_.setEnabled(true));
    run(service_.setTime(3, 9, 30));
    // Enabling schedules once and the new time schedules again, so there are two schedule calls
    // but only one active entry, because both use kNotificationId.
    ASSERT_EQ(scheduler_->scheduled.size(), 2);
    // The new time replaced the old one under the same id.
    ASSERT_EQ(scheduler_->active.size(), 1);
    EXPECT_EQ(scheduler_->active.value(ReminderService::kNotificationId).first, at("2026-12-16T09:30:00", "Asia/Shanghai"));
    // The scheduler is initialised once, although it is asked to schedule twice.
    EXPECT_EQ(scheduler_->initCalls, 1);

    run(service_.setEnabled(false));
    // Disabling cancels under the same id and stores false.
    EXPECT_EQ(scheduler_->cancelled, QList<int>{ReminderService::kNotificationId});
    EXPECT_TRUE(scheduler_->active.isEmpty());
    EXPECT_EQ(prefs_.getBool(QStringLiteral("qv_remind_on")), false);
}

TEST_F(ReminderServiceTest, ASchedulerThatCannotStartMakesTheReminderUnsupported)
{
    scheduler_->failInit = QStringLiteral("Failed to connect to bus: No medium found");
    run(service_.load());
    // Created after load so only the signals from enabling are counted.
    QSignalSpy changed(&service_, &ReminderService::changed);
    run(service_.setEnabled(true));
    EXPECT_FALSE(service_.supported());
    // The failure makes the reminder unsupported but does not undo the learner's choice.
    EXPECT_TRUE(service_.enabled());
    // The choice stays stored.
    EXPECT_EQ(prefs_.getBool(QStringLiteral("qv_remind_on")), true);
    EXPECT_TRUE(scheduler_->scheduled.isEmpty());
    EXPECT_GE(changed.count(), 1);
    // The reason is logged once, after a fixed prefix, in the reminder category.
    EXPECT_EQ(logged(), QStringList{QStringLiteral("提醒初始化失敗：Failed to connect to bus: No medium found")});
}

TEST_F(ReminderServiceTest, NoSchedulerAtAllIsUnsupportedToo)
{
    // With no scheduler at all, the service takes the same path as a failed initialisation.
    scheduler_.reset();
    run(service_.load());
    run(service_.setEnabled(true));
    EXPECT_FALSE(service_.supported());
    ASSERT_EQ(logged().size(), 1);
    // Only the prefix is checked; the text after it is not.
    EXPECT_TRUE(logged().first().startsWith(QStringLiteral("提醒初始化失敗：")));
}

TEST_F(ReminderServiceTest, AScheduleFailureIsUnsupportedButACancelFailureIsOnlyLogged)
{
    run(service_.load());
    // A cancel failure leaves supported true and only adds a log line.
    scheduler_->failCancel = QStringLiteral("unit busy");
    run(service_.setEnabled(true));
    run(service_.setEnabled(false));
    EXPECT_TRUE(service_.supported());
    EXPECT_EQ(logged(), QStringList{QStringLiteral("提醒取消失敗：unit busy")});

    scheduler_->failSchedule = QStringLiteral("Access denied");
    QSignalSpy changed(&service_, &ReminderService::changed);
    // A schedule failure makes the reminder unsupported; with no learner text from the scheduler,
    // nothing reaches told_.
    run(service_.setEnabled(true));
    EXPECT_FALSE(service_.supported());
    EXPECT_EQ(logged().last(), QStringLiteral("提醒排程失敗：Access denied"));
    EXPECT_EQ(changed.count(), 2);   // once for the failure, once for the change
    EXPECT_TRUE(told_.isEmpty());    // nothing the learner can act on
}

TEST_F(ReminderServiceTest, AFailureTheLearnerCanActOnIsToldToThem)
{
    run(service_.load());
    scheduler_->failSchedule = QStringLiteral("the program path cannot be written into a unit");
    // When the scheduler supplies learner text with the failure, exactly that text is passed to
    // the sink, unchanged.
    scheduler_->failScheduleLearnerText = QStringLiteral("程式所在的路徑無法寫入系統的定時設定，未能設定每週提醒：/x'y");
    run(service_.setEnabled(true));
    EXPECT_FALSE(service_.supported());
    EXPECT_EQ(told_, QStringList{scheduler_->failScheduleLearnerText});
}

} // namespace
} // namespace quorvel
