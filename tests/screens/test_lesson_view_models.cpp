// The lesson screen and its cards, computed from the course and the learner's
// records: line rules of the courseware, reading aids, the order of the cards
// and of the speakable sections, completion, the note and its saving, the way
// to the neighbouring lessons, scene judgements and the review card.
#include "content/content.h"
#include "fakes/fake_session.h"
#include "fakes/fakes.h"
#include "read_aloud/reading_plan.h"
#include "records/app_state.h"
#include "records/course_builder.h"
#include "screens/lesson_cards.h"
#include "screens/lesson_paragraphs.h"
#include "screens/lesson_view_model.h"
#include "routes/course_routes.h"
#include "screens/course_pages.h"
#include "ui/navigator.h"
#include "ui/transient_messages.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::testing;

namespace {

// One row of the line-rule table: the raw line, its position within the slide, the deep flag, and
// the expected kind, shown text, font weight and header flag.
struct ParaCase {
    const char *text;
    int index;
    bool deep;
    const char *kind;
    const char *shown;  // text, or the cells joined by "/"
    int weight;
    bool header;
};

// A table row's meaning is in its cells, so cells are compared joined: "| 停 | 身體先停下 |" becomes
// "停/身體先停下".
QString shownOf(const ParaRow &r)
{
    return r.kind == QLatin1String("table") ? r.cells.join(QLatin1Char('/')) : r.text;
}

} // namespace

TEST(LessonParagraphs, EachLineRuleDecidesHowTheLineIsDrawn)
{
    // Worked cases: a blank line is a gap. An image line alone is an image, but with trailing text
    // it stays text. Table rows at indexes 0 and 2 come out as 700-weight headers, the one at 3
    // does not. A separator row and a lone "|" draw nothing, while "||" is a table with no cells.
    // "## " is a trimmed heading, "###" stays text here. Bold markers stay in the text. Plain text
    // is 700 at index 0 and 800 when deep.
    const std::vector<ParaCase> cases = {
        {"   ", 3, false, "gap", "", 400, false},
        {"![睡眠節奏](assets/images/weekly-rhythm.png)", 2, false, "image", "", 400, false},
        {"![睡眠節奏](assets/images/weekly-rhythm.png) 看圖", 2, false, "text", "![睡眠節奏](assets/images/weekly-rhythm.png) 看圖", 400, false},
        {"| 電量 | **常見**狀態 |", 0, false, "table", "電量/常見狀態", 700, true},
        {"| 步驟 | 做什麼 |", 2, false, "table", "步驟/做什麼", 700, true},
        {"| 停 | 身體先停下 |", 3, false, "table", "停/身體先停下", 400, false},
        {"|---|:-:| |", 1, false, "none", "", 400, false},
        {"|", 4, false, "none", "", 400, false},
        {"||", 4, false, "table", "", 400, false},
        {"## 為什麼 ", 1, false, "heading", "為什麼", 800, false},
        {"### 小標", 0, false, "text", "### 小標", 400, false},
        {"- 氧氣面罩原則", 1, false, "bullet", "氧氣面罩原則", 600, false},
        {"先照顧自己", 0, false, "text", "先照顧自己", 700, false},
        {"深度學習稿", 0, true, "text", "深度學習稿", 800, false},
        {"這是**重點**", 1, false, "text", "這是**重點**", 400, false},
        {"#標籤", 0, false, "text", "#標籤", 400, false},
    };
    for (const ParaCase &c : cases) {
        SCOPED_TRACE(c.text);
        const ParaRow r = paraRow(QString::fromUtf8(c.text), c.index, c.deep);
        EXPECT_EQ(r.kind, QString::fromUtf8(c.kind));
        EXPECT_EQ(shownOf(r), QString::fromUtf8(c.shown));
        // Weight is only checked for rows that draw text; for none, gap and image rows it is not
        // part of what is tested.
        if (r.kind != QLatin1String("none") && r.kind != QLatin1String("gap") && r.kind != QLatin1String("image")) {
            EXPECT_EQ(r.weight, c.weight);
        }
        EXPECT_EQ(r.header, c.header);
    }
    // Only a plain text line at index 0 is a lead; a leading "#" or any other index turns it off.
    EXPECT_EQ(paraRow(QStringLiteral("![x](assets/images/a.png)"), 0, false).imagePath, "assets/images/a.png");
    EXPECT_TRUE(paraRow(QStringLiteral("先照顧自己"), 0, false).lead);
    EXPECT_FALSE(paraRow(QStringLiteral("#先照顧自己"), 0, false).lead);
    EXPECT_FALSE(paraRow(QStringLiteral("先照顧自己"), 1, false).lead);
}

TEST(LessonParagraphs, OnlyPlainParagraphsGetReadingAids)
{
    // The annotator appends "*" so it is easy to see where it ran: plain text gets it, while
    // heading, bullet and table-cell text does not.
    const Annotator mark = [](const QString &t) { return t + QStringLiteral("*"); };
    EXPECT_EQ(paraRow(QStringLiteral("吼叫"), 1, false, mark).text, "吼叫*");
    EXPECT_EQ(paraRow(QStringLiteral("## 吼叫"), 1, false, mark).text, "吼叫");
    EXPECT_EQ(paraRow(QStringLiteral("- 吼叫"), 1, false, mark).text, "吼叫");
    EXPECT_EQ(paraRow(QStringLiteral("| 吼叫 | 停 |"), 4, false, mark).cells, (QStringList{"吼叫", "停"}));
}

TEST(LessonParagraphs, AnnotationWalksCodePointsOfTheLastLesson)
{
    // The table is keyed by season id, week number as a string, then character.
    Phonetics ph;
    ph.table["s1"]["3"]["吼"] = "hǒu";
    ph.table["s1"]["3"][QString::fromUcs4(U"𠮷")] = "jí";
    const std::optional<LessonPos> s1w3 = LessonPos{"s1", 3};
    struct Case {
        QString text;
        std::optional<LessonPos> pos;
        QString want;
    };
    const QString hi = QString::fromUcs4(U"𠮷");
    // Every occurrence is annotated. A character outside the basic plane, stored as a pair of
    // UTF-16 units, is matched as one code point. No position, another week or another season
    // leaves the text unchanged.
    const std::vector<Case> cases = {
        {"別吼，不吼", s1w3, "別吼（hǒu），不吼（hǒu）"},
        {hi + "好", s1w3, hi + "（jí）好"},
        {"別吼", std::nullopt, "別吼"},
        {"別吼", LessonPos{"s1", 4}, "別吼"},
        {"別吼", LessonPos{"s2", 3}, "別吼"},
        // A lone half of a pair is copied as it is and matches nothing.
        {hi.left(1) + "吼", s1w3, hi.left(1) + "吼（hǒu）"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(annotatePhonetics(c.text, ph, c.pos), c.want) << c.text.toStdString();
}

TEST(LessonParagraphs, FoldColumnKeepsSubHeadingsAndLeavesOutSecondLevelHeadings)
{
    // Six lines give four rows. The blank line and the "## " heading are dropped. "###  小標題"
    // becomes a heading with both spaces trimmed. The bullet gets the "· " mark. "#單個井號" stays as
    // text.
    const auto rows = parasColumn({"", "## 不顯示", "###  小標題", "- 一點", "正文", "#單個井號"});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].kind, "heading");
    EXPECT_EQ(rows[0].text, "小標題");
    EXPECT_EQ(rows[1].kind, "bullet");
    EXPECT_EQ(rows[1].mark, "· ");
    EXPECT_EQ(rows[1].text, "一點");
    EXPECT_EQ(rows[2].text, "正文");
    EXPECT_EQ(rows[3].text, "#單個井號");
}

TEST(LessonParagraphs, NumbersTipsAndImagePaths)
{
    // Below 10000 the count is printed as is. From 10000 it is shown in 萬 with one decimal: 12345
    // gives 1.2萬 and 10000 gives 1.0萬.
    for (const auto &[n, want] : std::vector<std::pair<int, QString>>{
             {0, "0"}, {9999, "9999"}, {10000, "1.0萬"}, {12345, "1.2萬"}, {25000, "2.5萬"}})
        EXPECT_EQ(fmtChars(n), want) << n;

    // The tip splits on "|" into up to three parts. Absent parts are empty, and the third gets "👉
    // " only when it has text.
    EXPECT_EQ(splitSpeedTip("暫停|三秒|先停下來"), (SpeedTip{"暫停", "三秒", "👉 先停下來"}));
    EXPECT_EQ(splitSpeedTip("暫停||先停下來"), (SpeedTip{"暫停", "", "👉 先停下來"}));
    EXPECT_EQ(splitSpeedTip("暫停"), (SpeedTip{"暫停", "", ""}));
    EXPECT_EQ(splitSpeedTip("|只有中間"), (SpeedTip{"", "只有中間", ""}));

    // The shipped path is accepted. Each rejected case breaks it another way: a parent step, an
    // absolute path, a URL, a double slash, a space, or a folder other than assets/images.
    EXPECT_TRUE(isShippedImagePath("assets/images/money-jars.png"));
    for (const char *bad : {"assets/../secret.png", "/etc/passwd", "file:///etc/passwd", "assets//a.png",
                            "https://example.com/a.png", "assets/images/a b.png", "images/a.png"})
        EXPECT_FALSE(isShippedImagePath(bad)) << bad;
}

namespace {

Slide slide(int n, QStringList paras, std::optional<QString> notes = std::nullopt)
{
    return Slide{n, std::move(paras), std::move(notes)};
}

SceneChoice judgement(QString scene, int ok, QStringList fb = {"命令", "好奇"})
{
    return SceneChoice{std::move(scene), QStringLiteral("孩子不吃飯"), {"快吃", "你還不餓嗎"}, std::move(fb), ok,
                       QStringLiteral("好奇打開對話")};
}

// s1: 1 slides (12 345 characters), 2 missing, 3 adapted, 4 missing, 5 adapted review, 6 slides.
std::shared_ptr<const Library> course()
{
    // Week 1 is a slide lesson. Its 12345 characters show as "約1.2萬字", and its slide numbered 999
    // becomes the deep-study card ("深度學習稿", deep).
    Week w1 = lesson(1, "先照顧自己", false);
    w1.chars = 12345;
    w1.slideCount = 2;
    w1.slides = {slide(1, {"先照顧自己", "| 電量 | 狀態 |", "|---|---|", "| 7 | 能笑 |"}, QStringLiteral("請先分享")),
                 slide(999, {"深度學習稿"})};
    // Week 3 is the adapted lesson. It has two judgements, the second with no feedback, two action
    // steps, one golden line and a talk prompt, but no cheat sheet, eye text or speed tips.
    Week w3 = lesson(3, "暫停");
    w3.chars = 150;
    w3.a->opening = {"小明四歲。"};
    w3.a->promise = "學會暫停";
    w3.a->choices = {judgement("飯桌", 1), judgement("睡前", -1, {})};
    w3.a->steps = {"深呼吸", "數到三"};
    w3.a->golden = {"先連結"};
    w3.a->talk = "聊聊";
    w3.slides = {slide(1, {"課件"}), slide(2, {"第二頁"}), slide(999, {"稿"})};
    Week w5 = lesson(5, "第一階段覆盤");
    w5.chars = 900;
    Week w6 = lesson(6, "收尾", false);
    w6.chars = 500;
    // Weeks 2 and 4 are the missing ones. Week 1 shows the phase named 安頓自己 as its chip.
    return library({season("s1", {w1, lesson(2, "缺", true, 7, true), w3, lesson(4, "也缺", true, 7, true), w5, w6},
                           {Phase{"安頓自己", "", 1, 3}})});
}

// Routes are registered once for the suite. Each test gets a fresh AppState loaded from empty
// in-memory preferences over this course, with a fake session around it.
class LessonScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerCourseRoutes(); }
    void SetUp() override
    {
        app = AppState::load(prefs, course(), std::make_shared<const Phonetics>());
        session = std::make_unique<fakes::FakeSession>(*app);
    }
    // The transient message is a single shared instance, so it is cleared after each test to keep
    // one test's message out of the next.
    void TearDown() override { TransientMessages::instance().dismiss(); }

    // Opening a lesson means setting both fields on a new view model; the tests below show that
    // this alone records the lesson as the last one.
    std::unique_ptr<LessonViewModel> open(const QString &seasonId, int week)
    {
        auto vm = std::make_unique<LessonViewModel>(session.get());
        vm->setSeasonId(seasonId);
        vm->setWeek(week);
        return vm;
    }
    static QStringList kinds(LessonViewModel &vm)
    {
        QStringList out;
        for (const LessonSectionRow &r : vm.sections()->rows())
            out << r.kind;
        return out;
    }
    // -1 marks a section that is not read aloud.
    static std::vector<int> speechIndexes(LessonViewModel &vm)
    {
        std::vector<int> out;
        for (const LessonSectionRow &r : vm.sections()->rows())
            out.push_back(r.speechIndex);
        return out;
    }
    // Returns the first row of that kind. When there is none it records a failure and returns a
    // default card, so the test keeps running.
    template <typename T>
    static T cardOf(LessonViewModel &vm, const QString &kind)
    {
        for (const LessonSectionRow &r : vm.sections()->rows())
            if (r.kind == kind)
                return r.card.value<T>();
        ADD_FAILURE() << "no " << kind.toStdString() << " card";
        return T{};
    }

    fakes::MemoryPreferenceStore prefs;
    std::unique_ptr<AppState> app;
    std::unique_ptr<fakes::FakeSession> session;
    // Being a member, the spy is made anew for each test and sees every replace request the test's
    // view models send.
    QSignalSpy replaces{&Navigator::instance(), &Navigator::replaceRequested};
};

} // namespace

TEST_F(LessonScreenTest, AMissingOrUnknownWeekShowsTheMissingPageAndRecordsNothing)
{
    // Weeks 2 and 4 are missing and week 99 does not exist; all three get the same empty page.
    for (int week : {2, 4, 99}) {
        auto vm = open("s1", week);
        EXPECT_TRUE(vm->missing()) << week;
        EXPECT_EQ(vm->pageTitle(), "課程");
        EXPECT_EQ(vm->missingText(), "這一課的資料還沒有上傳。");
        EXPECT_EQ(vm->sections()->count(), 0);
        EXPECT_TRUE(vm->cardSpecs().empty());
    }
    // A missing page never becomes the last lesson, so lastKey stays unset.
    EXPECT_FALSE(app->lastKey());
}

TEST_F(LessonScreenTest, OpeningASlideLessonMakesItTheLastOneAndListsItsSlides)
{
    auto vm = open("s1", 1);
    // The fatal tester aborts on any inconsistency in the sections model's signals or indexes.
    QAbstractItemModelTester tester(vm->sections(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(app->lastKey(), "s1-w1");
    EXPECT_FALSE(vm->missing());
    EXPECT_EQ(vm->pageTitle(), "第1周 · 先照顧自己");
    EXPECT_EQ(vm->phaseChip(), "安頓自己");
    EXPECT_EQ(vm->weekChip(), "第1周");
    EXPECT_EQ(vm->infoText(), "2 頁 · 約1.2萬字");
    EXPECT_EQ(vm->readingKey(), "s1#1");
    EXPECT_EQ(kinds(*vm), (QStringList{"header", "audio", "slide", "slide", "note", "nav"}));
    // The header and the two slides are read as sections 0 to 2; the audio, note and nav rows are
    // not read.
    EXPECT_EQ(speechIndexes(*vm), (std::vector<int>{0, -1, 1, 2, -1, -1}));

    // Every speakable section in screen order, as the read-aloud builder gives them.
    const auto sections = lessonSpeechSections(*app->library().season("s1")->weekByStart(1));
    // The view model's speakable cards must match the read-aloud builder one for one, so both stay
    // in the same order.
    ASSERT_EQ(vm->cardSpecs().size(), sections.size());
    for (size_t i = 0; i < sections.size(); ++i) {
        EXPECT_EQ(vm->cardSpecs()[i].index, int(i));
        EXPECT_EQ(vm->cardSpecs()[i].title, sections[i].title);
        EXPECT_EQ(vm->cardSpecs()[i].lines, sections[i].lines);
    }
    EXPECT_EQ(vm->cardSpecs()[1].title, "第1頁");

    const auto first = cardOf<SlideCardData>(*vm, "slide");
    EXPECT_EQ(first.label, "P1");
    EXPECT_EQ(first.notes, "請先分享");
    ASSERT_EQ(first.paras.size(), 4u);
    EXPECT_EQ(first.paras[1].kind, "table");
    EXPECT_TRUE(first.paras[1].header);
    EXPECT_EQ(first.paras[2].kind, "none");
    EXPECT_FALSE(first.paras[3].header);
    // Row 3 is the second slide, numbered 999, which becomes the deep-study card in the heaviest
    // weight.
    const auto deep = vm->sections()->rows()[3].card.value<SlideCardData>();
    EXPECT_EQ(deep.label, "深度學習稿");
    EXPECT_TRUE(deep.deep);
    EXPECT_EQ(deep.paras[0].weight, 800);
}

TEST_F(LessonScreenTest, AnAdaptedLessonShowsItsCardsInOrderWithTheSparseHint)
{
    auto vm = open("s1", 3);
    EXPECT_EQ(kinds(*vm), (QStringList{"header", "sparse", "audio", "opening", "choice", "choice", "action", "golden", "extras",
                                       "folded", "note", "nav"}));
    // The sparse hint, audio, note and nav rows are skipped, so the eight read sections are
    // numbered 0 to 7 in screen order.
    EXPECT_EQ(speechIndexes(*vm), (std::vector<int>{0, -1, -1, 1, 2, 3, 4, 5, 6, 7, -1, -1}));
    QStringList titles;
    for (const CardSpec &s : vm->cardSpecs())
        titles << s.title;
    EXPECT_EQ(titles, (QStringList{"本週開頭", "場景開場", "場景判斷1", "場景判斷2", "本週動作", "金句卡", "本週延伸", "附錄原文"}));
    EXPECT_EQ(vm->cardSpecs()[0].lines.last(), "本課主線約3分鐘。");
    EXPECT_EQ(vm->infoText(), "A 檔改編 · 主線約 3 分鐘 · 2 個場景判斷");

    const auto action = cardOf<ActionCardData>(*vm, "action");
    EXPECT_EQ(action.steps.size(), 2u);
    EXPECT_EQ(action.steps[1].number, "2. ");
    EXPECT_EQ(action.punchText, "已打卡 0 / 7 天");
    EXPECT_EQ(action.buttonText, "第一天打卡");
    // Each card read rebuilds from the records, so a check-in saved on AppState shows without
    // reopening the lesson.
    app->savePunch("s1", 3, 1, {"停了"});
    const auto after = cardOf<ActionCardData>(*vm, "action");
    EXPECT_EQ(after.punchText, "已打卡 1 / 7 天");
    EXPECT_EQ(after.buttonText, "繼續打卡");
    EXPECT_EQ(after.punchColor, QColor::fromRgba(kGreen));

    const auto folded = cardOf<FoldedCardData>(*vm, "folded");
    // Week 3 has three slides, but the 999 script is not counted, so the title says 2 頁.
    EXPECT_EQ(folded.pagesTitle, "課件原文（2 頁 · 已摺疊）");
    EXPECT_EQ(folded.deepKey, "s1-w3#deep");
    EXPECT_FALSE(folded.hasMisconceptions());

    const auto extras = cardOf<ExtrasCardData>(*vm, "extras");
    EXPECT_FALSE(extras.showCheatSheet);
    EXPECT_FALSE(extras.showEye);
    EXPECT_EQ(extras.talk, "聊聊");

    // No extras at all: no fold for them, and the sections renumber.
    EXPECT_EQ(vm->choiceCard(1)->tag(), "場景判斷 2 · 睡前");
    EXPECT_EQ(vm->choiceCard(2), nullptr);
}

TEST_F(LessonScreenTest, ReviewCardAppearsOnReviewLessonsOnceTheSeasonHasCheckIns)
{
    auto vm = open("s1", 5);
    // Week 5 is the review lesson, and its card stays away until the season has check-ins.
    EXPECT_FALSE(kinds(*vm).contains("review"));
    app->savePunch("s1", 3, 1, {"手機又吵起來"});
    app->savePunch("s1", 3, 2, {"睡前拖延"});
    ASSERT_TRUE(kinds(*vm).contains("review"));
    // The review card goes right after the folded card. Its total counts the two check-ins saved
    // on week 3.
    EXPECT_EQ(kinds(*vm).indexOf("review"), kinds(*vm).indexOf("folded") + 1);
    const auto review = cardOf<ReviewCardData>(*vm, "review");
    EXPECT_EQ(review.total, "2");
    EXPECT_EQ(review.bloomed, "0");
    EXPECT_FALSE(review.triggers.isEmpty());
    EXPECT_TRUE(review.triggers.startsWith("最常觸發的場景："));

    // Not a review lesson: no card, whatever the check-ins.
    auto other = open("s1", 6);
    EXPECT_FALSE(kinds(*other).contains("review"));
}

TEST_F(LessonScreenTest, MarkingDoneConfirmsAndUnmarkingDoesNot)
{
    auto vm = open("s1", 1);
    EXPECT_EQ(vm->doneText(), "標記完成");
    vm->toggleDone();
    EXPECT_TRUE(app->isDone("s1-w1"));
    EXPECT_TRUE(vm->done());
    EXPECT_EQ(vm->doneText(), "已完成 · 點擊取消");
    EXPECT_EQ(vm->doneColor(), QColor::fromRgba(0xFF31695F));
    EXPECT_EQ(TransientMessages::instance().text(), "已完成 ✓ 給自己一點掌聲");
    // The message is dismissed before unmarking, so showing() being false proves that unmarking
    // puts up no message of its own.
    EXPECT_EQ(TransientMessages::instance().currentDurationMs(), 2000);
    TransientMessages::instance().dismiss();
    vm->toggleDone();
    EXPECT_FALSE(app->isDone("s1-w1"));
    EXPECT_FALSE(TransientMessages::instance().showing());
}

TEST_F(LessonScreenTest, TheNoteIsSavedAfterAPauseTrimmedAndRemovedWhenCleared)
{
    // The stored note is loaded by reloading AppState and rebuilding the session, so the view
    // model starts from it.
    prefs.setString("qv_notes", R"({"s1-w1":"舊的筆記"})");
    app = AppState::load(prefs, course(), std::make_shared<const Phonetics>());
    session = std::make_unique<fakes::FakeSession>(*app);
    auto vm = open("s1", 1);
    EXPECT_EQ(vm->noteText(), "舊的筆記");
    vm->editNote(QStringLiteral("  今天停了三秒 \n"));
    EXPECT_TRUE(vm->notePending());
    EXPECT_EQ(*app->notes().find("s1-w1"), "舊的筆記") << "not before the pause";
    // The 2000 ms is only an upper bound for the wait, not the length of the save delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->notePending(); }, 2000));
    EXPECT_EQ(*app->notes().find("s1-w1"), "今天停了三秒");
    // A blank note, once trimmed, removes the entry rather than storing an empty string.
    vm->editNote(QStringLiteral("   "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->notePending(); }, 2000));
    EXPECT_EQ(app->notes().find("s1-w1"), nullptr);
}

TEST_F(LessonScreenTest, LeavingTheScreenSavesWhatWasJustTyped)
{
    struct Way {
        const char *what;
        std::function<void(std::unique_ptr<LessonViewModel> &)> leave;
    };
    // Four ways of leaving: destroying the view model, opening the next or previous lesson, and
    // the application's aboutToQuit signal called directly.
    const std::vector<Way> ways = {
        {"back (the screen closes)", [](auto &vm) { vm.reset(); }},
        {"next lesson", [](auto &vm) { vm->openNext(); }},
        {"previous lesson", [](auto &vm) { vm->openPrevious(); }},
        {"the window closes", [](auto &) { QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.what);
        // Clears the note each round, so a value left by the previous way cannot pass the check.
        app->saveNote("s1-w3", {});
        auto vm = open("s1", 3);
        vm->editNote(QStringLiteral("剛打的字"));
        way.leave(vm);
        // Read with no wait, so each way of leaving must write the pending note at once.
        ASSERT_NE(app->notes().find("s1-w3"), nullptr);
        EXPECT_EQ(*app->notes().find("s1-w3"), "剛打的字");
        // After the back case the view model is gone and there is nothing left to ask.
        if (vm) {
            EXPECT_FALSE(vm->notePending());
        }
    }
}

TEST_F(LessonScreenTest, PreviousAndNextSkipMissingWeeksAndStopAtTheEnds)
{
    struct Case {
        int week;
        QString previous;
        bool hasPrevious;
        QString next;
        bool hasNext;
    };
    // Missing weeks 2 and 4 are skipped both ways. Week 1 has no previous and its label is empty;
    // week 6 has no next and says it is the last lesson.
    const std::vector<Case> cases = {
        {1, "", false, "第3周 →", true},
        {3, "← 第1周", true, "第5周 →", true},
        {6, "← 第5周", true, "已是最後一課", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.week);
        auto vm = open("s1", c.week);
        EXPECT_EQ(vm->previousText(), c.previous);
        EXPECT_EQ(vm->hasPrevious(), c.hasPrevious);
        EXPECT_EQ(vm->nextText(), c.next);
        EXPECT_EQ(vm->hasNext(), c.hasNext);
    }
    auto vm = open("s1", 3);
    vm->openNext();
    ASSERT_EQ(replaces.size(), 1);
    // Argument 0 is the route name and argument 2 the parameters; argument 1 is not checked.
    EXPECT_EQ(replaces.last().at(0).toString(), "LessonRoute");
    EXPECT_EQ(replaces.last().at(2).toMap(), (QVariantMap{{"seasonId", "s1"}, {"week", 5}}));
    // The same view model still shows week 3, so previous leads to week 1.
    vm->openPrevious();
    EXPECT_EQ(replaces.last().at(2).toMap().value("week"), 1);
    // At the last lesson the button is disabled and does nothing.
    auto last = open("s1", 6);
    last->openNext();
    // No new request: the count stays at the one from openNext and the one from openPrevious.
    EXPECT_EQ(replaces.size(), 2);
}

TEST_F(LessonScreenTest, SlidesAreAnnotatedForTheLessonBeingShown)
{
    auto ph = std::make_shared<Phonetics>();
    ph->table["s1"]["1"]["顧"] = "gù";
    app = AppState::load(prefs, course(), ph);
    session = std::make_unique<fakes::FakeSession>(*app);
    // The last lesson is set to week 6 first, yet week 1's reading is used, so the slides follow
    // the lesson being opened.
    app->setLast("s1-w6");
    auto vm = open("s1", 1);
    const auto first = cardOf<SlideCardData>(*vm, "slide");
    EXPECT_EQ(first.paras[0].text, "先照顧（gù）自己");
}

TEST(LessonCards, FoldsAndExtrasFollowTheBody)
{
    LessonA a;
    a.speedtips = {"暫停||先停", "觀察|一週|寫下來"};
    a.cheatsheet = {"不顯示"};
    a.eyeText = "看見";
    a.lens = "界限";
    a.misconceptions = {"## 不顯示", "### 誤區一"};
    const auto extras = extrasCard(a);
    // Speed tips push the cheat sheet's own lines out even though the cheat sheet is still shown.
    // The eye tag joins a fixed label with the lens.
    EXPECT_TRUE(extras.showCheatSheet);
    EXPECT_EQ(extras.speedTips.size(), 2u);
    EXPECT_EQ(extras.speedTips[0].ends, "");
    EXPECT_EQ(extras.speedTips[0].tip, "👉 先停");
    EXPECT_TRUE(extras.cheatLines.isEmpty()) << "cheat sheet lines give way to speed tips";
    EXPECT_EQ(extras.eyeTag, "栩岸之眼 · 界限");

    a.speedtips.clear();
    EXPECT_EQ(extrasCard(a).cheatLines, QStringList{"不顯示"});

    // The only slide is the 999 script, so no pages are counted. Misconceptions drop the "## "
    // line and keep "### 誤區一" as the text "誤區一".
    const auto folded = foldedCard(a, {Slide{999, {"稿"}, {}}}, "s1-w3");
    EXPECT_EQ(folded.pagesTitle, "課件原文（0 頁 · 已摺疊）");
    EXPECT_TRUE(folded.pages.empty());
    EXPECT_TRUE(folded.needToKnow.empty());
    EXPECT_TRUE(folded.hasMisconceptions());
    ASSERT_EQ(folded.misconceptionRows.size(), 1u);
    EXPECT_EQ(folded.misconceptionRows[0].text, "誤區一");

    fakes::MemoryAssets assets;
    // The asset store turns the shipped path into a "memory:" URL. The path that climbs out of
    // assets draws nothing, and a slide with no notes reports none.
    const auto card = slideCard(Slide{2, {"![圖](assets/images/a.png)", "![圖](../../etc/passwd)"}, {}}, {}, &assets);
    EXPECT_EQ(card.paras[0].kind, "image");
    EXPECT_EQ(card.paras[0].image, QUrl("memory:/assets/images/a.png"));
    EXPECT_EQ(card.paras[1].kind, "none");
    EXPECT_FALSE(card.hasNotes());
}
