// quorvel-cli assessment-report, as support staff run it on a stored record.

#include "cli_run.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using quorvel::clitest::CliRun;

// Every run gets the assessment-report subcommand in front of the given arguments.
CliRun report(const QStringList &args)
{
    return quorvel::clitest::runCli(QStringList{QStringLiteral("assessment-report")} + args);
}

// An unreadable file gives an empty array, so a missing fixture shows up as a mismatch, not a
// crash.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QUORVEL_FIXTURES is a string-literal macro joined to the subdirectory at compile time.
const QString kFixtures = QStringLiteral(QUORVEL_FIXTURES "/quotient/");

} // namespace

// A good record must exit with 0, write nothing to stderr and print exactly the stored report
// text.
TEST(AssessmentReportCli, PrintsTheReportByteForByte)
{
    const CliRun r = report({kFixtures + QStringLiteral("record.json")});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    EXPECT_EQ(r.out, readAll(kFixtures + QStringLiteral("report.txt")));
}

TEST(AssessmentReportCli, MalformedRecordsAndBadArguments)
{
    QTemporaryDir dir;
    const auto write = [&](const char *name, const QByteArray &data) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    };
    // Each file is paired with the text stderr must contain: truncated JSON, a record without
    // scores, an answer with option 5 and empty scores, and a path that was never written.
    const struct {
        QString file;
        const char *message;
    } malformed[] = {
        {write("broken.json", "{\"id\": "), "not valid JSON"},
        {write("noscores.json", R"({"id":"x","ageGroup":"幼兒","version":"parent","answers":{},)"
                                R"("completedAt":"2026-12-15T10:00:00.000"})"),
         "member \"scores\" is missing"},
        {write("badoption.json", R"({"id":"x","ageGroup":"幼兒","version":"parent","answers":{"1":5},)"
                                 R"("completedAt":"2026-12-15T10:00:00.000","scores":[]})"),
         "the report cannot be built"},
        {dir.filePath(QStringLiteral("missing.json")), "cannot read the file"},
    };
    // Every malformed record must exit with 1 and print nothing to stdout.
    for (const auto &m : malformed) {
        const CliRun r = report({m.file});
        EXPECT_EQ(r.code, 1) << m.message;
        EXPECT_TRUE(r.out.isEmpty()) << m.message;
        EXPECT_TRUE(r.err.contains(m.message)) << r.err.constData();
    }
    // No file, two files, or an option in place of a file are usage errors: exit 2 with the usage
    // line.
    for (const QStringList &args : {QStringList{}, QStringList{"a.json", "b.json"}, QStringList{"--json"}}) {
        const CliRun r = report(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains("usage: quorvel-cli assessment-report FILE")) << r.err.constData();
    }
}
