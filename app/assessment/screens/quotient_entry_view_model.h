#pragma once
// Behind the questionnaire's entry card on the home screen.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class QuotientEntryViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;
    Q_INVOKABLE void open();
};

} // namespace quorvel
