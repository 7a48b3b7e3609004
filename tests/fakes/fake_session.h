#pragma once
// A session for view-model tests: the records under test, the installed
// (fake) platform, and the services made on first use like the program does.

#include "fakes/fakes.h"
#include "ui/session.h"

#include <memory>

namespace quorvel {
class Entitlement;
}

namespace quorvel::fakes {

class FakeSession final : public Session {
public:
    explicit FakeSession(AppState &app);
    ~FakeSession() override;

    AppState &app() override { return m_app; }
    Entitlement &account() override;
    Platform &platform() override;
    TtsService &tts() override;

    // Makes this the session QML pages find, until it is destroyed.
    void makeCurrent() { setCurrent(this); }

private:
    AppState &m_app;
    MemoryPreferenceStore m_prefs;
    std::unique_ptr<Entitlement> m_account;
    std::unique_ptr<TtsService> m_tts;
};

} // namespace quorvel::fakes
