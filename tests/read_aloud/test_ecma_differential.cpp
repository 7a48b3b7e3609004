// The pipeline against outputs an ECMAScript engine computed for the same
// inputs (ecma_reference.mjs writes them). Any difference is a fault here.
#include "read_aloud/speech_text.h"
#include "read_aloud/speech_text_internal.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <random>

using namespace quorvel;

namespace {

// Reads the reference outputs from the path in QUORVEL_ECMA_EXPECTED. A file that cannot be
// opened, or that does not parse to a JSON object, gives an empty object, so the size assertions
// in the tests below report the fixture as missing instead of passing on zero records.
QJsonObject expected()
{
    QFile f(QStringLiteral(QUORVEL_ECMA_EXPECTED));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// A value that is not an array gives an empty list, and a non-string element becomes an empty
// string, so a malformed expected list shows up as a mismatch rather than a crash.
QStringList strings(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &e : v.toArray())
        out.append(e.toString());
    return out;
}

// Code units in hex, so a mismatch in invisible or astral text is readable.
std::string units(const QString &s)
{
    std::string out;
    for (const QChar c : s)
        out += QStringLiteral("%1 ").arg(int(c.unicode()), 4, 16, QLatin1Char('0')).toStdString();
    return out;
}

// Each string's units are closed by "| ", so {"ab"} prints as "[0061 0062 | ]" and an empty string
// inside the list stays visible as a bare "| ".
std::string units(const QStringList &l)
{
    std::string out = "[";
    for (const QString &s : l)
        out += units(s) + "| ";
    return out + "]";
}

} // namespace

// Each record holds one input line and the reference engine's cleaned line, verse expansion and
// split. All three must agree at once. Every mismatch is counted, but only the first ten are
// printed.
TEST(EcmaDifferential, LinesMatchTheReferenceEngine)
{
    const QJsonObject root = expected();
    const QJsonArray lines = root.value(QStringLiteral("lines")).toArray();
    ASSERT_GT(lines.size(), 1000) << "fixture missing or unreadable";
    int failures = 0;
    // Counts surrogate code units rather than characters, so both halves of a pair count and 100
    // units means about 50 astral characters.
    qsizetype astral = 0;
    for (const QJsonValue &v : lines) {
        const QJsonObject r = v.toObject();
        const QString in = r.value(QStringLiteral("in")).toString();
        for (const QChar c : in)
            astral += c.isSurrogate() ? 1 : 0;
        const QString clean = _cleanLine(in);
        const QString verse = _expandVerseRefs(in);
        const QStringList split = splitForSpeech(in);
        const bool ok = clean == r.value(QStringLiteral("clean")).toString()
            && verse == r.value(QStringLiteral("verse")).toString()
            && split == strings(r.value(QStringLiteral("split")));
        // The pre-increment runs only when the record failed, so failures counts mismatches while
        // the <= 10 test only limits how many are printed.
        if (!ok && ++failures <= 10) {
            ADD_FAILURE() << "input " << units(in) << "\n clean " << units(clean) << "\n  want "
                          << units(r.value(QStringLiteral("clean")).toString()) << "\n verse " << units(verse)
                          << "\n  want " << units(r.value(QStringLiteral("verse")).toString()) << "\n split "
                          << units(split) << "\n  want " << units(strings(r.value(QStringLiteral("split"))));
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(astral, 100) << "the corpus is meant to exercise surrogates";
}

// Runs whole documents through buildSpeechText and planChunks. A record fails if either output
// differs from the reference, and at most five failures are printed.
TEST(EcmaDifferential, DocumentsMatchTheReferenceEngine)
{
    const QJsonArray docs = expected().value(QStringLiteral("docs")).toArray();
    ASSERT_GT(docs.size(), 50) << "fixture missing or unreadable";
    int failures = 0;
    for (const QJsonValue &v : docs) {
        const QJsonObject r = v.toObject();
        const QString in = r.value(QStringLiteral("in")).toString();
        const QString text = buildSpeechText(in);
        const QStringList chunks = planChunks(in);
        if ((text != r.value(QStringLiteral("text")).toString() || chunks != strings(r.value(QStringLiteral("chunks"))))
            && ++failures <= 5)
            ADD_FAILURE() << "input " << units(in) << "\n text " << units(text) << "\n want "
                          << units(r.value(QStringLiteral("text")).toString());
    }
    EXPECT_EQ(failures, 0);
}

// The line patterns that the pipeline matches by hand, against the patterns
// themselves on generated lines made of the units they care about (white
// space of both sets, rule signs, pipes, stars, hashes, digits, brackets,
// terminators, a surrogate pair), some long enough for a label's limit.
namespace {

// Makes 0 to 89 picks. 3 % are the surrogate pair, 7 % are runs of 0 to 69 copies of one unit, and
// the rest are single units. A run can push a line well past 89 units, which reaches the label
// length limit.
QString generatedLine(std::mt19937 &rng)
{
    static const QString alphabet = QString::fromUtf8(
        "─━═_=－—-·?>|:*#【】。！？；，、：,.!?;:…）”』」0123456789字甲 \t\u3000\u00a0\u0085\u2028\n");
    static const QString pair = QString::fromUtf8("😀");
    const int len = int(rng() % 90);
    QString s;
    for (int i = 0; i < len; ++i) {
        const unsigned r = rng() % 100;
        if (r < 3)
            s += pair;
        else if (r < 10)  // runs of one unit: long label bodies, rule runs
            s += QString(qsizetype(rng() % 70), alphabet[qsizetype(rng() % alphabet.size())]);
        else
            s += alphabet[qsizetype(rng() % alphabet.size())];
    }
    return s;
}

// The patterns passed here are anchored with ^, so the match end is the length of the matched
// prefix, and no match gives 0, which matches the hand scanners' convention.
qsizetype prefixMatch(const EcmaRegex &re, const QString &s)
{
    EcmaRegex::Match m;
    return re.exec(s, 0, m) ? m.end() : 0;
}

} // namespace

// The fixed seed replays the same 40000 lines on every run. The loop stops early once ten failures
// have been reported.
TEST(EcmaDifferential, HandScannersMatchTheirPatterns)
{
    const EcmaRegex bold(uR"(\*\*([^*]+)\*\*)");
    const EcmaRegex heading(uR"(^#{1,6}\s*)");
    const EcmaRegex bullet(uR"(^[-*]\s+)");
    const EcmaRegex item(uR"(^\d+\.\s+)");
    const EcmaRegex sentence(uR"([^。！？；\n]+[。！？；]*)");
    std::mt19937 rng(2026);
    int failures = 0;
    int tableRules = 0;
    int labels = 0;
    for (int i = 0; i < 40000 && failures < 10; ++i) {
        QString s = generatedLine(rng);
        // Put the shapes the patterns want in front often enough to matter.
        switch (i % 8) {
        case 0: s = QChar(u'|') + s + QChar(u'|'); break;
        case 1: s = QStringLiteral("**") + s; break;
        // Writes 0 to 7 hashes. With 7 hashes, ^#{1,6}\s* takes six and \s* matches nothing before
        // the seventh, so the expected prefix length is 6.
        case 2: s = QString(qsizetype(rng() % 8), u'#') + s; break;
        case 3: s = QString::number(rng() % 100) + u'.' + s; break;
        case 4: s = QChar(u'【') + s; break;
        case 5: {  // mostly a table rule, with now and then a unit that spoils it
            static const QString rule = QString::fromUtf8(" :-|\t\u3000\u0085:-|");
            QString mid;
            for (int k = int(rng() % 12); k >= 0; --k)
                mid += rule[qsizetype(rng() % rule.size())];
            // rule.left(0 or 1) adds either nothing or a single leading or trailing space around
            // the piped middle.
            s = rule.left(qsizetype(rng() % 2)) + QChar(u'|') + mid + QChar(u'|') + rule.left(qsizetype(rng() % 2));
            break;
        }
        default: break;
        }
        const auto fail = [&](const char *what) {
            ++failures;
            ADD_FAILURE() << what << " differs on " << units(s);
        };
        if (isRuleLine(s) != _ruleLineRe().test(s))
            fail("rule line");
        const bool table = _tableRuleRe().test(s);
        tableRules += table;
        if (isTableRule(s) != table)
            fail("table rule");
        // The replacement keeps only group 1, so "**ab**c" becomes "abc", while a "**" that is
        // never closed is left in place.
        if (unbold(s) != bold.replaceAll(s, [](const EcmaRegex::Match &m, QString &out) { out += m.group(1); }))
            fail("bold");
        if (headingMarkLength(s) != prefixMatch(heading, s))
            fail("heading mark");
        if (bulletLength(s) != prefixMatch(bullet, s))
            fail("bullet");
        if (itemNumberLength(s) != prefixMatch(item, s))
            fail("item number");
        const QString unlabelled = _labelRe().removeAll(s);
        // Counts the lines where the reference removal changed something; the check at the end
        // needs more than 200 of these.
        labels += unlabelled != s;
        if (removeLabels(s) != unlabelled)
            fail("labels");
        if (endsInPunct(s) != _endPunctRe().test(s))
            fail("end punctuation");
        EcmaRegex::Match m;
        qsizetype from = 0;
        // Walks through consecutive sentence matches. Each match is at least one unit long, so e >
        // from and the walk ends. A negative b from nextSentence means no match was found.
        for (;;) {
            const bool found = from <= s.size() && sentence.exec(s, from, m);
            const auto [b, e] = nextSentence(s, from);
            if (found != (b >= 0) || (found && (b != m.start() || e != m.end()))) {
                fail("sentence");
                break;
            }
            if (!found)
                break;
            // The next search starts where the agreed match ended.
            from = e;
        }
    }
    EXPECT_EQ(failures, 0);
    // The generator reaches both outcomes of the rarer patterns.
    EXPECT_GT(tableRules, 500);
    EXPECT_GT(labels, 200);
}
