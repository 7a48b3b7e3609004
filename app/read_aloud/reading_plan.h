#pragma once
// The speech plan of a lesson: its speakable sections turned into chunks,
// each chunk remembering the section and line it came from so the screen can
// follow the voice.

#include "content/content.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace quorvel {

// One speakable section of the lesson screen.
struct SpeechBlock {
    int index = 0;      // position among the speakable sections, screen order
    QStringList lines;  // may be empty: such a section is never highlighted
};

// Three parallel lists of the same length.
struct SpeechPlan {
    QStringList chunks;
    QList<int> blockOf;
    QList<int> lineOf;

    qsizetype length() const { return chunks.size(); }
    bool isNotEmpty() const { return !chunks.isEmpty(); }
    bool operator==(const SpeechPlan &) const = default;
};

using SpeechSplitter = std::function<QStringList(const QString &)>;

// Every line of every block is cleaned, then cut by `split` (the lesson
// screen passes splitForSpeech); lines that clean to nothing give no chunks.
SpeechPlan buildSpeechPlan(const std::vector<SpeechBlock> &blocks, const SpeechSplitter &split);

// The spoken lines of the lesson screen's sections.
QStringList headerLines(const Week &week);
QStringList slideLines(const Slide &slide);
QStringList openingLines(const LessonA &lesson);
QStringList choiceLines(const SceneChoice &choice, int i);
QStringList actionLines(const LessonA &lesson);
QStringList goldenLines(const LessonA &lesson);

// A section of the lesson screen as it registers for read-aloud.
struct SpeechSection {
    QString title;
    QStringList lines;
};

// The speakable sections of a usable lesson, in screen order: the header
// card, then the slides or the adapted body's sections.
std::vector<SpeechSection> lessonSpeechSections(const Week &week);
// The same as numbered blocks.
std::vector<SpeechBlock> toSpeechBlocks(const std::vector<SpeechSection> &sections);

} // namespace quorvel
