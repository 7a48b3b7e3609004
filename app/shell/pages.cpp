#include "shell/pages.h"

#include "assessment/quotient_routes.h"
#include "live/live_routes.h"
#include "personal/screens/personal_pages.h"
#include "screens/routes.h"

namespace quorvel {

void registerAllPages()
{
    registerCourseRoutes();
    registerAssessmentRoutes();
    registerLiveRoutes();
    registerPersonalRoutes();
}

} // namespace quorvel
