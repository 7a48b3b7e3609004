#pragma once
// The pages of the personal area for the navigation stack.

namespace quorvel {

// Maps the personal routes (routes/personal_routes.h) to their pages.
void registerPersonalRoutes();

} // namespace quorvel
