#pragma once
// The running session as the views see it: the learner's records and the
// account, published to every screen. A view-model that reads either one
// subscribes to its change notification and recomputes.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace quorvel {

class AppState;
class Entitlement;
class ProgramSession;

class AppContext : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppCtx)
    QML_SINGLETON
    Q_PROPERTY(quorvel::AppState *app READ app NOTIFY readyChanged)
    Q_PROPERTY(quorvel::Entitlement *ent READ ent NOTIFY readyChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
public:
    static AppContext &instance();
    static AppContext *create(QQmlEngine *, QJSEngine *);

    AppState *app() const;
    Entitlement *ent() const;
    bool ready() const { return m_session != nullptr; }

    // Called by the session when it begins and ends.
    void publish(ProgramSession *session);

Q_SIGNALS:
    void readyChanged();

private:
    AppContext() = default;
    ProgramSession *m_session = nullptr;
};

} // namespace quorvel
