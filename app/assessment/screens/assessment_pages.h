#pragma once
// Maps the questionnaire's route (routes/assessment_routes.h) to its page and
// puts its entry card on the home screen.

namespace quorvel {

void registerAssessmentRoutes();

} // namespace quorvel
