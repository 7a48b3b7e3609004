// The profile's figures: the streak of study days and this week's
// completions, around midnight, on Mondays and across daylight-saving changes.
#include "local_zone.h"
#include "personal/study_days.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::testing;

namespace {

QDateTime local(int y, int m, int d, int h = 12, int min = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms), Qt::LocalTime);
}

OrderedMap<qint64> completions(const std::vector<QDateTime> &times)
{
    OrderedMap<qint64> progress;
    int i = 0;
    for (const QDateTime &t : times)
        progress.set(QStringLiteral("s1-w%1").arg(++i), t.toMSecsSinceEpoch());
    return progress;
}

TEST(StudyDays, StreakEndsTodayOrYesterday)
{
    const QDate today(2025, 6, 18);
    const auto days = [&](std::initializer_list<int> back) {
        std::set<QDate> out;
        for (int b : back)
            out.insert(today.addDays(-b));
        return out;
    };
    struct Row {
        std::set<QDate> days;
        int want;
        const char *what;
    };
    const std::vector<Row> table{
        {{}, 0, "nothing completed"},
        {days({1, 2}), 2, "yesterday and the day before"},
        {days({0, 1, 2}), 3, "today as well"},
        {days({2, 3, 4}), 0, "none today or yesterday"},
        {days({0, 2, 3}), 1, "a gap yesterday"},
        {days({0}), 1, "today only"},
        {days({1, 3}), 1, "yesterday, then a gap"},
    };
    for (const Row &r : table)
        EXPECT_EQ(calcStreak(r.days, today), r.want) << r.what;
}

TEST(StudyDays, DaysChangeAtLocalMidnight)
{
    LocalZone zone("Asia/Shanghai");
    // 23:59:59.999 yesterday and 00:00 today are two days; the same day twice is one.
    const auto progress = completions({local(2025, 6, 17, 23, 59, 59, 999), local(2025, 6, 18, 0, 0),
                                       local(2025, 6, 18, 8, 0), local(2025, 6, 16, 0, 0)});
    const ProfileFigures f = profileFigures(progress, {}, local(2025, 6, 18, 0, 0, 1));
    EXPECT_EQ(f.completed, 4);
    EXPECT_EQ(f.streak, 3);
    // Just before midnight nothing of "today" exists yet: the streak ends yesterday.
    EXPECT_EQ(profileFigures(completions({local(2025, 6, 16, 23, 0), local(2025, 6, 17, 1, 0)}), {},
                             local(2025, 6, 18, 23, 59))
                  .streak,
              2);
    EXPECT_EQ(profileFigures(completions({local(2025, 6, 16, 23, 0)}), {}, local(2025, 6, 18, 0, 0)).streak, 0);
}

TEST(StudyDays, ThisWeekCountsStrictlyAfterMondayMidnight)
{
    LocalZone zone("Europe/Berlin");
    // 2025-06-16 is a Monday.
    const auto progress = completions({
        local(2025, 6, 16, 0, 0, 0, 0),        // exactly Monday 00:00: not this week
        local(2025, 6, 16, 0, 0, 0, 1),        // a millisecond later: this week
        local(2025, 6, 15, 23, 59, 59, 999),   // Sunday before
        local(2025, 6, 18, 9, 0),
        local(2025, 6, 18, 9, 30),             // same day twice: two lessons
    });
    EXPECT_EQ(profileFigures(progress, {}, local(2025, 6, 18, 10, 0)).thisWeek, 3);
    // On Monday itself the week has only just begun.
    EXPECT_EQ(profileFigures(completions({local(2025, 6, 16, 0, 0, 0, 0), local(2025, 6, 16, 0, 0, 0, 1)}), {},
                             local(2025, 6, 16, 0, 0, 0, 5))
                  .thisWeek,
              1);
    // On Sunday night it still holds the whole week.
    EXPECT_EQ(profileFigures(progress, {}, local(2025, 6, 22, 23, 59)).thisWeek, 3);
    // The next Monday starts again from zero.
    EXPECT_EQ(profileFigures(progress, {}, local(2025, 6, 23, 0, 0, 1)).thisWeek, 0);
}

// A day of 23 or 25 hours: stepping back 24 hours from a midnight lands at
// 23:00 or 01:00 and misses the day before; calendar days do not.
TEST(StudyDays, AStreakHoldsAcrossDaylightSavingChanges)
{
    LocalZone zone("America/New_York");
    // Spring forward on Sunday 2025-03-09 (a 23-hour day).
    EXPECT_EQ(profileFigures(completions({local(2025, 3, 8, 21, 0), local(2025, 3, 9, 22, 0), local(2025, 3, 10, 7, 0)}),
                             {}, local(2025, 3, 10, 8, 0))
                  .streak,
              3);
    EXPECT_EQ(profileFigures(completions({local(2025, 3, 8, 0, 30), local(2025, 3, 9, 3, 30)}), {},
                             local(2025, 3, 10, 0, 10))
                  .streak,
              2);
    // Fall back on Sunday 2025-11-02 (a 25-hour day).
    EXPECT_EQ(profileFigures(completions({local(2025, 11, 1, 23, 30), local(2025, 11, 2, 1, 30), local(2025, 11, 3, 0, 5)}),
                             {}, local(2025, 11, 3, 23, 0))
                  .streak,
              3);
}

TEST(StudyDays, WeekStartHoldsWhenADaylightSavingChangeFallsInTheWeek)
{
    // Havana moves its clocks at midnight: Sunday 2025-03-09 has no 00:00, and
    // Sunday 2025-11-02 has 00:00 twice. 24-hour steps from that Sunday land
    // on the Sunday before (23:00) or on Monday 01:00.
    LocalZone zone("America/Havana");
    const auto spring = completions({local(2025, 3, 2, 23, 30),       // the Sunday before: not this week
                                     local(2025, 3, 3, 0, 30),        // Monday: this week
                                     local(2025, 3, 9, 12, 0)});
    EXPECT_EQ(profileFigures(spring, {}, local(2025, 3, 9, 13, 0)).thisWeek, 2);
    EXPECT_EQ(profileFigures(spring, {}, local(2025, 3, 9, 13, 0)).streak, 1);
    const std::vector<QDateTime> autumnWeek{local(2025, 10, 26, 23, 30),   // the Sunday before
                                            local(2025, 10, 27, 0, 30),    // Monday
                                            local(2025, 11, 1, 12, 0), local(2025, 11, 2, 12, 0)};
    EXPECT_EQ(profileFigures(completions(autumnWeek), {}, local(2025, 11, 2, 13, 0)).thisWeek, 3);
    auto withMonday = autumnWeek;
    withMonday.push_back(local(2025, 11, 3, 12, 0));
    const auto autumn = completions(withMonday);
    EXPECT_EQ(profileFigures(autumn, {}, local(2025, 11, 3, 13, 0)).streak, 3);
    EXPECT_EQ(profileFigures(autumn, {}, local(2025, 11, 3, 13, 0)).thisWeek, 1);
}

TEST(StudyDays, NotesCountOnlyWhenNotBlank)
{
    OrderedMap<QString> notes;
    notes.set(QStringLiteral("s1-w1"), QStringLiteral("寫了"));
    notes.set(QStringLiteral("s1-w2"), QStringLiteral("  \n "));
    notes.set(QStringLiteral("nolesson"), QStringLiteral("也算"));
    EXPECT_EQ(profileFigures({}, notes, QDateTime::currentDateTime()).notes, 2);
    EXPECT_EQ(profileFigures({}, notes, QDateTime::currentDateTime()).streak, 0);
}

} // namespace
