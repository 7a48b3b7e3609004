#include "shell/bootstrap.h"
#include "shell/logging.h"

#include "content/content.h"
#include "platform/platform.h"
#include "records/app_state.h"
#include "shell/program_session.h"
#include "services/entitlement.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QPointer>

namespace quorvel {

namespace {

// The course is parsed on a worker thread from the first moment of start-up,
// so the work overlaps the device login; the sequence still takes its result
// at its own step, and a load error surfaces there.
struct CourseLoad {
    std::shared_ptr<const Library> library;
    std::shared_ptr<const Phonetics> phonetics;
    std::exception_ptr error;
};

QFuture<CourseLoad> startCourseLoad(std::shared_ptr<Assets> assets)
{
    return QtConcurrent::run([assets]() {
        CourseLoad out;
        out.phonetics = std::make_shared<const Phonetics>(Phonetics::load(*assets));
        try {
            out.library = std::make_shared<const Library>(loadLibrary(*assets));
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
}

} // namespace

struct BootstrapRun {
    // Strictly in order, each step waiting for the one before. The objects stay
    // local until the end, so a view that went away in the meantime leaves
    // nothing half-published.
    static QCoro::Task<void> run(QPointer<BootstrapState> view)
    {
        try {
            QElapsedTimer clock;
            clock.start();
            Platform &platform = Platform::instance();
            QFuture<CourseLoad> course = startCourseLoad(platform.assets);
            std::unique_ptr<PreferenceStore> prefs = platform.openPreferences();
            qCDebug(lcStartup) << "preferences open" << clock.elapsed() << "ms";
            auto ent = std::make_unique<Entitlement>(Entitlement::Deps{
                .prefs = *prefs,
                .secureStore = platform.secureStore,
                .http = platform.http,
                .appInfo = platform.appInfo,
            });
            co_await ent->load();
            qCDebug(lcStartup) << "account loaded" << clock.elapsed() << "ms";
            co_await ent->ensureLogin();  // an offline start is fine
            qCDebug(lcStartup) << "device login done" << clock.elapsed() << "ms";
            CourseLoad loaded = co_await course;
            if (loaded.error)
                std::rethrow_exception(loaded.error);
            auto phonetics = std::move(loaded.phonetics);
            auto library = std::move(loaded.library);
            qCDebug(lcStartup) << "course loaded" << clock.elapsed() << "ms";
            auto app = AppState::load(*prefs, library, phonetics);
            if (!view) {
                qCDebug(lcStartup) << "start-up finished after the view closed; dropped";
                co_return;
            }
            ProgramSession::begin(
                std::make_unique<ProgramSession>(platform, std::move(prefs), std::move(ent), std::move(app)));
            view->finish(BootstrapState::Ready, {});
        } catch (const std::exception &e) {
            qCWarning(lcStartup) << "start-up failed:" << e.what();
            if (view)
                view->finish(BootstrapState::Failed, QString::fromUtf8(e.what()));
        }
    }
};

BootstrapState::BootstrapState(QObject *parent) : QObject(parent) {}
BootstrapState::~BootstrapState() = default;

QString BootstrapState::errorText() const
{
    return m_status == Failed ? QStringLiteral("數據加載失敗：") + m_failure : QString();
}

void BootstrapState::start()
{
    if (m_started)
        return;
    m_started = true;
    BootstrapRun::run(QPointer<BootstrapState>(this));
}

void BootstrapState::finish(Status status, QString failure)
{
    m_status = status;
    m_failure = std::move(failure);
    Q_EMIT statusChanged();
}

} // namespace quorvel
