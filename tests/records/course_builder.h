/*
 * Builds small in-memory courses for tests: lesson makes a Week, season puts weeks and phases into
 * a Season, and library wraps seasons in a shared read-only Library that AppState::load accepts.
 */
#pragma once
// Small courses written in code, for the cases the fixture files do not have.

#include "content/content.h"

#include <memory>

namespace quorvel::testing {

inline Week lesson(int number, QString title, bool withBody = true, int checkinDays = 7, bool missing = false)
{
    Week w;
    w.week = number;
    w.label = QString::number(number);
    w.title = std::move(title);
    w.slideCount = 8;
    w.missing = missing;
    // Without a body the week has no LessonA, so checkinDays is ignored.
    if (withBody) {
        w.a = LessonA{};
        w.a->checkin.days = checkinDays;
    }
    return w;
}

inline Season season(QString id, std::vector<Week> weeks, std::vector<Phase> phases = {})
{
    Season s;
    s.id = id;
    // Only the id "s1" gets the first season name; any other id gets the second.
    s.name = id == QLatin1String("s1") ? QStringLiteral("第一季") : QStringLiteral("第二季");
    s.subtitle = QStringLiteral("副題");
    s.weeks = std::move(weeks);
    s.phases = std::move(phases);
    return s;
}

inline std::shared_ptr<const Library> library(std::vector<Season> seasons)
{
    auto lib = std::make_shared<Library>();
    lib->seasons = std::move(seasons);
    return lib;
}

} // namespace quorvel::testing
