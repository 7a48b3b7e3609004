#include "fakes/fake_session.h"

#include "platform/platform.h"
#include "platform/wait_clock.h"
#include "read_aloud/tts_service.h"
#include "services/entitlement.h"

namespace quorvel::fakes {

FakeSession::FakeSession(AppState &app) : m_app(app) {}

FakeSession::~FakeSession() = default;

Platform &FakeSession::platform()
{
    return Platform::instance();
}

Entitlement &FakeSession::account()
{
    if (!m_account) {
        Platform &p = platform();
        m_account = std::make_unique<Entitlement>(Entitlement::Deps{
            .prefs = m_prefs, .secureStore = p.secureStore, .http = p.http, .appInfo = p.appInfo});
    }
    return *m_account;
}

TtsService &FakeSession::tts()
{
    if (!m_tts) {
        m_tts = std::make_unique<TtsService>(TtsService::Deps{
            std::make_shared<QtWaitClock>(), [] { return Platform::instance().tts; }, [this] { return &m_prefs; }});
    }
    return *m_tts;
}

} // namespace quorvel::fakes
