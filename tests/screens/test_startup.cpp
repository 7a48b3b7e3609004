// Start-up as the learner sees it: the loading view, the error view, the root.
#include "content/content.h"
#include "fakes/fakes.h"
#include "shell/app_context.h"
#include "shell/bootstrap.h"
#include "shell/pages.h"
#include "shell/program_session.h"
#include "ui/theme_controller.h"
#include "ui_support.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

void qml_register_types_Quorvel();

using namespace quorvel;
using namespace quorvel::uitest;

namespace {

class StartupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registerAllPages();
        qml_register_types_Quorvel();
    }
    void SetUp() override
    {
        ProgramSession::end();
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1280, 720);
    }
    void TearDown() override { ProgramSession::end(); }

    BootstrapState *start()
    {
        view.setSource(QUrl(QStringLiteral("qrc:/Quorvel/shell/qml/Bootstrap.qml")));
        view.show();
        auto *boot = view.rootObject()->findChild<BootstrapState *>();
        if (boot && boot->status() == BootstrapState::Loading) {
            QSignalSpy spy(boot, &BootstrapState::statusChanged);
            spy.wait(5000);
        }
        // The loader builds the next view once the status changed.
        waitFor([this] { return !visibleTexts(view.rootObject()).isEmpty(); });
        return boot;
    }

    QmlWarnings warnings;
    fakes::FakePlatform platform;
    QQuickView view;
};

} // namespace

TEST_F(StartupTest, OfflineStartReachesTheRoot)
{
    copyFixtureCourse(*platform.assets, QStringLiteral("course"));
    // No network: the device login fails and start-up goes on.
    auto *boot = start();
    ASSERT_TRUE(boot);
    EXPECT_EQ(boot->status(), BootstrapState::Ready);
    ASSERT_TRUE(AppContext::instance().ready());
    EXPECT_EQ(AppContext::instance().app()->library().seasons.size(), 2u);
    EXPECT_EQ(AppContext::instance().ent()->deviceId()->size(), 36);

    const QStringList texts = visibleTexts(view.rootObject());
    // The home screen is the first page.
    EXPECT_TRUE(texts.contains("澄禾成長營")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("從第一季第 1 周開始")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("第一季")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("已完成 0 / 6 課")) << texts.join('|').toStdString();
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}

TEST_F(StartupTest, BrokenCourseShowsTheErrorView)
{
    copyFixtureCourse(*platform.assets, QStringLiteral("course"));
    platform.assets->files.remove("assets/data/season2.json");
    auto *boot = start();
    ASSERT_TRUE(boot);
    EXPECT_EQ(boot->status(), BootstrapState::Failed);
    EXPECT_FALSE(AppContext::instance().ready());
    const QStringList texts = visibleTexts(view.rootObject());
    ASSERT_EQ(texts.size(), 1) << texts.join('|').toStdString();
    EXPECT_TRUE(texts[0].startsWith("數據加載失敗：season2.json: file missing")) << texts[0].toStdString();
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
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
}

TEST_F(StartupTest, UnopenablePreferencesShowTheReason)
{
    copyFixtureCourse(*platform.assets, QStringLiteral("course"));
    platform.openPreferences = []() -> std::unique_ptr<PreferenceStore> {
        throw PrefOpenError("偏好設定數據庫 /x 無法打開：database is locked");
    };
    auto *boot = start();
    EXPECT_EQ(boot->errorText(), "數據加載失敗：偏好設定數據庫 /x 無法打開：database is locked");
}

TEST_F(StartupTest, ThemeModeAppliesAtOnce)
{
    copyFixtureCourse(*platform.assets, QStringLiteral("course"));
    start();
    auto &theme = ThemeController::instance();
    theme.setAppearance(platform.appearance.get());
    AppState *app = AppContext::instance().app();
    ASSERT_TRUE(app);
    app->setThemeMode(ThemeMode::Dark);
    EXPECT_TRUE(theme.dark());
    EXPECT_NE(theme.pageBackground(), QColor(0xF6, 0xF2, 0xEA));
    app->setThemeMode(ThemeMode::Light);
    EXPECT_FALSE(theme.dark());
    EXPECT_EQ(theme.pageBackground(), QColor(0xF6, 0xF2, 0xEA));
    app->setThemeMode(ThemeMode::System);
    EXPECT_FALSE(theme.dark());
    platform.appearance->setDark(true);  // the desktop switches to dark
    EXPECT_TRUE(theme.dark());
    theme.setAppearance(nullptr);
}
