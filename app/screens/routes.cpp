#include "screens/routes.h"

#include "content/content.h"
#include "screens/course_style.h"
#include "ui/navigator.h"

namespace quorvel {

void openSeasonScreen(const QString &seasonId)
{
    Navigator::instance().push(QStringLiteral("SeasonPage"), {{QStringLiteral("seasonId"), seasonId}});
}

void openLessonScreen(const QString &seasonId, const Week &week)
{
    // Until the lesson screen exists this opens a plain page with the title.
    Navigator::instance().push(QStringLiteral("LessonPage"), {{QStringLiteral("seasonId"), seasonId},
                                                              {QStringLiteral("week"), week.week},
                                                              {QStringLiteral("heading"), weekHeading(week)},
                                                              {QStringLiteral("lessonTitle"), week.title}});
}

} // namespace quorvel
