// The course search and the scene bank as the learner uses them, in the
// running program on the fixture course.
#include "program_ui_test.h"
#include "records/app_state.h"
#include "ui/navigator.h"

using namespace quorvel;
using namespace quorvel::uitest;

namespace {

class SearchUiTest : public ProgramUiTest {
protected:
    void SetUp() override
    {
        ProgramUiTest::SetUp();
        platform.openPreferences = [] { return std::unique_ptr<PreferenceStore>(new fakes::MemoryPreferenceStore); };
        startProgram();
    }
    QQuickItem *titleButton(const QString &tip) { return findByProperty(view.contentItem(), "tip", tip); }
};

} // namespace

TEST_F(SearchUiTest, SearchOpenAHitAndComeBack)
{
    QQuickItem *searchButton = titleButton("搜索課程");
    ASSERT_TRUE(searchButton);
    click(view, searchButton);
    ASSERT_TRUE(waitFor([&] { return shows("試試這些關鍵詞"); })) << dump();
    settle();
    EXPECT_TRUE(shows("家庭會議"));
    EXPECT_EQ(Navigator::instance().depth(), 2);

    // The field has focus: typing searches as it goes.
    typeText(view, QStringLiteral("氧氣"));
    ASSERT_TRUE(waitFor([&] { return shows("第1周 · 先照顧自己"); })) << dump();
    EXPECT_FALSE(shows("試試這些關鍵詞"));
    EXPECT_TRUE(shows("第一季 · 第一季 第1周 先照顧自己 先照顧自己 ## 為什麼 - 氧氣面罩原則 7 請先分享 深度學習稿…"))
        << dump();

    // Ctrl+F on the search page keeps the one page.
    QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
    QTest::qWait(50);
    EXPECT_EQ(Navigator::instance().depth(), 2);

    clickText("第1周 · 先照顧自己");
    // The lesson takes the search page's place, over the home screen.
    ASSERT_TRUE(waitFor([&] { return shows("標記完成") && shows("我的實踐筆記"); })) << dump();
    settle();
    EXPECT_EQ(Navigator::instance().depth(), 2);

    QTest::keyClick(&view, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 1; }));
    settle();
    EXPECT_TRUE(shows("澄禾成長營")) << dump();

    // Ctrl+F from the home screen, a hint chip, no hit.
    QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return shows("試試這些關鍵詞"); })) << dump();
    clickText("零花錢");
    ASSERT_TRUE(waitFor([&] { return shows("沒有找到相關內容，換個詞試試"); })) << dump();
    click(view, titleButton("清除"));
    ASSERT_TRUE(waitFor([&] { return shows("試試這些關鍵詞"); })) << dump();

    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}

TEST_F(SearchUiTest, PickASceneOptionInTheBankAndSeeTheVerdict)
{
    ASSERT_TRUE(shows("1 個真實情境，練一句今晚就能用的話")) << dump();
    clickText("此刻怎麼辦 · 場景庫");
    ASSERT_TRUE(waitFor([&] { return shows("共 1 個場景 · 來自 97 課"); })) << dump();
    EXPECT_TRUE(shows("第一季 · 第3周 · 暫停"));
    EXPECT_TRUE(shows("孩子不吃飯")) << "the situation while closed";

    clickText("飯桌");
    ASSERT_TRUE(waitFor([&] { return shows("這一刻 · 開口練習"); })) << dump();
    EXPECT_TRUE(shows("如果是你，第一句話會說——"));
    clickText("你還不餓嗎");
    ASSERT_TRUE(waitFor([&] { return shows("✓ 適配了天性"); })) << dump();
    EXPECT_FALSE(shows("如果是你，第一句話會說——"));
    clickText("快吃");
    ASSERT_TRUE(waitFor([&] { return shows("✗ 與天性錯位"); })) << dump();
    EXPECT_FALSE(shows("✓ 適配了天性")) << "a new pick replaces the verdict";
    EXPECT_TRUE(shows("再想想別的開口方式——"));

    // A query that matches nothing, then back to the list.
    clickText("搜場景：飯桌、發脾氣、寫作業、手機…");
    typeText(view, QStringLiteral("手機"));
    ASSERT_TRUE(waitFor([&] { return shows("沒找到相關場景，換個詞試試"); })) << dump();
    EXPECT_TRUE(shows("共 0 個場景 · 來自 97 課"));
    click(view, titleButton("清除"));
    ASSERT_TRUE(waitFor([&] { return shows("共 1 個場景 · 來自 97 課"); })) << dump();

    clickText("去這一課");
    ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 3; }));
    settle();
    EXPECT_TRUE(shows("暫停")) << dump();
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}
