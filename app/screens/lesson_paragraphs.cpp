/*
 * Turns lines of courseware text into ParaRow records that say what to draw and with which weight,
 * size, line height and gaps. paraRow tries its rules in a fixed order, so the first match wins:
 * empty line, whole-line image, table row, "## " heading, "- " bullet, then plain text.
 * parasColumn applies a plainer rule set to a list of fold lines. annotatePhonetics inserts
 * reading aids looked up by season and week. The remaining helpers format character counts, split
 * speed tips and vet image asset paths.
 */
#include "screens/lesson_paragraphs.h"

#include "records/app_state.h"

#include <QRegularExpression>
#include <cmath>

namespace quorvel {

namespace {

// White space as ECMAScript's \s counts it.
bool isEcmaSpace(QChar c)
{
    // The fixed list holds ECMAScript's white-space and line-terminator code units, not all of
    // which Unicode puts in Zs. The category check then adds the rest of Zs, for example U+3000.
    const char16_t u = c.unicode();
    if (u == 0x09 || u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x20 || u == 0xA0 || u == 0xFEFF
        || u == 0x2028 || u == 0x2029)
        return true;
    return c.category() == QChar::Separator_Space;
}

// "![caption](path)" filling the whole line; the path, or none.
std::optional<QString> imageLinePath(const QString &t)
{
    if (!t.startsWith(QLatin1String("![")) || !t.endsWith(QLatin1Char(')')))
        return std::nullopt;
    // The search starts after "![", and the first ']' ends the caption. A '(' must follow that ']'
    // directly.
    const qsizetype close = t.indexOf(QLatin1Char(']'), 2);
    if (close < 0 || close + 1 >= t.size() || t.at(close + 1) != QLatin1Char('('))
        return std::nullopt;
    // For example, "![a](x.png)" has size 11 and close 3, so mid(5, 5) gives "x.png".
    const QString path = t.mid(close + 2, t.size() - close - 3);
    // A rejected line is not an image and falls through to paraRow's later rules.
    if (path.isEmpty() || path.contains(QLatin1Char(')')))
        return std::nullopt;
    return path;
}

// "|---|:-:|" and the like: only white space, colons, hyphens and bars between the outer bars.
bool isSeparatorRow(const QString &t)
{
    // "||" and a lone "|" have no inner characters and are not separators.
    if (t.size() < 3)
        return false;
    // The first and last characters are skipped because the caller has already checked that they
    // are bars.
    for (qsizetype i = 1; i + 1 < t.size(); ++i) {
        const QChar c = t.at(i);
        if (!(isEcmaSpace(c) || c == QLatin1Char(':') || c == QLatin1Char('-') || c == QLatin1Char('|')))
            return false;
    }
    return true;
}

QString afterPrefix(const QString &t, qsizetype n)
{
    return t.mid(n).trimmed();
}

} // namespace

bool isShippedImagePath(const QString &path)
{
    // The pattern allows only ASCII letters, digits, '.', '_', '/' and '-' under "assets/". The
    // split then rejects segments the pattern lets through, such as "assets//x" or "assets/../x".
    static const QRegularExpression safe(QStringLiteral("^assets/[A-Za-z0-9._/-]+$"));
    if (!safe.match(path).hasMatch())
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString &p : parts)
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String(".."))
            return false;
    return true;
}

ParaRow paraRow(const QString &text, int index, bool deep, const Annotator &annotate)
{
    // Trimming means indentation never changes how a line is classified.
    const QString t = text.trimmed();
    ParaRow r;
    if (t.isEmpty()) {
        r.kind = QStringLiteral("gap");
        r.gapBelow = 8;
        return r;
    }
    if (const auto path = imageLinePath(t)) {
        r.kind = QStringLiteral("image");
        r.imagePath = *path;
        r.gapAbove = 8;
        r.gapBelow = 8;
        return r;
    }
    if (t.startsWith(QLatin1Char('|')) && t.endsWith(QLatin1Char('|'))) {
        // A separator row draws nothing, and so does a lone bar: it has no cells.
        if (t.size() < 2 || isSeparatorRow(t)) {
            r.kind = QStringLiteral("none");
            return r;
        }
        r.kind = QStringLiteral("table");
        // The outer bars are stripped before splitting. For example, "| a | **b** |" yields the
        // cells "a" and "b".
        const QStringList parts = t.mid(1, t.size() - 2).split(QLatin1Char('|'));
        for (const QString &cell : parts)
            r.cells << cell.trimmed().remove(QStringLiteral("**"));
        // Rows at index 0, 1 or 2 are drawn as headers; a negative index never is.
        r.header = index >= 0 && index <= 2;
        r.weight = r.header ? 700 : 400;
        r.size = 13;
        r.lineHeight = 1.4;
        r.gapAbove = 2;
        r.gapBelow = 2;
        return r;
    }
    if (t.startsWith(QLatin1String("## "))) {
        r.kind = QStringLiteral("heading");
        r.text = afterPrefix(t, 3);
        r.weight = 800;
        r.size = 16;
        r.gapAbove = 14;
        r.gapBelow = 6;
        return r;
    }
    if (t.startsWith(QLatin1String("- "))) {
        r.kind = QStringLiteral("bullet");
        r.mark = QStringLiteral("「");
        r.text = afterPrefix(t, 2);
        r.weight = 600;
        r.size = 15;
        r.lineHeight = 1.6;
        r.gapAbove = 3;
        r.gapBelow = 3;
        return r;
    }
    r.kind = QStringLiteral("text");
    // A line starting with '#' that is not "## " reaches this point as text, but it is never the
    // lead.
    r.lead = index == 0 && !t.startsWith(QLatin1Char('#'));
    // Only text rows are annotated; headings, bullets and table cells keep their text as it
    // stands.
    r.text = annotate ? annotate(t) : t;
    // Index 0 gets weight 800 when deep, 700 when it is the lead, and 400 otherwise. Every later
    // line gets 400.
    r.weight = (deep && index == 0) ? 800 : (r.lead ? 700 : 400);
    r.size = 15;
    r.lineHeight = 1.6;
    r.gapBelow = 4;
    return r;
}

std::vector<ParaRow> parasColumn(const QStringList &paras)
{
    std::vector<ParaRow> out;
    for (const QString &p : paras) {
        const QString t = p.trimmed();
        if (t.isEmpty())
            continue;
        ParaRow r;
        r.size = 14;
        // All leading '#' and then the white space are stripped, so "#### Tips" becomes "Tips" and
        // a bare "###" gives an empty heading.
        if (t.startsWith(QLatin1String("###"))) {
            qsizetype i = 0;
            while (i < t.size() && t.at(i) == QLatin1Char('#'))
                ++i;
            while (i < t.size() && isEcmaSpace(t.at(i)))
                ++i;
            r.kind = QStringLiteral("heading");
            r.text = t.mid(i);
            r.weight = 800;
            r.lineHeight = 1.0;
            r.gapAbove = 10;
            r.gapBelow = 4;
        } else if (t.startsWith(QLatin1String("##"))) {
            continue;
        } else if (t.startsWith(QLatin1String("- "))) {
            r.kind = QStringLiteral("bullet");
            r.mark = QStringLiteral("· ");
            r.text = afterPrefix(t, 2);
            r.lineHeight = 1.65;
            r.gapBelow = 8;
        } else {
            r.kind = QStringLiteral("text");
            r.text = t;
            r.lineHeight = 1.7;
            r.gapBelow = 8;
        }
        out.push_back(std::move(r));
    }
    return out;
}

QString annotatePhonetics(const QString &text, const Phonetics &phonetics, const std::optional<LessonPos> &lesson)
{
    // With no lesson position, no season entry, or a missing or empty week table, the text is
    // returned unchanged.
    if (!lesson)
        return text;
    const auto season = phonetics.table.constFind(lesson->seasonId);
    if (season == phonetics.table.constEnd())
        return text;
    // Week tables are keyed by the decimal week, so week 7 looks up "7".
    const auto table = season->constFind(QString::number(lesson->week));
    if (table == season->constEnd() || table->isEmpty())
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken as one code point; an unpaired surrogate is taken alone.
        const qsizetype n = (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QString cp = text.mid(i, n);
        out += cp;
        const auto aid = table->constFind(cp);
        // A character c with the aid a becomes "c（a）".
        if (aid != table->constEnd())
            out += QStringLiteral("（") + *aid + QStringLiteral("）");
        i += n;
    }
    return out;
}

QString fmtChars(int n)
{
    if (n < 10000)
        return QString::number(n);
    // The value keeps one decimal place, so 99999 gives 9.9999, which rounds to "10.0萬".
    return QString::number(n / 10000.0, 'f', 1) + QStringLiteral("萬");
}

SpeedTip splitSpeedTip(const QString &tip)
{
    // For example, "a||c" gives head "a", empty ends and tip "👉 c". Any parts after the third are
    // ignored.
    const QStringList parts = tip.split(QLatin1Char('|'));
    SpeedTip s;
    if (!parts.isEmpty() && !parts.at(0).isEmpty())
        s.head = parts.at(0);
    if (parts.size() >= 2 && !parts.at(1).isEmpty())
        s.ends = parts.at(1);
    if (parts.size() >= 3 && !parts.at(2).isEmpty())
        s.tip = QStringLiteral("👉 ") + parts.at(2);
    return s;
}

} // namespace quorvel
