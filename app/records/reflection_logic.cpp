/*
 * Counts how many of the learner's texts mention each fixed situation word. topTriggers ranks
 * those counts and keeps the top three, and describeTriggers joins that ranked list into one
 * display line.
 */
#include "records/reflection_logic.h"

#include <algorithm>

namespace quorvel {

const QStringList &triggerWords()
{
    static const QStringList words{
        QStringLiteral("睡前"), QStringLiteral("飯桌"), QStringLiteral("寫作業"), QStringLiteral("手機"),
        QStringLiteral("平板"), QStringLiteral("電視"), QStringLiteral("發脾氣"), QStringLiteral("哭鬧"),
        QStringLiteral("上學"), QStringLiteral("起牀"), QStringLiteral("出門"), QStringLiteral("玩具"),
        QStringLiteral("成績"), QStringLiteral("考試"), QStringLiteral("比較"), QStringLiteral("遊戲"),
        QStringLiteral("興趣班"), QStringLiteral("頂嘴"), QStringLiteral("磨蹭"), QStringLiteral("分享"),
        QStringLiteral("打架"), QStringLiteral("老師"), QStringLiteral("同學"), QStringLiteral("催促"),
    };
    return words;
}

std::vector<TriggerCount> topTriggers(const QStringList &texts)
{
    const QStringList &words = triggerWords();
    // One counter per word, indexed like triggerWords(). contains() is a substring test, so a text
    // adds one per word however often it repeats that word.
    std::vector<int> tally(size_t(words.size()), 0);
    for (const QString &text : texts)
        for (qsizetype i = 0; i < words.size(); ++i)
            if (text.contains(words[i]))
                ++tally[size_t(i)];

    std::vector<TriggerCount> out;
    // Words no text mentions are left out, so the result may hold fewer than three entries or
    // none.
    for (qsizetype i = 0; i < words.size(); ++i)
        if (tally[size_t(i)] > 0)
            out.push_back({tally[size_t(i)], words[i]});
    // QString's operator< compares UTF-16 code units.
    std::sort(out.begin(), out.end(), [](const TriggerCount &a, const TriggerCount &b) {
        // Higher counts come first. Ties fall back to the word itself, so equal counts always come
        // out in the same order.
        return a.count != b.count ? a.count > b.count : a.word < b.word;
    });
    if (out.size() > 3)
        out.resize(3);
    return out;
}

QString describeTriggers(const std::vector<TriggerCount> &counts)
{
    QStringList parts;
    for (const auto &c : counts)
        parts << c.word + QStringLiteral("（") + QString::number(c.count) + QStringLiteral(" 次）");
    return parts.join(QStringLiteral("、"));
}

} // namespace quorvel
