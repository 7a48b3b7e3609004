#pragma once
// The desktop's light/dark preference, where the platform tells it.

#include <QObject>

namespace quorvel {

class SystemAppearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool prefersDark() const = 0;
Q_SIGNALS:
    void prefersDarkChanged();
};

} // namespace quorvel
