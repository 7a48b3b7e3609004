#include "assessment/quotient_routes.h"

#include "ui/navigator.h"

namespace quorvel {

void QuotientEntryViewModel::open()
{
    Navigator::instance().push(QuotientAssessmentRoute{});
}

void registerAssessmentRoutes()
{
    Navigator::registerPage<QuotientAssessmentRoute>("assessment/qml/QuotientAssessmentPage.qml");
}

} // namespace quorvel
