#pragma once
// The profile's figures from the learner's completions: lessons completed,
// notes written, the streak of study days and this week's completions.
// Days are calendar dates in the local zone, so a daylight-saving change
// (a 23- or 25-hour day) neither breaks a streak nor moves the week's start.

#include "records/ordered_map.h"

#include <QDate>
#include <QDateTime>
#include <set>

namespace quorvel {

// Consecutive days in `days` that end today, or yesterday when today has
// none yet; 0 otherwise.
int calcStreak(const std::set<QDate> &days, const QDate &today);

// The local calendar days of the completion times (ms since the epoch).
std::set<QDate> studyDays(const OrderedMap<qint64> &progress);

struct ProfileFigures {
    int completed = 0;   // entries of progress
    int notes = 0;       // notes with text that is not blank
    int streak = 0;
    int thisWeek = 0;    // completions strictly after this week's Monday 00:00
};

ProfileFigures profileFigures(const OrderedMap<qint64> &progress, const OrderedMap<QString> &notes,
                              const QDateTime &now);

} // namespace quorvel
