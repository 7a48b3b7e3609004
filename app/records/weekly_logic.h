#pragma once
// The weekly rhythm of the practice actions: calendar weeks that start on
// Monday 00:00 local time, the check-in day count of an action, and how stored
// check-in records are read.

#include "content/content.h"

#include <QDateTime>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <vector>

namespace quorvel {

// Local Monday 00:00 of the calendar week holding t. Computed on calendar
// dates, so a daylight-saving change inside the week does not shift it; when
// midnight itself does not exist that day, the first moment of the day.
QDateTime weekStartOf(const QDateTime &t);

// How many of the timestamps (ms since the epoch) are at or after since.
int countSince(qint64 since, const std::vector<qint64> &timestamps);

// Monday to Wednesday with nothing recorded yet this week.
bool isWeekKickoff(const QDateTime &now, int countThisWeek);

// Days an action asks for; a count below 1 means the usual 7.
int checkinDayCount(const Checkin &checkin);

// The action's own prompts, or the three general ones.
QStringList checkinPrompts(const Checkin &checkin);
const QStringList &defaultCheckinPrompts();

// Readers of one stored check-in record {"d": day, "a": [answers], "ts": ms}.
// Records come from the store as they were saved; anything unexpected reads
// as 0 or as no answers rather than throwing.
int punchDay(const nlohmann::ordered_json &record);
qint64 punchTs(const nlohmann::ordered_json &record);
QStringList punchAnswers(const nlohmann::ordered_json &record);

} // namespace quorvel
