#include "screens/routes.h"

#include "content/content.h"
#include "ui/navigator.h"

namespace quorvel {

LessonRoute LessonRoute::of(const QString &seasonId, const Week &week)
{
    return {seasonId, week.week};
}

void registerCourseRoutes()
{
    Navigator::registerPage<SeasonRoute>("screens/qml/SeasonPage.qml");
    Navigator::registerPage<LessonRoute>("screens/qml/LessonPage.qml");
    Navigator::registerPage<UpdateRoute>("screens/qml/UpdatePage.qml");
    Navigator::registerPage<SearchRoute>("screens/qml/SearchPage.qml");
    Navigator::registerPage<SceneBankRoute>("screens/qml/SceneBankPage.qml");
    Navigator::registerPage<TtsGuideRoute>("screens/qml/TtsGuidePage.qml");
}

} // namespace quorvel
