#pragma once
// Full-text search over the courseware: one searchable text per lesson, built
// the first time a scan reaches it and kept (with its lower-cased twin) until
// the cache is cleared, so a keystroke only scans cached texts.

#include "content/content.h"

#include <QHash>
#include <QString>
#include <vector>

namespace quorvel {

// One lesson found: its season id, week number and the text around the match.
struct SearchHit {
    QString s;
    int w = 0;
    QString snip;
    bool operator==(const SearchHit &) const = default;
};

namespace course_search {

constexpr int kMaxHits = 40;
constexpr qsizetype kBefore = 30;  // code units of context before the match
constexpr qsizetype kAfter = 90;   // code units from the match on

// The searchable text of a lesson: the season's name, "第<label>周", the title,
// then every slide's paragraphs and notes, one per line.
QString lessonText(const Season &season, const Week &week);
// Lower case, character by character, so every position in the result is the
// same position in the input (a snippet is cut from the original text at the
// place found in the lower-cased one).
QString lowerSamePositions(const QString &text);
// Blanks as the search treats them: white space of any script and the BOM.
bool isBlank(QChar c);
QString trimBlanks(const QString &text);
// The text from `at` − 30 up to `at` + 90 (never splitting a surrogate pair),
// every run of blanks folded into one space.
QString snippet(const QString &text, qsizetype at);

} // namespace course_search

class CourseSearch {
public:
    // The lesson's text from the cache, built on first use. deckKey names it.
    const QString &fullText(const QString &deckKey, const Season &season, const Week &week);
    // At most 40 hits in course order, the first match of each usable lesson.
    std::vector<SearchHit> search(const Library &library, const QString &query);
    void clear() { m_cache.clear(); }
    qsizetype cachedLessons() const { return m_cache.size(); }

private:
    struct Entry {
        QString text;
        QString lower;
    };
    const Entry &entry(const QString &deckKey, const Season &season, const Week &week);
    QHash<QString, Entry> m_cache;
};

} // namespace quorvel
