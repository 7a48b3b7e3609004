// The export text and its pieces: file name, time stamps, lesson order, the
// punch key's lesson, and the text for records of every shape.
#include "local_zone.h"
#include "personal/local_backup.h"
#include "records/weekly_logic.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::testing;

namespace {

using Json = nlohmann::ordered_json;

// Builds a wall-clock time in the process's local zone, which the tests pin with LocalZone first.
QDateTime local(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

TEST(LocalBackup, TwoDigits)
{
    // Only single non-negative digits are padded. Wider numbers and negatives come out as plain
    // decimals.
    const std::vector<std::pair<qint64, const char *>> table{{0, "00"}, {7, "07"}, {12, "12"}, {123, "123"}, {-5, "-5"}};
    for (const auto &[n, want] : table)
        EXPECT_EQ(twoDigits(n), QString::fromLatin1(want)) << n;
}

TEST(LocalBackup, StampsAndFileNamesAreLocalTime)
{
    // Stamps and file names use local time, so the zone is pinned for this test and restored when
    // the scope exits.
    LocalZone zone("Asia/Shanghai");
    struct Row {
        QDateTime t;
        const char *stamp;
        const char *file;
    };
    const std::vector<Row> table{
        {local(2025, 1, 5, 9, 7), "2025-01-05 09:07", "澄禾-我的記錄-20250105-0907.txt"},
        {local(2026, 12, 31, 23, 59), "2026-12-31 23:59", "澄禾-我的記錄-20261231-2359.txt"},
        {local(999, 3, 4, 0, 0), "999-03-04 00:00", "澄禾-我的記錄-9990304-0000.txt"},
        // A UTC time is shown in the local zone: 2025-01-05 01:07Z is 09:07 in Shanghai.
        {QDateTime(QDate(2025, 1, 5), QTime(1, 7), Qt::UTC), "2025-01-05 09:07", "澄禾-我的記錄-20250105-0907.txt"},
    };
    // Years below 1000 are not padded to four digits, as the third row shows.
    for (const Row &r : table) {
        EXPECT_EQ(fmtStamp(r.t), QString::fromUtf8(r.stamp));
        EXPECT_EQ(backupFileName(r.t), QString::fromUtf8(r.file));
    }
    // The overload that takes epoch milliseconds gives the same stamp as the UTC row.
    EXPECT_EQ(fmtStamp(qint64(1736039220000)), QStringLiteral("2025-01-05 09:07"));
}

TEST(LocalBackup, LessonSortKey)
{
    // s2 adds 1000 to the week number, so s2-w3 gives 1003 and s2-w-2 gives 998. s1 and s3 add
    // nothing. A missing season or week gives 0, and a non-numeric week counts as 0.
    const std::vector<std::pair<const char *, int>> table{
        {"s2-w3", 1003}, {"s1-w48", 48}, {"s1-w1", 1}, {"nokey", 0}, {"-w5", 0}, {"s2-wx", 1000},
        {"s3-w7", 7},    {"s1-w", 0},    {"s2-w-2", 998},
    };
    for (const auto &[key, want] : table)
        EXPECT_EQ(lessonSortKey(QString::fromLatin1(key)), want) << key;
}

TEST(LocalBackup, PunchKeyToLessonKey)
{
    // A key of the form punch_<lesson>-<n> becomes <lesson>-w<n>. Keys without the exact lowercase
    // prefix pass unchanged, and a key with no hyphen after the prefix only loses the prefix. Only
    // the first hyphen gets the w, and an empty week keeps a bare trailing hyphen.
    const std::vector<std::pair<const char *, const char *>> table{
        {"punch_s2-17", "s2-w17"}, {"punch_s1-", "s1-"}, {"s1-w3", "s1-w3"}, {"punch_s1", "s1"},
        {"punch_s1-3-4", "s1-w3-4"}, {"punch_", ""}, {"Punch_s1-3", "Punch_s1-3"},
    };
    for (const auto &[key, want] : table)
        EXPECT_EQ(punchKeyToLessonKey(QString::fromLatin1(key)), QString::fromLatin1(want)) << key;
}

// Wraps the lesson key so the text shows which key each title was looked up for.
QString titleOf(const QString &k)
{
    return QStringLiteral("T(") + k + QLatin1Char(')');
}

TEST(LocalBackup, NothingWrittenStillGivesAWholeText)
{
    LocalZone zone("Asia/Shanghai");
    // With no notes and no punches, the text still has the full header, both section headings with
    // zero counts and their empty-state lines, and the footer.
    const QString text = buildBackupText({}, local(2025, 1, 5, 9, 7), [](const QString &) { return QStringList(); }, {},
                                         titleOf);
    // The separator is 32 U+2500 box-drawing characters.
    const QString sep(32, QChar(0x2500));
    const QString want = QStringLiteral("澄禾 · 我的記錄（本機導出）\n導出時間：2025-01-05 09:07\n") + sep
        + QStringLiteral("\n只在這臺設備 · 不會自動同步\n"
                         "你寫的實踐筆記和 7 天打卡只保存在這臺設備，不會上傳，也不會自動同步到別的設備。要不要導出一份自己留存，由你自己決定。\n"
                         "這份文件由你主動導出，供你自己留存；本 App 不提供雲端恢復或一鍵換機。\n")
        + sep
        + QStringLiteral("\n\n一、實踐筆記（0 條）\n（還沒有寫過筆記）\n\n二、7 天打卡（0 課 / 0 天）\n（還沒有打卡記錄）\n\n") + sep
        + QStringLiteral("\n（以上都是你自己寫下的內容；文件裏沒有任何賬號資料或設備標識。）\n");
    EXPECT_EQ(text, want);
}

TEST(LocalBackup, BlankNotesAndEmptyPunchListsAreNotCounted)
{
    OrderedMap<QString> notes;
    // Whitespace-only notes, including an ideographic space, are not counted, and a punch key with
    // no records counts as no lesson.
    notes.set(QStringLiteral("s1-w1"), QStringLiteral(" \n\t "));
    notes.set(QStringLiteral("s1-w2"), QStringLiteral("\u3000"));
    PunchRecords punches;
    punches.set(QStringLiteral("punch_s1-2"), {});
    const QString text =
        buildBackupText(notes, QDateTime::currentDateTime(), [](const QString &) { return QStringList(); }, punches, titleOf);
    EXPECT_TRUE(text.contains(QStringLiteral("一、實踐筆記（0 條）\n（還沒有寫過筆記）\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("二、7 天打卡（0 課 / 0 天）\n（還沒有打卡記錄）\n")));
}

TEST(LocalBackup, FourPromptsWithTwoAnswers)
{
    const QStringList prompts{"甲", "乙", "丙", "丁"};
    // Answers are trimmed and matched to prompts by position. Prompts beyond the last answer get
    // the not-filled mark.
    const std::vector<Json> records{Json{{"d", 1}, {"a", {" 一 ", "二"}}}};
    const auto days = punchDayTexts(records, prompts);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].heading, QStringLiteral("第 1 天"));
    EXPECT_EQ(days[0].answers, (QStringList{"甲：一", "乙：二", "丙：（未填）", "丁：（未填）"}));
}

TEST(LocalBackup, RecordsOfEveryShapeAreReadAndOrderedByDay)
{
    LocalZone zone("Asia/Shanghai");
    const QStringList prompts{"問"};
    // A missing or non-numeric d counts as day 0 and the record is kept. A missing or non-list a
    // leaves every prompt unfilled, and answers beyond the prompts are dropped. ts is shown only
    // when it is numeric, whether integer or floating.
    const std::vector<Json> records{
        Json{{"d", 3}, {"a", {"三", "多餘"}}, {"ts", 1736039220000}},
        Json{{"a", {"沒有日子"}}},
        Json{{"d", 2}},
        Json{{"d", 1}, {"a", {"  "}}, {"ts", 1735866000000.0}},
        Json{{"d", "4"}, {"a", "不是列表"}, {"ts", "不是數字"}},
    };
    // Records are ordered by day ascending, and records with equal days keep their input order.
    const auto days = punchDayTexts(records, prompts);
    ASSERT_EQ(days.size(), 5u);
    const std::vector<std::pair<QString, QString>> want{
        {"第 0 天", "問：沒有日子"},
        {"第 0 天", "問：（未填）"},   // a day that is not a number counts as 0; the record stays
        {"第 1 天 · 2025-01-03 09:00", "問：（未填）"},
        {"第 2 天", "問：（未填）"},
        {"第 3 天 · 2025-01-05 09:07", "問：三"},
    };
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(days[i].heading, want[i].first) << i;
        EXPECT_EQ(days[i].answers, QStringList{want[i].second}) << i;
    }
}

TEST(LocalBackup, PromptsFallBackToTheGeneralOnes)
{
    PunchRecords punches;
    // The prompt lookup returns an empty list, so the general prompts are used. The punch key is
    // turned into a lesson key before the title lookup, which is why the heading reads T(s1-w9).
    punches.set(QStringLiteral("punch_s1-9"), {Json{{"d", 1}, {"a", {"答"}}}});
    const QString text = buildBackupText({}, QDateTime::currentDateTime(), [](const QString &) { return QStringList(); },
                                         punches, titleOf);
    const QStringList general = defaultCheckinPrompts();
    // Each day is indented two spaces under the lesson title, and each answer four.
    EXPECT_TRUE(text.contains(QStringLiteral("【T(s1-w9)】\n  第 1 天\n    ") + general[0] + QStringLiteral("：答\n    ")
                              + general[1] + QStringLiteral("：（未填）\n    ") + general[2] + QStringLiteral("：（未填）\n")))
        << text.toStdString();
}

} // namespace
