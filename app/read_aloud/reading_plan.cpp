/*
 * Turns a lesson into speakable sections and then into a flat speech plan. lessonSpeechSections
 * picks the sections in screen order from a Week, and the *Lines helpers give each section's
 * spoken lines. toSpeechBlocks numbers the sections by position. buildSpeechPlan cleans and splits
 * every line into chunks, appending each chunk's block index and line index to parallel lists, so
 * any chunk index maps back to a place on the screen.
 */
#include "read_aloud/reading_plan.h"

#include "read_aloud/speech_text.h"
#include "read_aloud/speech_text_internal.h"

namespace quorvel {

SpeechPlan buildSpeechPlan(const std::vector<SpeechBlock> &blocks, const SpeechSplitter &split)
{
    SpeechPlan plan;
    for (const SpeechBlock &block : blocks) {
        for (qsizetype j = 0; j < block.lines.size(); ++j) {
            const QString text = speechTrimmed(buildSpeechText(block.lines.at(j)));
            if (text.isEmpty())
                continue;
            for (const QString &piece : split(text)) {
                const QString chunk = speechTrimmed(piece);
                if (chunk.isEmpty())
                    continue;
                plan.chunks.append(chunk);
                plan.blockOf.append(block.index);
                plan.lineOf.append(int(j));
            }
        }
    }
    return plan;
}

QStringList headerLines(const Week &week)
{
    QStringList lines{QStringLiteral("第") + week.label + QStringLiteral("周，") + week.title + QStringLiteral("。")};
    // With an adapted body the second line gives its minutes; otherwise it gives the slide count.
    if (week.a)
        lines.append(QStringLiteral("本課主線約") + QString::number(week.a->minutes()) + QStringLiteral("分鐘。"));
    else
        lines.append(QStringLiteral("本課共") + QString::number(week.slideCount) + QStringLiteral("頁。"));
    return lines;
}

QStringList slideLines(const Slide &slide)
{
    // A deep-script slide is announced by a fixed line instead of its number.
    QStringList lines{slide.isDeepScript() ? QStringLiteral("深度學習稿。")
                                           : QStringLiteral("第") + QString::number(slide.n) + QStringLiteral("頁。")};
    lines.append(slide.paras);
    if (slide.notes && !slide.notes->isEmpty())
        lines.append(*slide.notes);
    return lines;
}

QStringList openingLines(const LessonA &lesson)
{
    QStringList lines{QStringLiteral("開場。")};
    lines.append(lesson.opening);
    if (!lesson.promise.isEmpty())
        lines.append(lesson.promise);
    return lines;
}

QStringList choiceLines(const SceneChoice &choice, int i)
{
    QStringList lines{QStringLiteral("場景判斷") + QString::number(i + 1) + QStringLiteral("。情境：") + choice.sit};
    // The fitting option and its feedback are read only when ok indexes into options. The feedback
    // needs its own bounds check because fb may be shorter than options. A negative ok skips both.
    if (choice.ok >= 0 && choice.ok < choice.options.size()) {
        lines.append(QStringLiteral("比較適配的做法是：") + choice.options.at(choice.ok));
        if (choice.ok < choice.fb.size() && !choice.fb.at(choice.ok).isEmpty())
            lines.append(choice.fb.at(choice.ok));
    }
    if (!choice.insight.isEmpty())
        lines.append(choice.insight);
    return lines;
}

QStringList actionLines(const LessonA &lesson)
{
    QStringList lines{QStringLiteral("本週動作：") + lesson.mainTitle + QStringLiteral("。")};
    for (qsizetype k = 0; k < lesson.steps.size(); ++k)
        lines.append(QStringLiteral("第") + QString::number(k + 1) + QStringLiteral("步。") + lesson.steps.at(k));
    return lines;
}

QStringList goldenLines(const LessonA &lesson)
{
    QStringList lines{QStringLiteral("金句卡。")};
    lines.append(lesson.golden);
    return lines;
}

std::vector<SpeechSection> lessonSpeechSections(const Week &week)
{
    std::vector<SpeechSection> sections;
    sections.push_back({QStringLiteral("本週開頭"), headerLines(week)});
    // A lesson without an adapted body is the header plus one section per slide, and it ends here
    // with no appendix section.
    if (!week.a) {
        for (const Slide &slide : week.slides)
            sections.push_back({QStringLiteral("第") + QString::number(slide.n) + QStringLiteral("頁"), slideLines(slide)});
        return sections;
    }
    const LessonA &a = *week.a;
    sections.push_back({QStringLiteral("場景開場"), openingLines(a)});
    for (size_t i = 0; i < a.choices.size(); ++i)
        sections.push_back({QStringLiteral("場景判斷") + QString::number(i + 1), choiceLines(a.choices[i], int(i))});
    sections.push_back({QStringLiteral("本週動作"), actionLines(a)});
    if (!a.golden.isEmpty())
        sections.push_back({QStringLiteral("金句卡"), goldenLines(a)});
    // The folds are sections too (they take a number) but say nothing.
    if (!a.cheatsheet.isEmpty() || !a.speedtips.isEmpty() || !a.eyeText.isEmpty() || !a.talk.isEmpty())
        sections.push_back({QStringLiteral("本週延伸"), {}});
    // Every adapted lesson ends with this empty section, so it always takes the last number.
    sections.push_back({QStringLiteral("附錄原文"), {}});
    return sections;
}

std::vector<SpeechBlock> toSpeechBlocks(const std::vector<SpeechSection> &sections)
{
    std::vector<SpeechBlock> blocks;
    blocks.reserve(sections.size());
    // The index is the position in sections, so a section with no lines still uses a number, and
    // later blocks keep their screen order.
    for (size_t i = 0; i < sections.size(); ++i)
        blocks.push_back({int(i), sections[i].lines});
    return blocks;
}

} // namespace quorvel
