// quorvel-cli search, run as a course editor runs it.

#include "content/content.h"
#include "platform/platform.h"
#include "records/course_search.h"

#include "cli_run.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using namespace quorvel;

namespace {

using quorvel::clitest::CliRun;

// Prepends the "search" subcommand, so each test passes only the query and options. The returned
// CliRun carries the exit code and the raw stdout and stderr bytes.
CliRun search(const QStringList &args)
{
    return quorvel::clitest::runCli(QStringList{QStringLiteral("search")} + args);
}

// Both course roots come from build-time macros. kFixture is the "course" directory under the
// fixture root, so fixture expectations below depend on that small course and not on the shipped
// one.
const QString kShipped = QStringLiteral(QUORVEL_SHIPPED_ASSETS);
const QString kFixture = QStringLiteral(QUORVEL_FIXTURES "/course");

} // namespace

TEST(SearchCli, PrintsTheHitsOfTheShippedCourseInOrder)
{
    const CliRun r = search({QStringLiteral("共情"), QStringLiteral("--assets"), kShipped});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    // This checks the raw byte prefix, so the printed member order (season, then week) and the ":
    // " spacing are part of the contract. The JSON reparse below cannot see either.
    EXPECT_TRUE(r.out.startsWith(R"([{"season": "s1", "week": )")) << r.out.constData();

    QJsonParseError error;
    const QJsonArray hits = QJsonDocument::fromJson(r.out, &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.constData();

    // The same hits the program finds, member by member.
    const Library lib = loadLibrary(*makeDirAssets(kShipped));
    CourseSearch finder;
    const auto expected = finder.search(lib, QStringLiteral("共情"));
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(hits.size(), qsizetype(expected.size()));
    for (qsizetype i = 0; i < hits.size(); ++i) {
        const QJsonObject h = hits[i].toObject();
        // QJsonObject::keys returns keys sorted, so this pins the member set to exactly these
        // three, not their printed order.
        EXPECT_EQ(h.keys(), (QStringList{"season", "snippet", "week"}));
        EXPECT_EQ(h["season"].toString(), expected[size_t(i)].s);
        EXPECT_EQ(h["week"].toInt(), expected[size_t(i)].w);
        EXPECT_EQ(h["snippet"].toString(), expected[size_t(i)].snip);
    }
}

TEST(SearchCli, FixtureHitsNoHitsAndBlankQuery)
{
    struct Case {
        QString query;
        QByteArray out;
    };
    // Each expected value is the whole stdout, trailing newline included. A query with no hits, or
    // one that is only blanks, still exits 0 and prints an empty array.
    const Case cases[] = {
        // Week 1 of s1 has the word in its slides; week 2 is missing.
        {QStringLiteral("氧氣"), R"([{"season": "s1", "week": 1, "snippet": "第一季 第1周 先照顧自己 先照顧自己 ## 為什麼 - 氧氣面罩原則 7 請先分享 深度學習稿"}])"
                                 "\n"},
        {QStringLiteral("沒有這個詞"), "[]\n"},
        {QStringLiteral("   "), "[]\n"},
        {QStringLiteral("--"), "[]\n"},
    };
    for (const Case &c : cases) {
        // A literal "--" query can only be passed after the end-of-options marker. Otherwise the
        // parser would take it as that marker and see no query at all.
        const QStringList args = c.query == QLatin1String("--")
                                     ? QStringList{"--assets", kFixture, "--", "--"}
                                     : QStringList{c.query, "--assets", kFixture};
        const CliRun r = search(args);
        EXPECT_EQ(r.code, 0) << c.query.toStdString() << r.err.constData();
        EXPECT_EQ(r.out, c.out) << c.query.toStdString();
    }
}

TEST(SearchCli, BadArgumentsAndABrokenCourse)
{
    // Each list is malformed: no query, two queries, an option the command rejects, and "--assets"
    // with no value after it. Each must fail with code 2, leaving stdout empty and a message on
    // stderr.
    for (const QStringList &args : {QStringList{}, QStringList{"a", "b"}, QStringList{"a", "--json"},
                                    QStringList{"a", "--assets"}}) {
        const CliRun r = search(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(r.err.isEmpty());
    }

    // A course directory whose season file is not valid JSON. A load failure must exit 1, which
    // keeps it apart from usage errors (2), and print nothing on stdout.
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("data"));
    QFile f(dir.filePath("data/s1.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    f.close();
    const CliRun r = search({QStringLiteral("共情"), QStringLiteral("--assets"), dir.path()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(QString::fromUtf8(r.err).startsWith(QStringLiteral("數據加載失敗："))) << r.err.constData();
}
