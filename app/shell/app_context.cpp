/*
 * Gives QML one process-lifetime context whose app and ent properties read through the published
 * session, returning null until publish is called, with readyChanged emitted on each change of
 * session.
 */
#include "shell/app_context.h"

#include "shell/program_session.h"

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
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

AppState *AppContext::app() const
{
    return m_session ? &m_session->app() : nullptr;
}

Entitlement *AppContext::ent() const
{
    return m_session ? &m_session->account() : nullptr;
}

void AppContext::publish(ProgramSession *session)
{
    // Publishing the same session again emits nothing.
    if (session == m_session)
        return;
    m_session = session;
    Q_EMIT readyChanged();
}

} // namespace quorvel
