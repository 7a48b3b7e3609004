// The lesson screen as the learner uses it, on the fixture course: open a
// lesson, mark it done, write a note and leave at once, come back to it, and
// answer a scene judgement.
#include "program_ui_test.h"
#include "records/app_state.h"
#include "ui/navigator.h"

using namespace quorvel;
using namespace quorvel::uitest;

namespace {

// Each test starts the program in SetUp with no learner data supplied here, then reaches week 3 of
// season one through openLesson; the tall window lets one lesson page fit without scrolling.
class LessonScreenUiTest : public ProgramUiTest {
protected:
    void SetUp() override
    {
        ProgramUiTest::SetUp();
        view.resize(1280, 2400);  // tall enough for a whole lesson
        startProgram();
    }

    // The note field of the lesson on top.
    QQuickItem *noteField()
    {
        QQuickItem *found = nullptr;
        // A depth-first walk over the whole item tree. Each visible match overwrites `found`, so
        // the last one in walk order wins, and the result is null when none matches. The
        // visibility check keeps a hidden page's field out of the result.
        std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
            if (item->isVisible() && item->property("placeholderText").toString().startsWith(QStringLiteral("本週做了什麼嘗試")))
                found = item;
            for (QQuickItem *c : item->childItems())
                find(c);
        };
        find(view.contentItem());
        return found;
    }
    // Goes from home to the season page (depth 2) and then to the lesson page (depth 3). An ASSERT
    // that fails here returns only from this helper, so the calling test still runs on.
    void openLesson()
    {
        clickText("第一季");
        ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 2; }));
        clickText("暫停");
        ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 3; }));
        ASSERT_TRUE(waitFor([&] { return shows("第3周 · 暫停"); })) << dump();
        settle();
    }
};

} // namespace

TEST_F(LessonScreenUiTest, MarkDoneWriteANoteLeaveAtOnceAndFindItAgain)
{
    openLesson();
    AppState *app = &ProgramSession::running()->app();
    // Opening the lesson makes it the last one, keyed as season id, "-w", week number.
    EXPECT_EQ(app->lastKey(), "s1-w3");
    EXPECT_TRUE(shows("A 檔改編 · 主線約 3 分鐘 · 2 個場景判斷")) << dump();
    EXPECT_TRUE(shows("金句卡") || shows("帶走的話 · 金句卡")) << dump();

    clickText("標記完成");
    // The record changes as soon as the click lands; the button text follows later, hence the
    // wait.
    EXPECT_TRUE(app->isDone("s1-w3"));
    EXPECT_TRUE(waitFor([&] { return shows("已完成 · 點擊取消"); })) << dump();
    EXPECT_EQ(TransientMessages::instance().text(), "已完成 ✓ 給自己一點掌聲");

    QQuickItem *field = noteField();
    ASSERT_TRUE(field) << dump();
    click(view, field);
    ASSERT_TRUE(waitFor([&] { return field->hasActiveFocus(); }));
    typeText(view, QStringLiteral("停了三秒"));
    // Back at once, well within the save delay: the note is kept.
    clickText("←");
    // Checked right after the click with no wait, so leaving must write the note at once and not
    // rely on the delayed save.
    ASSERT_NE(app->notes().find("s1-w3"), nullptr) << "the note typed just before leaving";
    EXPECT_EQ(*app->notes().find("s1-w3"), "停了三秒");
    ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 2; }));

    // Reopened, the lesson shows the note and its completion.
    clickText("暫停");
    ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 3; }));
    settle();
    // The reopened page builds its field a little later, so the test polls until it exists.
    ASSERT_TRUE(waitFor([&] { return noteField() != nullptr; })) << dump();
    EXPECT_EQ(noteField()->property("text").toString(), "停了三秒");
    EXPECT_TRUE(shows("已完成 · 點擊取消")) << dump();
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}

TEST_F(LessonScreenUiTest, PickingASceneOptionShowsTheVerdictAndPickingAgainChangesIt)
{
    openLesson();
    EXPECT_TRUE(shows("如果是你，第一句話會說——")) << dump();
    clickText("你還不餓嗎");
    ASSERT_TRUE(waitFor([&] { return shows("✓ 適配了天性"); })) << dump();
    EXPECT_TRUE(shows("💡 好奇")) << dump();
    // A second pick on the same judgement replaces the first verdict instead of adding to it.
    clickText("快吃");
    ASSERT_TRUE(waitFor([&] { return shows("✗ 與天性錯位"); })) << dump();
    EXPECT_TRUE(shows("命令")) << dump();
    EXPECT_TRUE(shows("再想想別的開口方式——")) << dump();
    EXPECT_FALSE(shows("✓ 適配了天性")) << dump();
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}

TEST_F(LessonScreenUiTest, NextSkipsTheMissingWeekAndBackReturnsToTheSeason)
{
    openLesson();
    // Week 4 is missing from the course, so "next" from week 3 names week 5.
    clickText("第5周 →");
    ASSERT_TRUE(waitFor([&] { return shows("第5周 · 觀察"); })) << dump();
    EXPECT_EQ(Navigator::instance().depth(), 3) << "the lesson page was replaced";
    EXPECT_EQ(ProgramSession::running()->app().lastKey(), "s1-w5");
    settle();
    // Back from the replaced page goes to the season, not to week 3.
    clickText("←");
    ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 2; }));
    EXPECT_TRUE(waitFor([&] { return shows("第一季 · 0/6 課"); })) << dump();
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}
