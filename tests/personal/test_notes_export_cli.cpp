// quorvel-cli notes-export: the export text for a records file, compared with
// the checked-in text, and its exit codes.
#include "cli_run.h"
#include "local_zone.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel::clitest;
using namespace quorvel::testing;

namespace {

// QUORVEL_FIXTURES is a string literal joined to "/personal" by adjacent-literal concatenation, so
// each test appends the records file, the course assets folder or the expected text under this one
// folder.
const QString kDir = QStringLiteral(QUORVEL_FIXTURES "/personal");

// An unopenable file yields an empty array, so callers treat empty as missing.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(NotesExportCli, TheFixtureRecordsGiveTheCheckedInText)
{
    // LocalZone pins the local time zone while the test runs, so the zone-less --now value and any
    // times written into the export are the same on every machine.
    LocalZone zone("Asia/Shanghai");
    const CliRun r = runCli({"notes-export", kDir + "/records.json", "--assets", kDir + "/course", "--now",
                             "2025-01-05T09:07"});
    // On a non-zero exit the streamed stderr shows why the command failed.
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray want = fileBytes(kDir + "/expected_export.txt");
    // Without this check, a missing expected file and an empty stdout would compare equal and
    // pass.
    ASSERT_FALSE(want.isEmpty());
    // Comparing as std::string makes a mismatch print both texts in full.
    EXPECT_EQ(r.out.toStdString(), want.toStdString());
}

TEST(NotesExportCli, NoRecordsGiveBothEmptyLines)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("empty.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // "{}" is an object with neither notes nor punches; the exit-code table below expects a
    // top-level "[]" to be refused instead.
    f.write("{}");
    f.close();
    // No --now is passed, because the two placeholder lines checked below do not depend on the
    // clock.
    const CliRun r = runCli({"notes-export", path, "--assets", kDir + "/course"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString out = QString::fromUtf8(r.out);
    EXPECT_TRUE(out.contains(QStringLiteral("（還沒有寫過筆記）\n")));
    EXPECT_TRUE(out.contains(QStringLiteral("（還沒有打卡記錄）\n")));
}

TEST(NotesExportCli, ExitCodes)
{
    QTemporaryDir tmp;
    // Returns the path so a row can name a file created while the table is built; f closes when it
    // leaves scope, before runCli reads the file.
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(tmp.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return tmp.filePath(name);
    };
    const QString good = kDir + "/records.json";
    const QString course = kDir + "/course";
    struct Row {
        QStringList args;
        int code;
        const char *says;  // part of stderr
    };
    // Exit code 2 covers bad command lines and unreadable or malformed records, with stderr naming
    // the path or the offending key such as notes.s1-w1; code 1 appears only when the course
    // assets fail to load.
    const std::vector<Row> table{
        {{"notes-export"}, 2, "usage"},
        {{"notes-export", good, good, "--assets", course}, 2, "usage"},
        {{"notes-export", good, "--assets"}, 2, "--assets needs a value"},
        {{"notes-export", good, "--now", "2025-01-05 09:07", "--assets", course}, 2, "YYYY-MM-DDTHH:MM"},
        {{"notes-export", good, "--now", "2025-13-05T09:07", "--assets", course}, 2, "YYYY-MM-DDTHH:MM"},
        {{"notes-export", good, "--json"}, 2, "unknown option"},
        {{"notes-export", tmp.filePath("absent.json"), "--assets", course}, 2, "absent.json"},
        {{"notes-export", write("broken.json", "{\"notes\": {"), "--assets", course}, 2, "broken.json"},
        {{"notes-export", write("list.json", "[]"), "--assets", course}, 2, "object"},
        {{"notes-export", write("note.json", R"({"notes": {"s1-w1": 3}})"), "--assets", course}, 2, "notes.s1-w1"},
        {{"notes-export", write("punch.json", R"({"punches": {"punch_s1-1": {}}})"), "--assets", course}, 2,
         "punches.punch_s1-1"},
        {{"notes-export", good, "--assets", tmp.filePath("no-course")}, 1, "數據加載失敗："},
    };
    for (const Row &row : table) {
        const CliRun r = runCli(row.args);
        EXPECT_EQ(r.code, row.code) << row.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(QString::fromUtf8(row.says))) << r.err.toStdString();
        // Every failing run must leave stdout empty, so no partial export is printed before the
        // error.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

} // namespace
