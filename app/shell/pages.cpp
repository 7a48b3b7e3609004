#include "shell/pages.h"

#include "screens/routes.h"

namespace quorvel {

void registerAllPages()
{
    registerCourseRoutes();
}

} // namespace quorvel
