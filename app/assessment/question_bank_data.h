#pragma once
// The question bank as compiled in: generated from content/quotient/questions.json.

namespace quorvel::question_bank {

struct RawQuestion {
    int id;
    const char *quotientCode;
    const char *ageGroup;
    const char *stem;
    const char *options[3];
    const char *quorvelGuidance;
};

extern const RawQuestion kQuestions[];
extern const int kQuestionCount;

} // namespace quorvel::question_bank
