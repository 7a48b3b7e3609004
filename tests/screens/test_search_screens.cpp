// The scene bank, the course search page and the scene judgement: what they
// show and where they lead, computed by their view-models.
#include "content/content.h"
#include "fakes/fake_session.h"
#include "fakes/fakes.h"
#include "records/app_state.h"
#include "records/course_builder.h"
#include "screens/choice_judgement.h"
#include "screens/course_navigation.h"
#include "screens/course_search_view_model.h"
#include "screens/home_view_model.h"
#include "routes/course_routes.h"
#include "screens/course_pages.h"
#include "screens/scene_bank_view_model.h"
#include "ui/navigator.h"
#include "ui/transient_messages.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::testing;

namespace {

// Every scene built here has exactly two feedback lines and ok = 1, so option 1 is the fitting
// one. Each caller passes two options, so each option has its own feedback line.
SceneItem scene(QString id, QString season, int week, QString lesson, QString title, QString sit, QStringList options)
{
    SceneItem s;
    s.id = std::move(id);
    s.season = std::move(season);
    s.week = week;
    s.lesson = std::move(lesson);
    s.choice.scene = std::move(title);
    s.choice.sit = std::move(sit);
    s.choice.options = std::move(options);
    // Feedback is matched to options by index: entry 0 belongs to option 0 and entry 1 to option
    // 1.
    s.choice.fb = {QStringLiteral("先命令，孩子更抗拒"), QStringLiteral("先好奇，孩子願意說")};
    s.choice.ok = 1;
    s.choice.insight = QStringLiteral("好奇比命令走得遠");
    return s;
}

// Adds one slide with a single paragraph to a plain lesson, so the search has slide text to match
// as well as the title.
Week withSlide(int number, QString title, QString para)
{
    Week w = lesson(number, std::move(title), false);
    Slide s;
    s.n = 1;
    s.paras = {std::move(para)};
    w.slides.push_back(s);
    return w;
}

// Builds two seasons of two lessons each. Scenes a, b, c and d point at s1 w3, s2 w1, s1 w5 and s2
// w2. The bank lists them as a, b, c, d, which shows it keeps the given order rather than course
// order. Passing false leaves the scene list empty, for the no-scenes screens.
std::shared_ptr<const Library> bankCourse(bool withScenes = true)
{
    auto lib = std::make_shared<Library>();
    lib->seasons = {season("s1", {withSlide(3, "暫停", "先暫停，再開口"), withSlide(5, "觀察", "觀察孩子的 AI 使用")}),
                    season("s2", {withSlide(1, "系統", "家庭會議的流程"), withSlide(2, "規則", "屏幕時間的約定")})};
    if (withScenes)
        lib->scenes = {
            scene("a", "s1", 3, "暫停", "飯桌", "孩子邊吃飯邊玩手機", {"把手機放下", "今天的菜合口味嗎"}),
            scene("b", "s2", 1, "系統", "寫作業", "作業拖到十點", {"快點寫", "哪一題卡住了"}),
            scene("c", "s1", 5, "觀察", "睡前", "不肯關燈", {"馬上睡", "還想聊什麼"}),
            scene("d", "s2", 2, "規則", "發脾氣", "手機被收走後大哭", {"哭也沒用", "你很生氣"}),
        };
    return lib;
}

class SearchScreensTest : public ::testing::Test {
protected:
    // TransientMessages is one shared instance. Dismissing it at both ends keeps a message left by
    // one test out of the next test's checks.
    void SetUp() override { TransientMessages::instance().dismiss(); }
    void TearDown() override { TransientMessages::instance().dismiss(); }
    // Call this before making any view-model. It loads AppState from the empty memory store, fixes
    // the clock and wraps the state in the fake session that every view-model here takes by
    // pointer.
    void start(std::shared_ptr<const Library> lib)
    {
        app = AppState::load(prefs, std::move(lib), std::make_shared<const Phonetics>());
        // A fixed clock gives anything that reads app->now the same value on every run.
        app->now = [] { return qint64(1765800000123); };
        session = std::make_unique<fakes::FakeSession>(*app);
    }
    // The map of route arguments is the signal's third argument; argument 0 is the route name, as
    // the checks below read it.
    static QVariantMap lastArgs(const QSignalSpy &spy) { return spy.last().at(2).toMap(); }

    fakes::MemoryPreferenceStore prefs;
    std::unique_ptr<AppState> app;
    std::unique_ptr<fakes::FakeSession> session;
    // Each test builds a new fixture, so these spies on the shared Navigator start at zero and
    // record only that test's pushes and replaces.
    QSignalSpy pushes{&Navigator::instance(), &Navigator::pushRequested};
    QSignalSpy replaces{&Navigator::instance(), &Navigator::replaceRequested};
    // The routes are registered once for the whole suite, before any test asks Navigator to push
    // or replace.
    static void SetUpTestSuite() { registerCourseRoutes(); }
};

} // namespace

// In the table, ok values of -1 and 7 both leave no option that fits, so every pick misses.
// Feedback still follows the picked index, and the third option has no entry, so its feedback is
// empty. The insight shows only on a fit and the retry hint only on a miss.
TEST(ChoiceJudgementTest, VerdictsFeedbackAndInsight)
{
    SceneChoice c;
    c.scene = QStringLiteral("飯桌");
    c.sit = QStringLiteral("孩子不吃飯");
    c.options = {QStringLiteral("快吃"), QStringLiteral("你還不餓嗎"), QStringLiteral("等下再吃")};
    c.fb = {QStringLiteral("命令"), QStringLiteral("好奇")};  // none for the third option
    c.insight = QStringLiteral("好奇先於要求");
    struct Case {
        const char *what;
        int ok;
        int pick;
        QString verdict, feedback, insight, retry;
    };
    const Case cases[] = {
        {"the fitting option", 1, 1, "✓ 適配了天性", "好奇", "💡 好奇先於要求", ""},
        {"another option", 1, 0, "✗ 與天性錯位", "命令", "", "再想想別的開口方式——"},
        {"an option without feedback", 1, 2, "✗ 與天性錯位", "", "", "再想想別的開口方式——"},
        {"no fitting option at all", -1, 1, "✗ 與天性錯位", "好奇", "", "再想想別的開口方式——"},
        {"an ok beyond the options", 7, 1, "✗ 與天性錯位", "好奇", "", "再想想別的開口方式——"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        ChoiceJudgement j;
        // In Warning mode the tester reports, without stopping the test, any model inconsistency
        // while the option rows change.
        QAbstractItemModelTester tester(j.options(), QAbstractItemModelTester::FailureReportingMode::Warning);
        c.ok = k.ok;
        // The second argument is the scene's zero-based position, and the tag shows it plus one: 1
        // gives "場景判斷 2".
        j.setChoice(c, 1);
        EXPECT_EQ(j.tag(), "場景判斷 2 · 飯桌");
        EXPECT_FALSE(j.hasPick());
        EXPECT_TRUE(j.verdict().isEmpty());
        EXPECT_TRUE(j.retryHint().isEmpty());
        j.pick(k.pick);
        EXPECT_EQ(j.pickedIndex(), k.pick);
        EXPECT_EQ(j.verdict(), k.verdict);
        EXPECT_EQ(j.fits(), k.verdict.startsWith("✓"));
        EXPECT_EQ(j.verdictColor(), QColor::fromRgba(j.fits() ? kFitColor : kMissColor));
        EXPECT_EQ(j.verdictFill(), QColor::fromRgba(j.fits() ? kFitFill : kMissFill));
        EXPECT_EQ(j.feedback(), k.feedback);
        EXPECT_EQ(j.insight(), k.insight);
        EXPECT_EQ(j.retryHint(), k.retry);
        // Per row: only the picked row is marked, it is strong only when the pick fits, and its
        // outline is thicker (1.5 against 1.0).
        const auto &rows = j.options()->rows();
        ASSERT_EQ(rows.size(), 3u);
        for (const ChoiceOptionRow &r : rows) {
            EXPECT_EQ(r.marked, r.index == k.pick);
            EXPECT_EQ(r.strong, r.marked && j.fits());
            EXPECT_EQ(r.outlineWidth, r.marked ? 1.5 : 1.0);
            if (r.marked) {
                EXPECT_EQ(r.markColor, j.verdictColor());
            }
        }
    }
}

TEST(ChoiceJudgementTest, PickingAgainChangesTheVerdictAndANewChoiceStartsUnanswered)
{
    SceneChoice c;
    c.scene = QStringLiteral("睡前");
    c.options = {QStringLiteral("睡覺"), QStringLiteral("還想聊什麼")};
    c.ok = 1;
    c.insight = QStringLiteral("先連結");
    ChoiceJudgement j;
    QSignalSpy changed(&j, &ChoiceJudgement::changed);
    // The optional third argument replaces the numbered tag with fixed text.
    j.setChoice(c, 0, QStringLiteral("這一刻 · 開口練習"));
    EXPECT_EQ(j.tag(), "這一刻 · 開口練習");
    j.pick(1);
    EXPECT_TRUE(j.fits());
    j.pick(0);
    EXPECT_FALSE(j.fits());
    EXPECT_TRUE(j.insight().isEmpty());
    EXPECT_EQ(j.retryHint(), "再想想別的開口方式——");
    // Picks outside 0..1 are ignored. The spy counts three changes: one from setChoice and one for
    // each of the two accepted picks.
    j.pick(5);  // not an option: nothing changes
    j.pick(-1);
    EXPECT_EQ(j.pickedIndex(), 0);
    EXPECT_EQ(changed.size(), 3);
    // A new setChoice clears the pick. Without the third argument the tag goes back to the
    // numbered form: position 0 gives "場景判斷 1".
    j.setChoice(c, 0);
    EXPECT_FALSE(j.hasPick());
    EXPECT_EQ(j.tag(), "場景判斷 1 · 睡前");
}

TEST_F(SearchScreensTest, SceneBankFiltersBySeasonAndPlainSubstring)
{
    start(bankCourse());
    SceneBankViewModel bank(session.get());
    QAbstractItemModelTester tester(bank.tiles(), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_TRUE(bank.hasScenes());
    EXPECT_EQ(bank.visibleIds(), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(bank.countText(), "共 4 個場景 · 來自 97 課");
    // The chips are "全部" plus one per season, three here, with "全部" chosen when the bank opens.
    const auto chips = bank.filters()->rows();
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(chips[0].label, "全部");
    EXPECT_TRUE(chips[0].chosen);
    EXPECT_FALSE(chips[2].chosen);

    const SceneTileRow &first = bank.tiles()->rows().front();
    // The source line joins the season name, the week and the lesson title, in that order.
    EXPECT_EQ(first.source, "第一季 · 第3周 · 暫停");
    EXPECT_EQ(first.scene, "飯桌");
    EXPECT_EQ(first.situation, "孩子邊吃飯邊玩手機");
    EXPECT_FALSE(first.open);
    EXPECT_EQ(first.arrowIcon, "expand_more");
    EXPECT_EQ(bank.tiles()->rows()[1].source, "第二季 · 第1周 · 系統");

    struct Case {
        QString query, filter;
        QStringList ids;
    };
    // The query is trimmed and matched as one unbroken piece against the situation, the options
    // and the lesson title. A blank query matches all scenes. A season filter and a query narrow
    // the list together.
    const Case cases[] = {
        {"手機", "all", {"a", "d"}},       // situation or option
        {"  手機 ", "all", {"a", "d"}},    // surrounding blanks do not count
        {"   ", "all", {"a", "b", "c", "d"}},
        {"暫停", "all", {"a"}},            // the lesson title
        {"哪一題", "all", {"b"}},          // an option
        {"手機 大哭", "all", {}},          // one piece, not words
        {"", "s2", {"b", "d"}},
        {"手機", "s1", {"a"}},
        {"沒有這種", "all", {}},
    };
    for (const Case &c : cases) {
        bank.setFilter(c.filter);
        bank.setQuery(c.query);
        EXPECT_EQ(bank.visibleIds(), c.ids) << c.query.toStdString() << " " << c.filter.toStdString();
        EXPECT_EQ(bank.countText(), QStringLiteral("共 %1 個場景 · 來自 97 課").arg(c.ids.size()));
        EXPECT_EQ(bank.showNoMatch(), c.ids.isEmpty());
        // showClear follows the untrimmed text, so "   " shows the clear button while still
        // matching every scene.
        EXPECT_EQ(bank.showClear(), !c.query.isEmpty());
    }
    // An id that names no season leaves the filter at "all".
    bank.setFilter("s3");  // not a filter
    EXPECT_EQ(bank.filter(), "all");
}

TEST_F(SearchScreensTest, OneTileOpenAtATimeWithAFreshJudgement)
{
    start(bankCourse());
    SceneBankViewModel bank(session.get());
    bank.toggle("a");
    EXPECT_EQ(bank.openSceneId(), "a");
    EXPECT_TRUE(bank.tiles()->rows()[0].open);
    EXPECT_EQ(bank.tiles()->rows()[0].arrowIcon, "expand_less");
    // Scenes opened in the bank get the fixed practice tag rather than a numbered one.
    EXPECT_EQ(bank.judgement()->tag(), "這一刻 · 開口練習");
    EXPECT_EQ(bank.judgement()->situation(), "孩子邊吃飯邊玩手機");
    bank.judgement()->pick(1);
    EXPECT_EQ(bank.judgement()->verdict(), "✓ 適配了天性");

    bank.toggle("c");  // a second tile closes the first
    EXPECT_FALSE(bank.tiles()->rows()[0].open);
    EXPECT_TRUE(bank.tiles()->rows()[2].open);
    EXPECT_FALSE(bank.judgement()->hasPick());
    EXPECT_EQ(bank.judgement()->situation(), "不肯關燈");

    bank.toggle("c");  // a second tap closes it
    EXPECT_TRUE(bank.openSceneId().isEmpty());
    bank.toggle("a");
    // Each opening builds a fresh judgement, so a pick made before closing does not come back.
    EXPECT_FALSE(bank.judgement()->hasPick()) << "reopened, the judgement is unanswered";
    bank.collapse();  // "收起"
    EXPECT_TRUE(bank.openSceneId().isEmpty());
    // An unknown id opens nothing and leaves the bank closed.
    bank.toggle("nope");
    EXPECT_TRUE(bank.openSceneId().isEmpty());
}

TEST_F(SearchScreensTest, RandomDrawsAmongTheFilteredAndPinsTheDrawnFirst)
{
    start(bankCourse());
    SceneBankViewModel bank(session.get());
    QList<quint32> bounds;
    quint32 next = 0;
    // The injected draw receives the number of candidates and returns the chosen index into the
    // filtered list.
    bank.randomBelow = [&](quint32 bound) {
        bounds << bound;
        return next;
    };
    QSignalSpy drawn(&bank, &SceneBankViewModel::drawn);

    // Worked case: s2 plus "手機" leaves only d. The bound is 1, index 0 picks d, the query and
    // filter reset to the full list, and d is pinned first ahead of a, b, c in their given order.
    bank.setFilter("s2");
    bank.setQuery("手機");  // only d
    bank.drawRandom();
    EXPECT_EQ(bounds, QList<quint32>{1}) << "drawn among the filtered scenes only";
    EXPECT_EQ(drawn.size(), 1);
    EXPECT_EQ(bank.openSceneId(), "d");
    EXPECT_TRUE(bank.query().isEmpty());
    EXPECT_EQ(bank.filter(), "all");
    EXPECT_TRUE(bank.filters()->rows()[0].chosen);
    EXPECT_EQ(bank.visibleIds(), (QStringList{"d", "a", "b", "c"}));
    EXPECT_TRUE(bank.tiles()->rows()[0].open);

    // Typing later keeps the drawn scene first while it still matches.
    bank.setQuery("手機");
    EXPECT_EQ(bank.visibleIds(), (QStringList{"d", "a"}));
    bank.setQuery("飯桌");
    EXPECT_EQ(bank.visibleIds(), QStringList{"a"});

    // Under the full list, every scene is a candidate.
    bank.setQuery("");
    // Over the full list a, b, c, d the bound is 4, and index 2 picks c, which then moves to the
    // front.
    next = 2;
    bank.drawRandom();
    EXPECT_EQ(bounds.last(), 4u);
    EXPECT_EQ(bank.openSceneId(), "c");
    EXPECT_EQ(bank.visibleIds(), (QStringList{"c", "a", "b", "d"}));
}

TEST_F(SearchScreensTest, RandomWithNothingToDrawSaysSoAndChangesNothing)
{
    start(bankCourse());
    SceneBankViewModel bank(session.get());
    // Fails the test if called, proving no draw happens when the filtered list is empty.
    bank.randomBelow = [](quint32) -> quint32 {
        ADD_FAILURE() << "nothing to draw from";
        return 0;
    };
    bank.setFilter("s1");
    // s1 holds only a and c, and neither mentions "大哭", so there is nothing to draw.
    bank.setQuery("大哭");
    bank.drawRandom();
    EXPECT_EQ(TransientMessages::instance().text(), SceneBankViewModel::kNothingToDraw);
    EXPECT_EQ(bank.query(), "大哭");
    EXPECT_EQ(bank.filter(), "s1");
    EXPECT_TRUE(bank.openSceneId().isEmpty());
}

TEST_F(SearchScreensTest, TheRealDrawIsUniform)
{
    start(bankCourse());
    SceneBankViewModel bank(session.get());
    std::map<QString, int> seen;
    // With 4 candidates, each count is binomial with n = 4000 and p = 0.25: mean 1000, standard
    // deviation about 27, so ±150 is about 5.5 deviations.
    for (int i = 0; i < 4000; ++i) {
        bank.drawRandom();
        ++seen[bank.openSceneId()];
    }
    ASSERT_EQ(seen.size(), 4u);
    for (const auto &[id, n] : seen)
        EXPECT_NEAR(n, 1000, 150) << id.toStdString();  // far beyond 4 standard deviations
}

TEST_F(SearchScreensTest, GoToTheLessonAndTheHomeEntry)
{
    start(bankCourse());
    SceneBankViewModel bank(session.get());
    // The scene's season and week become the route arguments: c gives s1 and week 5.
    bank.openLesson("c");
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(pushes.last().at(0).toString(), "LessonRoute");
    EXPECT_EQ(lastArgs(pushes)["seasonId"].toString(), "s1");
    EXPECT_EQ(lastArgs(pushes)["week"].toInt(), 5);

    HomeViewModel home(session.get());
    EXPECT_TRUE(home.hasScenes());
    // The home line counts the library's scenes, four here.
    EXPECT_EQ(home.sceneBankLine(), "4 個真實情境，練一句今晚就能用的話");
}

TEST_F(SearchScreensTest, WithoutScenesTheEntryIsGoneAndTheBankSaysSo)
{
    start(bankCourse(false));
    HomeViewModel home(session.get());
    EXPECT_FALSE(home.hasScenes());
    SceneBankViewModel bank(session.get());
    EXPECT_FALSE(bank.hasScenes());
    // An empty library is not a failed search, so the no-match text stays hidden.
    EXPECT_FALSE(bank.showNoMatch()) << "the no-data text, not the no-match one";
    EXPECT_TRUE(bank.visibleIds().isEmpty());
}

TEST_F(SearchScreensTest, SearchPageHintsResultsAndOpeningAHit)
{
    start(bankCourse());
    CourseSearchViewModel search(session.get());
    QAbstractItemModelTester tester(search.results(), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(CourseSearchViewModel::hints(),
              (QStringList{"共情", "焦慮", "零花錢", "屏幕", "家庭會議", "鼓勵", "夫妻", "AI"}));
    EXPECT_TRUE(search.showHints());
    // Tabs and blanks count as an empty query for the hints, but the raw text is not empty, so the
    // clear button shows.
    search.setQuery("  \t");
    EXPECT_TRUE(search.showHints()) << "blanks show the hints, not an empty result";
    EXPECT_FALSE(search.showNoHits());
    EXPECT_TRUE(search.showClear());

    search.useHint("AI");
    EXPECT_EQ(search.query(), "AI");
    EXPECT_FALSE(search.showHints());
    ASSERT_EQ(search.results()->count(), 1);
    const SearchResultRow row = search.results()->rows()[0];
    EXPECT_EQ(row.title, "第5周 · 觀察");
    // The line starts with the season name and then an excerpt of the lesson's searchable text,
    // cut off with "…".
    EXPECT_EQ(row.line, "第一季 · 第一季 第5周 觀察 觀察孩子的 AI 使用…");
    EXPECT_FALSE(row.done);
    // Matching ignores case, so "ai" finds the same row as "AI".
    search.setQuery("ai");
    EXPECT_EQ(search.results()->rows()[0], row) << "lower case finds the same";

    // The done check follows the records.
    app->toggleDone("s1-w5");
    EXPECT_TRUE(search.results()->rows()[0].done);

    search.setQuery("沒有這個詞");
    EXPECT_TRUE(search.showNoHits());
    EXPECT_EQ(search.results()->count(), 0);

    // "的" occurs in the paragraphs of s1 w5, s2 w1 and s2 w2. Rows come in course order, so row 1
    // is s2 week 1.
    search.setQuery("的");
    ASSERT_EQ(search.results()->count(), 3);
    search.open(1);
    ASSERT_EQ(replaces.size(), 1) << "the hit takes the search page's place";
    EXPECT_EQ(pushes.size(), 0);
    EXPECT_EQ(replaces.last().at(0).toString(), "LessonRoute");
    EXPECT_EQ(lastArgs(replaces)["seasonId"].toString(), "s2");
    EXPECT_EQ(lastArgs(replaces)["week"].toInt(), 1);
    // A row index outside the results replaces nothing.
    search.open(7);  // no such row
    EXPECT_EQ(replaces.size(), 1);

    // Clearing empties the query, which brings back the hints and hides the clear button.
    search.clear();
    EXPECT_TRUE(search.showHints());
    EXPECT_FALSE(search.showClear());
}

TEST_F(SearchScreensTest, CtrlFOpensOneSearchAndThenFocusesIt)
{
    start(bankCourse());
    // openSearch pushes the search page only when no live search view-model is on screen. When one
    // is, it asks that page for focus instead of pushing a second.
    auto *nav = CourseNavigation::create(nullptr, nullptr);
    nav->openSearch();
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(pushes.last().at(0).toString(), "SearchRoute");

    CourseSearchViewModel search(session.get());
    QSignalSpy focus(&search, &CourseSearchViewModel::focusRequested);
    search.setOnScreen(true);
    nav->openSearch();
    EXPECT_EQ(pushes.size(), 1);
    EXPECT_EQ(focus.size(), 1);
    search.setOnScreen(false);  // leaving the screen
    nav->openSearch();
    EXPECT_EQ(pushes.size(), 2);
    {
        CourseSearchViewModel gone(session.get());
        gone.setOnScreen(true);
    }
    nav->openSearch();  // a page destroyed while shown does not count
    EXPECT_EQ(pushes.size(), 3);

    nav->openSceneBank();
    EXPECT_EQ(pushes.last().at(0).toString(), "SceneBankRoute");
}
