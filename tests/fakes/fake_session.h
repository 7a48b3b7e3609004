#pragma once
// A session for view-model tests: the records under test, the installed
// (fake) platform, and the services made on first use like the program does.

#include "fakes/fake_tts.h"
#include "fakes/fakes.h"
#include "ui/session.h"

#include <QDateTime>
#include <QTimeZone>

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
    SleepTimer &sleepTimer() override;
    FeedbackService &feedback() override;
    UpdateService &update() override;
    ReminderService &reminder() override;
    AudioPackService &recordings() override;
    // The platform's room clients, unless a test sets `rooms`.
    RoomClientMaker roomClients() override;
    std::shared_ptr<LiveClient> liveClient() override;
    QuotientStorage &quotientStorage() override;
    std::optional<RoomClientMaker> rooms;
    MemoryPreferenceStore &prefs() { return m_prefs; }

    // The sleep timer's clock; tests move it by hand.
    std::shared_ptr<ManualClock> sleepClock = std::make_shared<ManualClock>();
    // The reminder's clock.
    QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(9, 0), QTimeZone("Asia/Shanghai"));

    // Makes this the session QML pages find, until it is destroyed.
    void makeCurrent() { setCurrent(this); }

private:
    AppState &m_app;
    MemoryPreferenceStore m_prefs;
    std::unique_ptr<Entitlement> m_account;
    std::unique_ptr<TtsService> m_tts;
    std::unique_ptr<SleepTimer> m_sleepTimer;
    std::unique_ptr<FeedbackService> m_feedback;
    std::unique_ptr<UpdateService> m_update;
    std::unique_ptr<ReminderService> m_reminder;
    std::unique_ptr<AudioPackService> m_recordings;
    std::shared_ptr<LiveClient> m_live;
    std::unique_ptr<QuotientStorage> m_quotients;
};

} // namespace quorvel::fakes
