#pragma once
// Maps the course's routes (routes/course_routes.h) to this folder's pages.

namespace quorvel {

void registerCourseRoutes();

} // namespace quorvel
