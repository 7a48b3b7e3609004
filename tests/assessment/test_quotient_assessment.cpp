// Records, scoring and interpretation of the ten-quotient assessment.

#include "assessment/quotient_assessment.h"
#include "assessment/quotient_questions.h"

#include <gtest/gtest.h>

using namespace quorvel;
using Json = nlohmann::ordered_json;

namespace {

// The age group that every miniBank question except one belongs to.
const QString kYoung = QStringLiteral("幼兒");

// A small list for the scoring rule: two quotients, one question elsewhere.
QList<QuotientQuestion> miniBank()
{
    // Builds one three-option question; the name comes from _getQuotientName, as the real bank's
    // would.
    const auto q = [](int id, const char *code, const QString &age) {
        QuotientQuestion x;
        x.id = id;
        x.quotientCode = QString::fromLatin1(code);
        x.quotientName = QuotientAssessment::_getQuotientName(x.quotientCode);
        x.ageGroup = age;
        x.options = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        return x;
    };
    // IQ appears first here, so it comes first in the scores.
    return {q(7, "IQ", kYoung), q(3, "MQ", kYoung), q(8, "IQ", kYoung), q(4, "MQ", QStringLiteral("初中")),
            q(9, "IQ", kYoung)};
}

// One score with only code, name and score set; the counts keep their default values.
QuotientScore score(const char *code, int value)
{
    QuotientScore s;
    s.code = QString::fromLatin1(code);
    s.name = QuotientAssessment::_getQuotientName(s.code);
    s.score = value;
    return s;
}

// The n-th value goes to the n-th quotient code in quotientCodes() order, so a ten-value list
// fills all ten quotients.
QuotientAssessment withScores(const QList<int> &values)
{
    QuotientAssessment a;
    for (qsizetype i = 0; i < values.size(); ++i)
        a.scores << score(quotientCodes().at(i).toLatin1().constData(), values.at(i));
    return a;
}

// The answers are keyed by question id with option indices as values. The scores are computed over
// the real bank for the record's age group.
QuotientAssessment sampleRecord()
{
    QuotientAssessment a;
    a.id = QStringLiteral("小學低_parent_1765800000123");
    a.ageGroup = QStringLiteral("小學低");
    a.version = QStringLiteral("parent");
    a.answers = {{4, 2}, {5, 0}, {14, 1}};
    // Time of day in microseconds: 16 h 45 min 52 s plus 123456 µs.
    a.completedAt = LocalDateTime(QDate(2026, 12, 15), qint64(16 * 3600 + 45 * 60 + 52) * 1'000'000 + 123'456);
    a.scores = QuotientAssessment::calculateScores(a.ageGroup, a.answers, QuotientQuestions::allQuestions());
    a.childName = QStringLiteral("小安");
    return a;
}

} // namespace

// The first three options get fixed labels with their points 1 to 3, whatever their text says;
// later options show only their letter and text.
TEST(QuotientQuestionTest, OptionLabels)
{
    QuotientQuestion q;
    q.options = {QStringLiteral("不肯"), QStringLiteral("小聲"), QStringLiteral("願意"), QStringLiteral("另說"),
                 QStringLiteral("再說")};
    EXPECT_EQ(q.getOptionLabel(0), QStringLiteral("A. 偏被動 · 1分"));
    EXPECT_EQ(q.getOptionLabel(1), QStringLiteral("B. 中間 · 2分"));
    EXPECT_EQ(q.getOptionLabel(2), QStringLiteral("C. 主動成熟 · 3分"));
    EXPECT_EQ(q.getOptionLabel(3), QStringLiteral("D. 另說"));
    EXPECT_EQ(q.getOptionLabel(4), QStringLiteral("E. 再說"));
}

TEST(QuotientQuestionTest, JsonForm)
{
    // The 42nd entry of the bank carries id 42. The expected text fixes the JSON key order and the
    // three options.
    const QuotientQuestion &q = QuotientQuestions::allQuestions().at(41);
    EXPECT_EQ(QString::fromStdString(q.toJson().dump()),
              QStringLiteral(R"({"id":42,"quotientCode":"DQ","quotientName":"膽商","ageGroup":"幼兒",)"
                             R"("stem":"讓他在家人面前唱首歌，他會？","options":["死活不肯","扭捏小聲","願意試試"],)"
                             R"("quorvelGuidance":"澄禾：先在最小安全圈鼓勵，敢在家人前開口，就是膽商的第一級臺階。",)"
                             R"("scoreWeight":3})"));
}

// The worked values: the score depends on the average answer only.
TEST(QuotientScoringTest, WorkedValues)
{
    // Each option index i counts i + 1 points, so raw is the points sum.
    struct Case {
        QList<int> options;  // option indices given to one quotient's questions
        int score;
        int raw;
    };
    // The expected scores fit round(raw / answered × 10 / 3): {0, 1} averages 1.5 → 5, {0, 0, 1}
    // averages 4/3 → 4.44 → 4, {1, 1, 2} averages 7/3 → 7.78 → 8.
    const Case cases[] = {
        {{0}, 3, 1},        {{0, 0, 0}, 3, 3}, {{1}, 7, 2},        {{0, 1}, 5, 3},  {{0, 0, 1}, 4, 4},
        {{0, 1, 1}, 6, 5},  {{1, 2}, 8, 5},    {{1, 1, 2}, 8, 7}, {{1, 2, 2}, 9, 8}, {{2, 2, 2}, 10, 9},
        {{2}, 10, 3},
    };
    // The three IQ questions of the young group in miniBank, so totalCount is 3. The MQ question 3
    // always adds a second, unanswered score.
    const int ids[] = {7, 8, 9};
    for (const Case &c : cases) {
        QuotientAnswers answers;
        for (qsizetype i = 0; i < c.options.size(); ++i)
            answers[ids[i]] = c.options.at(i);
        const auto scores = QuotientAssessment::calculateScores(kYoung, answers, miniBank());
        ASSERT_EQ(scores.size(), 2);
        const QuotientScore &iq = scores.at(0);
        EXPECT_EQ(iq.score, c.score) << "answers " << c.options.size() << " raw " << c.raw;
        EXPECT_EQ(iq.rawScore, c.raw);
        EXPECT_EQ(iq.answeredCount, c.options.size());
        EXPECT_EQ(iq.totalCount, 3);
    }
}

// Only the answer to question 8 (option 1) counts: IQ gets raw 2, score 7, one of three answered.
// MQ counts only question 3 and stays at zero.
TEST(QuotientScoringTest, GroupsOrderCountsAndIgnoredAnswers)
{
    // Question 4 is MQ of another age group; 99 is not in the list at all.
    const auto scores =
        QuotientAssessment::calculateScores(kYoung, {{4, 2}, {99, 2}, {8, 1}}, miniBank());
    ASSERT_EQ(scores.size(), 2);
    // Brace order here is code, name, score, rawScore, answeredCount, totalCount.
    EXPECT_EQ(scores.at(0), (QuotientScore{QStringLiteral("IQ"), QStringLiteral("智商"), 7, 2, 1, 3}));
    EXPECT_EQ(scores.at(1), (QuotientScore{QStringLiteral("MQ"), QStringLiteral("德商"), 0, 0, 0, 1}));
    // An age group with no questions in the list gives no scores at all.
    EXPECT_TRUE(QuotientAssessment::calculateScores(QStringLiteral("高中"), {{7, 2}}, miniBank()).isEmpty());
}

// Over the full bank every age group yields all ten quotients in code order; the age group sets
// how many questions each quotient has.
TEST(QuotientScoringTest, NoAnswersOverTheBankGivesTenZeros)
{
    const struct {
        const char *age;
        int total;
    } groups[] = {{"幼兒", 3}, {"小學低", 3}, {"小學高", 2}, {"初中", 2}};
    for (const auto &g : groups) {
        const auto scores = QuotientAssessment::calculateScores(QString::fromUtf8(g.age), {},
                                                                QuotientQuestions::allQuestions());
        ASSERT_EQ(scores.size(), 10) << g.age;
        for (qsizetype i = 0; i < 10; ++i) {
            EXPECT_EQ(scores.at(i).code, quotientCodes().at(i));
            EXPECT_EQ(scores.at(i).score, 0);
            EXPECT_EQ(scores.at(i).rawScore, 0);
            EXPECT_EQ(scores.at(i).answeredCount, 0);
            EXPECT_EQ(scores.at(i).totalCount, g.total) << g.age;
        }
    }
}

TEST(QuotientNamesTest, NamesAndSuggestions)
{
    const QStringList names = {"德商", "智商", "情商", "逆商", "膽商", "財商", "心商", "志商", "靈商", "健商"};
    for (qsizetype i = 0; i < 10; ++i)
        EXPECT_EQ(QuotientAssessment::_getQuotientName(quotientCodes().at(i)), names.at(i));
    // An unknown code is returned as its own name.
    EXPECT_EQ(QuotientAssessment::_getQuotientName(QStringLiteral("ZQ")), QStringLiteral("ZQ"));
    EXPECT_EQ(QuotientAssessment::getImprovementSuggestion(QStringLiteral("HQ")),
              QStringLiteral("培養良好的生活習慣，關注身體健康"));
    EXPECT_EQ(QuotientAssessment::getStrengthSuggestion(QStringLiteral("AQ")),
              QStringLiteral("肯定孩子的韌性，引導他幫助其他同學面對困難"));
    // Unknown or empty codes get the generic suggestion texts.
    EXPECT_EQ(QuotientAssessment::getImprovementSuggestion(QStringLiteral("ZQ")), QStringLiteral("綜合培養相關能力"));
    EXPECT_EQ(QuotientAssessment::getStrengthSuggestion(QString()), QStringLiteral("繼續發揮優勢，全面發展"));
    EXPECT_EQ(QuotientAssessment::versionLabel(QStringLiteral("parent")), QStringLiteral("家長觀察版"));
    EXPECT_EQ(QuotientAssessment::versionLabel(QStringLiteral("self")), QStringLiteral("孩子自陳版"));
    // Any version other than "parent" gets the self-report label.
    EXPECT_EQ(QuotientAssessment::versionLabel(QStringLiteral("teacher")), QStringLiteral("孩子自陳版"));
}

// In code order the scores are 德9 智6 情3 逆4 膽0 財7 心6 志5 靈8 健10: the two lowest non-zero are 3 and
// 4, the two highest 10 and 9.
TEST(QuotientInterpretationTest, FullText)
{
    // 膽商 at 0 is left out; 情商 and 逆商 are weakest, 健商 and 德商 strongest.
    const QuotientAssessment a = withScores({9, 6, 3, 4, 0, 7, 6, 5, 8, 10});
    EXPECT_EQ(a.getInterpretation(),
              QStringLiteral("這次看見的是：\n"
                             "\n"
                             "🎯 最值得溫柔補強的短板：\n"
                             "• 情商（3分）：幫助孩子認識和表達情緒，學習人際交往技巧\n"
                             "• 逆商（4分）：培養抗挫折能力，引導正確看待失敗和困難\n"
                             "\n"
                             "⭐ 最可依賴的長板：\n"
                             "• 健商（10分）：保持良好的生活習慣，影響身邊的人\n"
                             "• 德商（9分）：肯定孩子的道德品質，繼續強化正確的價值觀\n"
                             "\n"
                             "💡 下一步建議：用長板帶動短板，每次只攻1塊，設個小到能贏的目標。只和昨天的自己比。"));
}

// Ties among the weakest go to the earlier code; ties among the strongest go to the later code
// first.
TEST(QuotientInterpretationTest, WhoIsWeakestAndStrongest)
{
    struct Case {
        QList<int> scores;
        QStringList weakest;
        QStringList strongest;
    };
    const Case cases[] = {
        // all equal: weakest prefer code order, strongest the end of it
        {{6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, {"德商", "智商"}, {"健商", "靈商"}},
        // one quotient answered: named in both lists
        {{0, 0, 7, 0, 0, 0, 0, 0, 0, 0}, {"情商"}, {"情商"}},
        // two answered
        {{0, 5, 0, 0, 0, 0, 0, 0, 0, 8}, {"智商", "健商"}, {"健商", "智商"}},
        // ties at both ends
        {{5, 8, 5, 8, 5, 0, 0, 0, 0, 0}, {"德商", "情商"}, {"逆商", "智商"}},
    };
    for (const Case &c : cases) {
        const QString text = withScores(c.scores).getInterpretation();
        // Text before the star is the weak list, text after it the strong list. Each bullet's
        // two-character name follows "• ".
        const QString weak = text.section(QStringLiteral("⭐"), 0, 0);
        const QString strong = text.section(QStringLiteral("⭐"), 1);
        QStringList w, s;
        for (const QString &line : weak.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("• ")))
                w << line.mid(2, 2);
        for (const QString &line : strong.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("• ")))
                s << line.mid(2, 2);
        EXPECT_EQ(w, c.weakest) << text.toStdString();
        EXPECT_EQ(s, c.strongest) << text.toStdString();
        // A zero score counts as unanswered and never appears in either list.
        EXPECT_FALSE(text.contains(QStringLiteral("（0分）")));
    }
    // All zeros and no scores at all both give the prompt to finish the assessment.
    EXPECT_EQ(withScores({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).getInterpretation(), QStringLiteral("請完成測評後查看解讀"));
    EXPECT_EQ(QuotientAssessment().getInterpretation(), QStringLiteral("請完成測評後查看解讀"));
}

TEST(QuotientJsonTest, RecordFormAndRoundTrip)
{
    QuotientAssessment a = sampleRecord();
    // The first two scores are MQ and IQ. MQ got options 2 and 0 (raw 4 over 2 answers → 6.67 →
    // 7), IQ option 1 (raw 2 → 7).
    a.scores.resize(2);  // keeps the expected text short
    EXPECT_EQ(QString::fromStdString(a.toJson().dump()),
              QStringLiteral(R"({"id":"小學低_parent_1765800000123","ageGroup":"小學低","version":"parent",)"
                             R"("answers":{"4":2,"5":0,"14":1},"completedAt":"2026-12-15T16:45:52.123456",)"
                             R"("scores":[{"code":"MQ","name":"德商","score":7,"rawScore":4,"answeredCount":2,"totalCount":3},)"
                             R"({"code":"IQ","name":"智商","score":7,"rawScore":2,"answeredCount":1,"totalCount":3}],)"
                             R"("childName":"小安","notes":null})"));

    const QuotientAssessment full = sampleRecord();
    // A full record survives writing, text serialisation and reading unchanged.
    EXPECT_EQ(QuotientAssessment::fromJson(Json::parse(full.toJson().dump())), full);

    QuotientAssessment bare = full;
    bare.childName.reset();
    bare.notes = QStringLiteral("第二行\n最近睡得晚");
    // Exactly 3 s with no fraction is written with three fraction digits, whereas the sample's
    // 123456 µs keeps six.
    bare.completedAt = LocalDateTime(QDate(2026, 1, 2), 3'000'000);
    const Json j = bare.toJson();
    EXPECT_TRUE(j.at("childName").is_null());
    EXPECT_EQ(j.at("completedAt"), "2026-01-02T00:00:03.000");
    EXPECT_EQ(QuotientAssessment::fromJson(Json::parse(j.dump())), bare);

    // childName and notes may be left out entirely.
    Json without = j;
    without.erase("childName");
    without.erase("notes");
    const QuotientAssessment read = QuotientAssessment::fromJson(without);
    EXPECT_FALSE(read.childName.has_value());
    EXPECT_FALSE(read.notes.has_value());
}

// Each case breaks one member of a valid record; reading must throw QuotientFormatError, not yield
// a partial record.
TEST(QuotientJsonTest, MalformedRecordsFail)
{
    const Json good = sampleRecord().toJson();
    struct Case {
        const char *what;
        std::function<void(Json &)> change;
    };
    const Case cases[] = {
        {"id missing", [](Json &j) { j.erase("id"); }},
        {"ageGroup a number", [](Json &j) { j["ageGroup"] = 3; }},
        {"version null", [](Json &j) { j["version"] = nullptr; }},
        {"completedAt missing", [](Json &j) { j.erase("completedAt"); }},
        {"completedAt not a date", [](Json &j) { j["completedAt"] = "yesterday"; }},
        {"completedAt month 13", [](Json &j) { j["completedAt"] = "2026-13-01T10:00:00.000"; }},
        {"answers an array", [](Json &j) { j["answers"] = Json::array(); }},
        {"answer key not a number", [](Json &j) { j["answers"]["x1"] = 1; }},
        {"answer value a string", [](Json &j) { j["answers"]["6"] = "1"; }},
        {"answer value a real", [](Json &j) { j["answers"]["6"] = 1.5; }},
        {"scores missing", [](Json &j) { j.erase("scores"); }},
        {"scores an object", [](Json &j) { j["scores"] = Json::object(); }},
        {"a score not an object", [](Json &j) { j["scores"][0] = 7; }},
        {"a score without totalCount", [](Json &j) { j["scores"][0].erase("totalCount"); }},
        {"a score with a text score", [](Json &j) { j["scores"][1]["score"] = "7"; }},
        {"childName a number", [](Json &j) { j["childName"] = 5; }},
    };
    for (const Case &c : cases) {
        Json j = good;
        c.change(j);
        EXPECT_THROW(QuotientAssessment::fromJson(j), QuotientFormatError) << c.what;
    }
    EXPECT_THROW(QuotientAssessment::fromJson(Json::array()), QuotientFormatError);
    EXPECT_THROW(QuotientScore::fromJson(Json::parse(R"({"code":"MQ","name":"德商","score":1,"rawScore":1,)"
                                                     R"("answeredCount":1})")),
                 QuotientFormatError);
}

// Fractions of 1 to 7 digits are accepted, and a seventh digit is cut off, not rounded up. Output
// shows three fraction digits, or six when the microseconds are not a whole millisecond.
TEST(LocalDateTimeTest, IsoTextBothWays)
{
    struct Case {
        const char *text;
        QDate date;
        qint64 usecOfDay;
        const char *written;  // toIso() of the parsed value
    };
    const qint64 s = 1'000'000;
    const Case cases[] = {
        {"2026-12-15T16:45:52.123", {2026, 12, 15}, (16 * 3600 + 45 * 60 + 52) * s + 123'000, "2026-12-15T16:45:52.123"},
        {"2026-12-15T16:45:52.123456", {2026, 12, 15}, (16 * 3600 + 45 * 60 + 52) * s + 123'456,
         "2026-12-15T16:45:52.123456"},
        {"2026-12-15T16:45:52.000001", {2026, 12, 15}, (16 * 3600 + 45 * 60 + 52) * s + 1, "2026-12-15T16:45:52.000001"},
        {"2026-12-15 08:05:09", {2026, 12, 15}, (8 * 3600 + 5 * 60 + 9) * s, "2026-12-15T08:05:09.000"},
        {"2026-12-15T08:05", {2026, 12, 15}, (8 * 3600 + 5 * 60) * s, "2026-12-15T08:05:00.000"},
        {"2026-12-15", {2026, 12, 15}, 0, "2026-12-15T00:00:00.000"},
        {"2024-02-29T23:59:59.9999999", {2024, 2, 29}, 86'400 * s - 1, "2024-02-29T23:59:59.999999"},
        {"0987-03-04T01:02:03.5", {987, 3, 4}, (3600 + 2 * 60 + 3) * s + 500'000, "0987-03-04T01:02:03.500"},
    };
    for (const Case &c : cases) {
        const auto parsed = LocalDateTime::parseIso(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->date(), c.date) << c.text;
        EXPECT_EQ(parsed->usecOfDay(), c.usecOfDay) << c.text;
        EXPECT_EQ(parsed->toIso(), QString::fromLatin1(c.written)) << c.text;
    }
    // Rejected forms include a one-digit month, hour 24, minute 60, a bare dot, trailing junk, an
    // impossible day and a day-first order.
    for (const char *bad : {"", "2026-12-15T", "2026-2-15", "2026-12-15T24:00:00", "2026-12-15T10:60",
                            "2026-12-15T10:00:00.", "2026-12-15T10:00:00x", "2026-02-30", "15.12.2026"})
        EXPECT_FALSE(LocalDateTime::parseIso(QString::fromLatin1(bad)).has_value()) << bad;

    // toText uses a space and always three fraction digits: 67000 µs → ".067".
    const LocalDateTime t(QDate(2026, 3, 7), (9 * 3600 + 4 * 60 + 5) * s + 67'000);
    EXPECT_EQ(t.toText(), QStringLiteral("2026-03-07 09:04:05.067"));
    EXPECT_EQ(t.dateText(), QStringLiteral("2026-03-07"));
}

TEST(LocalDateTimeTest, ZonesAndInstantsBecomeLocalTime)
{
    const qint64 ms = 1765817152123;  // 2025-12-15T16:45:52.123Z
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    // Built from the system's local zone, so the test holds in any time zone.
    const LocalDateTime expected(local.date(), qint64(local.time().msecsSinceStartOfDay()) * 1000 + 456);

    EXPECT_EQ(LocalDateTime::fromEpochMicros(ms * 1000 + 456), expected);
    // Z, +08:00 and -0530 name the same instant, and each becomes the same local time.
    EXPECT_EQ(LocalDateTime::parseIso(u"2025-12-15T16:45:52.123456Z"), expected);
    EXPECT_EQ(LocalDateTime::parseIso(u"2025-12-16T00:45:52.123456+08:00"), expected);
    EXPECT_EQ(LocalDateTime::parseIso(u"2025-12-15T11:15:52.123456-0530"), expected);
    // A one-digit offset without minutes is rejected.
    EXPECT_FALSE(LocalDateTime::parseIso(u"2025-12-15T16:45:52+8").has_value());
}
