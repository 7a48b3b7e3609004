/*
 * Pushes the quotient assessment page onto the navigator when QML calls open().
 */
#include "assessment/screens/quotient_entry_view_model.h"

#include "routes/assessment_routes.h"
#include "ui/navigator.h"

namespace quorvel {

void QuotientEntryViewModel::open()
{
    Navigator::instance().push(QuotientAssessmentRoute{});
}

} // namespace quorvel
