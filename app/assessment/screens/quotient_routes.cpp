#include "assessment/screens/assessment_pages.h"

#include "routes/assessment_routes.h"
#include "ui/navigator.h"
#include "ui/screen_slots.h"

namespace quorvel {

void registerAssessmentRoutes()
{
    Navigator::registerPage<QuotientAssessmentRoute>("Assessment/qml/QuotientAssessmentPage.qml");
    // The way in, on the home screen.
    ScreenSlots::add(ScreenSlots::kHomeEntries, "Assessment/qml/QuotientEntryCard.qml");
}

} // namespace quorvel
