#include "read_aloud/speech_text.h"

#include "read_aloud/scripture_books.h"
#include "read_aloud/speech_text_internal.h"

#include <algorithm>
#include <array>
#include <bitset>

namespace quorvel {

// ---------------------------------------------------------------------------
// White space

bool isEcmaSpace(char16_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool isSpeechTrimSpace(char16_t c)
{
    return c == 0x85 || isEcmaSpace(c);
}

QStringView speechTrimView(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isSpeechTrimSpace(s[b].unicode()))
        ++b;
    while (e > b && isSpeechTrimSpace(s[e - 1].unicode()))
        --e;
    return s.sliced(b, e - b);
}

QStringView speechRightTrimView(QStringView s)
{
    qsizetype e = s.size();
    while (e > 0 && isSpeechTrimSpace(s[e - 1].unicode()))
        --e;
    return s.first(e);
}

QString speechTrimmed(const QString &s)
{
    const QStringView t = speechTrimView(s);
    return t.size() == s.size() ? s : t.toString();
}

// ---------------------------------------------------------------------------
// Tables

bool isDroppedSymbol(char32_t cp)
{
    // Most text is Han or ASCII: settle those first.
    if (cp < 0x0370 || (cp >= 0x2C00 && cp < 0xFE0F))
        return false;
    return (cp >= 0x1F000 && cp <= 0x1FAFF) || (cp >= 0x2600 && cp <= 0x27BF) || (cp >= 0x2B00 && cp <= 0x2BFF)
        || (cp >= 0x2460 && cp <= 0x24FF) || cp == 0xFE0F || (cp >= 0x0370 && cp <= 0x03FF)
        || (cp >= 0x1F00 && cp <= 0x1FFF) || (cp >= 0x0590 && cp <= 0x05FF);
    // (U+2776..U+2793, the dingbat circled digits, lie inside U+2600..U+27BF.)
}

namespace {

// 着 is U+7740. Order matters: each row works on the previous row's output.
constexpr std::array<PolyFix, 13> kPolyFixes = {{
    {u"興奮", u"激動", {}, {}},
    {u"模樣", u"樣子", {}, {}},
    {u"睡着", u"入睡", {}, {}},
    {u"着急", u"急切", {}, {}},
    {u"着手", u"動手", u"表推", {}},       // 戴着手表, 推着手推車
    {u"着重", u"重視", u"擔建塑新", u"聽學"}, // 背着重擔, 試着重新; 聽着重要, 學着重視
    {u"畜牧", u"養殖", {}, {}},
    {u"妥當", u"穩妥", {}, {}},
    {u"提防", u"防備", {}, {}},
    {u"反省", u"反思", {}, {}},
    {u"炫耀", u"誇耀", {}, {}},
    {u"將就", u"湊合", u"寢", {}},           // 即將就寢
    {u"單張", u"單頁", {}, {}},
}};
// One bit per row in polyphoneRowsIn().
static_assert(kPolyFixes.size() <= 32);

} // namespace

std::span<const PolyFix> polyFixes()
{
    return kPolyFixes;
}

// ---------------------------------------------------------------------------
// Patterns

namespace {

QString bookAlternation(bool multiUnitOnly)
{
    QString alt;
    for (const QStringView book : scriptureBooks()) {
        if (multiUnitOnly && book.size() < 2)
            continue;
        if (!alt.isEmpty())
            alt += u'|';
        alt += book;
    }
    return alt;
}

const EcmaRegex &verseTailRe()
{
    static const EcmaRegex re(uR"(([-–—~至,，、])|(\d{1,3}(?:\s*[:：]\s*\d{1,3})?))");
    return re;
}

bool isRuleSign(QChar c)
{
    return QStringView(u"─━═_=－—").contains(c);
}

qsizetype ruleRunAtEnd(QStringView s)
{
    qsizetype n = 0;
    while (n < s.size() && isRuleSign(s[s.size() - 1 - n]))
        ++n;
    return n;
}

qsizetype ruleRunAtStart(QStringView s)
{
    qsizetype n = 0;
    while (n < s.size() && isRuleSign(s[n]))
        ++n;
    return n;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool hasColon(QStringView s)
{
    return s.contains(u':') || s.contains(u'：');
}

// Which polyphone rows occur in `s`, as a bit per row, found in one pass
// (the rows' words are rare, so most texts are scanned once and left alone).
uint32_t polyphoneRowsIn(QStringView s)
{
    static const std::bitset<0x10000> firstUnits = [] {
        std::bitset<0x10000> b;
        for (const PolyFix &row : kPolyFixes)
            b.set(row.word.front().unicode());
        return b;
    }();
    uint32_t found = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (!firstUnits.test(c.unicode()))
            continue;
        for (size_t r = 0; r < kPolyFixes.size(); ++r)
            if (kPolyFixes[r].word.front() == c && s.sliced(i).startsWith(kPolyFixes[r].word))
                found |= 1u << r;
    }
    return found;
}

// A quick pre-scan: does any code point of s fall in the dropped set?
qsizetype firstDropped(QStringView s, bool (*dropped)(char32_t))
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        char32_t cp = u;
        if (QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode()))
            cp = QChar::surrogateToUcs4(u, s[i + 1].unicode());
        if (dropped(cp))
            return i;
        if (cp > 0xFFFF)
            ++i;
    }
    return -1;
}

} // namespace

const EcmaRegex &_ruleLineRe()
{
    static const EcmaRegex re(uR"(^[\s─━═_=－—\-·?>]+$)");
    return re;
}

const EcmaRegex &_tableRuleRe()
{
    static const EcmaRegex re(uR"(^\s*\|[\s:\-\|]+\|\s*$)");
    return re;
}

const EcmaRegex &_labelRe()
{
    static const EcmaRegex re(u"【([^】]{0,60})】");
    return re;
}

const EcmaRegex &_endPunctRe()
{
    static const EcmaRegex re(u"[。！？；，、：,.!?;:…）”』」】]$");
    return re;
}

const EcmaRegex &_bareVerseRe()
{
    static const EcmaRegex re(uR"((\d{1,3})\s*[:：]\s*(\d{1,3}))");
    return re;
}

const EcmaRegex &_bookAnywhereRe()
{
    static const EcmaRegex re(bookAlternation(true));
    return re;
}

const EcmaRegex &_verseRefRe()
{
    static const EcmaRegex re(QStringLiteral("(《?(?:") + bookAlternation(false)
                              + QString::fromUtf16(uR"re()》?)[\s,，、|｜]*(\d{1,3})\s*[:：]\s*(\d{1,3})((?:\s*[-–—~至,，、]\s*(?:\d{1,3}\s*[:：]\s*)?\d{1,3})*))re"));
    return re;
}

// ---------------------------------------------------------------------------
// Scanners: the line patterns, matched by hand. Each gives exactly what its
// pattern (in the comment above it) gives under ECMAScript semantics, in one
// pass over the text: the common lines cost no regex match at all, and no
// line shape can make them backtrack.

namespace {

bool isEndPunct(QChar c)
{
    return QStringView(u"。！？；，、：,.!?;:…）”』」】").contains(c);
}

bool isRuleLineUnit(char16_t c)
{
    switch (c) {
    case u'─': case u'━': case u'═': case u'_': case u'=': case u'－': case u'—':
    case u'-': case u'·': case u'?': case u'>':
        return true;
    default:
        return isEcmaSpace(c);
    }
}

bool isTableRuleUnit(char16_t c)
{
    return c == u':' || c == u'-' || c == u'|' || isEcmaSpace(c);
}

bool isSentenceEnd(QChar c)
{
    return c == u'。' || c == u'！' || c == u'？' || c == u'；';
}

qsizetype ecmaSpaceRunAt(QStringView s, qsizetype i)
{
    qsizetype j = i;
    while (j < s.size() && isEcmaSpace(s[j].unicode()))
        ++j;
    return j - i;
}

} // namespace

// ^[\s─━═_=－—\-·?>]+$
bool isRuleLine(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (!isRuleLineUnit(c.unicode()))
            return false;
    return true;
}

// ^\s*\|[\s:\-\|]+\|\s*$ — the pipes that open and close it are the first
// and the last unit that is not white space.
bool isTableRule(QStringView s)
{
    const qsizetype b = ecmaSpaceRunAt(s, 0);
    qsizetype e = s.size();
    while (e > b && isEcmaSpace(s[e - 1].unicode()))
        --e;
    if (e - b < 3 || s[b] != u'|' || s[e - 1] != u'|')
        return false;
    for (qsizetype i = b + 1; i < e - 1; ++i)
        if (!isTableRuleUnit(s[i].unicode()))
            return false;
    return true;
}

// \*\*([^*]+)\*\* replaced by its group, everywhere.
QString unbold(const QString &s)
{
    const qsizetype n = s.size();
    QString out;
    qsizetype done = 0;
    for (qsizetype i = s.indexOf(u"**"); i >= 0;) {
        qsizetype j = i + 2;
        while (j < n && s[j] != u'*')
            ++j;
        if (j > i + 2 && j + 1 < n && s[j + 1] == u'*') {
            if (out.isNull())
                out.reserve(n);
            out.append(QStringView(s).sliced(done, i - done));
            out.append(QStringView(s).sliced(i + 2, j - i - 2));
            done = j + 2;
            i = s.indexOf(u"**", done);
        } else {
            // No match here; the next "**" cannot start inside the run just read.
            i = s.indexOf(u"**", j > i + 2 ? j : i + 1);
        }
    }
    if (out.isNull())
        return s;
    out.append(QStringView(s).sliced(done));
    return out;
}

// ^#{1,6}\s*, ^[-*]\s+ and ^\d+\.\s+: the length each matches at the start,
// 0 when it does not.
qsizetype headingMarkLength(QStringView s)
{
    qsizetype k = 0;
    while (k < s.size() && k < 6 && s[k] == u'#')
        ++k;
    return k == 0 ? 0 : k + ecmaSpaceRunAt(s, k);
}

qsizetype bulletLength(QStringView s)
{
    if (s.isEmpty() || (s[0] != u'-' && s[0] != u'*'))
        return 0;
    const qsizetype sp = ecmaSpaceRunAt(s, 1);
    return sp == 0 ? 0 : 1 + sp;
}

qsizetype itemNumberLength(QStringView s)
{
    qsizetype k = 0;
    while (k < s.size() && s[k] >= u'0' && s[k] <= u'9')
        ++k;
    if (k == 0 || k >= s.size() || s[k] != u'.')
        return 0;
    const qsizetype sp = ecmaSpaceRunAt(s, k + 1);
    return sp == 0 ? 0 : k + 1 + sp;
}

// 【([^】]{0,60})】 removed everywhere.
QString removeLabels(const QString &s)
{
    constexpr qsizetype kMaxInside = 60;
    const qsizetype n = s.size();
    QString out;
    qsizetype done = 0;
    for (qsizetype i = s.indexOf(u'【'); i >= 0;) {
        // Only the first 】 after the opening can close it.
        const qsizetype limit = std::min(n, i + 2 + kMaxInside);
        qsizetype j = i + 1;
        while (j < limit && s[j] != u'】')
            ++j;
        if (j < limit) {
            if (out.isNull())
                out.reserve(n);
            out.append(QStringView(s).sliced(done, i - done));
            done = j + 1;
            i = s.indexOf(u'【', done);
        } else {
            i = s.indexOf(u'【', i + 1);
        }
    }
    if (out.isNull())
        return s;
    out.append(QStringView(s).sliced(done));
    return out;
}

// [。！？；，、：,.!?;:…）”』」】]$
bool endsInPunct(QStringView s)
{
    return !s.isEmpty() && isEndPunct(s.back());
}

// The next match of [^。！？；\n]+[。！？；]* at or after `from`: its bounds,
// or {-1, -1}.
std::pair<qsizetype, qsizetype> nextSentence(QStringView s, qsizetype from)
{
    qsizetype b = from;
    while (b < s.size() && (isSentenceEnd(s[b]) || s[b] == u'\n'))
        ++b;
    if (b >= s.size())
        return {-1, -1};
    qsizetype e = b;
    while (e < s.size() && !isSentenceEnd(s[e]) && s[e] != u'\n')
        ++e;
    while (e < s.size() && isSentenceEnd(s[e]))
        ++e;
    return {b, e};
}

// ---------------------------------------------------------------------------
// Steps

QString _stripRunes(const QString &text, bool (*dropped)(char32_t))
{
    const qsizetype first = firstDropped(text, dropped);
    if (first < 0)
        return text;
    QString out = text.first(first);
    bool afterDropped = false;
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        char32_t cp = u;
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            cp = QChar::surrogateToUcs4(u, text[i + 1].unicode());
        const qsizetype units = cp > 0xFFFF ? 2 : 1;
        if (dropped(cp)) {
            // The symbol takes one space before it with it...
            if (!afterDropped && out.endsWith(u' '))
                out.chop(1);
            afterDropped = true;
        } else if (cp == u' ' && afterDropped) {
            // ...and every space after it.
        } else {
            out.append(text.constData() + i, units);
            afterDropped = false;
        }
        i += units - 1;
    }
    return out;
}

QString _fixPolyphones(const QString &text)
{
    if (text.isEmpty())
        return text;
    const auto rows = polyFixes();
    uint32_t present = polyphoneRowsIn(text);
    QString cur = text;
    for (size_t r = 0; r < rows.size() && present; ++r) {
        // Same test as cur.contains(row.word): `present` is kept exact for
        // the current text, rescanned whenever a row has changed it.
        if (!(present & (1u << r)))
            continue;
        const PolyFix &row = rows[r];
        const qsizetype wl = row.word.size();
        QString out;
        out.reserve(cur.size());
        qsizetype done = 0;
        bool changed = false;
        for (qsizetype at = cur.indexOf(row.word); at >= 0; at = cur.indexOf(row.word, done)) {
            // Neighbours are judged in the text as it stood before this row.
            const bool keepByPrev = !row.prevBlock.isEmpty() && at > 0 && row.prevBlock.contains(cur[at - 1]);
            const bool keepByNext =
                !row.nextBlock.isEmpty() && at + wl < cur.size() && row.nextBlock.contains(cur[at + wl]);
            out.append(QStringView(cur).sliced(done, at - done));
            out.append(keepByPrev || keepByNext ? row.word : row.replacement);
            changed = changed || !(keepByPrev || keepByNext);
            done = at + wl;
        }
        if (!changed)
            continue;
        out.append(QStringView(cur).sliced(done));
        cur = std::move(out);
        present = polyphoneRowsIn(cur);
    }
    return cur;
}

QStringView _chapterUnit(QStringView book)
{
    return book == u"詩篇" || book == u"詩" ? QStringView(u"篇") : QStringView(u"章");
}

bool _singleCharBoundaryOk(QStringView text, qsizetype start)
{
    if (start <= 0)
        return true;
    const char16_t c = text[start - 1].unicode();
    if (c >= 0x3400 && c <= 0x9FFF)
        return singleCharBoundarySet().contains(QChar(c));
    if (c >= 0xF900 && c <= 0xFAFF)
        return false;
    return true;
}

QString _stripBookMarks(QStringView book)
{
    QString out;
    out.reserve(book.size());
    for (const QChar c : book)
        if (c != u'《' && c != u'》')
            out += c;
    return out;
}

QString _expandVerseTail(QStringView tail, QStringView unit)
{
    QString out;
    EcmaRegex::Match m;
    qsizetype from = 0;
    while (from <= tail.size() && verseTailRe().exec(tail, from, m)) {
        from = m.end();
        if (!m.has(2))
            continue;  // a separator on its own says nothing
        QString n;
        for (const QChar c : m.group(2))
            if (!isEcmaSpace(c.unicode()))
                n += c;
        const QStringView before = speechRightTrimView(tail.first(m.start()));
        const QChar s = before.isEmpty() ? QChar() : before.back();
        qsizetype colon = n.indexOf(u':');
        if (colon < 0)
            colon = n.indexOf(u'：');
        if (colon >= 0) {
            out += u'至';
            out += QStringView(n).first(colon);
            out += unit;
            out += QStringView(n).sliced(colon + 1);
            out += u'節';
        } else if (!before.isEmpty() && (s == u'、' || s == u',' || s == u'，')) {
            out += u'、';
            out += n;
            out += u'節';
        } else {
            out += u'至';
            out += n;
            out += u'節';
        }
    }
    return out;
}

QString _expandBareRefs(const QString &text, QStringView unit)
{
    // Only the leftmost book name matters: "some book before this match".
    const qsizetype firstBook = _bookAnywhereRe().indexIn(text);
    if (firstBook < 0 && !text.contains(u'（') && !text.contains(u'('))
        return text;
    auto stops = [](QChar c) { return isAsciiDigit(c) || c == u'.' || c == u':' || c == u'：'; };
    return _bareVerseRe().replaceAll(text, [&](const EcmaRegex::Match &m, QString &out) {
        const bool hasBefore = m.start() > 0;
        const bool hasAfter = m.end() < text.size();
        const QChar before = hasBefore ? text[m.start() - 1] : QChar();
        const QChar after = hasAfter ? text[m.end()] : QChar();
        // Times with seconds, decimals and longer digit runs are not references.
        const bool blocked = (hasBefore && stops(before)) || (hasAfter && stops(after));
        const bool cued = (hasBefore && (before == u'（' || before == u'('))
            || (firstBook >= 0 && firstBook < m.start());
        if (blocked || !cued) {
            out += m.matched();
            return;
        }
        out += m.group(1);
        out += unit;
        out += m.group(2);
        out += u'節';
    });
}

QString _expandVerseRefs(const QString &text)
{
    if (!hasColon(text))
        return text;
    QStringView unit = u"章";
    const QString result = _verseRefRe().replaceAll(text, [&](const EcmaRegex::Match &m, QString &out) {
        const QString book = _stripBookMarks(m.group(1));
        if (book.size() == 1 && !_singleCharBoundaryOk(text, m.start())) {
            out += m.matched();
            return;
        }
        unit = _chapterUnit(book);
        out += book;
        out += m.group(2);
        out += unit;
        out += m.group(3);
        out += u'節';
        out += _expandVerseTail(m.group(4), unit);
    });
    if (!hasColon(result))
        return result;
    return _expandBareRefs(result, unit);
}

QString _cleanLine(const QString &line)
{
    QString s = speechTrimmed(line);
    if (s.isEmpty())
        return {};

    // A title followed by a run of rule signs keeps its words: a run of three
    // or more signs at the end goes, then one at the start. (Counted by hand:
    // as the pattern [─━═_=－—]{3,}$ the search restarts at every sign of a
    // long run broken before the end, which takes time quadratic in its length.)
    if (const qsizetype run = ruleRunAtEnd(s); run >= 3)
        s = speechTrimmed(s.first(s.size() - run));
    if (const qsizetype run = ruleRunAtStart(s); run >= 3)
        s = speechTrimmed(s.sliced(run));
    if (s.isEmpty())
        return {};

    if (isRuleLine(s))
        return {};
    if (isTableRule(s))
        return {};

    s = unbold(s);
    if (const qsizetype k = headingMarkLength(s))
        s.remove(0, k);
    if (const qsizetype k = bulletLength(s))
        s.remove(0, k);
    if (const qsizetype k = itemNumberLength(s))
        s.remove(0, k);

    s.replace(u'|', u'，');
    s.remove(u'`');
    if (speechTrimView(s).isEmpty())
        return {};

    s = speechTrimmed(removeLabels(s));
    if (s.isEmpty())
        return {};

    s = _stripRunes(s, isDroppedSymbol);
    s = _fixPolyphones(s);
    s = _expandVerseRefs(s);

    if (!s.isEmpty() && !endsInPunct(s))
        s += u'。';
    return s;
}

// ---------------------------------------------------------------------------
// Public

QString buildSpeechText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool first = true;
    for (const QStringView line : QStringView(text).tokenize(u'\n')) {
        const QString cleaned = _cleanLine(line.toString());
        if (cleaned.isEmpty())
            continue;
        if (!first)
            out += u'\n';
        out += cleaned;
        first = false;
    }
    return out;
}

QStringList splitForSpeech(const QString &text)
{
    constexpr qsizetype kMaxChunk = 160;
    QStringList chunks;
    for (const QStringView rawLine : QStringView(text).tokenize(u'\n')) {
        const QStringView line = speechTrimView(rawLine);
        if (line.isEmpty())
            continue;
        if (line.size() <= kMaxChunk) {
            chunks.append(line.toString());
            continue;
        }
        // Sentence pieces: a run of non-terminators and the terminators after
        // it. Terminators that open the line belong to no piece and are lost.
        QString buffer;
        qsizetype from = 0;
        for (;;) {
            const auto [b, e] = nextSentence(line, from);
            if (b < 0)
                break;
            from = e;
            const QStringView piece = line.sliced(b, e - b);
            if (!buffer.isEmpty() && buffer.size() + piece.size() > kMaxChunk) {
                const QStringView t = speechTrimView(buffer);
                if (!t.isEmpty())
                    chunks.append(t.toString());
                buffer.clear();
            }
            buffer += piece;
        }
        const QStringView t = speechTrimView(buffer);
        if (!t.isEmpty())
            chunks.append(t.toString());
    }
    return chunks;
}

QStringList planChunks(const QString &text)
{
    return splitForSpeech(buildSpeechText(text));
}

} // namespace quorvel
