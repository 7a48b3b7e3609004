#pragma once
// The two long-lived shared objects of a running program (the learner records
// and the account), published to every screen. A view-model that reads either
// one subscribes to its change notification and recomputes.

#include "platform/preference_store.h"
#include "records/app_state.h"
#include "services/entitlement.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace quorvel {

class PreferenceStore;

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

    AppState *app() const { return m_app.get(); }
    Entitlement *ent() const { return m_ent.get(); }
    bool ready() const { return m_app && m_ent; }
    // The learner's preference store once start-up has opened it.
    PreferenceStore *prefs() const { return m_prefs.get(); }

    // Takes over the objects of a finished start-up, for the rest of the process.
    void adopt(std::unique_ptr<PreferenceStore> prefs, std::unique_ptr<Entitlement> ent, std::unique_ptr<AppState> app);
    // Tests start each case afresh.
    void reset();

Q_SIGNALS:
    void readyChanged();

private:
    AppContext() = default;
    std::unique_ptr<PreferenceStore> m_prefs;
    std::unique_ptr<Entitlement> m_ent;
    std::unique_ptr<AppState> m_app;
};

} // namespace quorvel
