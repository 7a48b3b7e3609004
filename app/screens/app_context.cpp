/*
 * Holds the single process-wide AppContext and swaps the objects it publishes, emitting
 * readyChanged after each swap.
 */
#include "screens/app_context.h"

#include "platform/preference_store.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace quorvel {

AppContext &AppContext::instance()
{
    static AppContext *ctx = new AppContext;  // lives as long as the process
    return *ctx;
}

AppContext *AppContext::create(QQmlEngine *, QJSEngine *)
{
    // C++ ownership keeps the QML engine from deleting the singleton it is handed.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void AppContext::adopt(std::unique_ptr<PreferenceStore> prefs, std::unique_ptr<Entitlement> ent,
                       std::unique_ptr<AppState> app)
{
    // The old app state and entitlement go before the preference store is replaced, because the
    // entitlement is constructed over that store.
    m_app.reset();
    m_ent.reset();
    m_prefs = std::move(prefs);
    m_ent = std::move(ent);
    m_app = std::move(app);
    Q_EMIT readyChanged();
}

void AppContext::reset()
{
    m_app.reset();
    m_ent.reset();
    m_prefs.reset();
    Q_EMIT readyChanged();
}

} // namespace quorvel
