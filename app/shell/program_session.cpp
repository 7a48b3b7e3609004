/*
 * Keeps at most one running session in a function-local slot and builds each service lazily from a
 * Deps struct of lambdas. begin ends any previous session, makes the new one the screens' current
 * session, ties the theme to the learner's setting and runs each queued whenBegun callback once.
 * end undoes this and resets the theme. flushAtExit and installExitHandling save the store when
 * the application quits.
 */
#include "shell/program_session.h"

#include "platform/platform.h"
#include "platform/preference_store.h"
#include "platform/quit_signals.h"
#include "platform/wait_clock.h"
#include "assessment/quotient_storage.h"
#include "live/live_client.h"
#include "read_aloud/sleep_timer.h"
#include "read_aloud/tts_service.h"
#include "recordings/audio_pack_service.h"
#include "records/app_state.h"
#include "services/entitlement.h"
#include "services/feedback_service.h"
#include "services/reminder_service.h"
#include "services/update_service.h"
#include "shell/logging.h"
#include "shell/store_health.h"
#include "ui/transient_messages.h"
#include "ui/theme_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <vector>

namespace quorvel {

namespace {
// Owns the running session: resetting it destroys the session and its services.
std::unique_ptr<ProgramSession> &slot()
{
    static std::unique_ptr<ProgramSession> s;
    return s;
}

// Callbacks queued by whenBegun until the next begin.
std::vector<std::function<void()>> &beginWaiters()
{
    static std::vector<std::function<void()>> w;
    return w;
}
} // namespace

ProgramSession::ProgramSession(Platform &platform, std::unique_ptr<PreferenceStore> prefs,
                               std::unique_ptr<Entitlement> account, std::unique_ptr<AppState> app)
    : m_platform(platform), m_prefs(std::move(prefs)), m_account(std::move(account)), m_app(std::move(app))
{
    // Writes that keep failing stay queued in the store; the learner hears of
    // it, so they do not close the program thinking all is saved.
    m_prefs->setWriteHealthHandler(StoreHealthNotice([](const QString &text, int ms) {
        TransientMessages::instance().show(text, ms);
    }));
}

ProgramSession::~ProgramSession()
{
    // Services first: they may hold on to the store until they stop.
    m_sleepTimer.reset();
    m_tts.reset();
    m_feedback.reset();
    m_update.reset();
    m_reminder.reset();
    m_recordings.reset();
    m_live.reset();
    m_quotients.reset();
    m_app.reset();
    m_account.reset();
    m_prefs.reset();
}

TtsService &ProgramSession::tts()
{
    if (!m_tts) {
        // The engine and the store are reached through lambdas, which read them when the service
        // calls them rather than when it is built.
        m_tts = std::make_unique<TtsService>(TtsService::Deps{
            std::make_shared<QtWaitClock>(),
            [platform = &m_platform] { return platform->tts; },
            [this] { return m_prefs.get(); },
        });
    }
    return *m_tts;
}

SleepTimer &ProgramSession::sleepTimer()
{
    if (!m_sleepTimer) {
        // Elapsed time counts from the timer's first use, and building the timer also builds the
        // text-to-speech service through tts().
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        m_sleepTimer = std::make_unique<SleepTimer>(
            tts(), SleepTimer::Deps{std::make_shared<QtWaitClock>(), [started] { return started->elapsed(); }});
    }
    return *m_sleepTimer;
}

FeedbackService &ProgramSession::feedback()
{
    if (!m_feedback) {
        m_feedback = std::make_unique<FeedbackService>(FeedbackService::Deps{
            [platform = &m_platform] { return platform->http; },
            [this] { return m_prefs.get(); },
            [] { return QDateTime::currentMSecsSinceEpoch(); },
        });
    }
    return *m_feedback;
}

UpdateService &ProgramSession::update()
{
    if (!m_update) {
        m_update = std::make_unique<UpdateService>(UpdateService::Deps{
            [platform = &m_platform] { return platform->http; },
            [platform = &m_platform] { return platform->files; },
            [platform = &m_platform](const QString &path) -> std::optional<QString> {
                // With no launcher, the opener returns this text instead of trying to open the
                // package.
                if (!platform->urlLauncher)
                    return QStringLiteral("系統沒有可以打開這個安裝包的程式");
                return UpdateService::openWithSystem(*platform->urlLauncher, path);
            },
        });
    }
    return *m_update;
}

ReminderService &ProgramSession::reminder()
{
    if (!m_reminder) {
        m_reminder = std::make_unique<ReminderService>(ReminderService::Deps{
            [this] { return m_prefs.get(); },
            [platform = &m_platform] { return platform->notifications; },
            [] { return QDateTime::currentDateTime(); },
            [](const QString &text) { TransientMessages::instance().show(text, 8000); },
        });
    }
    return *m_reminder;
}

AudioPackService &ProgramSession::recordings()
{
    if (!m_recordings) {
        m_recordings = std::make_unique<AudioPackService>(AudioPackService::Deps{
            [platform = &m_platform] { return platform->http; },
            [platform = &m_platform] { return platform->files; },
            [platform = &m_platform] { return platform->assets; },
            [this] { return m_prefs.get(); },
            [platform = &m_platform] { return platform->audioPlayer; },
        });
        // The service is its own connection context, so this hookup ends when the service is
        // destroyed.
        QObject::connect(m_recordings.get(), &AudioPackService::playbackFailed, m_recordings.get(),
                         [](const QString &message) { TransientMessages::instance().show(message); });
    }
    return *m_recordings;
}

std::shared_ptr<LiveClient> ProgramSession::liveClient()
{
    if (!m_live) {
        LiveClient::Deps deps;
        deps.http = m_platform.http;
        // Access is computed from the account on each call, so the client sees changes made to the
        // account after it was built.
        deps.access = [account = m_account.get()] { return LiveAccess::of(*account); };
        m_live = std::make_shared<LiveClient>(std::move(deps));
    }
    // Callers receive shared ownership of the client.
    return m_live;
}

QuotientStorage &ProgramSession::quotientStorage()
{
    if (!m_quotients)
        m_quotients = std::make_unique<QuotientStorage>(QuotientStorage::Deps{[this] { return m_prefs.get(); }, {}});
    return *m_quotients;
}

RoomClientMaker ProgramSession::roomClients()
{
    // The plugin's factory lives as long as the platform: hand out a maker
    // that keeps it.
    std::shared_ptr<RoomClientFactory> factory = m_platform.rooms;
    // Without a room factory, the maker is returned empty.
    if (!factory)
        return {};
    return [factory] { return factory->createRoom(); };
}

ProgramSession *ProgramSession::running()
{
    return slot().get();
}

void ProgramSession::begin(std::unique_ptr<ProgramSession> session)
{
    // The old session is destroyed and the screens' current pointer is cleared before the new one
    // is installed, so two sessions never share the slot.
    end();
    slot() = std::move(session);
    ProgramSession *s = slot().get();
    Session::setCurrent(s);
    // The theme follows the learner's choice from now on.
    ThemeController &theme = ThemeController::instance();
    theme.setMode(int(s->app().themeMode()));
    // The connection uses the theme as its context and is dropped when the records object, its
    // sender, is destroyed.
    QObject::connect(&s->app(), &AppState::changed, &theme, [app = &s->app(), &theme] { theme.setMode(int(app->themeMode())); });
    std::vector<std::function<void()>> waiting;
    // Swapping the list out first makes each waiter run once. A waiter that calls whenBegun is
    // queued for the next session instead of running in this loop.
    waiting.swap(beginWaiters());
    for (const auto &f : waiting)
        f();
}

void ProgramSession::whenBegun(std::function<void()> f)
{
    beginWaiters().push_back(std::move(f));
}

bool ProgramSession::flushAtExit(std::chrono::milliseconds wait)
{
    ProgramSession *s = running();
    // With no session there is nothing to save, which counts as success.
    if (!s)
        return true;
    switch (s->m_prefs->saveForExit(wait)) {
    case ExitSave::Saved:
        return true;
    case ExitSave::Kept:
        qCWarning(lcApp) << "ending with learner data kept for the next start";
        return false;
    case ExitSave::Lost:
        break;
    }
    qCWarning(lcApp) << "ending with learner data that could not be saved";
    return false;
}

void ProgramSession::installExitHandling()
{
    static bool installed = false;
    // A null qApp leaves installed unset, so a later call made once the application exists still
    // installs the handlers.
    if (installed || !qApp)
        return;
    installed = true;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { flushAtExit(); });
    quitOnTerminationSignals();
}

void ProgramSession::end()
{
    if (!slot())
        return;
    Session::setCurrent(nullptr);
    // The theme stops following the ended session and is set to mode 0.
    ThemeController::instance().setMode(0);
    slot().reset();
}

} // namespace quorvel
