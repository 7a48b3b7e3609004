/*
 * Turns the compiled-in raw question table into QuotientQuestion values once per process, and
 * serves them whole or filtered by age group. Names come from the quotient table through
 * _getQuotientName, so a code missing from that table yields the code itself as the name.
 */
#include "assessment/quotient_questions.h"

#include "assessment/question_bank_data.h"

namespace quorvel {

const QList<QuotientQuestion> &QuotientQuestions::allQuestions()
{
    // Built on the first call, with thread-safe static-local initialisation; later calls return
    // the same list.
    static const QList<QuotientQuestion> bank = [] {
        QList<QuotientQuestion> list;
        list.reserve(question_bank::kQuestionCount);
        for (int i = 0; i < question_bank::kQuestionCount; ++i) {
            const question_bank::RawQuestion &raw = question_bank::kQuestions[i];
            QuotientQuestion q;
            q.id = raw.id;
            q.quotientCode = QString::fromUtf8(raw.quotientCode);
            q.quotientName = QuotientAssessment::_getQuotientName(q.quotientCode);
            q.ageGroup = QString::fromUtf8(raw.ageGroup);
            q.stem = QString::fromUtf8(raw.stem);
            // Each raw entry has exactly three options, which matches the three fixed labels and
            // their 1–3 points.
            for (const char *option : raw.options)
                q.options << QString::fromUtf8(option);
            q.quorvelGuidance = QString::fromUtf8(raw.quorvelGuidance);
            q.scoreWeight = 3;
            list.append(std::move(q));
        }
        return list;
    }();
    return bank;
}

// Linear filter over the bank with an exact string comparison, copying each match.
QList<QuotientQuestion> QuotientQuestions::getQuestionsByAgeGroup(const QString &ageGroup)
{
    QList<QuotientQuestion> result;
    for (const QuotientQuestion &q : allQuestions())
        if (q.ageGroup == ageGroup)
            result.append(q);
    return result;
}

QStringList QuotientQuestions::getAgeGroups()
{
    return {QStringLiteral("幼兒"), QStringLiteral("小學低"), QStringLiteral("小學高"), QStringLiteral("初中")};
}

} // namespace quorvel
