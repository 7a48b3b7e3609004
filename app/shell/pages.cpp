#include "shell/pages.h"

#include "live/live_routes.h"
#include "screens/routes.h"

namespace quorvel {

void registerAllPages()
{
    registerCourseRoutes();
    registerLiveRoutes();
}

} // namespace quorvel
