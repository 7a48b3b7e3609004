/*
 * Builds each service a test asks for only on its first request, keeps it in the session, and
 * returns the same object afterwards. Most dependencies are lambdas that look up
 * Platform::instance() when the service calls them, so a test can swap platform parts after the
 * session exists. Preferences come from the session's own m_prefs, except quotient storage, which
 * uses the AppState's preferences.
 */
#include "fakes/fake_session.h"

#include "assessment/quotient_storage.h"
#include "live/live_client.h"
#include "platform/platform.h"
#include "platform/wait_clock.h"
#include "read_aloud/sleep_timer.h"
#include "read_aloud/tts_service.h"
#include "recordings/audio_pack_service.h"
#include "records/app_state.h"
#include "services/entitlement.h"
#include "services/feedback_service.h"
#include "services/reminder_service.h"
#include "services/update_service.h"

namespace quorvel::fakes {

FakeSession::FakeSession(AppState &app) : m_app(app) {}

FakeSession::~FakeSession() = default;

Platform &FakeSession::platform()
{
    return Platform::instance();
}

Entitlement &FakeSession::account()
{
    // Unlike the other services, Entitlement receives the platform's members as they are when the
    // account is first built.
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

SleepTimer &FakeSession::sleepTimer()
{
    if (!m_sleepTimer) {
        // Building the timer builds tts() first. The timer and its now lambda share sleepClock, so
        // a test moving that clock moves the timer's time.
        m_sleepTimer = std::make_unique<SleepTimer>(
            tts(), SleepTimer::Deps{sleepClock, [clock = sleepClock] { return clock->now(); }});
    }
    return *m_sleepTimer;
}

FeedbackService &FakeSession::feedback()
{
    if (!m_feedback) {
        m_feedback = std::make_unique<FeedbackService>(FeedbackService::Deps{
            [] { return Platform::instance().http; }, [this] { return &m_prefs; },
            [] { return QDateTime::currentMSecsSinceEpoch(); }});
    }
    return *m_feedback;
}

UpdateService &FakeSession::update()
{
    if (!m_update) {
        m_update = std::make_unique<UpdateService>(UpdateService::Deps{
            [] { return Platform::instance().http; }, [] { return Platform::instance().files; },
            [](const QString &path) { return UpdateService::openWithSystem(*Platform::instance().urlLauncher, path); },
            QStringLiteral("linux")});
    }
    return *m_update;
}

ReminderService &FakeSession::reminder()
{
    if (!m_reminder) {
        // The now lambda returns the session's now member, so a test controls the reminder clock
        // by setting it.
        m_reminder = std::make_unique<ReminderService>(ReminderService::Deps{
            [this] { return &m_prefs; }, [] { return Platform::instance().notifications; },
            [this] { return now; }});
    }
    return *m_reminder;
}

RoomClientMaker FakeSession::roomClients()
{
    // A maker the test set in rooms takes precedence. Otherwise the platform's factory is used,
    // and with no factory an empty maker is returned.
    if (rooms)
        return *rooms;
    std::shared_ptr<RoomClientFactory> factory = Platform::instance().rooms;
    if (!factory)
        return {};
    return [factory] { return factory->createRoom(); };
}

std::shared_ptr<LiveClient> FakeSession::liveClient()
{
    if (!m_live) {
        LiveClient::Deps deps;
        deps.http = Platform::instance().http;
        // Access is computed from account() each time it is asked for, which creates the account
        // if needed.
        deps.access = [this] { return LiveAccess::of(account()); };
        m_live = std::make_shared<LiveClient>(std::move(deps));
    }
    return m_live;
}

QuotientStorage &FakeSession::quotientStorage()
{
    if (!m_quotients)
        m_quotients = std::make_unique<QuotientStorage>(QuotientStorage::Deps{[this]() -> PreferenceStore * { return &m_app.prefs(); }, {}});
    return *m_quotients;
}

AudioPackService &FakeSession::recordings()
{
    if (!m_recordings) {
        m_recordings = std::make_unique<AudioPackService>(AudioPackService::Deps{
            [] { return Platform::instance().http; }, [] { return Platform::instance().files; },
            [] { return Platform::instance().assets; }, [this] { return &m_prefs; },
            [] { return Platform::instance().audioPlayer; }});
    }
    return *m_recordings;
}

} // namespace quorvel::fakes
