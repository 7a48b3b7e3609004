/*
 * Turns completion times into profile figures. studyDays maps each time to a local date,
 * calcStreak counts back from today, and profileFigures adds the counts of completions, non-blank
 * notes and this week's completions.
 */
#include "personal/study_days.h"

#include "records/weekly_logic.h"

namespace quorvel {

int calcStreak(const std::set<QDate> &days, const QDate &today)
{
    if (days.empty())
        return 0;
    QDate d = today;
    // A day with no completion yet keeps yesterday's streak: with study days on the 3rd and 4th
    // and today the 5th, counting starts on the 4th and gives 2.
    if (!days.count(d))
        d = d.addDays(-1);
    int count = 0;
    while (days.count(d)) {
        ++count;
        d = d.addDays(-1);
    }
    return count;
}

std::set<QDate> studyDays(const OrderedMap<qint64> &progress)
{
    std::set<QDate> days;
    for (const auto &[key, ms] : progress)
        days.insert(QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().date());
    return days;
}

ProfileFigures profileFigures(const OrderedMap<qint64> &progress, const OrderedMap<QString> &notes,
                              const QDateTime &now)
{
    ProfileFigures f;
    f.completed = int(progress.size());
    for (const auto &[key, text] : notes)
        if (!text.trimmed().isEmpty())
            ++f.notes;
    const QDateTime local = now.toLocalTime();
    f.streak = calcStreak(studyDays(progress), local.date());
    // The comparison is on epoch milliseconds and is strict, so a completion exactly at the week's
    // start is not counted.
    const qint64 weekStart = weekStartOf(local).toMSecsSinceEpoch();
    for (const auto &[key, ms] : progress)
        if (ms > weekStart)
            ++f.thisWeek;
    return f;
}

} // namespace quorvel
