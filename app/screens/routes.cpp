/*
 * Pairs each course route type with the QML page the Navigator shows for it, six routes in all, so
 * a new course screen needs one more line here.
 */
#include "screens/course_pages.h"

#include "routes/course_routes.h"
#include "ui/navigator.h"

namespace quorvel {

void registerCourseRoutes()
{
    Navigator::registerPage<SeasonRoute>("Course/qml/SeasonPage.qml");
    Navigator::registerPage<LessonRoute>("Course/qml/LessonPage.qml");
    Navigator::registerPage<UpdateRoute>("Course/qml/UpdatePage.qml");
    Navigator::registerPage<SearchRoute>("Course/qml/SearchPage.qml");
    Navigator::registerPage<SceneBankRoute>("Course/qml/SceneBankPage.qml");
    Navigator::registerPage<TtsGuideRoute>("Course/qml/TtsGuidePage.qml");
}

} // namespace quorvel
