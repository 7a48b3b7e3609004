// Check-in records, the weekly figures and the garden.
#include "course_builder.h"
#include "fakes/fakes.h"
#include "records/app_state.h"
#include "records/weekly_logic.h"

#include <QTimeZone>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <time.h>

using namespace quorvel;
using namespace quorvel::testing;

namespace {

// Runs a test body in a given local time zone and restores the previous one.
class LocalZone {
public:
    explicit LocalZone(const char *tz) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~LocalZone()
    {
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

QDateTime local(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

class WeeklyTest : public ::testing::Test {
protected:
    std::unique_ptr<AppState> load(std::shared_ptr<const Library> lib)
    {
        auto s = AppState::load(prefs, std::move(lib), std::make_shared<const Phonetics>());
        s->now = [this] { return clock; };
        return s;
    }
    // Saves check-in days 1..n of a lesson, one millisecond apart.
    void punch(AppState &s, const QString &season, int week, int n)
    {
        for (int d = 1; d <= n; ++d) {
            ++clock;
            s.savePunch(season, week, d, {QStringLiteral("x")});
        }
    }

    fakes::MemoryPreferenceStore prefs;
    LocalZone zone{"Europe/Berlin"};
    qint64 clock = local(2026, 12, 17, 9).toMSecsSinceEpoch();  // a Thursday
};

} // namespace

TEST_F(WeeklyTest, SavingADayReplacesItAndKeepsDaysInOrder)
{
    auto s = load(library({season("s1", {lesson(3, "暫停")})}));
    QSignalSpy calls(s.get(), &AppState::changed);

    EXPECT_EQ(AppState::_punchKey("s1", 3), "punch_s1-3");
    clock = 1000;
    s->savePunch("s1", 3, 3, {"c"});
    clock = 2000;
    s->savePunch("s1", 3, 1, {"a", ""});
    EXPECT_EQ(prefs.getString("qv_punches"),
              QStringLiteral(R"({"punch_s1-3":[{"d":1,"a":["a",""],"ts":2000},{"d":3,"a":["c"],"ts":1000}]})"));
    clock = 3000;
    s->savePunch("s1", 3, 3, {"again"});
    EXPECT_EQ(s->punchDays("s1", 3), 2);
    EXPECT_EQ(s->punchOf("s1", 3, 3)->dump(), R"({"d":3,"a":["again"],"ts":3000})");
    EXPECT_FALSE(s->punchOf("s1", 3, 2).has_value());
    EXPECT_TRUE(s->punchesOf("s2", 3).empty());
    EXPECT_EQ(calls.size(), 3);
}

TEST_F(WeeklyTest, OddStoredRecordsAreReadWithoutFailing)
{
    prefs.setString("qv_punches",
                    R"({"punch_s1-3":[{"d":"two","a":"text","ts":"late"},{"a":[1,"b"]},{"d":2.0,"ts":12.7}]})");
    auto s = load(library({season("s1", {lesson(3, "暫停")})}));
    const auto &records = s->punchesOf("s1", 3);
    ASSERT_EQ(records.size(), 3u);
    for (const auto &r : records)
        EXPECT_EQ(punchDay(r), 0);  // a day that is not an integer counts as 0
    EXPECT_EQ(punchTs(records[0]), 0);
    EXPECT_EQ(punchTs(records[2]), 12);
    EXPECT_EQ(punchAnswers(records[0]), QStringList());
    EXPECT_EQ(punchAnswers(records[1]), (QStringList{"1", "b"}));
    // Saving day 1 sorts the day-0 records before it and keeps them.
    s->savePunch("s1", 3, 1, {"ok"});
    ASSERT_EQ(s->punchesOf("s1", 3).size(), 4u);
    EXPECT_EQ(punchDay(s->punchesOf("s1", 3).back()), 1);
}

TEST_F(WeeklyTest, ActivePracticeIsTheNewestUnfinishedAction)
{
    Week missingWithBody = lesson(9, "待補", true, 7, true);
    auto s = load(library({season("s1", {lesson(1, "一"), lesson(2, "二", true, 0), lesson(3, "三", false), missingWithBody}),
                           season("s2", {lesson(1, "甲", true, 3)})}));
    EXPECT_FALSE(s->activePractice().has_value());

    // A finished action (7 of 7) never counts, however recent.
    punch(*s, "s1", 1, 6);
    punch(*s, "s2", 1, 3);  // 3 of its 3 days: finished too
    auto p = s->activePractice();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->week->title, "一");
    EXPECT_EQ(p->count, 6);
    EXPECT_EQ(p->days, 7);
    EXPECT_EQ(p->lastTs, clock - 3);

    // An action of 0 days counts as 7: with 6 records it is still under way.
    punch(*s, "s1", 2, 6);
    p = s->activePractice();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->week->title, "二");
    EXPECT_EQ(p->days, 7);
    EXPECT_EQ(p->season->id, "s1");

    // Records of a lesson without a body are ignored; a missing week's body counts.
    punch(*s, "s1", 3, 2);
    EXPECT_EQ(s->activePractice()->week->title, "二");
    punch(*s, "s1", 9, 1);
    EXPECT_EQ(s->activePractice()->week->title, "待補");

    punch(*s, "s1", 1, 7);  // day 7 completes the first action
    s->savePunch("s1", 2, 7, {});
    EXPECT_EQ(s->activePractice()->week->title, "待補");
}

TEST_F(WeeklyTest, EqualLastCheckInsKeepTheFirstLesson)
{
    auto s = load(library({season("s1", {lesson(1, "一"), lesson(2, "二")})}));
    s->savePunch("s1", 2, 1, {});
    s->savePunch("s1", 1, 1, {});  // same clock: a tie
    EXPECT_EQ(s->activePractice()->week->title, "一");
    // Records without "ts" count as 0 and still make a lesson the active one.
    prefs.setString("qv_punches", R"({"punch_s1-2":[{"d":1,"a":[]}]})");
    auto t = load(library({season("s1", {lesson(1, "一"), lesson(2, "二")})}));
    ASSERT_TRUE(t->activePractice());
    EXPECT_EQ(t->activePractice()->lastTs, 0);
}

TEST_F(WeeklyTest, ThisWeekCountsFromMondayMidnight)
{
    auto s = load(library({season("s1", {lesson(1, "一"), lesson(2, "二")})}));
    clock = local(2026, 12, 13, 23, 59).toMSecsSinceEpoch();  // Sunday
    s->savePunch("s1", 1, 1, {});
    clock = local(2026, 12, 14, 0, 0).toMSecsSinceEpoch();     // Monday
    s->savePunch("s1", 2, 1, {});
    clock = local(2026, 12, 17, 9).toMSecsSinceEpoch();
    s->savePunch("s1", 2, 2, {});
    EXPECT_EQ(s->thisWeekPunchCount(), 2);  // not the one of Sunday 23:59
    clock = local(2026, 12, 21, 0, 0).toMSecsSinceEpoch();    // next Monday
    EXPECT_EQ(s->thisWeekPunchCount(), 0);
}

TEST_F(WeeklyTest, WeekStartIsLocalMondayMidnight)
{
    struct Case {
        QDateTime t;
        QDateTime start;
    } cases[] = {
        {local(2026, 12, 17, 9), local(2026, 12, 14)},           // Thursday
        {local(2026, 12, 14, 0, 0), local(2026, 12, 14)},        // Monday itself
        {local(2026, 12, 20, 23, 59), local(2026, 12, 14)},      // Sunday night
        {local(2027, 1, 2, 12), local(2026, 12, 28)},            // across the year
        // Summer time began on Sunday 29 March 2026 at 02:00.
        {local(2026, 3, 29, 12), local(2026, 3, 23)},
        {local(2026, 3, 30, 0, 30), local(2026, 3, 30)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(weekStartOf(c.t), c.start) << c.t.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(weekStartOf(c.t).time(), QTime(0, 0));
    }
    // A moment given in another zone counts by its local calendar date.
    const QDateTime utc(QDate(2026, 12, 13), QTime(23, 30), Qt::UTC);  // Monday 00:30 in Berlin
    EXPECT_EQ(weekStartOf(utc), local(2026, 12, 14));
}

TEST_F(WeeklyTest, WeekStartSurvivesMidWeekClockChanges)
{
    // Until 2022 Iran moved its clocks at midnight, on any day of the week. On
    // Tuesday 22 March 2022 00:00 became 01:00: counting back whole days of 24
    // hours from Thursday would land on Sunday 23:00.
    LocalZone tehran("Asia/Tehran");
    const QDateTime thursday = local(2022, 3, 24, 10);
    EXPECT_EQ(weekStartOf(thursday), local(2022, 3, 21));
    EXPECT_EQ(weekStartOf(thursday).toString(Qt::ISODate), "2022-03-21T00:00:00");
    // In 2021 the change fell on Monday 22 March itself: midnight did not exist
    // and the week begins at the first moment of that day.
    const QDateTime start = weekStartOf(local(2021, 3, 24, 10));
    EXPECT_EQ(start.date(), QDate(2021, 3, 22));
    EXPECT_EQ(start.time(), QTime(1, 0));
}

TEST_F(WeeklyTest, KickoffIsMondayToWednesdayWithNothingRecorded)
{
    struct Case {
        QDateTime now;
        int count;
        bool kickoff;
    } cases[] = {
        {local(2026, 12, 14, 0, 0), 0, true},     // Monday
        {local(2026, 12, 16, 23, 59), 0, true},   // Wednesday
        {local(2026, 12, 17, 9), 0, false},       // Thursday
        {local(2026, 12, 20, 9), 0, false},       // Sunday
        {local(2026, 12, 14, 9), 1, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isWeekKickoff(c.now, c.count), c.kickoff) << c.now.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(countSince(100, {99, 100, 101, -5}), 2);
    EXPECT_EQ(countSince(0, {}), 0);
}

TEST_F(WeeklyTest, CheckInDaysAndPrompts)
{
    Checkin c;
    for (auto [days, counted] : {std::pair{7, 7}, {5, 5}, {1, 1}, {0, 7}, {-3, 7}}) {
        c.days = days;
        EXPECT_EQ(checkinDayCount(c), counted) << days;
    }
    EXPECT_EQ(checkinPrompts(c), (QStringList{"今天發生了什麼（只寫事實）", "我做了什麼 / 說了什麼", "孩子的反應"}));
    c.prompts = QStringList{"今天暫停了嗎"};
    EXPECT_EQ(checkinPrompts(c), c.prompts);
}

TEST_F(WeeklyTest, GardenCountsBloomsAndSprouts)
{
    auto s = load(library({season("s1", {lesson(1, "一"), lesson(2, "二"), lesson(3, "三"), lesson(4, "四", false),
                                         lesson(5, "缺", true, 7, true)}),
                           season("s2", {lesson(1, "甲"), lesson(2, "乙")})}));
    punch(*s, "s1", 1, 5);            // bloom, not marked complete
    punch(*s, "s1", 2, 4);            // 4 records and complete: sprouted
    s->toggleDone("s1-w2");
    punch(*s, "s1", 3, 4);            // 4 records, not complete: bare
    s->toggleDone("s1-w4");           // complete without a body: sprouted
    punch(*s, "s1", 5, 6);            // a missing week counts nowhere
    s->toggleDone("s1-w5");
    punch(*s, "s2", 2, 7);
    s->toggleDone("s2-w2");           // bloom wins over complete

    const Garden g1 = s->gardenOf(s->library().seasons[0]);
    EXPECT_EQ(g1.bloomed, 1);
    EXPECT_EQ(g1.sprouted, 2);
    EXPECT_EQ(g1.total, 4);
    const Garden g2 = s->gardenOf(s->library().seasons[1]);
    EXPECT_EQ(g2.bloomed, 1);
    EXPECT_EQ(g2.sprouted, 0);
    const CourseGarden all = s->gardenTotal();
    EXPECT_EQ(all.bloomed, 2);
    EXPECT_EQ(all.total, 6);
}
