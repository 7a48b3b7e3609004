/*
 * Registers the routes of the course, assessment, live and personal pages, in that order, in one
 * call.
 */
#include "shell/pages.h"

#include "assessment/screens/assessment_pages.h"
#include "live/screens/live_pages.h"
#include "personal/screens/personal_pages.h"
#include "screens/course_pages.h"

namespace quorvel {

void registerAllPages()
{
    registerCourseRoutes();
    registerAssessmentRoutes();
    registerLiveRoutes();
    registerPersonalRoutes();
}

} // namespace quorvel
