#pragma once
// The running program's object graph. Start-up builds one session from what
// it opened and loaded; the session owns the learner's preference store, the
// account and the records for as long as the program runs, and creates each
// service the first time something asks for it, from that service's
// dependencies struct. Nothing but the shell knows this class: screens see it
// through the Session interface.

#include "ui/session.h"

#include <chrono>
#include <functional>
#include <memory>

namespace quorvel {

class AppState;
class Entitlement;
class Platform;
class PreferenceStore;
class TtsService;
class SleepTimer;
class FeedbackService;
class UpdateService;
class ReminderService;
class AudioPackService;
class LiveClient;
class QuotientStorage;

class ProgramSession final : public Session {
public:
    ProgramSession(Platform &platform, std::unique_ptr<PreferenceStore> prefs, std::unique_ptr<Entitlement> account,
                   std::unique_ptr<AppState> app);
    ~ProgramSession() override;

    AppState &app() override { return *m_app; }
    Entitlement &account() override { return *m_account; }
    Platform &platform() override { return m_platform; }
    TtsService &tts() override;
    SleepTimer &sleepTimer() override;
    FeedbackService &feedback() override;
    UpdateService &update() override;
    ReminderService &reminder() override;
    AudioPackService &recordings() override;
    std::shared_ptr<LiveClient> liveClient() override;
    QuotientStorage &quotientStorage() override;
    RoomClientMaker roomClients() override;
    PreferenceStore &prefs() { return *m_prefs; }

    // The session the program runs on, once start-up has built one.
    static ProgramSession *running();
    // Makes this the running session (and the screens' current one), ending
    // the one before.
    static void begin(std::unique_ptr<ProgramSession> session);
    // Calls `f` once, when the next session has begun.
    static void whenBegun(std::function<void()> f);
    // Ends the running session (tests start each case afresh).
    static void end();
    // At a normal exit: waits until every write accepted so far is on disk,
    // at most `wait` (a store that keeps failing must not hang the exit);
    // what is still queued then is kept for the next start where the store
    // can. False when writes were still queued when the time ran out.
    static bool flushAtExit(std::chrono::milliseconds wait = kExitFlushWait);
    // What the end of the program does, set up once at start: everything
    // accepted is saved (or kept for the next start) when the event loop
    // stops, and the session's signals (log-out, hang-up, Ctrl+C) stop it as
    // a normal quit does.
    static void installExitHandling();
    static constexpr std::chrono::milliseconds kExitFlushWait{2000};

private:
    Platform &m_platform;
    std::unique_ptr<PreferenceStore> m_prefs;
    std::unique_ptr<Entitlement> m_account;
    std::unique_ptr<AppState> m_app;
    std::unique_ptr<TtsService> m_tts;
    std::unique_ptr<SleepTimer> m_sleepTimer;
    std::unique_ptr<FeedbackService> m_feedback;
    std::unique_ptr<UpdateService> m_update;
    std::unique_ptr<ReminderService> m_reminder;
    std::unique_ptr<AudioPackService> m_recordings;
    std::shared_ptr<LiveClient> m_live;
    std::unique_ptr<QuotientStorage> m_quotients;
};

} // namespace quorvel
