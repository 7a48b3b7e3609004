/*
 * Implements the view-model base: the plain constructors tie rebuild to the records' changed
 * signal, the RebuiltByOwner one leaves rebuilding to the owner, and rebuild does nothing without
 * a session.
 */
#include "ui/screen_view_model.h"

#include "records/app_state.h"
#include "ui/session.h"

namespace quorvel {

ScreenViewModel::ScreenViewModel(QObject *parent) : ScreenViewModel(Session::current(), parent) {}

ScreenViewModel::ScreenViewModel(Session *session, QObject *parent) : QObject(parent), m_session(session)
{
    if (m_session)
        m_recordsChanged = connect(&m_session->app(), &AppState::changed, this, &ScreenViewModel::rebuild);
}

ScreenViewModel::ScreenViewModel(Session *session, RebuiltByOwner, QObject *parent)
    : QObject(parent), m_session(session)
{
}

ScreenViewModel::~ScreenViewModel()
{
    disconnect(m_recordsChanged);
}

AppState *ScreenViewModel::app() const
{
    return m_session ? &m_session->app() : nullptr;
}

void ScreenViewModel::rebuild()
{
    if (!m_session)
        return;
    recompute(*m_session);
    // Emitted only after recompute, so the view reads finished values.
    Q_EMIT changed();
}

} // namespace quorvel
