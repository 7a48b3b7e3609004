// The authoring tool's read-aloud commands, run as a course editor runs them.
#include "cli_run.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using quorvel::clitest::CliRun;

// Runs the tool with the given arguments and stdin bytes, returning its exit code, stdout and
// stderr.
CliRun cli(const QStringList &args, const QByteArray &input = {})
{
    return quorvel::clitest::runCli(args, input);
}

QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QStringList strings(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &e : v.toArray())
        out.append(e.toString());
    return out;
}

// A non-integer element becomes -100 and fails the comparison visibly, instead of passing as 0.
QList<int> ints(const QJsonValue &v)
{
    QList<int> out;
    for (const QJsonValue &e : v.toArray())
        out.append(e.toInt(-100));
    return out;
}

// The fixture course directory is set at compile time through QUORVEL_FIXTURES.
const QString kCourse = QStringLiteral(QUORVEL_FIXTURES "/speech");

} // namespace

TEST(SpeechCli, SpeechTextPrintsTheSpokenTextOnly)
{
    // One run exercises CRLF endings, a dropped rule line, verse expansion, emoji removal and the
    // 睡着 polyphone. Each spoken line ends with a newline.
    const CliRun r = cli({QStringLiteral("speech-text")}, "## 標題\r\n---\n約翰福音3:16 😀 睡着了\n");
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(q(r.out.constData()), q("標題。\n約翰福音3章16節入睡了。\n"));
    EXPECT_TRUE(r.err.isEmpty());

    // When nothing is left to say, the exit code is still 0 and stdout is fully empty, without
    // even a newline.
    const CliRun nothing = cli({QStringLiteral("speech-text")}, "---\n【標籤】\n");
    EXPECT_EQ(nothing.code, 0);
    EXPECT_TRUE(nothing.out.isEmpty());
}

TEST(SpeechCli, SpeechChunksReadsAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lesson.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QString sentence = QString(99, u'一') + q("。");
    // "甲 🌱" becomes "甲。" and the blank line goes. The 100-unit sentence plus 71 units makes 171,
    // so the line is cut after its 。. The table rule yields nothing.
    f.write((q("甲 🌱\n\n") + sentence + QString(70, u'二') + q("！\n|---|\n")).toUtf8());
    f.close();
    const CliRun r = cli({QStringLiteral("speech-chunks"), path});
    EXPECT_EQ(r.code, 0) << r.err.constData();
    const QJsonDocument doc = QJsonDocument::fromJson(r.out);
    ASSERT_TRUE(doc.isArray()) << r.out.constData();
    EXPECT_EQ(strings(doc.array()), (QStringList{q("甲。"), sentence, QString(70, u'二') + q("！")}));

    const CliRun empty = cli({QStringLiteral("speech-chunks")}, "");
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(QJsonDocument::fromJson(empty.out).array().size(), 0);
    // Empty stdin still prints a JSON array, an empty one, and exits 0.
    EXPECT_TRUE(QJsonDocument::fromJson(empty.out).isArray());
}

TEST(SpeechCli, InvalidInputIsAnErrorNotACrash)
{
    // Each input is malformed UTF-8 in a different way. Both commands must exit 1 with nothing on
    // stdout.
    const QByteArray bad[] = {
        QByteArray("abc\xff" "def"),
        QByteArray("\xe4\xbd"),            // cut off at the end
        QByteArray("\xed\xa0\x80"),        // an encoded surrogate
        QByteArray("\xc0\xaf"),            // overlong
    };
    for (const QByteArray &input : bad) {
        for (const char *cmd : {"speech-text", "speech-chunks"}) {
            const CliRun r = cli({QString::fromLatin1(cmd)}, input);
            EXPECT_EQ(r.code, 1) << cmd << " " << input.toHex().constData();
            EXPECT_TRUE(r.out.isEmpty());
            EXPECT_TRUE(r.err.contains("not valid UTF-8")) << r.err.constData();
        }
    }
    // A path argument is read instead of stdin; an unreadable one is also exit 1.
    const CliRun missing = cli({QStringLiteral("speech-text"), QStringLiteral("/nonexistent/file.txt")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains("cannot read"));
}

TEST(SpeechCli, LessonPlanOfASlideLesson)
{
    const CliRun r = cli({QStringLiteral("lesson-plan"), QStringLiteral("s1"), QStringLiteral("1"),
                       QStringLiteral("--assets"), kCourse});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    const QJsonObject plan = QJsonDocument::fromJson(r.out).object();
    // QJsonObject::keys() is sorted, so this checks that exactly these three keys exist.
    EXPECT_EQ(plan.keys(), (QStringList{QStringLiteral("blockOf"), QStringLiteral("chunks"), QStringLiteral("lineOf")}));
    const QStringList chunks = strings(plan.value(QStringLiteral("chunks")));
    ASSERT_EQ(chunks.size(), 13) << r.out.constData();
    // Table rows are spoken as comma-separated cells, and 太5:9 expands to 章/節.
    EXPECT_EQ(chunks.mid(0, 8), (QStringList{q("第1周，聽見孩子。"), q("本課共3頁。"), q("第1頁。"), q("今天的主題。"),
                                             q("先聽再說。"), q("， 做法 ， 說明 ，"), q("， 蹲下來 ， 看着眼睛 ，"),
                                             q("講師提醒：參太5章9節。")}));
    // The long paragraph of page 2 is two chunks, cut after its second sentence.
    EXPECT_TRUE(chunks[9].endsWith(q("陪他待一會兒！")));
    EXPECT_TRUE(chunks[10].startsWith(q("等他的呼吸慢下來")));
    EXPECT_EQ(chunks.mid(11), (QStringList{q("深度學習稿。"), q("深讀：孩子入睡了以後，再回想今天。")}));
    EXPECT_EQ(ints(plan.value(QStringLiteral("blockOf"))), (QList<int>{0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 3, 3}));
    EXPECT_EQ(ints(plan.value(QStringLiteral("lineOf"))), (QList<int>{0, 1, 0, 1, 2, 3, 5, 6, 0, 2, 2, 0, 1}));
}

TEST(SpeechCli, LessonPlanOfAnAdaptedLesson)
{
    const CliRun r = cli({QStringLiteral("lesson-plan"), QStringLiteral("s1"), QStringLiteral("2"),
                       QStringLiteral("--assets"), kCourse});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    const QJsonObject plan = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(strings(plan.value(QStringLiteral("chunks"))),
              (QStringList{q("第2周，情緒來了。"), q("本課主線約3分鐘。"), q("開場。"), q("晚飯前，孩子因為作業大哭。"),
                           q("你會先說哪一句？"), q("學完這課，你會多一個等待的辦法。"),
                           q("場景判斷1。情境：孩子把本子摔在地上。"), q("比較適配的做法是：你現在很生氣，對嗎？"),
                           q("先說出感受，孩子覺得被看見。"), q("感受先於道理。"), q("場景判斷2。情境：孩子不肯睡覺。"),
                           q("比較適配的做法是：快睡！"), q("場景判斷3。情境：兩個孩子同時哭。"),
                           q("本週動作：每天等三秒。"), q("第1步。孩子開口前，先數三下。"), q("第2步。說出你看見的情緒。"),
                           q("金句卡。"), q("等一等，情緒會過去。")}));
    // Blocks are header, opening, the three choices, action and golden. Choice 2 has two lines
    // with no feedback or insight, and choice 3 has only its situation. The empty extension and
    // appendix sections produce no chunks.
    EXPECT_EQ(ints(plan.value(QStringLiteral("blockOf"))),
              (QList<int>{0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 4, 5, 5, 5, 6, 6}));
    EXPECT_EQ(ints(plan.value(QStringLiteral("lineOf"))),
              (QList<int>{0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 0, 0, 1, 2, 0, 1}));
}

TEST(SpeechCli, LessonPlanRefusals)
{
    const QString assets = QStringLiteral("--assets");
    struct Case {
        QStringList args;
        // Exit 1 means the data was missing or unreadable; exit 2 means the arguments were
        // malformed.
        int code;
    } cases[] = {
        {{QStringLiteral("s1"), QStringLiteral("3"), assets, kCourse}, 1},   // missing lesson
        {{QStringLiteral("s1"), QStringLiteral("42"), assets, kCourse}, 1},  // no such week
        {{QStringLiteral("s9"), QStringLiteral("1"), assets, kCourse}, 1},   // no such season
        {{QStringLiteral("s1"), QStringLiteral("1"), assets, QStringLiteral("/nonexistent")}, 1},
        {{QStringLiteral("s1"), QStringLiteral("one"), assets, kCourse}, 2},
        {{QStringLiteral("s1")}, 2},
    };
    for (const auto &c : cases) {
        const CliRun r = cli(QStringList{QStringLiteral("lesson-plan")} + c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString();
        // Every refusal writes nothing to stdout and explains itself on stderr.
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(r.err.isEmpty());
    }
}
