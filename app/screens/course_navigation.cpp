/*
 * A QML singleton that sends the course's shared entry points through the Navigator. When a search
 * page is already on screen, it takes focus instead of a second one being pushed.
 */
#include "screens/course_navigation.h"

#include "screens/course_search_view_model.h"
#include "routes/course_routes.h"
#include "ui/navigator.h"

#include <QJSEngine>

namespace quorvel {

CourseNavigation *CourseNavigation::create(QQmlEngine *, QJSEngine *)
{
    // The function-local static keeps one object for the whole process, and C++ ownership stops
    // the QML engine from deleting it.
    static CourseNavigation *n = new CourseNavigation;
    QJSEngine::setObjectOwnership(n, QJSEngine::CppOwnership);
    return n;
}

void CourseNavigation::openSearch()
{
    if (CourseSearchViewModel *open = CourseSearchViewModel::shown())
        open->requestFocus();
    else
        Navigator::instance().push(SearchRoute{});
}

void CourseNavigation::openSceneBank()
{
    Navigator::instance().push(SceneBankRoute{});
}

void CourseNavigation::openLesson(const QString &seasonId, int week, How how)
{
    const LessonRoute route{seasonId, week};
    if (how == ReplaceTop)
        Navigator::instance().replace(route);
    else
        Navigator::instance().push(route);
}

} // namespace quorvel
