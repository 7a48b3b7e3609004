// Start-up as the learner sees it: the loading view, the error view, the root.
#include "content/content.h"
#include "fakes/fake_tts.h"
#include "fakes/fakes.h"
#include "fakes/other_connection.h"
#include "platform/sqlite_preference_store.h"
#include "platform/wait_clock.h"
#include "records/app_state.h"
#include "services/entitlement.h"
#include "shell/bootstrap.h"
#include "shell/pages.h"
#include "shell/program_session.h"
#include "shell/store_health.h"
#include "ui/theme_controller.h"
#include "ui/transient_messages.h"
#include "ui_support.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

// Called once per suite, after registerAllPages, so the QML types that Bootstrap.qml names are
// known before any view sets its source.
void qml_register_types_Quorvel();

using namespace quorvel;
using namespace quorvel::uitest;
using quorvel::fakes::OtherConnection;

namespace {

// Fixture that loads the bootstrap screen in a 1280 by 720 QQuickView over a FakePlatform, with no
// running ProgramSession before or after each test. Members are built in declaration order, so
// warnings is built first and destroyed last. Its handler is therefore installed before the view
// exists and still catches QML warnings raised while the view is torn down.
class StartupTest : public ::testing::Test {
protected:
    // gtest runs this once for the whole suite, so page and type registration is not repeated for
    // every test.
    static void SetUpTestSuite()
    {
        registerAllPages();
        qml_register_types_Quorvel();
    }
    void SetUp() override
    {
        // Ends any session left by an earlier test, because tests assert that
        // ProgramSession::running() is null after a failed start.
        ProgramSession::end();
        // Lets QML imports resolve from the resource root, where Bootstrap.qml and its modules
        // live.
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        // The root object follows the view's size, so layouts get a definite size and click()
        // lands on an item's real centre.
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1280, 720);
    }
    void TearDown() override { ProgramSession::end(); }

    // Loads and shows the bootstrap screen, then returns its BootstrapState, which is null if the
    // root holds none. Callers must check it. The method waits at most 5 s for the status to leave
    // Loading, then until any text is visible.
    BootstrapState *start()
    {
        view.setSource(QUrl(QStringLiteral("qrc:/Quorvel/Shell/qml/Bootstrap.qml")));
        view.show();
        auto *boot = view.rootObject()->findChild<BootstrapState *>();
        // Only waits while still Loading: if start-up finished during setSource, no statusChanged
        // would follow and the spy would idle the full 5 s.
        if (boot && boot->status() == BootstrapState::Loading) {
            QSignalSpy spy(boot, &BootstrapState::statusChanged);
            spy.wait(5000);
        }
        // The loader builds the next view once the status changed.
        waitFor([this] { return !visibleTexts(view.rootObject()).isEmpty(); });
        return boot;
    }

    // Waits for the root after an action of the error view.
    void waitForRoot(BootstrapState *boot)
    {
        // The results of both waits are ignored; the caller's following checks on status and texts
        // report a timeout.
        waitFor([boot] { return boot->status() == BootstrapState::Ready; }, 5000);
        waitFor([this] { return visibleTexts(view.rootObject()).contains("澄禾成長營"); });
    }

    QQuickItem *button(const QString &label)
    {
        QQuickItem *text = findText(view.rootObject(), label);
        // Assumes the button is the label's great-grandparent in the QML tree. If that nesting
        // changes, the method returns some other item and a click misses.
        return text ? text->parentItem()->parentItem()->parentItem() : nullptr;
    }

    QmlWarnings warnings;
    fakes::FakePlatform platform;
    QQuickView view;
};

// Dismisses until nothing shows, so a notice queued earlier cannot become the current text that a
// later check reads.
void clearMessages()
{
    while (TransientMessages::instance().showing())
        TransientMessages::instance().dismiss();
}

// A login service that accepts the request and answers only when the test says so.
class HeldHttpClient final : public HttpClient {
public:
    // Records only the path, then parks on the shared Pending. The clock never moves and the limit
    // is the largest int, so the request ends only when answer() settles it.
    QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        requests << request.url.path();
        // The local copy holds its own reference to the Pending across the suspension.
        auto answer = m_answer;
        co_await answer->wait(m_never, std::numeric_limits<int>::max());
        co_return answer->outcome();
    }
    // Every send awaits this one Pending, which is never replaced, so one response serves whatever
    // request is waiting.
    void answer(HttpResponse response) { m_answer->settle(std::move(response)); }

    QStringList requests;

private:
    fakes::ManualClock m_never;  // never advanced: no time-out of its own
    std::shared_ptr<Pending<HttpResponse>> m_answer = std::make_shared<Pending<HttpResponse>>();
};

} // namespace

TEST_F(StartupTest, OfflineStartReachesTheRoot)
{
    // The fixture course yields two seasons, which the check on seasons.size() relies on.
    copyFixtureCourse(*platform.assets, QStringLiteral("course"));
    // No network: the device login fails and start-up goes on.
    auto *boot = start();
    ASSERT_TRUE(boot);
    EXPECT_EQ(boot->status(), BootstrapState::Ready);
    ASSERT_NE(ProgramSession::running(), nullptr);
    EXPECT_EQ(ProgramSession::running()->app().library().seasons.size(), 2u);
    // 36 is the length of a UUID in its hyphenated text form: 32 hex digits and 4 hyphens.
    EXPECT_EQ(ProgramSession::running()->account().deviceId()->size(), 36);

    const QStringList texts = visibleTexts(view.rootObject());
    // The home screen is the first page.
    EXPECT_TRUE(texts.contains("澄禾成長營")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("從第一季第 1 周開始")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("第一季")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("已完成 0 / 6 課")) << texts.join('|').toStdString();
    // Any QML or JS warning collected during start-up fails the test.
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}

TEST_F(StartupTest, BrokenCourseShowsTheErrorView)
{
    copyFixtureCourse(*platform.assets, QStringLiteral("course"));
    // Removing one course file makes loading fail, and the error names that file.
    platform.assets->files.remove("assets/data/season2.json");
    auto *boot = start();
    ASSERT_TRUE(boot);
    EXPECT_EQ(boot->status(), BootstrapState::Failed);
    EXPECT_EQ(ProgramSession::running(), nullptr);
    const QStringList texts = visibleTexts(view.rootObject());
    // Exactly two texts means the set-aside button is absent, which agrees with canSetAside()
    // being false.
    ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
    EXPECT_TRUE(texts[0].startsWith("數據加載失敗：season2.json: file missing")) << texts[0].toStdString();
    // The learner data is fine: only trying again is offered.
    EXPECT_EQ(texts[1], "重試");
    EXPECT_FALSE(boot->canSetAside());
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();

    // The missing file comes back (a sync finished, a drive was mounted): 重試 starts again.
    copyFixtureCourse(*platform.assets, QStringLiteral("course"));
    QQuickItem *retry = button("重試");
    ASSERT_TRUE(retry);
    // Enter retries at once (once the window is active).
    EXPECT_TRUE(waitFor([retry] { return retry->hasActiveFocus(); }));
    QTest::keyClick(&view, Qt::Key_Return);
    waitForRoot(boot);
    EXPECT_EQ(boot->status(), BootstrapState::Ready);
    EXPECT_TRUE(visibleTexts(view.rootObject()).contains("澄禾成長營"));
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}

TEST_F(StartupTest, WronglyTypedDataIsSetAsideAndTheProgramStartsAfresh)
{
    copyFixtureCourse(*platform.assets, QStringLiteral("course"));
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.sqlite");
    {
        // The inner scope ends this store before start-up opens the same path.
        SqlitePreferenceStore bad(path);
        bad.setInt("qv_last", 3);  // a number where a deck key belongs
        bad.setString("qv_notes", R"({"s1-w1":"寫下的筆記"})");
    }
    // Both hooks point at the temporary file, so the real SQLite store is opened and then moved
    // aside.
    platform.openPreferences = [path] { return std::unique_ptr<PreferenceStore>(new SqlitePreferenceStore(path)); };
    platform.setPreferencesAside = [path](const QDateTime &now) { return setStoreAside(path, now); };

    auto *boot = start();
    ASSERT_EQ(boot->status(), BootstrapState::Failed);
    EXPECT_TRUE(boot->errorText().startsWith("數據加載失敗：")) << boot->errorText().toStdString();
    EXPECT_TRUE(boot->canSetAside());
    EXPECT_TRUE(visibleTexts(view.rootObject()).contains("重試"));
    QQuickItem *aside = button("把資料另存一旁並重新開始");
    ASSERT_TRUE(aside);
    // Clears earlier messages so the set-aside notice is the one shown when text() is checked.
    clearMessages();
    click(view, aside);
    waitForRoot(boot);
    ASSERT_EQ(boot->status(), BootstrapState::Ready) << boot->errorText().toStdString();

    // The old file is kept beside the new one, with everything it held...
    const QStringList kept = QDir(dir.path()).entryList({"preferences.*-*.sqlite"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << QDir(dir.path()).entryList().join(' ').toStdString();
    const QString backup = dir.filePath(kept[0]);
    // Reads the moved file through a separate connection, independent of the program's store.
    OtherConnection old(backup);
    EXPECT_EQ(old.stored("qv_notes"), QString::fromUtf8(R"({"s1-w1":"寫下的筆記"})"));
    // ...and the learner is told where.
    EXPECT_EQ(boot->noticeText(), "原來的資料已另存為：" + backup);
    EXPECT_EQ(TransientMessages::instance().text(), boot->noticeText());
    EXPECT_EQ(TransientMessages::instance().currentDurationMs(), BootstrapState::kNoticeMs);
    EXPECT_TRUE(visibleTexts(view.rootObject()).contains(boot->noticeText()));
    // The fresh store starts without the notes that the old file held.
    EXPECT_TRUE(ProgramSession::running()->app().notes().isEmpty());
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
    clearMessages();
    ProgramSession::end();  // closes the store before its folder goes
}

TEST_F(StartupTest, AStoreThatCannotBeMovedStaysAndSaysWhy)
{
    copyFixtureCourse(*platform.assets, QStringLiteral("course"));
    // Opening always throws, so there is no file to move: set-aside is attempted once and fails.
    // The status stays Failed with the original error, and the notice explains why.
    platform.openPreferences = []() -> std::unique_ptr<PreferenceStore> {
        throw PrefOpenError("偏好設定數據庫 /x 無法打開：database is locked");
    };
    auto *boot = start();
    ASSERT_TRUE(boot->canSetAside());
    // Called directly rather than through the button, so only the state change is tested.
    boot->setAsideAndRestart();
    waitFor([boot] { return !boot->noticeText().isEmpty(); });
    EXPECT_EQ(platform.setAsideCalls, 1);
    EXPECT_EQ(boot->status(), BootstrapState::Failed);
    EXPECT_EQ(boot->errorText(), "數據加載失敗：偏好設定數據庫 /x 無法打開：database is locked");
    EXPECT_EQ(boot->noticeText(), "未能另存原來的資料：找不到偏好設定數據庫");
    waitFor([this, boot] { return visibleTexts(view.rootObject()).contains(boot->noticeText()); });
    EXPECT_TRUE(visibleTexts(view.rootObject()).contains(boot->noticeText()));
}

TEST_F(StartupTest, WronglyTypedLearnerDataShowsTheErrorView)
{
    copyFixtureCourse(*platform.assets, QStringLiteral("course"));
    platform.openPreferences = [] {
        auto prefs = std::make_unique<fakes::MemoryPreferenceStore>();
        prefs->setInt("qv_last", 3);
        return std::unique_ptr<PreferenceStore>(std::move(prefs));
    };
    auto *boot = start();
    EXPECT_EQ(boot->status(), BootstrapState::Failed);
    EXPECT_TRUE(boot->errorText().startsWith("數據加載失敗：")) << boot->errorText().toStdString();
    EXPECT_TRUE(boot->canSetAside());
}

TEST_F(StartupTest, UnopenablePreferencesShowTheReason)
{
    copyFixtureCourse(*platform.assets, QStringLiteral("course"));
    platform.openPreferences = []() -> std::unique_ptr<PreferenceStore> {
        throw PrefOpenError("偏好設定數據庫 /x 無法打開：database is locked");
    };
    auto *boot = start();
    // The error text is the fixed prefix followed by the exception's message unchanged.
    EXPECT_EQ(boot->errorText(), "數據加載失敗：偏好設定數據庫 /x 無法打開：database is locked");
}

TEST_F(StartupTest, ThemeModeAppliesAtOnce)
{
    copyFixtureCourse(*platform.assets, QStringLiteral("course"));
    start();
    auto &theme = ThemeController::instance();
    // Attaches the fake desktop appearance, which System mode follows and which starts light.
    theme.setAppearance(platform.appearance.get());
    AppState *app = &ProgramSession::running()->app();
    ASSERT_TRUE(app);
    app->setThemeMode(ThemeMode::Dark);
    EXPECT_TRUE(theme.dark());
    EXPECT_NE(theme.pageBackground(), QColor(0xF6, 0xF2, 0xEA));
    app->setThemeMode(ThemeMode::Light);
    EXPECT_FALSE(theme.dark());
    // Light mode gives this exact background; Dark only has to differ from it.
    EXPECT_EQ(theme.pageBackground(), QColor(0xF6, 0xF2, 0xEA));
    app->setThemeMode(ThemeMode::System);
    EXPECT_FALSE(theme.dark());
    platform.appearance->setDark(true);  // the desktop switches to dark
    EXPECT_TRUE(theme.dark());
    // Detaches the singleton from this fixture's appearance object before the fixture destroys it.
    theme.setAppearance(nullptr);
}

// The loading view, driven by a manual clock and a login that does not answer.
class SlowLoginTest : public StartupTest {
protected:
    // Drives a standalone BootstrapState, not the one in QML, with a manual clock. The slow-login
    // threshold therefore passes only when the test advances time, and the held client keeps the
    // login open.
    void SetUp() override
    {
        StartupTest::SetUp();
        copyFixtureCourse(*platform.assets, QStringLiteral("course"));
        Platform::instance().http = http;
        boot.setClock(clock);
    }
    // Lets the steps before the login run (the account's reads are coroutines too).
    void reachLogin()
    {
        boot.start();
        // A recorded request shows that start-up has got past the account's reads and reached the
        // login.
        ASSERT_TRUE(waitFor([this] { return !http->requests.isEmpty(); }));
        EXPECT_EQ(http->requests[0], "/api/v1/auth/device-login");
    }
    void waitReady()
    {
        waitFor([this] { return boot.status() != BootstrapState::Loading; }, 5000);
    }

    std::shared_ptr<HeldHttpClient> http = std::make_shared<HeldHttpClient>();
    std::shared_ptr<fakes::ManualClock> clock = std::make_shared<fakes::ManualClock>();
    // Declared after http and clock, so it is destroyed before the client and clock it uses.
    BootstrapState boot;
};

TEST_F(SlowLoginTest, AfterTwoSecondsTheLearnerMayGoOnAndTheLoginEndsLater)
{
    reachLogin();
    // The wait turns slow at exactly kSlowLoginMs: one millisecond before shows nothing, and the
    // final millisecond flips it.
    clock->advance(BootstrapState::kSlowLoginMs - 1);
    EXPECT_FALSE(boot.loginSlow());
    EXPECT_TRUE(boot.waitText().isEmpty());
    clock->advance(1);
    ASSERT_TRUE(boot.loginSlow());
    EXPECT_EQ(boot.status(), BootstrapState::Loading);
    EXPECT_EQ(boot.waitText(), "正在等待服務器回應登錄…");
    EXPECT_FALSE(boot.waitHint().isEmpty());
    EXPECT_EQ(boot.offlineLabel(), "離線進入");

    // Goes on without the login, so start-up reaches Ready with the account still logged out.
    boot.goOffline();
    waitReady();
    ASSERT_EQ(boot.status(), BootstrapState::Ready);
    EXPECT_FALSE(boot.loginSlow());
    Entitlement *ent = &ProgramSession::running()->account();
    ASSERT_TRUE(ent);
    EXPECT_FALSE(ent->loggedIn());

    // The login was left running: its answer still reaches the account.
    QSignalSpy changed(ent, &Entitlement::changed);
    HttpResponse ok;
    ok.status = 200;
    ok.body = R"({"token":"t-1"})";
    // Answering after the session is running still logs the account in, with exactly one changed
    // signal.
    http->answer(ok);
    ASSERT_TRUE(waitFor([ent] { return ent->loggedIn(); }));
    EXPECT_EQ(ent->token(), "t-1");
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SlowLoginTest, AQuickLoginNeverShowsTheWait)
{
    reachLogin();
    // 1500 ms must stay below kSlowLoginMs, or this login would count as slow.
    clock->advance(1500);
    HttpResponse ok;
    ok.status = 200;
    ok.body = R"({"token":"t-2"})";
    QList<bool> slowSeen;
    // Records loginSlow at every status change, so a brief slow state that is cleared again would
    // still be caught.
    QObject::connect(&boot, &BootstrapState::statusChanged, [&] { slowSeen << boot.loginSlow(); });
    http->answer(ok);
    waitReady();
    ASSERT_EQ(boot.status(), BootstrapState::Ready);
    EXPECT_FALSE(slowSeen.contains(true));
    EXPECT_TRUE(ProgramSession::running()->account().loggedIn());
    // A full threshold after Ready leaves loginSlow false, so no timer started for this login
    // fires later.
    clock->advance(BootstrapState::kSlowLoginMs);  // the old wait's timer is gone
    EXPECT_FALSE(boot.loginSlow());
}

TEST_F(SlowLoginTest, WithoutTheLearnerTheLoginsOwnTimeOutEndsTheWait)
{
    reachLogin();
    clock->advance(BootstrapState::kSlowLoginMs);
    ASSERT_TRUE(boot.loginSlow());
    HttpResponse timedOut;
    // A timed-out response counts as a failed login: start-up goes on logged out, with no action
    // from the learner.
    timedOut.timedOut = true;
    timedOut.error = "timed out";
    http->answer(timedOut);  // what the client says after the account's 15 s
    waitReady();
    EXPECT_EQ(boot.status(), BootstrapState::Ready);
    EXPECT_FALSE(ProgramSession::running()->account().loggedIn());
}

// What quitting does: every write the learner made reaches the file, even
// when the file was busy a moment before.
TEST_F(StartupTest, QuittingFlushesEveryAcceptedWrite)
{
    copyFixtureCourse(*platform.assets, QStringLiteral("course"));
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.sqlite");
    SqlitePreferenceStore::Options options;
    // The short busy timeout and retry steps keep the blocked writes failing and retrying within
    // the test's time.
    options.busyTimeoutMs = 100;
    options.firstRetry = std::chrono::milliseconds(200);
    options.longestRetry = std::chrono::milliseconds(400);
    platform.openPreferences = [path, options] {
        return std::unique_ptr<PreferenceStore>(new SqlitePreferenceStore(path, options));
    };
    ASSERT_EQ(start()->status(), BootstrapState::Ready);
    AppState *app = &ProgramSession::running()->app();

    OtherConnection other(path);
    // BEGIN IMMEDIATE takes SQLite's write lock on the file, so every write from the program finds
    // the database busy until ROLLBACK.
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));  // a backup tool reads the file
    // 200 notes and a progress toggle pile up writes that cannot reach the file while the lock is
    // held.
    for (int i = 1; i <= 200; ++i)
        app->saveNote(QStringLiteral("s1-w%1").arg(i), QStringLiteral("第 %1 條").arg(i));
    app->toggleDone("s1-w1");
    // The wait is bounded: a store that stays busy does not hang the exit.
    EXPECT_FALSE(ProgramSession::flushAtExit(std::chrono::milliseconds(300)));
    ASSERT_TRUE(other.exec("ROLLBACK"));

    // With the lock released, flushing succeeds, and the last note and the progress entry are read
    // from the file by the other connection.
    EXPECT_TRUE(ProgramSession::flushAtExit());
    const QString notes = other.stored("qv_notes");
    EXPECT_TRUE(notes.contains(QStringLiteral("\"s1-w200\":\"第 200 條\""))) << notes.right(80).toStdString();
    EXPECT_TRUE(other.stored("qv_progress").contains("s1-w1"));
    ProgramSession::end();
}

// Writes that keep failing are told to the learner once, and their end too.
TEST_F(StartupTest, StoreTroubleIsToldOnceAndItsEndToo)
{
    copyFixtureCourse(*platform.assets, QStringLiteral("course"));
    fakes::MemoryPreferenceStore *store = nullptr;
    // Keeps a pointer to the store start-up opens, so the test can call the health callback that
    // the program installs on it.
    platform.openPreferences = [&store] {
        auto prefs = std::make_unique<fakes::MemoryPreferenceStore>();
        store = prefs.get();
        return std::unique_ptr<PreferenceStore>(std::move(prefs));
    };
    ASSERT_EQ(start()->status(), BootstrapState::Ready);
    ASSERT_TRUE(store && store->health);
    clearMessages();
    auto &messages = TransientMessages::instance();

    // Recovered before any Failing shows nothing, because there is no earlier notice to follow up.
    store->health(WriteHealth::Recovered, {});  // nothing was told: nothing to take back
    EXPECT_FALSE(messages.showing());

    store->health(WriteHealth::Failing, "disk I/O error");
    ASSERT_TRUE(messages.showing());
    EXPECT_EQ(messages.text(), StoreHealthNotice::failingText());
    EXPECT_TRUE(messages.text().contains("保留在內存中"));
    EXPECT_EQ(messages.currentDurationMs(), StoreHealthNotice::kFailingMs);
    ASSERT_TRUE(waitFor([this] { return visibleTexts(view.rootObject()).contains(StoreHealthNotice::failingText()); }));

    store->health(WriteHealth::Failing, "disk I/O error");  // still failing: not said again
    // A repeated Failing while the notice is still current queues nothing.
    EXPECT_EQ(messages.queued(), 0);

    store->health(WriteHealth::Recovered, {});
    // The failing notice is still showing, so the recovered notice waits behind it until dismiss()
    // makes it current.
    ASSERT_EQ(messages.queued(), 1);
    messages.dismiss();
    EXPECT_EQ(messages.text(), StoreHealthNotice::recoveredText());
    clearMessages();

    // A new spell of trouble is told again.
    store->health(WriteHealth::Failing, "database is locked");
    EXPECT_EQ(messages.text(), StoreHealthNotice::failingText());
    clearMessages();
}
