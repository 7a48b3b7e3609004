#pragma once
// The season review's situation count: which everyday situations come up most
// often in the learner's own check-in answers.

#include <QString>
#include <QStringList>
#include <vector>

namespace quorvel {

struct TriggerCount {
    int count = 0;
    QString word;
    bool operator==(const TriggerCount &) const = default;
};

// The 24 situation words, in their fixed order.
const QStringList &triggerWords();

// Each text counts at most once per word it contains. The three most frequent
// words; equal counts in ascending order of the words' UTF-16 code units.
std::vector<TriggerCount> topTriggers(const QStringList &texts);

// "手機（2 次）、睡前（1 次）"
QString describeTriggers(const std::vector<TriggerCount> &counts);

} // namespace quorvel
