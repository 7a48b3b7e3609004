#pragma once
// Maps the live classes' routes (routes/live_routes.h) to their pages.

namespace quorvel {

void registerLiveRoutes();

} // namespace quorvel
