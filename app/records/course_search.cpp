/*
 * Builds, caches and scans the searchable text of each lesson. entry builds a lesson's text and
 * its same-length lower-case copy the first time a deck key is asked for and keeps both in
 * m_cache. search lower-cases and trims the query, finds it in each usable lesson's lower copy in
 * course order, and cuts a snippet from the original text at the same index.
 */
#include "records/course_search.h"

#include <algorithm>

namespace quorvel {

namespace course_search {

QString lessonText(const Season &season, const Week &week)
{
    QStringList lines;
    // Reserves room for the three heading lines plus about four lines per slide.
    lines.reserve(3 + qsizetype(week.slides.size()) * 4);
    lines << season.name << QStringLiteral("第") + week.label + QStringLiteral("周") << week.title;
    for (const Slide &slide : week.slides) {
        lines << slide.paras;
        if (slide.notes)
            lines << *slide.notes;
    }
    return lines.join(QLatin1Char('\n'));
}

QString lowerSamePositions(const QString &text)
{
    QString out = text;
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i];
        // ASCII takes a fast path, folding only A to Z.
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z')
                d[i] = char16_t(c + 32);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(d[i + 1])) {
            const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(c, d[i + 1]));
            // A pair is rewritten only when its lower form also needs a pair, because one code
            // unit could not fill both positions.
            if (QChar::requiresSurrogates(lower)) {
                d[i] = QChar::highSurrogate(lower);
                d[i + 1] = QChar::lowSurrogate(lower);
            }
            ++i;
            continue;
        }
        const char32_t lower = QChar::toLower(char32_t(c));
        // A lowered character that would need two units is not written, so the length stays fixed.
        if (!QChar::requiresSurrogates(lower))
            d[i] = char16_t(lower);
    }
    return out;
}

bool isBlank(QChar c)
{
    // U+FEFF is not white space to QChar::isSpace, so it is added explicitly.
    return c.isSpace() || c.unicode() == 0xFEFF;
}

QString trimBlanks(const QString &text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

QString snippet(const QString &text, qsizetype at)
{
    // Example: a match at 10 gives from 0 and to min(size, 100).
    qsizetype from = std::max<qsizetype>(0, at - kBefore);
    qsizetype to = std::min(text.size(), at + kAfter);
    // Half a character at either edge would show as a broken glyph: leave it out.
    if (from > 0 && from < text.size() && text[from].isLowSurrogate() && text[from - 1].isHighSurrogate())
        ++from;
    if (to < text.size() && to > from && text[to].isLowSurrogate() && text[to - 1].isHighSurrogate())
        --to;
    QString out;
    out.reserve(to - from);
    bool inBlanks = false;
    // Blanks at the edges also fold into one space, so a snippet may start or end with a space.
    for (qsizetype i = from; i < to; ++i) {
        const QChar c = text[i];
        if (isBlank(c)) {
            if (!inBlanks)
                out += QLatin1Char(' ');
            inBlanks = true;
        } else {
            out += c;
            inBlanks = false;
        }
    }
    return out;
}

} // namespace course_search

const CourseSearch::Entry &CourseSearch::entry(const QString &deckKey, const Season &season, const Week &week)
{
    // The deck key alone names the entry; a later call under the same key returns the cached text
    // whatever season and week are passed.
    auto it = m_cache.find(deckKey);
    if (it == m_cache.end()) {
        QString text = course_search::lessonText(season, week);
        QString lower = course_search::lowerSamePositions(text);
        it = m_cache.insert(deckKey, Entry{std::move(text), std::move(lower)});
    }
    return *it;
}

const QString &CourseSearch::fullText(const QString &deckKey, const Season &season, const Week &week)
{
    return entry(deckKey, season, week).text;
}

std::vector<SearchHit> CourseSearch::search(const Library &library, const QString &query)
{
    std::vector<SearchHit> hits;
    const QString q = course_search::lowerSamePositions(course_search::trimBlanks(query));
    if (q.isEmpty())
        return hits;
    for (const Season &season : library.seasons) {
        // Keys are built as in AppState::deckKey, so fullText and search share cache entries.
        const QString prefix = season.id + QLatin1String("-w");
        for (const Week &week : season.weeks) {
            if (week.missing)
                continue;
            const Entry &e = entry(prefix + QString::number(week.week), season, week);
            // Only the first occurrence in each lesson is reported.
            const qsizetype i = e.lower.indexOf(q);
            if (i < 0)
                continue;
            hits.push_back({season.id, week.week, course_search::snippet(e.text, i)});
            // Returns as soon as the hit cap is reached, leaving later lessons unscanned and
            // uncached.
            if (hits.size() >= size_t(course_search::kMaxHits))
                return hits;
        }
    }
    return hits;
}

} // namespace quorvel
