#pragma once
// The built-in question bank: 100 questions, ten per quotient, grouped by age.

#include "assessment/quotient_assessment.h"

namespace quorvel {

class QuotientQuestions {
public:
    // The whole bank in id order; built on first use and kept for the process.
    static const QList<QuotientQuestion> &allQuestions();
    // A new list of the age group's questions in bank order (empty for an
    // unknown age group); the caller owns it.
    static QList<QuotientQuestion> getQuestionsByAgeGroup(const QString &ageGroup);
    // "幼兒", "小學低", "小學高", "初中"; the first is the default.
    static QStringList getAgeGroups();
};

} // namespace quorvel
