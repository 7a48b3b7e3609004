// The speech text pipeline on the cases lesson authors actually write.
#include "read_aloud/ecma_regex.h"
#include "read_aloud/scripture_books.h"
#include "read_aloud/speech_text.h"
#include "read_aloud/speech_text_internal.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace quorvel;

namespace {

struct Case {
    const char *in;
    const char *out;
};

QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

std::string shown(const QString &s)
{
    std::string out;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F)
            out += char(u);
        else if (QChar::isSurrogate(u) || u < 0x20 || (u >= 0x7F && u <= 0xA0) || u == 0xFEFF || u == 0x2028)
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0')).toStdString();
        else
            out += QString(c).toStdString();
    }
    return out;
}

} // namespace

TEST(SpeechText, CleanLineMarkupAndDecoration)
{
    const Case cases[] = {
        {"", ""},
        {"   \t ", ""},
        {"###", ""},
        {"---", ""},
        {"===", ""},
        {"————", ""},
        {"- - -", ""},
        {"??????", ""},
        {"> > >", ""},
        {"·····", ""},
        {"## 標題", "標題。"},
        {"###### 六級", "六級。"},
        {"####### 七級", "# 七級。"},  // only six heading marks are markup
        {"1. 第一步", "第一步。"},
        {"12. 第十二步", "第十二步。"},
        {"3.5 分", "3.5 分。"},  // a decimal is not an item number
        {"- 要點", "要點。"},
        {"* 要點", "要點。"},
        {"-要點", "-要點。"},  // a bullet needs the space
        {"| 甲 | 乙 |", "， 甲 ， 乙 ，"},
        {"|---|---|", ""},
        {"| :-- | --: |", ""},
        {"||", "，，"},
        {"**粗體**文字", "粗體文字。"},
        {"***a**", "*a。"},
        {"**不成對", "**不成對。"},
        {"用 `code` 寫", "用 code 寫。"},
        {"標題─────", "標題。"},
        {"─────標題", "標題。"},
        {"標題──", "標題──。"},  // fewer than three signs are text
        {"【重點】", ""},
        {"【重點】【提醒】", ""},
        {"【重點】孩子先說", "孩子先說。"},
        {"先說【重點】後說", "先說後說。"},
        {"\u3010未關閉的標籤", "【未關閉的標籤。"},
        {"已經結束。", "已經結束。"},
        {"問句？", "問句？"},
        {"引號」", "引號」"},
        {"省略…", "省略…"},
        {"English.", "English."},
        {"冒號：", "冒號："},
        {"括號）", "括號）"},
        {"沒有標點", "沒有標點。"},
        {"(半形括號)", "(半形括號)。"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shown(_cleanLine(q(c.in))), shown(q(c.out))) << "input: " << c.in;

    // Labels hold at most 60 units: a longer bracket is ordinary text.
    const QString inner60(60, u'長');
    EXPECT_EQ(_cleanLine(q("【") + inner60 + q("】後文")), q("後文。"));
    const QString inner61(61, u'長');
    EXPECT_EQ(_cleanLine(q("【") + inner61 + q("】後文")), q("【") + inner61 + q("】後文。"));
}

TEST(SpeechText, TwoWhiteSpaceSets)
{
    // Trimming removes U+0085, U+FEFF and the other Unicode spaces...
    EXPECT_EQ(_cleanLine(q("\u0085\uFEFF\u3000標題\u00A0\u2028\u0085")), q("標題。"));
    // ...but inside the patterns U+0085 is not white space:
    EXPECT_EQ(_cleanLine(q("| \u3000 |")), QString());             // table rule
    EXPECT_EQ(shown(_cleanLine(q("|\u0085|"))), shown(q("，\u0085，")));  // not a table rule
    EXPECT_EQ(shown(_cleanLine(q("#\u0085標題"))), shown(q("標題。")));   // kept by the heading pass, then trimmed
    EXPECT_EQ(shown(_cleanLine(q("-\u0085要點"))), shown(q("-\u0085要點。")));  // not a bullet
    EXPECT_EQ(_cleanLine(q("-\uFEFF要點")), q("要點。"));                 // U+FEFF is \s
    EXPECT_EQ(_cleanLine(q("\u0085 \u0085")), QString());
    EXPECT_EQ(_cleanLine(q("- \u0085 -")), q("-。"));  // not a rule line; the bullet goes
    EXPECT_TRUE(isSpeechTrimSpace(0x85));
    EXPECT_FALSE(isEcmaSpace(0x85));
    EXPECT_FALSE(isSpeechTrimSpace(0x180E));
    EXPECT_FALSE(isSpeechTrimSpace(0x200B));
}

TEST(SpeechText, SymbolsAndForeignScripts)
{
    const Case cases[] = {
        {"今天很好 😀 我們出發", "今天很好我們出發。"},
        {"今天很好 😀😀   我們", "今天很好我們。"},
        {"好 ❤️ 呀", "好呀。"},
        {"① 第一 ② 第二", "第一第二。"},
        {"❶步驟", "步驟。"},
        {"⭐ 星", "星。"},
        {"The word αγάπη means love", "The wordmeans love。"},
        {"希伯來文 שָׁלוֹם 平安", "希伯來文平安。"},
        {"ἀγάπη 愛", "愛。"},
        {"😀", ""},
        {"😀。", "。"},
        {"尾巴 🌱", "尾巴。"},
        {"尾巴\u3000🌱", "尾巴\u3000。"},  // only U+0020 goes with a symbol
        {"🫶 手勢", "手勢。"},               // U+1FAF6, end of the dropped range
        {"罕見字𠀀留下", "罕見字𠀀留下。"},   // astral ideographs stay
        {"符號\U0001FB00留下", "符號\U0001FB00留下。"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shown(_cleanLine(q(c.in))), shown(q(c.out))) << "input: " << c.in;
}

TEST(SpeechText, StripRunesWalksCodePoints)
{
    auto strip = [](const QString &s) { return _stripRunes(s, isDroppedSymbol); };
    // A lone surrogate is a code point of its own and is kept.
    const QString lone = QString(QChar(0xD83D)) + q(" 字");
    EXPECT_EQ(strip(lone), lone);
    // A high surrogate followed by a non-surrogate does not swallow it.
    const QString highThenSymbol = QString(QChar(0xD83D)) + QString::fromUtf8("☀ x");
    EXPECT_EQ(strip(highThenSymbol), QString(QChar(0xD83D)) + q("x"));
    // Removing a space between two lone halves joins them into a pair, as an
    // ECMAScript engine's String.fromCodePoint round trip would.
    const QString halves = QString(QChar(0xD83D)) + q(" ") + QString::fromUtf8("☀") + QString(QChar(0xDE00));
    EXPECT_EQ(strip(halves), QString(QChar(0xD83D)) + QString(QChar(0xDE00)));
    // Only one space before a symbol goes, every space after it.
    EXPECT_EQ(strip(q("a  😀   b")), q("a b"));
    EXPECT_EQ(strip(q("a 😀 😀 b")), q("ab"));
    EXPECT_EQ(strip(q("a 😀x 😀 b")), q("axb"));
    EXPECT_EQ(strip(QString()), QString());
}

TEST(SpeechText, Polyphones)
{
    const Case cases[] = {
        {"睡着了", "入睡了"},
        {"將就一下", "湊合一下"},
        {"戴着手表", "戴着手表"},
        {"推着手推車", "推着手推車"},
        {"着手", "動手"},
        {"着手準備", "動手準備"},
        {"背着重擔", "背着重擔"},
        {"試着重新", "試着重新"},
        {"聽着重要", "聽着重要"},
        {"學着重視", "學着重視"},
        {"着重", "重視"},
        {"我着重看", "我重視看"},
        {"即將就寢", "即將就寢"},
        {"將就", "湊合"},
        {"興奮的模樣", "激動的樣子"},
        {"別着急", "別急切"},
        {"畜牧妥當提防反省炫耀單張", "養殖穩妥防備反思誇耀單頁"},
        {"將就將就寢", "湊合將就寢"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(_fixPolyphones(q(c.in)), q(c.out)) << "input: " << c.in;
}

TEST(SpeechText, ScriptureReferences)
{
    const Case cases[] = {
        {"《約翰福音》3:16-18", "約翰福音3章16節至18節"},
        {"詩篇23:1、4", "詩篇23篇1節、4節"},
        {"羅馬書8:28，又見5:8", "羅馬書8章28節，又見5章8節"},
        {"參太5:3", "參太5章3節"},
        {"（3:16）", "（3章16節）"},
        {"(3：16)", "(3章16節)"},
        {"他在7:30到", "他在7:30到"},
        {"今天可3:2", "今天可3:2"},
        {"10:30", "10:30"},
        {"約翰福音3:16 後來 4:2", "約翰福音3章16節 後來 4章2節"},
        {"約翰福音3:16 詩23:1 又 5:3", "約翰福音3章16節 詩23篇1節 又 5篇3節"},
        {"詩篇23:1 約3:16 又 5:3", "詩篇23篇1節 約3章16節 又 5章3節"},
        {"詩23:1 又 5:3", "詩23篇1節 又 5:3"},  // no multi-unit book, no parenthesis
        {"約3:16、18，20 -4:2", "約3章16節、18節、20節至4章2節"},
        {"約3:16, 20", "約3章16節、20節"},
        {"詩篇 23 : 1 - 3", "詩篇23篇1節至3節"},
        {"林前13:4-7", "林前13章4節至7節"},
        {"哥林多前書13:4~7、13", "哥林多前書13章4節至7節、13節"},
        {"帖撒羅尼迦前書5:16至18", "帖撒羅尼迦前書5章16節至18節"},
        {"約翰壹書4:8", "約翰壹書4章8節"},
        {"約壹4:8", "約壹4章8節"},
        {"約翰3:16", "約翰3章16節"},
        {"約，3:16", "約3章16節"},
        {"箴言｜3:5", "箴言3章5節"},
        {"看可3:2", "看可3章2節"},
        {"豈可3:2", "豈可3:2"},      // U+8C48 is an ideograph outside the boundary set
        {"\uF900可3:2", "\uF900可3:2"},  // compatibility ideographs never allow an abbreviation
        {"㐀可3:2", "㐀可3:2"},
        {"𠀀可3:2", "𠀀可3章2節"},      // the unit before is a low surrogate, not an ideograph
        {"a可3:2", "a可3章2節"},
        {"約翰福音1234:5", "約翰福音1234:5"},
        {"約翰福音3:1234", "約翰福音3章123節4"},
        {"約翰福音 3:16 10:30:15", "約翰福音3章16節 10:30:15"},
        {"約翰福音 3:16 又 3.5:2", "約翰福音3章16節 又 3.5:2"},
        {"今天可3:2，約翰福音1:1", "今天可3:2，約翰福音1章1節"},
        {"約翰福音1:1，今天可3:2", "約翰福音1章1節，今天可3章2節"},  // the bare pass picks it up
        {"沒有冒號", "沒有冒號"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(_expandVerseRefs(q(c.in)), q(c.out)) << "input: " << c.in;
}

TEST(SpeechText, LongBacktrackingRunsStillMatch)
{
    // Thousands of tail repetitions outgrow the default JIT stack; the
    // result must still be the ECMAScript one, not "no match".
    QString in = q("約3:16");
    QString want = q("約3章16節");
    for (int i = 0; i < 20000; ++i) {
        in += q("、1");
        want += q("、1節");
    }
    EXPECT_EQ(_expandVerseRefs(in), want);
}

TEST(SpeechText, VerseTailPieces)
{
    const Case cases[] = {
        {"-18", "至18節"},
        {"、7、9", "、7節、9節"},
        {", 20", "、20節"},
        {"-4:2", "至4章2節"},
        {"、4 : 2", "至4章2節"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(_expandVerseTail(q(c.in), u"章"), q(c.out)) << "input: " << c.in;
    EXPECT_EQ(_expandVerseTail(q("-3"), u"篇"), q("至3節"));
}

TEST(SpeechText, ReferenceHelpers)
{
    EXPECT_EQ(_chapterUnit(u"詩篇"), u"篇");
    EXPECT_EQ(_chapterUnit(u"詩"), u"篇");
    EXPECT_EQ(_chapterUnit(u"詩篇書"), u"章");
    EXPECT_EQ(_stripBookMarks(u"《約翰福音》"), q("約翰福音"));
    EXPECT_TRUE(_singleCharBoundaryOk(u"太", 0));
    EXPECT_TRUE(_singleCharBoundaryOk(q("如太"), 1));
    EXPECT_FALSE(_singleCharBoundaryOk(q("天太"), 1));
    EXPECT_TRUE(_singleCharBoundaryOk(q("（太"), 1));

    const auto books = scriptureBooks();
    ASSERT_EQ(books.size(), 150u);
    EXPECT_EQ(std::count_if(books.begin(), books.end(), [](QStringView b) { return b.size() > 1; }), 101);
    EXPECT_EQ(books.front(), u"創世記");
    EXPECT_EQ(books.back(), u"啓");
    EXPECT_EQ(books[70], u"啓示錄");
    EXPECT_EQ(books[71], u"創");
    EXPECT_EQ(singleCharBoundarySet().size(), 11);
}

TEST(SpeechText, BuildSpeechText)
{
    EXPECT_EQ(buildSpeechText(QString()), QString());
    EXPECT_EQ(buildSpeechText(q("---\n|---|---|\n【標籤】\n\n===")), QString());
    EXPECT_EQ(buildSpeechText(q("## 標題\r\n\r\n| 甲 | 乙 |\n|---|---|\n- 要點 😀\n")),
              q("標題。\n， 甲 ， 乙 ，\n要點。"));
    EXPECT_TRUE(planChunks(q("---\n===\n【標籤】")).isEmpty());
}

TEST(SpeechText, SplitForSpeech)
{
    const QString sentence100 = QString(99, u'一') + q("。");
    const QString sentence61 = QString(60, u'二') + q("！");

    // 161 units without a terminator: one chunk, never cut.
    const QString long161(161, u'長');
    EXPECT_EQ(splitForSpeech(long161), QStringList{long161});
    // 161 units of two sentences: two chunks.
    EXPECT_EQ(splitForSpeech(sentence100 + sentence61), (QStringList{sentence100, sentence61}));
    // Up to 160 units stay as they are, terminators and all.
    const QString exactly160 = sentence100 + QString(59, u'三') + q("。");
    EXPECT_EQ(splitForSpeech(exactly160), QStringList{exactly160});
    // Pieces are packed greedily; commas do not end a piece.
    const QString s50 = QString(49, u'甲') + q("；");
    const QString c200 = QString(100, u'乙') + q("，") + QString(98, u'乙') + q("。");
    EXPECT_EQ(splitForSpeech(s50 + s50 + s50 + c200), (QStringList{s50 + s50 + s50, c200}));
    // Terminators that open a long line belong to no piece.
    const QString opened = q("。！") + QString(170, u'丙');
    EXPECT_EQ(splitForSpeech(opened), QStringList{QString(170, u'丙')});
    // Blank lines vanish, lines are trimmed.
    EXPECT_EQ(splitForSpeech(q("  甲。 \n\n\u3000乙\u0085")), (QStringList{q("甲。"), q("乙")}));
    // A run of several terminators stays with its sentence.
    const QString excited = QString(100, u'丁') + q("！？！");
    const QString rest = QString(70, u'戊');
    EXPECT_EQ(splitForSpeech(excited + rest), (QStringList{excited, rest}));
}

TEST(SpeechText, PatternsUseEcmaScriptAnchorsAndClasses)
{
    // $ is the end of input only (PCRE2 would also match before a final "\n").
    EXPECT_FALSE(_endPunctRe().test(q("好。\n")));
    EXPECT_TRUE(_endPunctRe().test(q("好。")));
    EXPECT_FALSE(_ruleLineRe().test(q("---\nabc")));
    // \s is the ECMAScript set.
    const EcmaRegex space(uR"(^\s+$)");
    for (char16_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F,
                       0x205F, 0x3000, 0xFEFF})
        EXPECT_TRUE(space.test(QString(QChar(c)))) << int(c);
    for (char16_t c : {0x85, 0x180E, 0x200B, 0x1C, 0x1F})
        EXPECT_FALSE(space.test(QString(QChar(c)))) << int(c);
    // \d is ASCII only; classes see code units, so a lone surrogate is a unit.
    EXPECT_FALSE(EcmaRegex(uR"(\d)").test(q("٣")));
    EXPECT_TRUE(EcmaRegex(uR"(^[^a]$)").test(QString(QChar(0xD800))));
    EXPECT_FALSE(EcmaRegex(uR"(^[^a]$)").test(q("😀")));  // two units
    EXPECT_TRUE(EcmaRegex(uR"(^..$)").test(q("😀")));
    EXPECT_FALSE(EcmaRegex(uR"(^.$)").test(q("\u2028")));
    // Ordered alternation: the first alternative that lets the rest match.
    EcmaRegex::Match m;
    const QString book = q("約翰福");
    ASSERT_TRUE(EcmaRegex(u"(約|約翰)(翰福)?").exec(book, 0, m));
    EXPECT_EQ(m.group(1), u"約");
    EXPECT_EQ(m.group(2), q("翰福"));
    EXPECT_THROW(EcmaRegex(u"[]"), std::logic_error);
}

TEST(SpeechText, ReplaceAllNeverRescans)
{
    // Substituted text that forms a new occurrence is left alone.
    const EcmaRegex ab(u"ab");
    EXPECT_EQ(ab.replaceAll(q("aabb"), [](const EcmaRegex::Match &, QString &out) { out += u"ab"; }), q("aabb"));
    EXPECT_EQ(ab.replaceAll(q("aabb"), [](const EcmaRegex::Match &, QString &) {}), q("ab"));
    // Empty matches step on by one unit, as in ECMAScript ("abc".replace(/x*/g, "-") is "-a-b-c-").
    const EcmaRegex empty(u"x*");
    EXPECT_EQ(empty.replaceAll(q("abc"), [](const EcmaRegex::Match &, QString &out) { out += u'-'; }), q("-a-b-c-"));
}
