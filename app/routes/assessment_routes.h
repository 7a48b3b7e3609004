#pragma once
// The questionnaire's page as a route, and the home screen's way into it.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The questionnaire takes no arguments: it resumes what was saved.
struct QuotientAssessmentRoute {
    Q_GADGET
};

// Behind the home screen's entry card.
class QuotientEntryViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;
    Q_INVOKABLE void open();
};

// Registers the pages of this folder with the navigation stack.
void registerAssessmentRoutes();

} // namespace quorvel
