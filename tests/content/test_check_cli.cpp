// quorvel-cli check, run as an author runs it after assembling the course.

#include "content/content.h"
#include "platform/platform.h"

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

// Every call runs the check subcommand with the given arguments and no standard input.
CliRun check(const QStringList &args)
{
    return quorvel::clitest::runCli(QStringList{QStringLiteral("check")} + args);
}

// Path to the course as shipped, fixed at build time.
const QString kShipped = QStringLiteral(QUORVEL_SHIPPED_ASSETS);

// Creates the parent directories first, since cases write into data/ under a fresh temporary
// directory; ASSERT_TRUE in a void helper only returns from the helper, so a failed open does not
// stop the calling test.
void write(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

TEST(CheckCli, JsonSummaryOfTheShippedCourse)
{
    const CliRun r = check({QStringLiteral("--json"), QStringLiteral("--assets"), kShipped});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    // QJsonObject::keys() sorts, so the key check below proves only which keys exist; this prefix
    // is what shows the raw output puts seasons first, with id first in each season and a space
    // after each colon.
    EXPECT_TRUE(r.out.startsWith(R"({"seasons": [{"id": "s1", )")) << r.out.constData();

    QJsonParseError error;
    const QJsonObject top = QJsonDocument::fromJson(r.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.constData();
    EXPECT_EQ(top.keys(), (QStringList{"annotatedCharacters", "scenes", "seasons"}));

    // The figures agree with what the program itself loads.
    const auto assets = makeDirAssets(kShipped);
    const Library lib = loadLibrary(*assets);
    const QJsonArray seasons = top["seasons"].toArray();
    ASSERT_EQ(seasons.size(), 2);
    // Lessons per season in the shipped course; every lesson is also expected to be usable.
    const int lessons[] = {48, 49};
    int adapted = 0;
    for (int i = 0; i < 2; ++i) {
        const QJsonObject s = seasons[i].toObject();
        EXPECT_EQ(s.keys(), (QStringList{"adapted", "id", "slides", "usable", "weeks"}));
        EXPECT_EQ(s["id"].toString(), lib.seasons[i].id);
        EXPECT_EQ(s["weeks"].toInt(), lessons[i]);
        EXPECT_EQ(s["usable"].toInt(), lessons[i]);
        int slides = 0;
        // The slide count is recomputed from the loaded weeks, so the summary must agree with what
        // loadLibrary produces.
        for (const Week &w : lib.seasons[i].weeks)
            slides += int(w.slides.size());
        EXPECT_EQ(s["slides"].toInt(), slides);
        adapted += s["adapted"].toInt();
    }
    // Only lower bounds for adapted lessons and scenes, so added content keeps the test passing;
    // the scene count must still match the loaded library exactly.
    EXPECT_GE(adapted, 80);
    EXPECT_GE(top["scenes"].toInt(), 80);
    EXPECT_EQ(top["scenes"].toInt(), int(lib.scenes.size()));
    EXPECT_EQ(top["annotatedCharacters"].toInt(), Phonetics::load(*assets).entryCount());
    EXPECT_GT(top["annotatedCharacters"].toInt(), 0);
}

TEST(CheckCli, TextSummaryNamesBothSeasons)
{
    // Without --json the summary is text, one line per season beginning with its id and name.
    const CliRun r = check({QStringLiteral("--assets"), kShipped});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    const QString out = QString::fromUtf8(r.out);
    EXPECT_TRUE(out.contains(QStringLiteral("s1 第一季 · 安頓與連結: 48 lessons, 48 usable, "))) << r.out.constData();
    EXPECT_TRUE(out.contains(QStringLiteral("s2 第二季 · 家的系統: 49 lessons, 49 usable, "))) << r.out.constData();
}

// A course that fails to load gives exit code 1, nothing on standard output, and a message on
// standard error naming file and path, in both text and --json mode.
TEST(CheckCli, BrokenCourseExitsWithOneAndSaysWhere)
{
    const QByteArray good = R"({"id":"s2","name":"n","weeks":[{"week":1,"weekEnd":1}]})";
    const struct {
        const char *s1;  // nullptr: no s1.json at all
        const char *expected;
    } cases[] = {
        {R"({"id":"s1","name":"n","weeks":[{"week":1}]})", "s1.json: weeks[0].weekEnd: required number missing"},
        {R"({"id":"s1","name":"n","weeks":[{"week":1,"weekEnd":1,"slides":[{"paras":["x"]}]}]})",
         "s1.json: weeks[0].slides[0].n: required integer missing"},
        // A broken s1.json falls back to season1.json, which is absent here:
        // the error says what is wrong with the file that is there.
        {"{\"id\": \"s1\",", "s1.json: invalid JSON (parse error at line 1, column 13: "},
        {nullptr, "season1.json: file missing"},
    };
    // In the truncated case, {"id": "s1", is twelve characters, so the parse error sits at column
    // 13, just past the end; with no s1.json at all the error names the fallback season1.json.
    for (const auto &c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        if (c.s1)
            write(dir.filePath(QStringLiteral("data/s1.json")), c.s1);
        write(dir.filePath(QStringLiteral("data/s2.json")), good);
        // Each broken course is checked once as text and once with --json, and the failure must
        // read the same in both.
        for (const QStringList &extra : {QStringList{}, QStringList{QStringLiteral("--json")}}) {
            const CliRun r = check(QStringList{QStringLiteral("--assets"), dir.path()} + extra);
            EXPECT_EQ(r.code, 1) << c.expected;
            EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
            const QString err = QString::fromUtf8(r.err);
            EXPECT_TRUE(err.startsWith(QStringLiteral("數據加載失敗："))) << r.err.constData();
            EXPECT_TRUE(err.contains(QString::fromUtf8(c.expected))) << r.err.constData();
        }
    }
}

// An argument the command does not know gives exit code 2, distinct from the 1 used for a broken
// course.
TEST(CheckCli, UnknownArgumentIsAUsageError)
{
    const CliRun r = check({QStringLiteral("--assets"), kShipped, QStringLiteral("--verbose")});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains("unexpected argument --verbose")) << r.err.constData();
}

// What the program reads leniently (it drops a fraction, does without a
// broken scene list or annotation table, lets a repeated member win) is an
// error for an author, naming file and path.
TEST(CheckCli, WhatTheProgramToleratesIsAnErrorForAnAuthor)
{
    const QByteArray s1 = R"({"id":"s1","name":"n","weeks":[{"week":1,"weekEnd":1}]})";
    const QByteArray s2 = R"({"id":"s2","name":"n","weeks":[{"week":1,"weekEnd":1}]})";
    // 100000 nested arrays, far past the 64-level limit the loader enforces; for these cases only
    // the start of the path is checked.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    const struct {
        const char *file;
        QByteArray text;
        const char *expected;
    } cases[] = {
        {"s1.json", R"({"id":"s1","name":"n","weeks":[{"week":1,"weekEnd":1,"week":2}]})",
         "s1.json: weeks[0].week: member given more than once"},
        {"s1.json", R"({"id":"s1","name":"n","weeks":[{"week":1.5,"weekEnd":1}]})",
         "s1.json: weeks[0].week: whole number expected (1.5)"},
        {"s1.json", R"({"id":"s1","name":"n","weeks":[{"week":1e19,"weekEnd":1}]})",
         "s1.json: weeks[0].week: integer out of range (10000000000000000000)"},
        {"s1.json", R"({"id":"s1","name":"n","weeks":[{"week":3000000000,"weekEnd":1}]})",
         "s1.json: weeks[0].week: integer out of range (3000000000)"},
        {"s1.json", R"({"id":"s1","name":"n","weeks":[{"week":1,"weekEnd":1,"slides":[{"n":-1e300}]}]})",
         "s1.json: weeks[0].slides[0].n: integer out of range (-1e+300)"},
        {"scenes.json", R"({"scenes":[{"week":2.5}]})", "scenes.json: scenes[0].week: whole number expected (2.5)"},
        {"scenes.json", "{\"scenes\":[" + deep + "]}", "scenes.json: scenes[0]"},
        {"scenes.json", R"({"scenes":[],"scenes":[]})", "scenes.json: scenes: member given more than once"},
        {"phonetics.json", "{\"s1\":{\"1\":{\"hard\":" + deep + "}}}", "phonetics.json: s1.1.hard"},
        {"phonetics.json", R"({"s1":{"1":{"hard":[]}}})", "phonetics.json: s1.1.hard: object expected"},
        {"phonetics.json", R"({"s1":{"1":{"hard":{"字":"zi"},"hard":{}}}})", "phonetics.json: s1.1.hard: member given more than once"},
    };
    // Out-of-range values are echoed in the message: 1e19 as its full digits, -1e300 in exponent
    // form, and 3000000000 because it exceeds the 32-bit integer range.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        QTemporaryDir dir;
        write(dir.filePath(QStringLiteral("data/s1.json")), s1);
        write(dir.filePath(QStringLiteral("data/s2.json")), s2);
        // Written last, so an s1.json case replaces the valid s1 written just above and the
        // failure comes from that file alone.
        write(dir.filePath(QStringLiteral("data/") + QString::fromLatin1(c.file)), c.text);
        const CliRun r = check({QStringLiteral("--assets"), dir.path()});
        EXPECT_EQ(r.code, 1) << r.out.constData();
        const QString err = QString::fromUtf8(r.err);
        EXPECT_TRUE(err.startsWith(QStringLiteral("數據加載失敗："))) << r.err.constData();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.expected))) << r.err.constData();
    }
}
