#pragma once
// Where the course screens lead. One place, so a screen that replaces another
// changes one line.

#include <QString>

namespace quorvel {

struct Week;

// The season screen of a season id.
void openSeasonScreen(const QString &seasonId);
// The lesson of a season, by its week number.
void openLessonScreen(const QString &seasonId, const Week &week);

} // namespace quorvel
