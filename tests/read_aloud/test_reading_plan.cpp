// Speech plans and the spoken lines of the lesson screen's sections.
#include "read_aloud/reading_plan.h"
#include "read_aloud/speech_text.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Decodes a UTF-8 literal so the Chinese and emoji test text reaches the code under test as proper
// UTF-16.
QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds a QStringList from UTF-8 literals in their given order; an empty initializer gives an
// empty list.
QStringList ql(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *s : items)
        out.append(q(s));
    return out;
}

} // namespace

TEST(ReadingPlan, ChunksRememberTheirSectionAndLine)
{
    // 180 code units in all (99 + 1 + 79 + 1), two sentences; the expected chunks show it read as
    // two pieces, cut after the 。.
    const QString longLine = QString(99, u'甲') + q("。") + QString(79, u'乙') + q("！");
    const std::vector<SpeechBlock> blocks = {
        {0, ql({"## 標題", "---", "正文 😀"})},
        {1, {}},                                   // takes its number, says nothing
        {2, ql({"【標籤】", "|---|---|", "   "})},  // everything cleans away
        {3, QStringList{q("前言"), longLine}},
        {5, ql({"第一行\n第二行"})},               // numbers are the sections' own
    };
    // The splitter is passed in, so this plan uses the same splitter as real reading.
    const SpeechPlan plan = buildSpeechPlan(blocks, splitForSpeech);
    EXPECT_EQ(plan.chunks, (QStringList{q("標題。"), q("正文。"), q("前言。"), QString(99, u'甲') + q("。"),
                                        QString(79, u'乙') + q("！"), q("第一行。"), q("第二行。")}));
    // blockOf carries each block's own index field, not its position: the last block is 5 although
    // it is fourth in the vector, and blocks 1 and 2 appear nowhere because they yield no chunk.
    EXPECT_EQ(plan.blockOf, (QList<int>{0, 0, 3, 3, 3, 5, 5}));
    EXPECT_EQ(plan.lineOf, (QList<int>{0, 2, 0, 1, 1, 0, 0}));
    EXPECT_EQ(plan.length(), 7);
    EXPECT_TRUE(plan.isNotEmpty());

    // When every line cleans away, all three lists stay empty together, so they never disagree in
    // length.
    const SpeechPlan empty = buildSpeechPlan({{0, ql({"---"})}}, splitForSpeech);
    EXPECT_FALSE(empty.isNotEmpty());
    EXPECT_TRUE(empty.blockOf.isEmpty());
    EXPECT_TRUE(empty.lineOf.isEmpty());
}

TEST(ReadingPlan, SplitterPiecesAreTrimmedAndEmptyOnesSkipped)
{
    // The splitter is the caller's; whatever it returns is trimmed and blanks dropped.
    const SpeechSplitter split = [](const QString &text) {
        return QStringList{q("  ") + text + q("\u3000"), q(" \u0085 "), text};
    };
    const SpeechPlan plan = buildSpeechPlan({{7, ql({"甲"})}}, split);
    EXPECT_EQ(plan.chunks, ql({"甲。", "甲。"}));
    EXPECT_EQ(plan.blockOf, (QList<int>{7, 7}));
    EXPECT_EQ(plan.lineOf, (QList<int>{0, 0}));
}

TEST(ReadingPlan, SlideLines)
{
    Slide s;
    s.n = 4;
    s.paras = ql({"甲", "乙"});
    EXPECT_EQ(slideLines(s), ql({"第4頁。", "甲", "乙"}));
    // A null notes string adds no line, the same as never setting it.
    s.notes = QString();
    EXPECT_EQ(slideLines(s), ql({"第4頁。", "甲", "乙"}));
    s.notes = q("備註");
    EXPECT_EQ(slideLines(s), ql({"第4頁。", "甲", "乙", "備註"}));
    // Number 999 swaps the page header for "深度學習稿。". With no paragraphs only the notes follow.
    s.n = 999;
    s.paras.clear();
    EXPECT_EQ(slideLines(s), ql({"深度學習稿。", "備註"}));
}

// The index argument is zero-based and is spoken one higher. ok picks which option is read as the
// fitting one and which feedback follows it.
TEST(ReadingPlan, ChoiceLines)
{
    SceneChoice c;
    c.sit = q("孩子哭了。");
    c.options = ql({"別哭", "你很難過"});
    c.fb = ql({"命令", "看見感受"});
    c.ok = 1;
    c.insight = q("先接住情緒。");
    EXPECT_EQ(choiceLines(c, 0),
              ql({"場景判斷1。情境：孩子哭了。", "比較適配的做法是：你很難過", "看見感受", "先接住情緒。"}));

    // ok is 1 but fb has only one entry, so no feedback line exists and none is spoken. An empty
    // insight is skipped too.
    c.fb = ql({"命令"});  // shorter than the options
    c.insight.clear();
    EXPECT_EQ(choiceLines(c, 2), ql({"場景判斷3。情境：孩子哭了。", "比較適配的做法是：你很難過"}));

    c.fb = ql({"命令", ""});  // empty feedback is not spoken
    EXPECT_EQ(choiceLines(c, 2), ql({"場景判斷3。情境：孩子哭了。", "比較適配的做法是：你很難過"}));

    // ok of -1 or equal to the option count matches no option, so only the situation line remains;
    // index 9 is spoken as 10.
    for (int ok : {-1, 2}) {  // no fitting option, or one past the end
        c.ok = ok;
        EXPECT_EQ(choiceLines(c, 9), ql({"場景判斷10。情境：孩子哭了。"})) << ok;
    }
}

TEST(ReadingPlan, ActionAndHeaderLines)
{
    LessonA a;
    // A default LessonA has an empty main title, so the fallback title is spoken. The 。 is
    // appended to the title but never to step text ("說出感受" stays bare).
    EXPECT_EQ(actionLines(a), ql({"本週動作：本週動作。"}));
    a.mainTitle = q("每天等三秒");
    a.steps = ql({"先數三下。", "說出感受"});
    EXPECT_EQ(actionLines(a), ql({"本週動作：每天等三秒。", "第1步。先數三下。", "第2步。說出感受"}));

    Week w;
    w.label = q("12");
    w.title = q("覆盤");
    w.slideCount = 7;
    EXPECT_EQ(headerLines(w), ql({"第12周，覆盤。", "本課共7頁。"}));
    w.a = LessonA{};
    // Once a LessonA is present, the duration line replaces the page count even though slideCount
    // is still 7.
    EXPECT_EQ(headerLines(w), ql({"第12周，覆盤。", "本課主線約3分鐘。"}));
}

TEST(ReadingPlan, LessonSectionsInScreenOrder)
{
    Week w;
    w.label = q("1");
    w.title = q("課");
    // The 999 slide's section title keeps its number, while its spoken header line is "深度學習稿。".
    w.slides = {Slide{1, ql({"甲"}), {}}, Slide{999, {}, q("稿")}};
    w.slideCount = 2;
    auto titles = [](const std::vector<SpeechSection> &sections) {
        QStringList t;
        for (const auto &s : sections)
            t.append(s.title);
        return t;
    };
    EXPECT_EQ(titles(lessonSpeechSections(w)), ql({"本週開頭", "第1頁", "第999頁"}));

    LessonA a;
    a.opening = ql({"開場白"});
    // Each choice makes its own section even when default and empty.
    a.choices = {SceneChoice{}, SceneChoice{}};
    w.a = a;
    // No golden sentences and no extras: neither section exists.
    EXPECT_EQ(titles(lessonSpeechSections(w)),
              ql({"本週開頭", "場景開場", "場景判斷1", "場景判斷2", "本週動作", "附錄原文"}));
    a.golden = ql({"金句"});
    a.talk = q("聊聊");
    w.a = a;
    const auto sections = lessonSpeechSections(w);
    EXPECT_EQ(titles(sections), ql({"本週開頭", "場景開場", "場景判斷1", "場景判斷2", "本週動作", "金句卡",
                                    "本週延伸", "附錄原文"}));
    EXPECT_EQ(sections[1].lines, ql({"開場。", "開場白"}));
    EXPECT_EQ(sections[5].lines, ql({"金句卡。", "金句"}));
    // The extension and appendix sections exist with no lines. As speech blocks they take a number
    // but produce no chunk.
    EXPECT_TRUE(sections[6].lines.isEmpty());
    EXPECT_TRUE(sections[7].lines.isEmpty());

    const auto blocks = toSpeechBlocks(sections);
    ASSERT_EQ(blocks.size(), sections.size());
    // toSpeechBlocks numbers sections by position, which is what blockOf later reports.
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i].index, int(i));

    // Any one of the three extras on its own is enough for the extension section, and it appears
    // exactly once.
    for (const char *extra : {"cheatsheet", "speedtips", "eyeText"}) {
        LessonA b;
        if (extra == std::string("cheatsheet"))
            b.cheatsheet = ql({"x"});
        else if (extra == std::string("speedtips"))
            b.speedtips = ql({"k||"});
        else
            b.eyeText = q("x");
        w.a = b;
        EXPECT_EQ(titles(lessonSpeechSections(w)).count(q("本週延伸")), 1) << extra;
    }
}
