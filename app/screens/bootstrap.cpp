/*
 * Runs start-up as a coroutine and reports the outcome to a BootstrapState view. start launches
 * BootstrapRun::run once. The run opens the preferences, loads the entitlement and the content,
 * and builds the app state. It then hands everything to AppContext and calls finish with Ready. If
 * any step throws, it calls finish with Failed and the exception's text.
 */
#include "screens/bootstrap.h"

#include "content/content.h"
#include "platform/platform.h"
#include "records/app_state.h"
#include "screens/app_context.h"
#include "services/entitlement.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcStartup, "quorvel.startup")

namespace quorvel {

struct BootstrapRun {
    // Strictly in order, each step waiting for the one before. The objects stay
    // local until the end, so a view that went away in the meantime leaves
    // nothing half-published.
    static QCoro::Task<void> run(QPointer<BootstrapState> view)
    {
        try {
            Platform &platform = Platform::instance();
            std::unique_ptr<PreferenceStore> prefs = platform.openPreferences();
            auto ent = std::make_unique<Entitlement>(*prefs);
            co_await ent->load();
            co_await ent->ensureLogin();  // an offline start is fine
            auto phonetics = std::make_shared<const Phonetics>(Phonetics::load(*platform.assets));
            auto library = std::make_shared<const Library>(loadLibrary(*platform.assets));
            auto app = AppState::load(*prefs, library, phonetics);
            // The QPointer becomes null if the view was destroyed while the coroutine was
            // suspended. The loaded objects are then freed here instead of being adopted.
            if (!view) {
                qCDebug(lcStartup) << "start-up finished after the view closed; dropped";
                co_return;
            }
            AppContext::instance().adopt(std::move(prefs), std::move(ent), std::move(app));
            view->finish(BootstrapState::Ready, {});
        } catch (const std::exception &e) {
            qCWarning(lcStartup) << "start-up failed:" << e.what();
            // A failure after the view is gone is only logged.
            if (view)
                view->finish(BootstrapState::Failed, QString::fromUtf8(e.what()));
        }
    }
};

BootstrapState::BootstrapState(QObject *parent) : QObject(parent) {}
BootstrapState::~BootstrapState() = default;

QString BootstrapState::errorText() const
{
    // The error text exists only in the Failed state; in every other state it is empty.
    return m_status == Failed ? QStringLiteral("數據加載失敗：") + m_failure : QString();
}

void BootstrapState::start()
{
    // Later calls are ignored, so the sequence runs at most once per view.
    if (m_started)
        return;
    m_started = true;
    // The view passes itself as a guarded pointer, so the run can tell whether it still exists
    // when it finishes.
    BootstrapRun::run(QPointer<BootstrapState>(this));
}

void BootstrapState::finish(Status status, QString failure)
{
    m_status = status;
    m_failure = std::move(failure);
    // One signal covers both the status and the failure text.
    Q_EMIT statusChanged();
}

} // namespace quorvel
