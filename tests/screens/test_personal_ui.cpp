// The personal area as the learner uses it, by mouse and by keyboard: the
// profile from the home screen, the avatar, my notes with their export, the
// settings, and logging out keeping or clearing what is on the device.
#include "program_ui_test.h"
#include "records/app_state.h"
#include "services/entitlement.h"
#include "ui/navigator.h"
#include "ui/theme_controller.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

using namespace quorvel;
using namespace quorvel::uitest;

namespace {

// Drives the running program through its personal area, by mouse and by Tab, Return, Space and
// Escape. It checks what is shown and what is stored: the avatar index in preferences, an exported
// file in the documents folder, the URL passed to the launcher, the theme mode, the navigator
// depth and the login state. The fixture empties the documents folder and seeds preferences with
// one note, one punch record and two progress entries, all stamped now. It also puts a token in
// the secure store, and only then starts the program. Helpers find visible items by object name or
// tip, name the focused control, and press Tab until a control is reached.
class PersonalUiTest : public ProgramUiTest {
protected:
    void SetUp() override
    {
        ProgramUiTest::SetUp();
        // Emptied before each test, so exportedFile, which wants exactly one file, sees only what
        // that test exports.
        QDir(platform.files->documentsDir()).removeRecursively();
        view.resize(900, 1100);
        // A single timestamp stamps every seeded entry, so both progress entries fall in the
        // current week. The profile's count of 2 this week rests on that.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const QHash<QString, PrefValue> stored{
            {"qv_notes", QStringLiteral(R"({"s1-w3":"先停三秒再說話。"})")},
            {"qv_punches", QStringLiteral(R"({"punch_s1-3":[{"d":1,"a":["停了"],"ts":%1}]})").arg(now)},
            {"qv_progress", QStringLiteral(R"({"s1-w1":%1,"s1-w3":%1})").arg(now)},
        };
        platform.secure->values.insert("qv_jwt", "tok");
        // Replaces the preference factory. Each call copies the seeded values into a new in-memory
        // store. stored is captured by value because the lambda outlives SetUp's locals.
        platform.openPreferences = [stored] {
            auto prefs = std::make_unique<fakes::MemoryPreferenceStore>();
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                prefs->setValue(it.key(), it.value());
            return std::unique_ptr<PreferenceStore>(std::move(prefs));
        };
        // Runs last, after every fake holds its seed data.
        startProgram();
    }
    void TearDown() override
    {
        // The theme is reset before the base tear-down because these tests switch the shared
        // ThemeController.
        ThemeController::instance().setMode(0);
        ProgramUiTest::TearDown();
    }

    // The first visible item of this name, along the visual tree (sheets included).
    static QQuickItem *named(QQuickItem *item, const QString &objectName)
    {
        // An invisible item hides its whole subtree, so closed sheets are skipped. The search is
        // depth-first and returns the first match in child order.
        if (!item || !item->isVisible())
            return nullptr;
        if (item->objectName() == objectName)
            return item;
        for (QQuickItem *c : item->childItems())
            if (QQuickItem *found = named(c, objectName))
                return found;
        return nullptr;
    }
    QQuickItem *named(const QString &objectName) { return named(view.contentItem(), objectName); }
    void clickItem(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        // The UI settles first, so the click lands on an item that is no longer moving.
        settle();
        clickWhenStill(view, item);
    }
    void clickTip(const QString &tip) { clickItem(findByProperty(view.contentItem(), "tip", tip)); }

    QString focusName()
    {
        // Returns the text property, else the tip, else the visible texts joined by spaces, else
        // the objectName, which is how avatarButton and avatar7 are matched. Returns empty when
        // nothing has focus.
        QQuickItem *f = view.activeFocusItem();
        if (!f)
            return {};
        for (const char *p : {"text", "tip"}) {
            const QString text = f->property(p).toString();
            if (!text.isEmpty())
                return text;
        }
        const QString texts = visibleTexts(f).join(QLatin1Char(' '));
        return texts.isEmpty() ? f->objectName() : texts;
    }
    // Tab until the focused control's name contains `part` (is it, when exact).
    bool tabTo(const QString &part, bool exact = false)
    {
        // seen is cleared per call, so a failure message lists only this search. There are at most
        // 60 Tab presses, and each search starts from wherever focus already is.
        seen.clear();
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(&view, Qt::Key_Tab);
            seen << focusName();
            if (exact ? seen.last() == part : seen.last().contains(part))
                return true;
        }
        return false;
    }
    QStringList seen;  // what Tab reached, for the failure message
    AppState &app() { return ProgramSession::running()->app(); }
    QString exportedFile()
    {
        const QStringList files = QDir(platform.files->documentsDir()).entryList(QDir::Files);
        // Returns the full path only when the folder holds exactly one file. None or several gives
        // an empty string.
        return files.size() == 1 ? platform.files->documentsDir() + "/" + files.first() : QString();
    }
};

TEST_F(PersonalUiTest, ByMouse)
{
    clickText("我的");
    // These profile figures come from the seeded preferences: two progress entries in this week.
    ASSERT_TRUE(waitFor([&] { return shows("我的筆記"); })) << dump();
    EXPECT_TRUE(shows("已完成課程")) << dump();
    EXPECT_TRUE(shows("本週已完成 2 課")) << dump();
    EXPECT_TRUE(shows("清除本機的登錄身份")) << dump();

    // The avatar picker: the one tapped is stored.
    clickItem(named("avatarButton"));
    ASSERT_TRUE(waitFor([&] { return shows("選擇頭像"); })) << dump();
    EXPECT_TRUE(shows("點選一個代表你的形象，只保存在本機"));
    clickItem(named("avatar3"));
    ASSERT_TRUE(waitFor([&] { return !shows("選擇頭像"); }));
    // Tapping avatar3 closes the picker and stores 3 under qv_avatar_index.
    EXPECT_EQ(app().prefs().getInt("qv_avatar_index"), 3);

    // My notes, then the export through both dialogs.
    clickText("我的筆記");
    // The header counts the one seeded note and the one punch day.
    ASSERT_TRUE(waitFor([&] { return shows("我的記錄（筆記 1 · 打卡 1 天）"); })) << dump();
    EXPECT_TRUE(shows("只在這臺設備 · 不會自動同步"));
    EXPECT_TRUE(shows("先停三秒再說話。"));
    EXPECT_TRUE(shows("第3周 · 暫停 · 1 天"));
    EXPECT_TRUE(shows("今天暫停了嗎：停了"));
    clickTip("導出到本機文件");
    ASSERT_TRUE(waitFor([&] { return shows("導出到本機文件？"); })) << dump();
    // The first export is cancelled to show that no file is written. The second goes through both
    // dialogs.
    clickText("先不導出");
    ASSERT_TRUE(waitFor([&] { return !shows("導出到本機文件？"); }));
    EXPECT_TRUE(exportedFile().isEmpty()) << "cancelled: nothing written";
    clickTip("導出到本機文件");
    clickText("導出");
    ASSERT_TRUE(waitFor([&] { return shows("已導出到本機"); })) << dump();
    const QString file = exportedFile();
    ASSERT_FALSE(file.isEmpty());
    // The confirmation must display the written path.
    EXPECT_TRUE(shows(file)) << dump();
    clickText("打開文件");
    ASSERT_TRUE(waitFor([&] { return !shows("已導出到本機"); }));
    // Opening hands the file URL to the fake launcher, which records it.
    EXPECT_EQ(platform.urlLauncher->opened.value(0), QUrl::fromLocalFile(file));

    // A note opens its lesson.
    clickText("先停三秒再說話。");
    // The lesson sits at depth 4, above my notes. Two pops return to the page with the settings
    // gear at depth 2.
    ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 4; }));
    Navigator::instance().pop();
    Navigator::instance().pop();
    ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 2; }));

    // The settings, from the gear.
    clickTip("設置");
    ASSERT_TRUE(waitFor([&] { return shows("深色模式"); })) << dump();
    for (const char *entry : {"朗讀設置", "每週學習提醒", "課程音頻包", "意見反饋", "清除緩存", "檢查更新", "關於", "v1.14.6+27",
                              "已下載 0/97 課 · 可離線收聽", "固定時間提醒打開本週課程"})
        EXPECT_TRUE(shows(entry)) << entry << " in " << dump();
    clickText("清理");
    // The message is dismissed so the next wait matches the cache message and not this one.
    ASSERT_TRUE(waitFor([&] { return TransientMessages::instance().text() == "已清理 0 課錄音"; }));
    TransientMessages::instance().dismiss();
    clickText("清除緩存");
    ASSERT_TRUE(waitFor([&] { return TransientMessages::instance().text() == "緩存已清除"; }));
    clickText("深色模式");
    ASSERT_TRUE(waitFor([&] { return app().themeMode() == ThemeMode::Dark; }));
    // The switch itself turns it back, once.
    QQuickItem *toggle = nullptr;
    // Every visible QQuickSwitch overwrites toggle, so the last one found in the root's
    // descendants is clicked.
    for (QObject *o : view.rootObject()->findChildren<QObject *>())
        if (o->inherits("QQuickSwitch") && static_cast<QQuickItem *>(o)->isVisible())
            toggle = static_cast<QQuickItem *>(o);
    clickItem(toggle);
    ASSERT_TRUE(waitFor([&] { return app().themeMode() == ThemeMode::Light; }));
    // The pause lets any second toggle happen before the mode is checked again.
    QTest::qWait(100);
    EXPECT_EQ(app().themeMode(), ThemeMode::Light);
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}

TEST_F(PersonalUiTest, LogoutClearingEverythingLeavesMyNotesEmpty)
{
    clickText("我的");
    clickText("退出登錄");
    ASSERT_TRUE(waitFor([&] { return shows("是否保留本機上的學習進度和筆記？"); })) << dump();
    // Clearing everything removes notes and progress, so the profile then counts 0 this week and
    // my notes shows its empty state.
    clickText("清除全部");
    ASSERT_TRUE(waitFor([&] { return TransientMessages::instance().text() == "已退出登錄"; })) << dump();
    EXPECT_FALSE(ProgramSession::running()->account().loggedIn());
    EXPECT_TRUE(app().notes().isEmpty());
    EXPECT_TRUE(waitFor([&] { return shows("本週已完成 0 課"); })) << dump();
    clickText("我的筆記");
    ASSERT_TRUE(waitFor([&] { return shows("還沒有寫過記錄。"); })) << dump();
    EXPECT_TRUE(shows("我的記錄（筆記 0 · 打卡 0 天）"));
    EXPECT_FALSE(shows("先停三秒再說話。"));
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}

TEST_F(PersonalUiTest, ByKeyboard)
{
    // Activating the view and settling gives it keyboard focus before the first Tab.
    view.requestActivate();
    settle();
    // Exact, because longer labels such as "我的筆記" also contain "我的".
    ASSERT_TRUE(tabTo("我的", true)) << seen.join('|').toStdString();
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shows("我的筆記"); })) << dump();
    settle();

    // The avatar picker: Enter opens it, Tab moves over the avatars, Space picks.
    ASSERT_TRUE(tabTo("avatarButton")) << focusName().toStdString();
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shows("選擇頭像"); })) << dump();
    settle();
    // Tab moves across the avatars inside the open picker. Space picks, storing 7.
    ASSERT_TRUE(tabTo("avatar7")) << focusName().toStdString();
    QTest::keyClick(&view, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return !shows("選擇頭像"); }));
    EXPECT_EQ(app().prefs().getInt("qv_avatar_index"), 7);
    settle();

    // The settings: the dark mode entry switches with Space; Escape goes back.
    ASSERT_TRUE(tabTo("設置"));
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shows("深色模式"); })) << dump();
    settle();
    ASSERT_TRUE(tabTo("深色模式"));
    QTest::keyClick(&view, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return app().themeMode() == ThemeMode::Dark; }));
    ASSERT_TRUE(tabTo("意見反饋"));
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shows("告訴我們哪裏不對"); })) << dump();
    settle();
    // The first Escape closes the feedback sheet. The second pops the settings page back to depth
    // 2.
    QTest::keyClick(&view, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !shows("告訴我們哪裏不對"); }));
    settle();
    QTest::keyClick(&view, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 2; }));
    settle();

    // My notes: the export from the keyboard; the dialog starts on "導出".
    ASSERT_TRUE(tabTo("我的筆記"));
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shows("我的記錄（筆記 1 · 打卡 1 天）"); })) << dump();
    settle();
    ASSERT_TRUE(tabTo("導出到本機文件"));
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shows("導出到本機文件？"); })) << dump();
    settle();
    // The dialog starts with focus on the confirm button, so Return exports without any Tab.
    EXPECT_EQ(focusName(), "導出");
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shows("已導出到本機"); })) << dump();
    EXPECT_FALSE(exportedFile().isEmpty());
    settle();
    // Escape closes the notice without opening the file, so the launcher receives nothing.
    QTest::keyClick(&view, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !shows("已導出到本機"); }));
    EXPECT_TRUE(platform.urlLauncher->opened.isEmpty());
    // Tab reaches the note card; Enter opens its lesson.
    ASSERT_TRUE(tabTo("先停三秒再說話。"));
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 4; }));
    settle();
    // Each Escape pops one page: from the lesson at 4 to my notes at 3, then to 2.
    QTest::keyClick(&view, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 3; }));
    settle();
    QTest::keyClick(&view, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 2; }));
    settle();

    // Logging out keeping everything; the dialog starts on "保留個人內容".
    ASSERT_TRUE(tabTo("退出登錄"));
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shows("是否保留本機上的學習進度和筆記？"); })) << dump();
    settle();
    // Keeping is the focused default. After logout the note and both progress entries remain, so
    // the weekly count stays 2.
    EXPECT_EQ(focusName(), "保留個人內容");
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return TransientMessages::instance().text() == "已退出登錄"; })) << dump();
    EXPECT_FALSE(ProgramSession::running()->account().loggedIn());
    EXPECT_EQ(app().notes().size(), 1);
    EXPECT_EQ(app().progress().size(), 2);
    EXPECT_TRUE(shows("本週已完成 2 課"));
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}

} // namespace
