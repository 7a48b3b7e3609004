// The questionnaire screen: its view-model's decisions, the radar chart's
// geometry and painting, and the page as a parent uses it.

#include "assessment/screens/quotient_assessment_view_model.h"
#include "routes/assessment_routes.h"
#include "assessment/screens/radar_chart.h"
#include "content/content.h"
#include "fakes/fake_session.h"
#include "fakes/fakes.h"
#include "platform/platform.h"
#include "records/app_state.h"
#include "shell/pages.h"
#include "ui/navigator.h"
#include "ui/theme_controller.h"
#include "ui/transient_messages.h"
#include "../screens/ui_support.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <cmath>

// Called once in QuotientPageTest::SetUpTestSuite, before any page is loaded, so that the QML
// engine can resolve the module's types.
void qml_register_types_Quorvel();

using namespace quorvel;
using namespace quorvel::uitest;

namespace {

// A store that fails its writes on demand.
class SwitchableStore final : public PreferenceStore {
public:
    std::optional<PrefValue> value(const QString &key) const override { return inner.value(key); }
    QStringList keys() const override { return inner.keys(); }
    // The throw happens before inner is touched, so a failed write leaves the stored data exactly
    // as it was. The exception text "disk full" is what the save, submit and export failure
    // messages are expected to carry.
    void setValue(const QString &key, const PrefValue &v) override
    {
        if (failWrites)
            throw std::runtime_error("disk full");
        inner.setValue(key, v);
    }
    void remove(const QString &key) override { inner.remove(key); }
    void clear() override { inner.clear(); }
    // Nothing to flush: inner is an in-memory store, and every write lands in it at once.
    void flush() override {}
    // Public so that tests can look straight into the stored keys, for example to see whether
    // quotient_current is still there after a restart or a submission.
    fakes::MemoryPreferenceStore inner;
    bool failWrites = false;
};

// Each test gets its own store, app state and session, so saved progress and completed records
// never carry over from one test to the next.
class QuotientScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture course is the library that result lessons are looked up in, so the lesson
        // links expected after a submission depend on its contents.
        library = std::make_shared<const Library>(loadLibrary(*makeDirAssets(QStringLiteral(QUORVEL_FIXTURES "/course"))));
        // The app state is built on the switchable store, so anything the view model persists
        // through the session goes through SwitchableStore::setValue and can be made to fail.
        app = AppState::load(store, library, std::make_shared<const Phonetics>());
        session = std::make_unique<fakes::FakeSession>(*app);
        // The documents folder is emptied so that export checks never see files or a blocking file
        // left by an earlier test.
        QDir(platform.files->documentsDir()).removeRecursively();
    }
    // TransientMessages is a process-wide instance; dismissing it here keeps one test's message
    // from showing in the next.
    void TearDown() override { TransientMessages::instance().dismiss(); }

    // Every call builds a fresh view model on the same session. A second call therefore shows
    // whatever the first one saved, which is how resuming is checked without any page.
    std::unique_ptr<QuotientAssessmentViewModel> open()
    {
        return std::make_unique<QuotientAssessmentViewModel>(session.get());
    }
    // A storage over the same store the view model uses, so records written here are the ones a
    // freshly opened view model reads. The second part is left empty here, whereas the history
    // test passes a lambda that returns a fixed time.
    QuotientStorage storage() { return QuotientStorage({[this] { return static_cast<PreferenceStore *>(&store); }, {}}); }

    // Answers every question of the list with the same option, in list order.
    static void answerAll(QuotientAssessmentViewModel &vm, int option, int leaveOut = -1)
    {
        // Runs questionCount times from the current position. next() is called even for the
        // left-out question, so it is passed over unanswered: with 30 questions and leaveOut 12,
        // 29 answers remain.
        for (int i = 0; i < vm.questionCount(); ++i) {
            if (i != leaveOut)
                vm.selectOption(option);
            vm.next();
        }
    }

    fakes::FakePlatform platform;
    SwitchableStore store;
    std::shared_ptr<const Library> library;
    std::unique_ptr<AppState> app;
    std::unique_ptr<fakes::FakeSession> session;
};

} // namespace

// With nothing saved, the screen opens on the first age group in the parent version. That group
// has 30 questions, so the progress value starts at 1/30, not 0.
TEST_F(QuotientScreenTest, AFreshStart)
{
    auto vm = open();
    // The tester checks the options model against the item-model contract for as long as it lives,
    // reporting any breach as a warning rather than failing at once.
    QAbstractItemModelTester tester(vm->options(), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_FALSE(vm->loading());
    EXPECT_EQ(vm->title(), QStringLiteral("十商測評"));
    EXPECT_EQ(vm->ageGroupIndex(), 0);
    EXPECT_TRUE(vm->parentVersion());
    EXPECT_EQ(vm->versionHint(), QStringLiteral("家長版：回想孩子最近真實的反應來選，不是憑\"我希望他怎樣\"。"));
    EXPECT_EQ(vm->progressText(), QStringLiteral("1/30"));
    EXPECT_DOUBLE_EQ(vm->progressValue(), 1.0 / 30);
    EXPECT_EQ(vm->progressCaption(), QStringLiteral("【幼兒】家長觀察版"));
    EXPECT_EQ(vm->questionTag(), QStringLiteral("第1題"));
    EXPECT_EQ(vm->quotientName(), QStringLiteral("德商"));
    EXPECT_FALSE(vm->previousShown());
    EXPECT_FALSE(vm->submitShown());
    EXPECT_TRUE(vm->nextShown());
    EXPECT_FALSE(vm->saveShown());
    EXPECT_FALSE(vm->guidanceShown());
    // Each row label combines a letter, the answer text and its points; the option order fixes the
    // points, so C is worth 3.
    ASSERT_EQ(vm->options()->rows().size(), 3u);
    EXPECT_EQ(vm->options()->rows()[2].label, QStringLiteral("C. 主動成熟 · 3分"));
    EXPECT_FALSE(vm->options()->rows()[0].selected);

    // Guidance and the save button appear only once the current question has an answer.
    vm->selectOption(1);
    EXPECT_TRUE(vm->options()->rows()[1].selected);
    EXPECT_TRUE(vm->guidanceShown());
    EXPECT_TRUE(vm->saveShown());
    vm->selectOption(1);  // choosing it again keeps it
    // Answers are keyed by question id, not by position: question 1 maps to option index 1.
    EXPECT_EQ(vm->answers(), (QuotientAnswers{{1, 1}}));
}

// Changing the age group or the version throws away every answer and goes back to the first
// question. A new age group also swaps the list, so the first tag becomes that group's first id: 7
// for group 2 and 4 for group 1.
TEST_F(QuotientScreenTest, SettingsClearTheAnswers)
{
    auto vm = open();
    vm->selectOption(2);
    vm->next();
    vm->selectOption(0);
    vm->chooseAgeGroup(2);
    EXPECT_EQ(vm->progressText(), QStringLiteral("1/20"));
    EXPECT_EQ(vm->questionTag(), QStringLiteral("第7題"));
    EXPECT_TRUE(vm->answers().empty());

    vm->selectOption(2);
    vm->next();
    vm->chooseVersion(false);
    EXPECT_TRUE(vm->answers().empty());
    EXPECT_EQ(vm->position(), 0);
    EXPECT_EQ(vm->questionTag(), QStringLiteral("第7題"));  // the questions stay
    EXPECT_EQ(vm->progressCaption(), QStringLiteral("【小學高】孩子自陳版"));
    EXPECT_EQ(vm->versionHint(), QStringLiteral("自陳版：讓孩子選\"最像我的\"，無評判、不糾正，才說得真話。"));
    vm->chooseAgeGroup(1);
    EXPECT_EQ(vm->questionTag(), QStringLiteral("第4題"));
}

// next() stops at the last question, so 30 calls end at 30/30. Submit stays hidden there while
// question 13 (position 12) is still unanswered.
TEST_F(QuotientScreenTest, SubmitOnlyWhenEveryQuestionIsAnswered)
{
    auto vm = open();
    answerAll(*vm, 1, /*leaveOut=*/12);
    EXPECT_EQ(vm->answers().size(), 29u);
    EXPECT_EQ(vm->progressText(), QStringLiteral("30/30"));
    EXPECT_FALSE(vm->nextShown());
    EXPECT_TRUE(vm->previousShown());
    EXPECT_FALSE(vm->submitShown());
    // Going back to the gap and answering it makes submit appear even away from the last question,
    // with next still offered.
    while (vm->position() > 12)
        vm->previous();
    vm->selectOption(0);
    EXPECT_TRUE(vm->submitShown());
    EXPECT_TRUE(vm->nextShown());
}

// Unlike next(), advance() does not move while the current question has no answer.
TEST_F(QuotientScreenTest, KeyboardMovesThroughTheQuestions)
{
    auto vm = open();
    vm->advance();  // nothing chosen: stays
    EXPECT_EQ(vm->position(), 0);
    // With nothing chosen, the first step down selects option 0; further steps stop at index 2,
    // and a step up goes back one.
    vm->moveSelection(1);  // first arrow down: the first option
    EXPECT_EQ(vm->answers().at(1), 0);
    vm->moveSelection(1);
    vm->moveSelection(1);
    vm->moveSelection(1);  // stops at the last
    EXPECT_EQ(vm->answers().at(1), 2);
    vm->moveSelection(-1);
    EXPECT_EQ(vm->answers().at(1), 1);
    vm->advance();
    EXPECT_EQ(vm->position(), 1);

    QSignalSpy submit(vm.get(), &QuotientAssessmentViewModel::submitRequested);
    // Starting at position 1, the 30 iterations still reach the last question, because next()
    // stops there. advance() on the last question, with everything answered, emits submitRequested
    // instead of moving.
    answerAll(*vm, 2);
    vm->advance();
    EXPECT_EQ(submit.count(), 1);
}

// Three answers (options 0, 1, 2 for ids 1–3) leave the position at 3, so the reopened screen
// shows 4/30. One step back shows question 3 with its option 2 selected.
TEST_F(QuotientScreenTest, SavedProgressResumes)
{
    {
        auto vm = open();
        for (int i = 0; i < 3; ++i) {
            vm->selectOption(i);
            vm->next();
        }
        vm->saveProgress();
        EXPECT_EQ(vm->lastMessage(), QStringLiteral("進度已保存"));
    }
    auto vm = open();
    EXPECT_EQ(vm->progressText(), QStringLiteral("4/30"));
    EXPECT_EQ(vm->answers(), (QuotientAnswers{{1, 0}, {2, 1}, {3, 2}}));
    vm->previous();
    EXPECT_TRUE(vm->options()->rows()[2].selected);

    // Restart forgets the answers on screen; the stored progress stays.
    vm->restart();
    EXPECT_TRUE(vm->answers().empty());
    EXPECT_EQ(vm->position(), 0);
    // restart clears only the screen; the key holding saved progress is still present in the
    // store.
    EXPECT_TRUE(store.inner.contains(QStringLiteral("quotient_current")));

    // With every question answered the last one is shown.
    fakes::run(storage().saveCurrentAssessment(QStringLiteral("初中"), QStringLiteral("self"),
                                               [] {
                                                   // Built in an immediately invoked lambda: every id
                                                   // of that age group gets option 1, so the saved
                                                   // record is complete.
                                                   QuotientAnswers a;
                                                   for (const auto &q : QuotientQuestions::getQuestionsByAgeGroup(QStringLiteral("初中")))
                                                       a[q.id] = 1;
                                                   return a;
                                               }(),
                                               {}, {}));
    // When the saved answers cover the whole list, the screen resumes on the last question (id 100
    // for this group) with submit offered. The "self" version comes back as the child's
    // self-report version.
    auto full = open();
    EXPECT_EQ(full->progressText(), QStringLiteral("20/20"));
    EXPECT_EQ(full->questionTag(), QStringLiteral("第100題"));
    EXPECT_FALSE(full->parentVersion());
    EXPECT_TRUE(full->submitShown());
}

// The exception text is appended to the failure message, and the answers on screen survive the
// failed write.
TEST_F(QuotientScreenTest, SaveFailureKeepsTheScreen)
{
    auto vm = open();
    vm->selectOption(2);
    store.failWrites = true;
    vm->saveProgress();
    EXPECT_EQ(vm->lastMessage(), QStringLiteral("保存失敗: disk full"));
    EXPECT_EQ(vm->answers().size(), 1u);
}

// Group 3 has 20 questions, two per quotient in code order, so positions 0–1 are the first
// quotient and 2–3 the second. The expected scores fit points scaled to ten and rounded: 6 of 6
// gives 10, 4 of 6 gives 7, and 2 of 6 gives 3.
TEST_F(QuotientScreenTest, SubmissionShowsTheResult)
{
    auto vm = open();
    QAbstractItemModelTester tester(vm->tiles(), QAbstractItemModelTester::FailureReportingMode::Warning);
    vm->chooseAgeGroup(3);
    // 德商 all C, 智商 all B, the rest all A.
    for (int i = 0; i < vm->questionCount(); ++i) {
        vm->selectOption(i < 2 ? 2 : i < 4 ? 1 : 0);
        vm->next();
    }
    store.failWrites = true;
    // While writes fail, submitting leaves the questionnaire in place and shows no result.
    vm->submit(QStringLiteral("  "), QString());
    EXPECT_EQ(vm->lastMessage(), QStringLiteral("提交失敗: disk full"));
    EXPECT_FALSE(vm->showingResult());
    store.failWrites = false;

    // The notes are trimmed before they are stored. A name of only spaces leaves infoChildName
    // empty.
    vm->submit(QStringLiteral("  "), QStringLiteral(" 最近睡得晚 "));
    EXPECT_EQ(vm->lastMessage(), QStringLiteral("測評完成！"));
    ASSERT_TRUE(vm->showingResult());
    ASSERT_TRUE(vm->hasResult());
    EXPECT_EQ(vm->title(), QStringLiteral("測評結果"));
    EXPECT_EQ(vm->infoAgeGroup(), QStringLiteral("初中"));
    EXPECT_EQ(vm->infoVersion(), QStringLiteral("家長觀察版"));
    EXPECT_EQ(vm->infoChildName(), QString());
    EXPECT_EQ(vm->record()->notes, QStringLiteral("最近睡得晚"));
    EXPECT_EQ(vm->infoDate(), vm->record()->completedAt.dateText());
    EXPECT_EQ(vm->chartScores(), (QList<int>{10, 7, 3, 3, 3, 3, 3, 3, 3, 3}));
    EXPECT_EQ(vm->chartNames().first(), QStringLiteral("德商"));
    ASSERT_EQ(vm->tiles()->rows().size(), 10u);
    const auto &t = vm->tiles()->rows();
    EXPECT_EQ(t[0].scoreText, QStringLiteral("10"));
    EXPECT_EQ(t[0].countText, QStringLiteral("2/2"));
    // The three colours follow the bands checked in BandsAndFileNames: 10 is in the top band, 7 in
    // the second, and 3 in the lowest.
    EXPECT_EQ(t[0].bandColor, QColor::fromRgba(0xFF3F9D6D));
    EXPECT_EQ(t[1].bandColor, QColor::fromRgba(0xFF5B8FB0));
    EXPECT_EQ(t[2].bandColor, QColor::fromRgba(0xFFD93025));
    // There is no earlier record to compare with, so no change arrow is shown.
    EXPECT_TRUE(t[0].changeText.isEmpty());
    EXPECT_TRUE(vm->interpretation().startsWith(QStringLiteral("這次看見的是：")));
    // Completing a record removes the in-progress key and adds exactly one completed id, the id of
    // the shown record.
    EXPECT_FALSE(store.inner.contains(QStringLiteral("quotient_current")));
    EXPECT_EQ(storage().completedIds(), QStringList{vm->record()->id});

    // The two weakest are 情商 and 逆商 (equal scores: code order); the
    // fixture course has one lesson on emotions and none on setbacks.
    ASSERT_EQ(vm->lessons()->rows().size(), 1u);
    const QuotientLessonRow &link = vm->lessons()->rows()[0];
    EXPECT_EQ(link.quotient, QStringLiteral("情商 3 分"));
    EXPECT_EQ(link.title, QStringLiteral("第一季 · 第2周 · 情緒按鈕"));
    // Pages are registered so that Navigator can resolve the route openLesson pushes.
    registerAllPages();
    QSignalSpy pushes(&Navigator::instance(), &Navigator::pushRequested);
    // An index past the lesson rows pushes nothing.
    vm->openLesson(1);  // no such row
    EXPECT_TRUE(pushes.isEmpty());
    vm->openLesson(0);
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(pushes[0].at(0).toString(), QStringLiteral("LessonRoute"));
    // The third argument of pushRequested is a parameter map; the lesson's week number travels in
    // it.
    EXPECT_EQ(pushes[0].at(2).toMap().value(QStringLiteral("week")).toInt(), 2);

    // retake keeps the chosen age group and version and clears only the answers.
    vm->retake();
    EXPECT_FALSE(vm->showingResult());
    EXPECT_TRUE(vm->answers().empty());
    EXPECT_EQ(vm->progressCaption(), QStringLiteral("【初中】家長觀察版"));
}

TEST_F(QuotientScreenTest, EarlierAssessmentsOfTheSameChildAndTheChange)
{
    // Saves and then completes a full 幼兒 record for a given child and option, with the storage
    // clock fixed at when (epoch microseconds) so each record's date is known in advance.
    const auto finish = [&](int option, const QString &name, qint64 when) {
        QuotientStorage s({[this] { return static_cast<PreferenceStore *>(&store); }, [when] { return when; }});
        QuotientAnswers a;
        for (const auto &q : QuotientQuestions::getQuestionsByAgeGroup(QStringLiteral("幼兒")))
            a[q.id] = option;
        fakes::run(s.saveCurrentAssessment(QStringLiteral("幼兒"), QStringLiteral("parent"), a, name, {}));
        fakes::run(s.completeAssessment(*fakes::run(s.getCurrentAssessment())));
    };
    // All option 0 gives 1 point on each of the three questions per quotient, 3 of 9, scored 3.
    // The new all-B run gives 6 of 9, scored 7, hence the change of 4.
    finish(0, QStringLiteral("小安"), 1'700'000'000'000'000);
    finish(2, QStringLiteral("朵朵"), 1'710'000'000'000'000);

    auto vm = open();
    answerAll(*vm, 1);
    vm->submit(QStringLiteral("小安"), QString());
    ASSERT_TRUE(vm->showingResult());
    // History and the change arrows use only earlier records with the same child name; the record
    // under the other name is ignored.
    ASSERT_EQ(vm->history()->rows().size(), 1u);  // 朵朵's is not listed
    const QString earlier = LocalDateTime::fromEpochMicros(1'700'000'000'000'000).dateText();
    EXPECT_EQ(vm->history()->rows()[0].dateText, earlier);
    EXPECT_EQ(vm->history()->rows()[0].detailText, QStringLiteral("幼兒 · 家長觀察版"));
    EXPECT_EQ(vm->tiles()->rows()[0].changeText, QStringLiteral("↑4"));  // 3 then 7
    EXPECT_EQ(vm->changeCaption(), QStringLiteral("箭頭為與 %1 那次測評相比的變化").arg(earlier));
}

// The line under the chart says whose view the result is and that it is no
// intelligence test or diagnosis; there is none before a result exists.
TEST_F(QuotientScreenTest, TheChartNoteNamesWhoseViewItIs)
{
    const QString use = QStringLiteral("，用來引導平日的陪伴和練習，不是智力測驗，也不是診斷。");
    const struct {
        bool parent;
        QString note;
    } cases[] = {{true, QStringLiteral("這是家長對孩子日常表現的觀察") + use},
                 {false, QStringLiteral("這是孩子對自己日常表現的描述") + use}};
    // For each version the note is empty before a result exists, names whose view it is once the
    // result shows, and is empty again after retake.
    for (const auto &c : cases) {
        auto vm = open();
        vm->chooseVersion(c.parent);
        EXPECT_EQ(vm->chartNote(), QString());
        answerAll(*vm, 1);
        vm->submit(QString(), QString());
        ASSERT_TRUE(vm->showingResult());
        EXPECT_EQ(vm->chartNote(), c.note);
        vm->retake();
        EXPECT_EQ(vm->chartNote(), QString());
    }
}

TEST_F(QuotientScreenTest, ExportWritesTheReportBesideTheDocuments)
{
    auto vm = open();
    answerAll(*vm, 2);
    vm->submit(QStringLiteral("小安"), QString());
    ASSERT_TRUE(vm->hasResult());
    // The report lands directly in the documents folder, under exportFileName's name, and holds
    // exactly buildReport's text for the record.
    vm->exportResult();
    EXPECT_EQ(vm->lastMessage(), QStringLiteral("結果已導出"));
    const QString path = QDir::fromNativeSeparators(vm->exportedPath());
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(platform.files->documentsDir()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(path).fileName(), QuotientAssessmentViewModel::exportFileName(*vm->record()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QuotientStorage::buildReport(*vm->record()));

    // Both open calls go through the platform URL launcher as local-file URLs, the folder first
    // and then the file, and the fake launcher records them in that order.
    vm->openExportedFolder();
    vm->openExportedFile();
    ASSERT_EQ(platform.urlLauncher->opened.size(), 2);
    EXPECT_EQ(platform.urlLauncher->opened[0], QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    EXPECT_EQ(platform.urlLauncher->opened[1], QUrl::fromLocalFile(path));

    // A documents folder that cannot be made.
    QDir(platform.files->documentsDir()).removeRecursively();
    // A plain file placed where the documents folder should be keeps the folder from being
    // created, so the export has to report a failure.
    QFile blocker(platform.files->documentsDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    vm->exportResult();
    EXPECT_TRUE(vm->lastMessage().startsWith(QStringLiteral("導出失敗: "))) << vm->lastMessage().toStdString();
    // The blocking file is removed so it cannot get in the way of anything that later writes to
    // the documents folder.
    QFile::remove(platform.files->documentsDir());
}

TEST(QuotientScreenRules, BandsAndFileNames)
{
    const struct {
        int score;
        quint32 argb;
    } bands[] = {{10, 0xFF3F9D6D}, {8, 0xFF3F9D6D}, {7, 0xFF5B8FB0}, {6, 0xFF5B8FB0}, {5, 0xFFD98B3A},
                 {4, 0xFFD98B3A}, {3, 0xFFD93025}, {0, 0xFFD93025}};
    for (const auto &b : bands)
        EXPECT_EQ(QuotientAssessmentViewModel::scoreBandColor(b.score), QColor::fromRgba(b.argb)) << b.score;

    QuotientAssessment a;
    a.ageGroup = QStringLiteral("小學低");
    // Only whole seconds reach the file name: 09:04:05 plus 9 microseconds gives 090405.
    a.completedAt = LocalDateTime(QDate(2026, 3, 7), (9 * 3600 + 4 * 60 + 5) * 1'000'000LL + 9);
    EXPECT_EQ(QuotientAssessmentViewModel::exportFileName(a), QStringLiteral("十商測評_小學低_20260307-090405.txt"));
    a.ageGroup = QStringLiteral("../../etc/x");  // a stored record is outside input
    // An age group outside the known ones, such as this path, is replaced by a fixed word, so no
    // slashes or dots from a stored record reach the file name.
    EXPECT_EQ(QuotientAssessmentViewModel::exportFileName(a), QStringLiteral("十商測評_其他_20260307-090405.txt"));
}

TEST(QuotientRadarChartTest, Geometry)
{
    const QList<int> scores = {10, 0, 5, 10, 10, 10, 10, 10, 10, 10};
    // For 300 by 268 the centre is the middle of the area, and the radius of 110 is 24 less than
    // half the shorter side. Labels sit 20 beyond the radius, at 130.
    const RadarLayout l = RadarLayout::compute(300, 268, scores);
    EXPECT_EQ(l.centre, QPointF(150, 134));
    EXPECT_DOUBLE_EQ(l.radius, 110);
    ASSERT_EQ(l.dataPoints.size(), 10);
    // The first axis points straight up, the next ones run clockwise.
    EXPECT_NEAR(l.dataPoints[0].x(), 150, 1e-9);
    EXPECT_NEAR(l.dataPoints[0].y(), 134 - 110, 1e-9);
    EXPECT_GT(l.axisEnds[1].x(), 150);
    EXPECT_LT(l.axisEnds[1].y(), 134);
    EXPECT_NEAR(l.dataPoints[1].x(), 150, 1e-9);  // a 0 sits at the centre
    EXPECT_NEAR(l.dataPoints[1].y(), 134, 1e-9);
    // A point's distance from the centre is its score over 10 times the radius: 5 gives 55.
    EXPECT_NEAR(QLineF(l.centre, l.dataPoints[2]).length(), 55, 1e-9);
    for (int i : {0, 3, 9})  // a 10 is on the outer circle
        EXPECT_NEAR(QLineF(l.centre, l.dataPoints[i]).length(), 110, 1e-9);
    EXPECT_NEAR(QLineF(l.centre, l.labelCentres[4]).length(), 130, 1e-9);
    // With ten axes at 36 degrees apart, clockwise from straight up, axis 5 is turned by 180
    // degrees and points straight down.
    EXPECT_NEAR(l.axisEnds[5].x(), 150, 1e-9);  // the sixth axis points down
    EXPECT_NEAR(l.axisEnds[5].y(), 134 + 110, 1e-9);
}

// Every score is 10, so the polygon is the outer decagon and the point (180, 154) lies inside it.
TEST(QuotientRadarChartTest, PaintsPointsPolygonAndNames)
{
    _RadarChartPainter painter{{10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
                               {"德商", "智商", "情商", "逆商", "膽商", "財商", "心商", "志商", "靈商", "健商"},
                               QColor(0x9E, 0x9E, 0x9E, 77), QColor(0x21, 0x96, 0xF3), Qt::black};
    QImage image(300, 268, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        painter.paint(p, 300, 268);
    }
    const RadarLayout l = RadarLayout::compute(300, 268, painter.scores);
    // A data point is solid blue; the inside of the polygon is tinted blue.
    EXPECT_EQ(image.pixelColor(l.dataPoints[0].toPoint()), QColor(0x21, 0x96, 0xF3));
    const QColor inside = image.pixelColor(QPoint(150 + 30, 134 + 20));
    EXPECT_GT(inside.blue(), inside.red());
    EXPECT_NE(inside, QColor(Qt::white));
    // Something dark is drawn where the first name goes.
    bool dark = false;
    const QPoint label = l.labelCentres[0].toPoint();
    // A 25 by 13 pixel box around the label centre is searched for any dark pixel, because the
    // glyphs need not cover the exact centre.
    for (int dx = -12; dx <= 12 && !dark; ++dx)
        for (int dy = -6; dy <= 6 && !dark; ++dy)
            dark = image.pixelColor(label + QPoint(dx, dy)).lightness() < 100;
    EXPECT_TRUE(dark);
}

// The page as a parent uses it: a whole age group answered from the keyboard,
// the two dialogs, the result with its chart and tiles; and resuming.
class QuotientPageTest : public QuotientScreenTest {
protected:
    // Runs once for the whole suite: pages and QML types are registered before any component is
    // created.
    static void SetUpTestSuite()
    {
        registerAllPages();
        qml_register_types_Quorvel();
    }
    void SetUp() override
    {
        QuotientScreenTest::SetUp();
        // The fixture session is made current before the page, and the view model the page
        // creates, are loaded.
        session->makeCurrent();
        // Lets the engine find QML modules compiled into resources.
        engine.addImportPath(QStringLiteral("qrc:/"));
        window.resize(800, 1400);
        window.show();
        window.requestActivate();
        // Key clicks and mouse clicks only reach the page once the window is exposed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    std::unique_ptr<QQuickItem> loadPage()
    {
        // The page is loaded from the URL registered for the route, the same page the navigator
        // would show. A bad status prints the QML errors instead of failing quietly later.
        QQmlComponent component(&engine, Navigator::pageOf(QuotientAssessmentRoute::staticMetaObject)->url);
        EXPECT_EQ(component.status(), QQmlComponent::Ready) << component.errorString().toStdString();
        auto *item = qobject_cast<QQuickItem *>(component.create());
        if (!item)
            return nullptr;
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(window.width(), window.height()));
        // Focus on the page lets digit and Return key clicks drive the questionnaire.
        item->forceActiveFocus();
        QTest::qWait(200);  // layouts settle before anything is clicked
        return std::unique_ptr<QQuickItem>(item);
    }
    bool shows(const QString &text) { return findText(window.contentItem(), text) != nullptr; }
    std::string seen() { return visibleTexts(window.contentItem()).join(u'|').toStdString(); }
    void key(Qt::Key k) { QTest::keyClick(&window, k); }
    void clickText(const QString &text)
    {
        QQuickItem *item = findText(window.contentItem(), text);
        ASSERT_TRUE(item) << text.toStdString();
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        // A point below the window's height could not be clicked, so the helper fails early and
        // says so.
        ASSERT_LT(at.y(), window.height()) << text.toStdString() << " is below the window";
        clickWhenStill(window, item);
    }

    // Declared before the engine and the window, so it is destroyed after both and still collects
    // warnings during their teardown.
    QmlWarnings warnings;
    QQmlEngine engine;
    QQuickWindow window;
};

TEST_F(QuotientPageTest, AnswersAWholeAgeGroupAndSeesTheResult)
{
    // Tall enough that the whole result view, buttons included, fits inside the window and passes
    // clickText's check.
    window.resize(800, 3600);  // the whole result view, buttons included
    auto page = loadPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("答題進度")); }));
    EXPECT_TRUE(shows(QStringLiteral("1/30")));
    EXPECT_TRUE(shows(QStringLiteral("第1題")));
    EXPECT_TRUE(shows(QStringLiteral("下一題")));
    EXPECT_FALSE(shows(QStringLiteral("上一題")));
    EXPECT_FALSE(shows(QStringLiteral("提交測評")));
    EXPECT_FALSE(shows(QStringLiteral("保存進度")));

    // 小學高 by click, then every question from the keyboard.
    clickText(QStringLiteral("小學高"));
    ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("1/20")); })) << seen();
    EXPECT_TRUE(shows(QStringLiteral("第7題")));
    // The keys cycle through digit picks, an arrow step and back, so both ways of choosing an
    // answer are exercised across the 20 questions.
    const Qt::Key picks[] = {Qt::Key_3, Qt::Key_2, Qt::Key_Down, Qt::Key_1};
    for (int i = 0; i < 20; ++i) {
        key(picks[i % 4]);
        if (i == 0) {
            EXPECT_TRUE(shows(QStringLiteral("澄禾這樣說：")));
            EXPECT_TRUE(shows(QStringLiteral("保存進度")));
        }
        // Return advances, and on the last, fully answered question it opens the name dialog
        // instead of moving.
        key(Qt::Key_Return);
    }
    EXPECT_TRUE(shows(QStringLiteral("20/20")));
    EXPECT_TRUE(shows(QStringLiteral("提交測評")));

    // Enter on the last question opens the name dialog.
    ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("孩子姓名")); }));
    QTest::qWait(150);
    typeText(window, QStringLiteral("小安"));
    clickText(QStringLiteral("確定"));
    ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("家長備註")); }));
    QTest::qWait(150);
    typeText(window, QStringLiteral("second note"));
    clickText(QStringLiteral("確定"));

    ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("十商雷達圖")); }));
    EXPECT_TRUE(shows(QStringLiteral("測評信息")));
    EXPECT_TRUE(shows(QStringLiteral("孩子姓名：小安")));
    EXPECT_TRUE(shows(QStringLiteral("年齡段：小學高")));
    EXPECT_TRUE(shows(QStringLiteral("個性化解讀")));
    // Said once, under the chart.
    const QStringList texts = visibleTexts(window.contentItem());
    // The disclaimer appears in exactly one visible text, the chart note, and is not repeated
    // elsewhere on the result.
    EXPECT_EQ(texts.filter(QStringLiteral("不是智力測驗")).size(), 1) << seen();
    auto *note = page->findChild<QQuickItem *>(QStringLiteral("chartNote"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->property("text").toString(), QStringLiteral("這是家長對孩子日常表現的觀察，用來引導平日的陪伴和練習，不是智力測驗，也不是診斷。"));
    // Plain text format keeps the note's text from being read as markup.
    EXPECT_EQ(note->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_TRUE(shows(QStringLiteral("重新測評")));
    EXPECT_TRUE(shows(QStringLiteral("導出結果")));
    EXPECT_TRUE(shows(QStringLiteral("德商")));
    EXPECT_TRUE(shows(QStringLiteral("2/2")));
    auto *chart = page->findChild<QuotientRadarChart *>(QStringLiteral("radarChart"));
    ASSERT_TRUE(chart);
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(chart->scores().size(), 10);
    EXPECT_GT(chart->width(), 100);
    // The top of the note is at or below the bottom of the chart.
    EXPECT_GE(note->mapToScene(QPointF(0, 0)).y(), chart->mapToScene(QPointF(0, chart->height())).y());

    auto *vm = page->findChild<QuotientAssessmentViewModel *>();
    ASSERT_TRUE(vm && vm->record());
    EXPECT_EQ(vm->record()->childName, QStringLiteral("小安"));
    EXPECT_EQ(vm->record()->notes, QStringLiteral("second note"));
    EXPECT_EQ(vm->record()->answers.size(), 20u);

    // Again, skipping both dialogs.
    clickText(QStringLiteral("重新測評"));
    ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("1/20")); }));
    // Focus goes back to the page after the result view so the keys reach the questionnaire again.
    page->forceActiveFocus();
    for (int i = 0; i < 20; ++i) {
        key(Qt::Key_2);
        key(Qt::Key_Return);
    }
    ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("孩子姓名")); }));
    clickText(QStringLiteral("跳過"));
    ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("家長備註")); }));
    clickText(QStringLiteral("跳過"));
    ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("十商雷達圖")); }));
    // Skipping both dialogs leaves the name and notes unset rather than empty, and the name line
    // is left out of the info block.
    EXPECT_FALSE(vm->record()->childName.has_value());
    EXPECT_FALSE(vm->record()->notes.has_value());
    EXPECT_FALSE(findText(window.contentItem(), QStringLiteral("孩子姓名：")));
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}

TEST_F(QuotientPageTest, ResumesAfterSaving)
{
    {
        auto page = loadPage();
        ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("1/30")); }));
        for (int i = 0; i < 3; ++i) {
            key(Qt::Key_3);
            key(Qt::Key_Return);
        }
        ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("4/30")); })) << seen();
        clickText(QStringLiteral("保存進度"));
        const auto *vm = page->findChild<QuotientAssessmentViewModel *>();
        EXPECT_TRUE(waitFor([&] { return vm->lastMessage() == QStringLiteral("進度已保存"); })) << vm->lastMessage().toStdString();
    }
    auto page = loadPage();
    ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("4/30")); }));
    // The fourth question of 幼兒 is the first of 智商.
    EXPECT_TRUE(shows(QStringLiteral("第11題"))) << seen();
    // The previous question was answered, so going back to it shows the guidance again.
    clickText(QStringLiteral("上一題"));
    EXPECT_TRUE(waitFor([&] { return shows(QStringLiteral("澄禾這樣說：")); }));
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}

// For looking, not for checking: run with --gtest_also_run_disabled_tests and
// QUORVEL_SHOT_DIR set; saves the question and result views, light and dark,
// wide and narrow.
TEST_F(QuotientPageTest, DISABLED_Screenshots)
{
    const QString dir = qEnvironmentVariable("QUORVEL_SHOT_DIR", QStringLiteral("/tmp/quotient-shots"));
    QDir().mkpath(dir);
    // Mode 1 and mode 2 give the light and dark shots; mode 0 is set back at the end so the theme
    // does not stay changed for later tests.
    for (int mode : {1, 2}) {
        ThemeController::instance().setMode(mode);
        for (int width : {1280, 420}) {
            const QString tag = QStringLiteral("%1-%2").arg(mode == 2 ? "dark" : "light").arg(width);
            window.resize(width, 1600);
            auto page = loadPage();
            ASSERT_TRUE(page);
            page->setSize(QSizeF(width, 1600));
            auto *vm = page->findChild<QuotientAssessmentViewModel *>();
            ASSERT_TRUE(vm);
            vm->restart();
            vm->selectOption(1);
            QTest::qWait(300);
            EXPECT_TRUE(window.grabWindow().save(dir + QStringLiteral("/question-%1.png").arg(tag)));
            for (int i = 0; i < vm->questionCount(); ++i) {
                // (i*7/3)%3 mixes the options, giving 0, 2, 1, 1, 0, … , so the result shows a mix
                // of scores rather than a flat chart.
                vm->selectOption((i * 7 / 3) % 3);
                vm->next();
            }
            vm->submit(QStringLiteral("小安"), QString());
            // The window and page grow before the result shot so the whole result view is
            // captured.
            window.resize(width, 3000);
            page->setSize(QSizeF(width, 3000));
            QTest::qWait(300);
            EXPECT_TRUE(window.grabWindow().save(dir + QStringLiteral("/result-%1.png").arg(tag)));
        }
    }
    ThemeController::instance().setMode(0);
}
