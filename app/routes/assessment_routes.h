#pragma once
// The questionnaire's page as a route. assessment/screens maps it to its page.

#include <QObject>

namespace quorvel {

// The questionnaire takes no arguments: it resumes what was saved.
struct QuotientAssessmentRoute {
    Q_GADGET
};

} // namespace quorvel
