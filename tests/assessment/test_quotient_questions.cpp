// The built-in question bank: its layout rules, checked over all 100 questions.

#include "assessment/quotient_questions.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <iostream>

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

// The order of the options tells the points (A 1, B 2, C 3), so their form
// must not: a parent or a child picking by the look of an answer should fare
// no better than by chance (a third).
TEST(QuotientBankTest, NoAnswerGivesItselfAwayByItsForm)
{
    const auto &bank = QuotientQuestions::allQuestions();
    // One answer text, one question: the same words could otherwise count
    // one point in one question and two in another.
    QHash<QString, int> owner;
    for (const QuotientQuestion &q : bank)
        for (const QString &o : q.options) {
            EXPECT_FALSE(owner.contains(o)) << o.toStdString() << " in questions " << owner.value(o) << " and " << q.id;
            owner.insert(o, q.id);
        }

    // Two guessers: one takes the longest option, one avoids an option that
    // says "not" (不, 沒); among equals each picks at random.
    const QRegularExpression negation(QStringLiteral("[不沒]"));
    const auto hitRate = [&](auto &&keep) {
        double hits = 0;
        for (const QuotientQuestion &q : bank) {
            QList<int> picks;
            for (int k = 0; k < q.options.size(); ++k)
                if (keep(q, k))
                    picks << k;
            if (picks.isEmpty())
                picks = {0, 1, 2};
            if (picks.contains(2))
                hits += 1.0 / double(picks.size());
        }
        return hits / double(bank.size());
    };
    const double byLength = hitRate([](const QuotientQuestion &q, int k) {
        qsizetype longest = 0;
        for (const QString &o : q.options)
            longest = std::max(longest, o.size());
        return q.options.at(k).size() == longest;
    });
    const double byNegation = hitRate([&](const QuotientQuestion &q, int k) { return !q.options.at(k).contains(negation); });
    std::cout << "mature answer found by length " << byLength * 100 << " %, by avoiding negation " << byNegation * 100 << " %\n";
    EXPECT_LE(byLength, 0.45);
    EXPECT_LE(byNegation, 0.45);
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
