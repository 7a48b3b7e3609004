// The pipeline against outputs an ECMAScript engine computed for the same
// inputs (ecma_reference.mjs writes them). Any difference is a fault here.
#include "read_aloud/speech_text.h"
#include "read_aloud/speech_text_internal.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace quorvel;

namespace {

QJsonObject expected()
{
    QFile f(QStringLiteral(QUORVEL_ECMA_EXPECTED));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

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

std::string units(const QStringList &l)
{
    std::string out = "[";
    for (const QString &s : l)
        out += units(s) + "| ";
    return out + "]";
}

} // namespace

TEST(EcmaDifferential, LinesMatchTheReferenceEngine)
{
    const QJsonObject root = expected();
    const QJsonArray lines = root.value(QStringLiteral("lines")).toArray();
    ASSERT_GT(lines.size(), 1000) << "fixture missing or unreadable";
    int failures = 0;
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
