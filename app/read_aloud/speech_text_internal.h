#pragma once
// The steps of the speech text pipeline, exposed for tests, benchmarks and
// the authoring tool. Application code uses speech_text.h.

#include "read_aloud/ecma_regex.h"

#include <QString>
#include <QStringView>
#include <span>
#include <utility>

namespace quorvel {

// The white space that every trim of the pipeline removes: the ECMAScript \s
// set plus U+0085.
bool isSpeechTrimSpace(char16_t c);
// The ECMAScript \s set.
bool isEcmaSpace(char16_t c);
QStringView speechTrimView(QStringView s);
QStringView speechRightTrimView(QStringView s);
QString speechTrimmed(const QString &s);

// Emoji, pictographs, dingbats, circled numbers, VS16, Greek and Hebrew.
bool isDroppedSymbol(char32_t cp);

// One polyphonic word and the synonym spoken instead. An occurrence stays when
// the unit before it is in prevBlock or the unit after it is in nextBlock
// (an empty block set protects nothing).
struct PolyFix {
    QStringView word;
    QStringView replacement;
    QStringView nextBlock;
    QStringView prevBlock;
};
std::span<const PolyFix> polyFixes();

// The patterns, compiled on first use.
const EcmaRegex &_ruleLineRe();
const EcmaRegex &_tableRuleRe();
const EcmaRegex &_labelRe();
const EcmaRegex &_endPunctRe();
const EcmaRegex &_bareVerseRe();
const EcmaRegex &_bookAnywhereRe();
const EcmaRegex &_verseRefRe();

// The line patterns the pipeline matches by hand, each equal to the pattern
// in its comment (the named patterns above stay as their definition).
bool isRuleLine(QStringView s);                      // _ruleLineRe
bool isTableRule(QStringView s);                     // _tableRuleRe
QString unbold(const QString &s);                    // \*\*([^*]+)\*\* -> group 1
qsizetype headingMarkLength(QStringView s);          // ^#{1,6}\s*
qsizetype bulletLength(QStringView s);               // ^[-*]\s+
qsizetype itemNumberLength(QStringView s);           // ^\d+\.\s+
QString removeLabels(const QString &s);              // _labelRe removed
bool endsInPunct(QStringView s);                     // _endPunctRe
// The next match of [^。！？；\n]+[。！？；]* at or after `from`, or {-1, -1}.
std::pair<qsizetype, qsizetype> nextSentence(QStringView s, qsizetype from);

// "" when the line is to be dropped.
QString _cleanLine(const QString &line);
QString _stripRunes(const QString &text, bool (*dropped)(char32_t));
QString _fixPolyphones(const QString &text);
QString _expandVerseRefs(const QString &text);
QString _expandBareRefs(const QString &text, QStringView unit);
QString _expandVerseTail(QStringView tail, QStringView unit);
QStringView _chapterUnit(QStringView book);
bool _singleCharBoundaryOk(QStringView text, qsizetype start);
QString _stripBookMarks(QStringView book);

} // namespace quorvel
