#include "shell/bootstrap.h"
#include "shell/logging.h"

#include "content/content.h"
#include "platform/platform.h"
#include "records/app_state.h"
#include "platform/wait_clock.h"
#include "shell/program_session.h"
#include "services/entitlement.h"
#include "ui/transient_messages.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QPointer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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
#ifdef __GLIBC__
        // The parse trees of the course files are gone now, but their pages
        // stay with this thread's heap arena and count as resident memory for
        // as long as the program runs: hand them back while still off the
        // UI thread.
        malloc_trim(0);
#endif
        return out;
    });
}

// The login as a task of its own: start-up may stop waiting for it, and it
// still ends (and updates the account) in the background.
QCoro::Task<void> loginInBackground(QCoro::Task<bool> login, std::shared_ptr<Pending<bool>> proceed)
{
    try {
        co_await std::move(login);
    } catch (...) {
        // ensureLogin reports failure as false; nothing else is expected here
    }
    proceed->settle(true);
}

// The login answers or gives up within its own time-out; this is a last
// guard so start-up never waits on it for good.
constexpr int kLoginWaitCapMs = 30000;

} // namespace

struct BootstrapRun {
    // Strictly in order, each step waiting for the one before. The objects stay
    // local until the end, so a view that went away in the meantime leaves
    // nothing half-published.
    static QCoro::Task<void> run(QPointer<BootstrapState> view, std::shared_ptr<WaitClock> clock)
    {
        try {
            QElapsedTimer timer;
            timer.start();
            Platform &platform = Platform::instance();
            QFuture<CourseLoad> course = startCourseLoad(platform.assets);
            std::unique_ptr<PreferenceStore> prefs = platform.openPreferences();
            qCDebug(lcStartup) << "preferences open" << timer.elapsed() << "ms";
            auto ent = std::make_unique<Entitlement>(Entitlement::Deps{
                .prefs = *prefs,
                .secureStore = platform.secureStore,
                .http = platform.http,
                .appInfo = platform.appInfo,
            });
            co_await ent->load();
            qCDebug(lcStartup) << "account loaded" << timer.elapsed() << "ms";
            // An offline start is fine. A slow one is the learner's choice:
            // after a while the view offers to go on without waiting.
            auto proceed = std::make_shared<Pending<bool>>();
            if (view)
                view->m_proceed = proceed;
            QCoro::Task<bool> login = ent->ensureLogin();
            loginInBackground(std::move(login), proceed);
            if (!co_await proceed->wait(*clock, BootstrapState::kSlowLoginMs)) {
                if (view)
                    view->setLoginSlow(true);
                co_await proceed->wait(*clock, kLoginWaitCapMs);
                if (view)
                    view->setLoginSlow(false);
            }
            qCDebug(lcStartup) << (proceed->outcome() ? "device login done" : "going on without the login")
                               << timer.elapsed() << "ms";
            CourseLoad loaded = co_await course;
            if (loaded.error)
                std::rethrow_exception(loaded.error);
            auto phonetics = std::move(loaded.phonetics);
            auto library = std::move(loaded.library);
            qCDebug(lcStartup) << "course loaded" << timer.elapsed() << "ms";
            auto app = AppState::load(*prefs, library, phonetics);
            if (!view) {
                qCDebug(lcStartup) << "start-up finished after the view closed; dropped";
                co_return;
            }
            ProgramSession::begin(
                std::make_unique<ProgramSession>(platform, std::move(prefs), std::move(ent), std::move(app)));
            view->finish(BootstrapState::Ready, BootstrapState::Failure::None, {});
        } catch (const PrefOpenError &e) {
            fail(view, BootstrapState::Failure::Store, e);
        } catch (const PrefTypeError &e) {
            fail(view, BootstrapState::Failure::Store, e);
        } catch (const StoredDataError &e) {
            fail(view, BootstrapState::Failure::Store, e);
        } catch (const std::exception &e) {
            fail(view, BootstrapState::Failure::Other, e);
        }
    }

    static void fail(const QPointer<BootstrapState> &view, BootstrapState::Failure kind, const std::exception &e)
    {
        qCWarning(lcStartup) << "start-up failed:" << e.what();
        if (view)
            view->finish(BootstrapState::Failed, kind, QString::fromUtf8(e.what()));
    }
};

BootstrapState::BootstrapState(QObject *parent) : QObject(parent) {}
BootstrapState::~BootstrapState() = default;

QString BootstrapState::errorText() const
{
    return m_status == Failed ? QStringLiteral("數據加載失敗：") + m_failure : QString();
}

bool BootstrapState::canSetAside() const
{
    return m_status == Failed && m_kind == Failure::Store && bool(Platform::instance().setPreferencesAside);
}

QString BootstrapState::waitText() const
{
    return m_loginSlow ? QStringLiteral("正在等待服務器回應登錄…") : QString();
}

QString BootstrapState::waitHint() const
{
    return m_loginSlow ? QStringLiteral("網絡較慢時可以先離線進入，登錄會在後台完成")
                       : QString();
}

QString BootstrapState::retryLabel()
{
    return QStringLiteral("重試");
}

QString BootstrapState::setAsideLabel()
{
    return QStringLiteral("把資料另存一旁並重新開始");
}

QString BootstrapState::offlineLabel()
{
    return QStringLiteral("離線進入");
}

void BootstrapState::setClock(std::shared_ptr<WaitClock> clock)
{
    m_clock = std::move(clock);
}

void BootstrapState::start()
{
    if (m_started)
        return;
    m_started = true;
    run();
}

void BootstrapState::run()
{
    if (!m_clock)
        m_clock = std::make_shared<QtWaitClock>();
    BootstrapRun::run(QPointer<BootstrapState>(this), m_clock);
}

// The buttons that ask for these belong to the view that restarting replaces:
// the work waits until their handler has returned.
void BootstrapState::retry()
{
    QMetaObject::invokeMethod(this, &BootstrapState::restart, Qt::QueuedConnection);
}

void BootstrapState::setAsideAndRestart()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_status != Failed || !canSetAside())
                return;
            try {
                const QString aside = Platform::instance().setPreferencesAside(QDateTime::currentDateTime());
                qCInfo(lcStartup) << "learner data set aside as" << aside;
                m_notice = QStringLiteral("原來的資料已另存為：") + aside;
                m_announceNotice = true;
            } catch (const std::exception &e) {
                // Nothing was moved: the error view stays, and says why.
                m_notice = QStringLiteral("未能另存原來的資料：") + QString::fromUtf8(e.what());
                Q_EMIT statusChanged();
                return;
            }
            restart();
        },
        Qt::QueuedConnection);
}

void BootstrapState::goOffline()
{
    if (auto proceed = m_proceed)
        QMetaObject::invokeMethod(this, [proceed] { proceed->settle(false); }, Qt::QueuedConnection);
}

void BootstrapState::restart()
{
    if (m_status != Failed)
        return;
    m_status = Loading;
    m_kind = Failure::None;
    m_failure.clear();
    Q_EMIT statusChanged();
    run();
}

void BootstrapState::setLoginSlow(bool slow)
{
    if (slow == m_loginSlow)
        return;
    m_loginSlow = slow;
    Q_EMIT statusChanged();
}

void BootstrapState::finish(Status status, Failure kind, QString failure)
{
    m_proceed.reset();
    m_loginSlow = false;
    m_status = status;
    m_kind = kind;
    m_failure = std::move(failure);
    if (status == Ready && m_announceNotice) {
        m_announceNotice = false;
        TransientMessages::instance().show(m_notice, kNoticeMs);
    }
    Q_EMIT statusChanged();
}

} // namespace quorvel
