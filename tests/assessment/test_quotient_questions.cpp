// The built-in question bank: its layout rules, checked over all 100 questions.

#include "assessment/quotient_questions.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace quorvel;

namespace {

QString ageOfSlot(int slot)
{
    if (slot < 3)
        return QStringLiteral("幼兒");
    if (slot < 6)
        return QStringLiteral("小學低");
    if (slot < 8)
        return QStringLiteral("小學高");
    return QStringLiteral("初中");
}

} // namespace

TEST(QuotientBankTest, LayoutOfAllHundred)
{
    const auto &bank = QuotientQuestions::allQuestions();
    ASSERT_EQ(bank.size(), 100);
    for (int i = 0; i < 100; ++i) {
        const QuotientQuestion &q = bank.at(i);
        SCOPED_TRACE(q.id);
        EXPECT_EQ(q.id, i + 1);
        EXPECT_EQ(q.quotientCode, quotientCodes().at(i / 10));
        EXPECT_EQ(q.quotientName, QuotientAssessment::_getQuotientName(q.quotientCode));
        EXPECT_EQ(q.ageGroup, ageOfSlot(i % 10));
        EXPECT_EQ(q.scoreWeight, 3);
        ASSERT_EQ(q.options.size(), 3);
        EXPECT_EQ(QSet<QString>(q.options.begin(), q.options.end()).size(), 3);
    }
}

TEST(QuotientBankTest, TheTwoGivenRecords)
{
    const auto &bank = QuotientQuestions::allQuestions();
    const QuotientQuestion &a = bank.at(41);
    EXPECT_EQ(a.id, 42);
    EXPECT_EQ(a.quotientCode, QStringLiteral("DQ"));
    EXPECT_EQ(a.quotientName, QStringLiteral("膽商"));
    EXPECT_EQ(a.ageGroup, QStringLiteral("幼兒"));
    EXPECT_EQ(a.stem, QStringLiteral("讓他在家人面前唱首歌，他會？"));
    EXPECT_EQ(a.options, (QStringList{"死活不肯", "扭捏小聲", "願意試試"}));
    EXPECT_EQ(a.quorvelGuidance, QStringLiteral("澄禾：先在最小安全圈鼓勵，敢在家人前開口，就是膽商的第一級臺階。"));

    const QuotientQuestion &b = bank.at(98);
    EXPECT_EQ(b.id, 99);
    EXPECT_EQ(b.quotientCode, QStringLiteral("HQ"));
    EXPECT_EQ(b.quotientName, QStringLiteral("健商"));
    EXPECT_EQ(b.ageGroup, QStringLiteral("初中"));
    EXPECT_EQ(b.stem, QStringLiteral("自我健康管理（作息飲食用眼），他？"));
    EXPECT_EQ(b.options, (QStringList{"不管", "被提醒才", "自己管"}));
    EXPECT_EQ(b.quorvelGuidance, QStringLiteral("澄禾：把健康責任慢慢移交，能自管身體的少年，才真正長大。"));
}

// How the texts are written: the rules authors of the bank follow.
TEST(QuotientBankTest, WritingRules)
{
    int endsWill = 0, endsCan = 0, endsBare = 0, other = 0;
    QSet<QString> stems;
    // Words the course never uses (its style sheet's list), and 著 outside its zhù words.
    const QRegularExpression avoided(QStringLiteral(
        "螢幕|網路|影片|軟體|零用錢|訊息|聯絡簿|聯絡本|段考|會考|國中|國小|幼稚園|安親班|才藝班|把拔|馬麻|阿公|阿嬤"));
    const QRegularExpression zhuWords(QStringLiteral("著名|著作|名著|原著|巨著|編著|論著|著述|著稱|顯著|土著"));
    const QRegularExpression asciiInText(QStringLiteral("[,.?!;:]"));
    for (const QuotientQuestion &q : QuotientQuestions::allQuestions()) {
        SCOPED_TRACE(q.id);
        const QString &s = q.stem;
        if (s.endsWith(QStringLiteral("他會？")))
            ++endsWill;
        else if (s.endsWith(QStringLiteral("他能？")))
            ++endsCan;
        else if (s.endsWith(QStringLiteral("，他？")))
            ++endsBare;
        else
            ++other;
        EXPECT_TRUE(s.endsWith(QStringLiteral("？")));
        // One situation about the child, in the third person.
        EXPECT_TRUE(s.contains(QStringLiteral("他")));
        EXPECT_FALSE(s.contains(QStringLiteral("你")));
        EXPECT_FALSE(stems.contains(s)) << "stem used twice";
        stems.insert(s);

        EXPECT_TRUE(q.quorvelGuidance.startsWith(QStringLiteral("澄禾：")));
        EXPECT_TRUE(q.quorvelGuidance.endsWith(QStringLiteral("。")));
        EXPECT_LE(q.quorvelGuidance.count(QRegularExpression(QStringLiteral("[。！？]"))), 2) << "one or two sentences";

        // Options alike in length, so none stands out by its form.
        qsizetype shortest = 100, longest = 0;
        for (const QString &o : q.options) {
            EXPECT_FALSE(o.trimmed().isEmpty());
            shortest = std::min(shortest, o.size());
            longest = std::max(longest, o.size());
        }
        EXPECT_LE(longest - shortest, 2) << q.options.join(u'/').toStdString();

        QString all = s + q.options.join(QString()) + q.quorvelGuidance;
        EXPECT_FALSE(all.contains(avoided)) << all.toStdString();
        EXPECT_FALSE(all.contains(asciiInText)) << "full-width punctuation: " << all.toStdString();
        all.remove(zhuWords);
        EXPECT_FALSE(all.contains(QStringLiteral("著"))) << "着 for the particle: " << all.toStdString();
    }
    EXPECT_EQ(endsWill, 65);
    EXPECT_EQ(endsCan, 10);
    EXPECT_EQ(endsBare, 10);
    EXPECT_EQ(other, 15);
}

TEST(QuotientBankTest, AgeGroups)
{
    EXPECT_EQ(QuotientQuestions::getAgeGroups(), (QStringList{"幼兒", "小學低", "小學高", "初中"}));
    const struct {
        const char *age;
        int count;
        int first;
        int last;
    } groups[] = {{"幼兒", 30, 1, 93}, {"小學低", 30, 4, 96}, {"小學高", 20, 7, 98}, {"初中", 20, 9, 100}};
    for (const auto &g : groups) {
        const auto list = QuotientQuestions::getQuestionsByAgeGroup(QString::fromUtf8(g.age));
        ASSERT_EQ(list.size(), g.count) << g.age;
        EXPECT_EQ(list.first().id, g.first);
        EXPECT_EQ(list.last().id, g.last);
        // Every quotient is present, in code order.
        QStringList codes;
        for (const QuotientQuestion &q : list)
            if (!codes.contains(q.quotientCode))
                codes << q.quotientCode;
        EXPECT_EQ(codes, quotientCodes()) << g.age;
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](auto &a, auto &b) { return a.id < b.id; }));
    }
    for (const QString &other : {QString(), QStringLiteral("高中"), QStringLiteral("幼兒 ")})
        EXPECT_TRUE(QuotientQuestions::getQuestionsByAgeGroup(other).isEmpty());
}

TEST(QuotientBankTest, TheReturnedListIsTheCallersOwn)
{
    auto list = QuotientQuestions::getQuestionsByAgeGroup(QStringLiteral("初中"));
    list[0].stem = QStringLiteral("改過");
    list.clear();
    EXPECT_EQ(QuotientQuestions::allQuestions().at(8).stem,
              QuotientQuestions::getQuestionsByAgeGroup(QStringLiteral("初中")).first().stem);
    EXPECT_NE(QuotientQuestions::allQuestions().at(8).stem, QStringLiteral("改過"));
    EXPECT_EQ(QuotientQuestions::allQuestions().size(), 100);
}
