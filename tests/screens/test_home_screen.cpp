// The home and season screens as the learner uses them: what they show, and a
// check-in saved through the sheet changing the weekly card and the week grid.
#include "program_ui_test.h"
#include "records/app_state.h"
#include "records/weekly_logic.h"
#include "shell/bootstrap.h"
#include "ui/navigator.h"
#include "ui/theme_controller.h"

#include <QDateTime>
#include <QSignalSpy>

using namespace quorvel;
using namespace quorvel::uitest;

namespace {

class HomeScreenTest : public ProgramUiTest {
protected:
    void SetUp() override
    {
        ProgramUiTest::SetUp();
        view.resize(1280, 1500);  // tall enough to show both screens whole
    }

    // Starts the program with learner data already stored.
    void start(const QHash<QString, PrefValue> &stored)
    {
        platform.openPreferences = [stored] {
            auto prefs = std::make_unique<fakes::MemoryPreferenceStore>();
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                prefs->setValue(it.key(), it.value());
            return std::unique_ptr<PreferenceStore>(std::move(prefs));
        };
        startProgram();
    }

    QStringList texts() { return visibleTexts(view.contentItem()); }
};

QString punchesJson(qint64 ts)
{
    return QStringLiteral(R"({"punch_s1-3":[{"d":1,"a":["第一天"],"ts":%1}]})").arg(ts);
}

} // namespace

TEST_F(HomeScreenTest, CheckInThroughTheSheetShowsOnTheCardAndTheWeekGrid)
{
    start({{"qv_punches", punchesJson(QDateTime::currentMSecsSinceEpoch())}});

    // Home: the action under way on the weekly card.
    EXPECT_TRUE(shows("本週動作 · 已打卡 1 / 7 天")) << dump();
    EXPECT_TRUE(shows("第3周《暫停》· 本週已記錄 1 次")) << dump();
    EXPECT_TRUE(shows("0/7")) << dump();
    EXPECT_TRUE(shows("第二季")) << dump();

    // Season screen: the lesson's check-ins in its info line.
    clickText("第一季");
    ASSERT_TRUE(waitFor([&] { return shows("第一季 · 0/6 課"); })) << dump();
    EXPECT_TRUE(shows("A 檔 · 約3 分鐘 · 打卡 1/7")) << dump();
    EXPECT_TRUE(shows("本課資料待補齊")) << dump();
    EXPECT_TRUE(shows("0 / 3 課")) << dump();
    Navigator::instance().pop();
    ASSERT_TRUE(waitFor([&] { return !shows("第一季 · 0/6 課"); }));

    // The sheet opens on day 2 with the lesson's own prompt.
    clickText("繼續打卡");
    ASSERT_TRUE(waitFor([&] { return shows("第 2 / 7 天打卡"); })) << dump();
    EXPECT_TRUE(shows("本週動作")) << dump();
    EXPECT_TRUE(shows("今天暫停了嗎")) << dump();
    clickText("今天暫停了嗎");
    typeText(view, QStringLiteral("  停了三秒 "));
    clickText("保存今天");

    AppState *app = &ProgramSession::running()->app();
    ASSERT_TRUE(waitFor([&] { return app->punchDays("s1", 3) == 2; })) << dump();
    EXPECT_EQ(punchAnswers(*app->punchOf("s1", 3, 2)), QStringList{"停了三秒"});
    EXPECT_EQ(TransientMessages::instance().text(), "✓ 第 2 天已記錄");
    EXPECT_TRUE(waitFor([&] { return !shows("第 2 / 7 天打卡"); })) << "the sheet closes";
    EXPECT_TRUE(shows("本週動作 · 已打卡 2 / 7 天")) << dump();
    EXPECT_TRUE(shows("第3周《暫停》· 本週已記錄 2 次")) << dump();

    clickText("第一季");
    ASSERT_TRUE(waitFor([&] { return shows("A 檔 · 約3 分鐘 · 打卡 2/7"); })) << dump();

    // A usable week opens its lesson page; the missing one stays put.
    clickText("本課資料待補齊");
    settle();
    EXPECT_EQ(Navigator::instance().depth(), 2);
    clickText("暫停");
    ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 3; }));
    // The season page beneath is hidden once the lesson page is up.
    EXPECT_TRUE(waitFor([&] { return !shows("本課資料待補齊") && shows("第3周") && shows("暫停"); })) << dump();

    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}

TEST_F(HomeScreenTest, ClosingTheSheetSavesNothing)
{
    start({{"qv_punches", punchesJson(QDateTime::currentMSecsSinceEpoch())}});
    clickText("繼續打卡");
    ASSERT_TRUE(waitFor([&] { return shows("第 2 / 7 天打卡"); })) << dump();
    clickText("今天暫停了嗎");
    typeText(view, QStringLiteral("不存"));
    QTest::keyClick(&view, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !shows("第 2 / 7 天打卡"); }));
    EXPECT_EQ(ProgramSession::running()->app().punchDays("s1", 3), 1);
    EXPECT_TRUE(shows("本週動作 · 已打卡 1 / 7 天")) << dump();

    // Opened again, the field is empty: nothing typed before survives.
    clickText("繼續打卡");
    ASSERT_TRUE(waitFor([&] { return shows("第 2 / 7 天打卡"); })) << dump();
    EXPECT_FALSE(shows("不存")) << dump();
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}

TEST_F(HomeScreenTest, FreshStartLeadsToTheFirstSeasonAndTogglesTheTheme)
{
    start({});
    EXPECT_TRUE(shows("從第一季第 1 周開始")) << dump();
    EXPECT_TRUE(shows("0%")) << dump();
    EXPECT_TRUE(shows("開始本週動作")) << dump();
    EXPECT_TRUE(shows("直播課堂")) << dump();
    EXPECT_TRUE(shows("怎麼用")) << dump();

    auto &theme = ThemeController::instance();
    // The toggle is the title bar's button with that tooltip.
    QQuickItem *button = nullptr;
    std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
        if (!button && item->property("tip").toString() == QStringLiteral("切換深色模式"))
            button = item;
        for (QQuickItem *c : item->childItems())
            find(c);
    };
    find(view.contentItem());
    ASSERT_TRUE(button);
    click(view, button);
    EXPECT_EQ(ProgramSession::running()->app().themeMode(), ThemeMode::Dark);
    EXPECT_TRUE(theme.dark());
    click(view, button);
    EXPECT_EQ(ProgramSession::running()->app().themeMode(), ThemeMode::Light);

    clickText("從第一季第 1 周開始");
    ASSERT_TRUE(waitFor([&] { return shows("第一季 · 0/6 課"); })) << dump();
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}

TEST_F(HomeScreenTest, TheSheetOpensAgainAfterEveryWayOfClosingIt)
{
    start({{"qv_punches", punchesJson(QDateTime::currentMSecsSinceEpoch())}});
    const std::vector<std::pair<const char *, std::function<void()>>> ways = {
        {"Escape", [&] { QTest::keyClick(&view, Qt::Key_Escape); }},
        {"a tap outside", [&] { QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(view.width() / 2, 10)); }},
        {"saving", [&] { clickText("保存今天"); }},
        {"Escape and a visit to a season", [&] {
             QTest::keyClick(&view, Qt::Key_Escape);
             ASSERT_TRUE(waitFor([&] { return !shows("保存今天"); }));
             clickText("第一季");
             ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 2; }));
             settle();
             Navigator::instance().pop();
             ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 1; }));
         }},
        {"Escape and a theme change", [&] {
             QTest::keyClick(&view, Qt::Key_Escape);
             AppState *app = &ProgramSession::running()->app();
             app->setThemeMode(app->themeMode() == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark);
         }},
    };
    for (const auto &[what, close] : ways) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(what) + " #" + std::to_string(round));
            clickText("繼續打卡");
            ASSERT_TRUE(waitFor([&] { return findText(view.contentItem(), "保存今天") != nullptr; })) << dump();
            settle();
            close();
            ASSERT_TRUE(waitFor([&] { return !shows("保存今天"); })) << dump();
            settle();
        }
    }
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}

namespace {
// What a person hears for the focused control: its text, or the texts inside.
QString focusName(QQuickWindow &view)
{
    QQuickItem *f = view.activeFocusItem();
    if (!f)
        return {};
    for (const char *p : {"text", "tip"}) {
        const QString text = f->property(p).toString();
        if (!text.isEmpty())
            return text;
    }
    return visibleTexts(f).join(QLatin1Char(' '));
}

// Presses Tab until a control whose name contains `part` has focus.
bool tabTo(QQuickWindow &view, const QString &part, QStringList *seen = nullptr)
{
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(&view, Qt::Key_Tab);
        const QString name = focusName(view);
        if (seen)
            seen->append(name);
        if (name.contains(part))
            return true;
    }
    return false;
}
} // namespace

TEST_F(HomeScreenTest, EverythingWorksFromTheKeyboard)
{
    start({{"qv_punches", punchesJson(QDateTime::currentMSecsSinceEpoch())}});

    // Tab reaches every control of the home screen in reading order.
    QStringList seen;
    ASSERT_TRUE(tabTo(view, "第二季", &seen)) << seen.join('|').toStdString();
    const QString all = seen.join('|');
    for (const char *control : {"從第一季第 1 周開始", "直播課堂", "我的", "繼續打卡", "第一季", "第二季"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(control))) << control << " not reached: " << all.toStdString();
    EXPECT_LT(all.indexOf("直播課堂"), all.indexOf("繼續打卡"));
    EXPECT_LT(all.indexOf("第一季"), all.indexOf("第二季"));

    // Enter opens a season; Tab reaches its week cards; Enter opens a lesson.
    ASSERT_TRUE(tabTo(view, "第一季"));
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shows("第一季 · 0/6 課"); })) << dump();
    settle();
    ASSERT_TRUE(tabTo(view, "暫停")) << dump();
    QTest::keyClick(&view, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 3; }));
    settle();

    // Escape and Alt+Left go back a page each.
    QTest::keyClick(&view, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 2; }));
    settle();
    QTest::keyClick(&view, Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 1; }));
    settle();

    // The sheet opens with its first field focused; Tab moves on to the button.
    ASSERT_TRUE(tabTo(view, "繼續打卡"));
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shows("第 2 / 7 天打卡"); })) << dump();
    settle();
    ASSERT_TRUE(view.activeFocusItem());
    EXPECT_TRUE(view.activeFocusItem()->inherits("QQuickTextEdit")) << view.activeFocusItem()->metaObject()->className();
    typeText(view, QStringLiteral("用鍵盤"));
    QTest::keyClick(&view, Qt::Key_Tab);
    EXPECT_EQ(focusName(view), "保存今天");
    QTest::keyClick(&view, Qt::Key_Return);
    AppState *app = &ProgramSession::running()->app();
    ASSERT_TRUE(waitFor([&] { return app->punchDays("s1", 3) == 2; })) << dump();
    EXPECT_EQ(punchAnswers(*app->punchOf("s1", 3, 2)), QStringList{"用鍵盤"});
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}
