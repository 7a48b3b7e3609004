// Course search: the lesson text, the snippet window in UTF-16 code units, the
// folding of blanks, case, the 40-hit cap and the cache.
#include "course_builder.h"
#include "fakes/fakes.h"
#include "records/app_state.h"
#include "records/course_search.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::testing;

namespace {

// Builds a week without a LessonA body whose single slide carries the given paragraphs and
// optional notes, so the searched text is exactly what a test passes in.
Week slides(int number, QString title, QStringList paras, std::optional<QString> notes = std::nullopt,
            bool missing = false)
{
    Week w = lesson(number, std::move(title), false, 7, missing);
    Slide s;
    s.n = 1;
    s.paras = std::move(paras);
    s.notes = std::move(notes);
    w.slides.push_back(s);
    return w;
}

// True when a UTF-16 surrogate half stands without its partner beside it, which is what a snippet
// cut through a pair would contain.
bool hasLoneSurrogate(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && !(i + 1 < s.size() && s[i + 1].isLowSurrogate()))
            return true;
        if (s[i].isLowSurrogate() && !(i > 0 && s[i - 1].isHighSurrogate()))
            return true;
    }
    return false;
}

class CourseSearchTest : public ::testing::Test {
protected:
    std::unique_ptr<AppState> load(std::shared_ptr<const Library> lib)
    {
        return AppState::load(prefs, std::move(lib), std::make_shared<const Phonetics>());
    }
    fakes::MemoryPreferenceStore prefs;
};

} // namespace

TEST_F(CourseSearchTest, LessonTextIsNameLabelTitleThenSlidesWithTheirNotes)
{
    Week w = slides(3, "暫停", {"第一段", "第二段"}, "講師備註");
    w.label = "3";
    Slide second;
    second.n = 2;
    second.paras = {"第三段"};
    w.slides.push_back(second);
    w.a = LessonA{};
    w.a->golden = {"金句不在搜索範圍"};
    auto s = load(library({season("s1", {w})}));
    const Season &season = s->library().seasons[0];
    // The text joins, with newlines, the season name, the label in the form 第N周, the title, then
    // each slide's paragraphs followed by its notes; the golden lines of LessonA are left out.
    EXPECT_EQ(s->fullText(season, season.weeks[0]), "第一季\n第3周\n暫停\n第一段\n第二段\n講師備註\n第三段");
    EXPECT_TRUE(s->search("金句").empty()) << "the adapted body is not searched";
}

TEST(CourseSearchSnippet, WindowAndFolding)
{
    const QString digits = QStringLiteral("0123456789");
    QString hundred;
    for (int i = 0; i < 20; ++i)
        hundred += digits;  // 200 code units
    const QString clef = QString::fromUcs4(U"\U0001D11E");  // two code units
    struct Case {
        const char *what;
        QString text;
        qsizetype at;
        QString expected;
    };
    // The window runs from 30 units before the match to 90 after it: for a match at 50 that is
    // 20..140. At 12 the start clamps to 0 and the end is 12+90=102. At 180 the end clamps to 200
    // and the start is 150. Runs of blanks, including newlines, tabs and the ideographic space,
    // become one space, and an edge run is not trimmed.
    const std::vector<Case> cases = {
        {"match near the start: from the beginning", hundred, 12, hundred.left(102)},
        {"match at 30 exactly", hundred, 30, hundred.left(120)},
        {"window in the middle", hundred, 50, hundred.mid(20, 120)},
        {"match near the end: up to the end", hundred, 180, hundred.mid(150)},
        {"blank runs fold into one space", QStringLiteral("一\n\n  二\t三\r\n\u3000四"), 0, QStringLiteral("一 二 三 四")},
        {"a run at the edge stays one space", QStringLiteral("  \n甲"), 3, QStringLiteral(" 甲")},
        // 29 units, then a pair at 29..30: the window starts at 30 − its low half.
        {"pair cut at the start is left out", QString(29, 'a') + clef + QString(40, 'b'), 60,
         QString(40, 'b')},
        {"pair whole at the start is kept", QString(30, 'a') + clef + QString(40, 'b'), 60,
         clef + QString(40, 'b')},
        // The pair sits at 89..90 after the match at 0: its high half is the last unit.
        {"pair cut at the end is left out", QString(89, 'c') + clef + QStringLiteral("dd"), 0, QString(89, 'c')},
        {"pair whole at the end is kept", QString(88, 'c') + clef + QStringLiteral("dd"), 0, QString(88, 'c') + clef},
    };
    for (const Case &c : cases) {
        // Whatever the window cuts, the result must hold no lone half of a pair.
        const QString got = course_search::snippet(c.text, c.at);
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_FALSE(hasLoneSurrogate(got)) << c.what;
    }
}

TEST(CourseSearchCase, LowerCaseKeepsEveryPosition)
{
    const struct {
        QString in, out;
    } cases[] = {
        {"AI 與 Ai", "ai 與 ai"},
        {"ÄÖÜ Straße", "äöü straße"},
        // Its full lower case takes two code units: the letter stays as it is.
        {QStringLiteral("İSTANBUL"), QStringLiteral("İstanbul")},
        {QString::fromUcs4(U"\U00010400x"), QString::fromUcs4(U"\U00010428x")},  // Deseret, astral
        {QStringLiteral("共情 ΑΒΓ"), QStringLiteral("共情 αβγ")},
    };
    for (const auto &c : cases) {
        // Equal size means an offset found in the lowered text points at the same character in the
        // text as built.
        const QString got = course_search::lowerSamePositions(c.in);
        EXPECT_EQ(got.size(), c.in.size()) << c.in.toStdString();
        EXPECT_EQ(got, c.out) << c.in.toStdString();
    }
}

TEST_F(CourseSearchTest, MatchingFollowsCourseOrderCaseAndBlanks)
{
    // s1's week 2 is marked missing and also contains ai; s2 mentions Ai in a slide.
    auto s = load(library({
        season("s1", {slides(1, "開始", {"和 AI 聊天"}), slides(2, "缺課", {"ai 也在這裏"}, std::nullopt, true),
                      slides(3, "共情", {"先共情，再講理"}, "孩子 哭了")}),
        season("s2", {slides(1, "屏幕", {"屏幕時間與 Ai"})}),
    }));
    // Week 2 is marked missing: never found, whatever it holds.
    const auto keys = [&](const QString &q) {
        QStringList out;
        for (const SearchHit &h : s->search(q))
            out << h.s + "-" + QString::number(h.w);
        return out;
    };
    // Case is folded, so AI, Ai and ai all match, and results come in season then week order.
    EXPECT_EQ(keys("AI"), (QStringList{"s1-1", "s2-1"}));
    EXPECT_EQ(keys("ai"), keys("AI"));
    // Blanks around the query are trimmed, so a query of blanks only finds nothing.
    EXPECT_EQ(keys("  ai \n"), keys("AI"));
    EXPECT_TRUE(keys("   ").isEmpty());
    EXPECT_TRUE(keys("").isEmpty());
    EXPECT_EQ(keys("孩子 哭"), QStringList{"s1-3"}) << "blanks inside the query are part of it";
    EXPECT_TRUE(keys("孩子哭").isEmpty());
    // s2 has a different season name, so only s1's two usable weeks match.
    EXPECT_EQ(keys("第一季"), (QStringList{"s1-1", "s1-3"})) << "the season's name is searched";

    // The snippet is cut from the text as built, not the lower-cased one.
    const auto hits = s->search("ai");
    ASSERT_EQ(hits.size(), 2u);
    // The snippet keeps the original AI and shows the joining newlines as spaces.
    EXPECT_EQ(hits[0].snip, "第一季 第1周 開始 和 AI 聊天");
}

TEST_F(CourseSearchTest, AtMostFortyHitsFromTheEarliestLessons)
{
    std::vector<Week> first, second;
    for (int i = 1; i <= 30; ++i)
        first.push_back(slides(i, QStringLiteral("課%1").arg(i), {"鼓勵"}));
    for (int i = 1; i <= 30; ++i)
        second.push_back(slides(i, QStringLiteral("課%1").arg(i), {"鼓勵"}));
    auto s = load(library({season("s1", first), season("s2", second)}));
    const auto hits = s->search("鼓勵");
    // 60 lessons match, but only the first 40 in course order are returned: all 30 of s1, then
    // weeks 1 to 10 of s2.
    ASSERT_EQ(hits.size(), 40u);
    EXPECT_EQ(hits.front().s, "s1");
    EXPECT_EQ(hits[29].s, "s1");
    EXPECT_EQ(hits[29].w, 30);
    EXPECT_EQ(hits[30].s, "s2");
    EXPECT_EQ(hits.back().w, 10);
    // The scan stopped at the 40th hit: the later lessons were never built.
    EXPECT_EQ(s->cachedTexts(), 40);
}

TEST_F(CourseSearchTest, TextsAreBuiltOnceAndRebuiltAfterClearCache)
{
    auto s = load(library({season("s1", {slides(1, "一", {"家庭會議"}), slides(2, "二", {"夫妻"})})}));
    EXPECT_EQ(s->cachedTexts(), 0);
    const auto before = s->search("夫妻");
    // Searching builds and caches the text of both weeks, although only one of them matches.
    EXPECT_EQ(s->cachedTexts(), 2);
    const Season &season = s->library().seasons[0];
    const QString *cached = &s->fullText(season, season.weeks[0]);
    // The same address twice shows that fullText returns a reference into the cache, not a fresh
    // string.
    EXPECT_EQ(&s->fullText(season, season.weeks[0]), cached) << "served from the cache";

    QSignalSpy changed(s.get(), &AppState::changed);
    // clearCache drops the texts and announces changed once, and the next search rebuilds the same
    // hits.
    s->clearCache();
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(s->cachedTexts(), 0);
    EXPECT_EQ(s->search("夫妻"), before);
    EXPECT_EQ(s->cachedTexts(), 2);
}
