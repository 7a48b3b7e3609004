// Every registered page loads with fixture arguments and no QML warning, in
// both themes. A new screen is covered by adding its row to the table.
#include "routes/assessment_routes.h"
#include "content/content.h"
#include "fakes/fake_session.h"
#include "routes/live_routes.h"
#include "routes/personal_routes.h"
#include "platform/platform.h"
#include "records/app_state.h"
#include "routes/course_routes.h"
#include "shell/pages.h"
#include "ui/navigator.h"
#include "ui/theme_controller.h"
#include "ui_support.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>
#include <functional>

// Checks that every page the navigator registers has a row in a table of routes with fixture
// arguments. It then loads each row's QML component into a window in two theme modes, at a wide
// and a narrow width, waits for the row's expected text and fails on any QML warning. Each row
// turns a route value into its meta-object and the argument map the navigator derives from it. The
// fixture copies a course, loads a library, builds app state and makes a fake session current
// before any page is created. A disabled test reuses the table, plus a home page row, to save
// window grabs as PNG files.
void qml_register_types_Quorvel();

using namespace quorvel;
using namespace quorvel::uitest;

namespace {

// One case of the table. The route's meta-object picks the page for Navigator::pageOf and is also
// what the coverage test compares, by pointer, so several rows of one route type all count for
// that page.
struct PageRow {
    const QMetaObject *route;
    QVariantMap args;  // what a screen of the fixture course would pass
    QString shows;     // a text the page must show with these arguments
};

// The argument map is whatever Navigator::arguments derives from the route's static meta-object
// and the address of this particular value, so two values of one route type give different maps.
template <typename Route>
PageRow row(const Route &r, QString shows)
{
    return {&Route::staticMetaObject, Navigator::arguments(Route::staticMetaObject, &r), std::move(shows)};
}

// Built fresh on each call, so the screenshot test can append to its copy without changing the
// other tests' table. LessonRoute appears four times with different lesson numbers to reach
// different lesson layouts of one page.
std::vector<PageRow> pageTable()
{
    return {
        row(SeasonRoute{"s1"}, "第一季 · 0/6 課"),
        row(LessonRoute{"s1", 3}, "暫停"),            // an adapted lesson
        row(LessonRoute{"s1", 1}, "氧氣面罩原則"),    // a slide lesson
        row(LessonRoute{"s1", 6}, "第一階段覆盤"),    // a review lesson
        row(LessonRoute{"s1", 4}, "這一課的資料還沒有上傳。"),
        row(QuotientAssessmentRoute{}, "答題進度"),
        row(LiveRoomListRoute{}, "直播課堂"),
        row(LiveClassRoute{"live-1", "情緒教練", false, "2026-12-20T12:00:00Z", true, "live"}, "情緒教練"),
        row(UpdateRoute{}, "關於自動更新"),
        row(SearchRoute{}, "試試這些關鍵詞"),
        row(SceneBankRoute{}, "共 1 個場景 · 來自 97 課"),
        row(TtsGuideRoute{}, "檢測本機朗讀引擎"),
        row(ProfileRoute{}, "連續學習天數"),
        row(MyNotesRoute{}, "只在這臺設備 · 不會自動同步"),
        row(AppSettingsRoute{}, "清除搜索緩存等臨時數據，不影響學習進度"),
    };
}

class PagesTest : public ::testing::Test {
protected:
    // Runs once per suite. Pages are registered first so the navigator knows them, then the QML
    // types the page components import.
    static void SetUpTestSuite()
    {
        registerAllPages();
        qml_register_types_Quorvel();
    }
    void SetUp() override
    {
        // The order is required: the course is copied into the fake assets before loadLibrary
        // reads them, the app state needs the library, and the session wraps that app state.
        copyFixtureCourse(*platform.assets, QStringLiteral("course"));
        library = std::make_shared<const Library>(loadLibrary(*platform.assets));
        app = AppState::load(prefs, library, std::make_shared<const Phonetics>());
        session = std::make_unique<fakes::FakeSession>(*app);
        // Made current before any component is created, so pages find a session when they load.
        session->makeCurrent();
        engine.addImportPath(QStringLiteral("qrc:/"));
    }

    // Loads the page as the stack would, in a window of the given width.
    std::unique_ptr<QQuickItem> load(const PageRow &r, int width)
    {
        QQmlComponent component(&engine, Navigator::pageOf(*r.route)->url);
        // EXPECT is used here because a helper that returns a value cannot ASSERT. A component
        // that is not ready yields no object, so the null return below is what the caller asserts
        // on.
        EXPECT_EQ(component.status(), QQmlComponent::Ready) << component.errorString().toStdString();
        // The arguments become initial properties, set before the component completes, so bindings
        // see them from the start.
        std::unique_ptr<QObject> object(component.createWithInitialProperties(r.args));
        auto *item = qobject_cast<QQuickItem *>(object.get());
        // A root that is not a QQuickItem is deleted by the QObject unique_ptr when this returns.
        if (!item)
            return nullptr;
        // Ownership moves from the QObject pointer to the returned QQuickItem pointer. Release
        // must happen first, or both would delete the item.
        object.release();
        // Parenting into the window's content item puts the page in the scene, where it is laid
        // out and drawn. The height is fixed at 800 and only the width varies.
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(width, 800));
        return std::unique_ptr<QQuickItem>(item);
    }

    // Declared first, so it is built before the engine and window that produce warnings and
    // destroyed after them. Tests read and clear its list.
    QmlWarnings warnings;
    fakes::FakePlatform platform;
    fakes::MemoryPreferenceStore prefs;
    std::shared_ptr<const Library> library;
    std::unique_ptr<AppState> app;
    std::unique_ptr<fakes::FakeSession> session;
    // Engine and window are declared last, so they are destroyed first, before the session, app
    // state and library the pages may refer to.
    QQmlEngine engine;
    QQuickWindow window;
};

} // namespace

TEST_F(PagesTest, EveryRegisteredPageHasARow)
{
    const auto table = pageTable();
    for (const Navigator::Page &page : Navigator::pages()) {
        // Matching is by meta-object pointer, so a row counts only for the exact route type that
        // was registered.
        const bool covered = std::any_of(table.begin(), table.end(), [&](const PageRow &r) { return r.route == page.route; });
        EXPECT_TRUE(covered) << "no row for " << page.route->className();
    }
}

TEST_F(PagesTest, EveryPageLoadsWithoutWarningsInBothThemesWideAndNarrow)
{
    // The window stays 1280 wide for the whole test; only the page item is resized to each width.
    window.resize(1280, 800);
    window.show();  // lists fill their view as they are laid out and drawn
    for (const PageRow &r : pageTable()) {
        for (int mode : {1, 2}) {
            // The mode is set before loading so the page is built in that theme. The trace labels
            // mode 2 as dark and mode 1 as light.
            ThemeController::instance().setMode(mode);
            for (int width : {1280, 420}) {
                SCOPED_TRACE(std::string(r.route->className()) + (mode == 2 ? " dark " : " light ") + std::to_string(width));
                // A new page per combination, deleted by its unique_ptr at the end of the
                // iteration.
                auto page = load(r, width);
                ASSERT_TRUE(page);
                // Polls because the text can appear only after layout or asynchronous loading. On
                // failure the page's visible texts are printed.
                EXPECT_TRUE(waitFor([&] { return findText(page.get(), r.shows) != nullptr; }))
                    << visibleTexts(page.get()).join('|').toStdString();
                // Checked and cleared per combination, so a warning is reported under the trace of
                // the page that produced it.
                EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
                warnings.list.clear();
            }
        }
    }
    // ThemeController is a shared instance, so mode 0 is restored for the tests that follow.
    ThemeController::instance().setMode(0);
}

// For looking, not for checking: run with --gtest_also_run_disabled_tests and
// QUORVEL_SHOT_DIR set; saves every page (and the home screen) in both themes,
// wide and narrow, as <route>-<theme>-<width>.png.
TEST_F(PagesTest, DISABLED_Screenshots)
{
    // Defaults to /tmp/page-shots. If QUORVEL_SHOT_ONLY is set, only names containing it are
    // saved.
    const QString dir = qEnvironmentVariable("QUORVEL_SHOT_DIR", QStringLiteral("/tmp/page-shots"));
    const QString only = qEnvironmentVariable("QUORVEL_SHOT_ONLY");
    QDir().mkpath(dir);
    // Learner data is written before any page loads, so the personal pages have content to show.
    app->setLast(QStringLiteral("s1-w1"));
    // Some writing of the learner's, for the personal pages.
    app->saveNote(QStringLiteral("s1-w3"), QStringLiteral("晚飯時他把碗推開，我先停了三秒，沒有馬上說話。他自己又把碗拉了回來。\n第二天又試了一次。\n第三行。\n第四行不顯示。"));
    app->savePunch(QStringLiteral("s1"), 3, 1, {QStringLiteral("停了")});
    app->toggleDone(QStringLiteral("s1-w3"));
    window.show();
    auto rows = pageTable();
    // A row with a null route stands for the home screen, which is loaded straight from its QML
    // file below rather than through the navigator.
    rows.push_back({nullptr, {}, QStringLiteral("澄禾成長營")});
    for (size_t i = 0; i < rows.size(); ++i) {
        const PageRow &r = rows[i];
        // The class name after its last "::" (or HomePage), then the row index, so the four lesson
        // rows get distinct names. For example, the second row becomes LessonRoute-1.
        const QString name = QStringLiteral("%1-%2").arg(r.route ? QString::fromLatin1(r.route->className()).section(QStringLiteral("::"), -1) : QStringLiteral("HomePage")).arg(i);
        if (!only.isEmpty() && !name.contains(only))
            continue;
        for (int mode : {1, 2}) {
            ThemeController::instance().setMode(mode);
            for (int width : {1280, 420}) {
                // Unlike the checking test, the window itself takes each width here, so the grab
                // is the page's size.
                window.resize(width, 1000);
                std::unique_ptr<QQuickItem> page;
                if (r.route) {
                    page = load(r, width);
                } else {
                    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Quorvel/Course/qml/HomePage.qml")));
                    page.reset(qobject_cast<QQuickItem *>(component.create()));
                    ASSERT_TRUE(page) << component.errorString().toStdString();
                    page->setParentItem(window.contentItem());
                }
                ASSERT_TRUE(page);
                // Overrides the 800 height that load set, so the page fills the 1000-high window.
                page->setSize(QSizeF(width, 1000));
                EXPECT_TRUE(waitFor([&] { return findText(page.get(), r.shows) != nullptr; }));
                // A fixed pause after the text appears, so the scene is drawn further before the
                // grab.
                QTest::qWait(400);
                // The file name has the form LessonRoute-1-dark-420.png.
                const QString file = QStringLiteral("%1/%2-%3-%4.png").arg(dir, name, mode == 2 ? QStringLiteral("dark") : QStringLiteral("light")).arg(width);
                EXPECT_TRUE(window.grabWindow().save(file)) << file.toStdString();
            }
        }
    }
    ThemeController::instance().setMode(0);
}
