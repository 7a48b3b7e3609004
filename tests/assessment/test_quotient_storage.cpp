// Storage of the assessment in progress and of completed ones, and the report.

#include "assessment/quotient_storage.h"
#include "fakes/fakes.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace quorvel;
using Json = nlohmann::ordered_json;

namespace {

// A store that can be told to fail, for the failure paths.
class FlakyStore final : public PreferenceStore {
public:
    // Reads go to the in-memory store unless failReads is set; then every read throws, and
    // getCurrentAssessment is expected to turn that into an empty result rather than pass it on.
    std::optional<PrefValue> value(const QString &key) const override
    {
        if (failReads)
            throw std::runtime_error("disk unreadable");
        return inner.value(key);
    }
    QStringList keys() const override { return inner.keys(); }
    // A write throws "disk full" before it reaches inner when its key is listed in failWritesTo,
    // or for every key when "*" is listed, so a rejected write never changes inner or its
    // writeCount.
    void setValue(const QString &key, const PrefValue &v) override
    {
        if (failWritesTo.contains(key) || failWritesTo.contains(QStringLiteral("*")))
            throw std::runtime_error("disk full");
        inner.setValue(key, v);
    }
    // Removal throws while failRemoves is set, so the clearing step of clearCurrentAssessment and
    // of completeAssessment can be made to fail on its own.
    void remove(const QString &key) override
    {
        if (failRemoves)
            throw std::runtime_error("disk full");
        inner.remove(key);
    }
    void clear() override { inner.clear(); }
    void flush() override {}

    // Tests seed and inspect this directly, bypassing the failure switches, so they can still
    // check what was actually written while the store is failing.
    fakes::MemoryPreferenceStore inner;
    bool failReads = false;
    bool failRemoves = false;
    // Keys whose writes fail; each case in StoreFailuresAreLoggedAndPassedOn empties it before
    // arranging its own failure.
    QStringList failWritesTo;
};

// Collects what the assessment logs while alive.
class LogCapture {
public:
    // The list is cleared on construction. The handler keeps only messages from the
    // quorvel.assessment category and drops every other message instead of passing it on. A
    // capturing lambda cannot become a QtMessageHandler, which is why the lines live in static
    // storage rather than in a member.
    LogCapture()
    {
        lines().clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &ctx, const QString &msg) {
            if (qstrcmp(ctx.category, "quorvel.assessment") == 0)
                lines() << msg;
        });
    }
    // Puts back whatever handler was installed before, so capturing ends when the fixture is
    // destroyed.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    // One function-local list shared by every capture; tests clear it right before the call whose
    // log they inspect, since the saves before it may log too.
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }

private:
    QtMessageHandler m_previous;
};

class QuotientStorageTest : public ::testing::Test {
protected:
    // The storage asks its two callables for the store and the clock on each use, so tests can
    // move now between saves; storage is declared before store, and the lambdas only touch store
    // when they are called.
    QuotientStorage storage{{[this] { return static_cast<PreferenceStore *>(&store); }, [this] { return now; }}};
    FlakyStore store;
    // Ids use whole milliseconds, so this gives the id suffix 1765817152123, while completedAt
    // keeps all six fractional digits, .123456.
    qint64 now = 1765817152123456;  // microseconds
    LogCapture log;

    // Reads the raw stored text from inner, so it works even while failReads is set.
    std::optional<QString> stored(const QString &key) { return store.inner.getString(key); }
    Json storedJson(const QString &key) { return Json::parse(stored(key).value_or(QString()).toStdString()); }

    // Saves, then reads the current assessment back; if nothing comes back the failure is recorded
    // and a default record is returned so the test can go on.
    QuotientAssessment saveAndGet(const QString &age, const QString &version, QuotientAnswers answers = {},
                                  std::optional<QString> name = {}, std::optional<QString> note = {})
    {
        fakes::run(storage.saveCurrentAssessment(age, version, std::move(answers), std::move(name), std::move(note)));
        auto a = fakes::run(storage.getCurrentAssessment());
        EXPECT_TRUE(a.has_value());
        return a.value_or(QuotientAssessment{});
    }
};

QString fixture(const char *name)
{
    return QString::fromUtf8(fakes::readFixture(QStringLiteral("quotient/") + QString::fromLatin1(name)));
}

} // namespace

TEST_F(QuotientStorageTest, SaveStoresTheScoredRecordUnderANewId)
{
    // Answers go in unordered, with a child name and no note; the record read back carries the ten
    // scored dimensions and the save time.
    const QuotientAssessment a =
        saveAndGet(QStringLiteral("小學低"), QStringLiteral("self"), {{4, 2}, {5, 1}, {1, 2}}, QStringLiteral("小安"));
    // The id is ageGroup_version_millis: 1765817152123456 µs divided by 1000 gives 1765817152123.
    EXPECT_EQ(a.id, QStringLiteral("小學低_self_1765817152123"));
    EXPECT_EQ(a.ageGroup, QStringLiteral("小學低"));
    EXPECT_EQ(a.version, QStringLiteral("self"));
    EXPECT_EQ(a.answers, (QuotientAnswers{{1, 2}, {4, 2}, {5, 1}}));
    EXPECT_EQ(a.completedAt, LocalDateTime::fromEpochMicros(now));
    ASSERT_EQ(a.scores.size(), 10);
    EXPECT_EQ(a.scores.at(0), (QuotientScore{QStringLiteral("MQ"), QStringLiteral("德商"), 8, 5, 2, 3}));
    EXPECT_EQ(a.childName, QStringLiteral("小安"));
    EXPECT_FALSE(a.notes.has_value());

    const Json j = storedJson(QStringLiteral("quotient_current"));
    EXPECT_EQ(j.at("completedAt"), a.completedAt.toIso().toStdString());
    // An absent note is written as an explicit JSON null, not left out of the stored record.
    EXPECT_TRUE(j.at("notes").is_null());
    EXPECT_TRUE(a.completedAt.toIso().endsWith(QStringLiteral(".123456")));
}

TEST_F(QuotientStorageTest, IdsFollowTheClock)
{
    EXPECT_EQ(saveAndGet(QStringLiteral("初中"), QStringLiteral("parent")).id,
              QStringLiteral("初中_parent_1765817152123"));
    now += 543;  // 123.999 ms: still the same millisecond
    // 1765817152123999 µs still yields the suffix 123, so the id drops the fraction rather than
    // rounding, and two saves in one millisecond get the same id.
    EXPECT_EQ(saveAndGet(QStringLiteral("初中"), QStringLiteral("parent")).id,
              QStringLiteral("初中_parent_1765817152123"));
    now += 1;
    // Only at 1765817152124000 µs does the suffix move on to 124.
    EXPECT_EQ(saveAndGet(QStringLiteral("初中"), QStringLiteral("parent")).id,
              QStringLiteral("初中_parent_1765817152124"));
}

// With no answers the record still gets all ten scores, each 0 with a totalCount of 2 for this age
// group, so totalCount does not depend on what was answered.
TEST_F(QuotientStorageTest, EmptyAnswersStoreTenZeros)
{
    const QuotientAssessment a = saveAndGet(QStringLiteral("小學高"), QStringLiteral("parent"));
    EXPECT_TRUE(a.answers.empty());
    ASSERT_EQ(a.scores.size(), 10);
    for (const QuotientScore &s : a.scores) {
        EXPECT_EQ(s.score, 0);
        EXPECT_EQ(s.totalCount, 2);
    }
}

// Reading the current assessment never throws here: missing, malformed or unreadable data all give
// an empty result, and each malformed text logs exactly one line.
TEST_F(QuotientStorageTest, UnreadableCurrentReadsAsNothingAndStays)
{
    EXPECT_FALSE(fakes::run(storage.getCurrentAssessment()).has_value());
    EXPECT_TRUE(LogCapture::lines().isEmpty());  // absent is not a failure

    // Well-formed JSON with every member except scores, so a missing scores member alone is enough
    // to make the record unreadable.
    const QString noScores = QStringLiteral(R"({"id":"x","ageGroup":"幼兒","version":"parent","answers":{},)"
                                            R"("completedAt":"2026-12-15T10:00:00.000","childName":null,"notes":null})");
    for (const QString &text : {QStringLiteral("not json {"), noScores, QStringLiteral("[]")}) {
        store.inner.setString(QStringLiteral("quotient_current"), text);
        LogCapture::lines().clear();
        EXPECT_FALSE(fakes::run(storage.getCurrentAssessment()).has_value()) << text.toStdString();
        ASSERT_EQ(LogCapture::lines().size(), 1);
        EXPECT_TRUE(LogCapture::lines().first().startsWith(QStringLiteral("獲取當前測評數據失敗: ")));
        // The unreadable text is left in place, neither removed nor rewritten.
        EXPECT_EQ(stored(QStringLiteral("quotient_current")), text);
    }
    // A value of another type, and a store that cannot be read.
    store.inner.setInt(QStringLiteral("quotient_current"), 3);
    // A stored integer instead of text, and then a store whose reads throw: both come back empty
    // rather than throwing.
    EXPECT_FALSE(fakes::run(storage.getCurrentAssessment()).has_value());
    store.failReads = true;
    EXPECT_FALSE(fakes::run(storage.getCurrentAssessment()).has_value());
}

// Eleven completions 5000 µs (5 ms) apart, so every id differs; ids are prepended because the
// completed list holds the newest first.
TEST_F(QuotientStorageTest, CompletingKeepsTheLastTenAndEveryRecord)
{
    QStringList ids;
    for (int i = 0; i < 11; ++i) {
        now += 5000;
        const QuotientAssessment a = saveAndGet(QStringLiteral("幼兒"), QStringLiteral("parent"), {{1, i % 3}});
        fakes::run(storage.completeAssessment(a));
        ids.prepend(a.id);
        // Completion deletes the quotient_current key itself, not just its value, and stores the
        // record under quotient_ plus its id, equal to the record's own JSON.
        EXPECT_FALSE(fakes::run(storage.getCurrentAssessment()).has_value());
        EXPECT_FALSE(store.inner.contains(QStringLiteral("quotient_current")));
        EXPECT_EQ(storedJson(QStringLiteral("quotient_") + a.id), a.toJson());
    }
    // The list is capped at ten, so the first of the eleven ids falls off it.
    const QStringList kept = ids.mid(0, 10);
    Json expected = Json::array();
    for (const QString &id : kept)
        expected.push_back(id.toStdString());
    EXPECT_EQ(storedJson(QStringLiteral("quotient_completed")), expected);
    EXPECT_EQ(storage.completedIds(), kept);
    // The oldest dropped off the list, but its record stays.
    EXPECT_TRUE(store.inner.contains(QStringLiteral("quotient_") + ids.last()));
    EXPECT_TRUE(storage.completedRecord(ids.last()).has_value());
    // The newest record was saved with i = 10, and 10 % 3 = 1, so its one answer is {1, 1}.
    EXPECT_EQ(storage.completedRecord(kept.first())->answers, (QuotientAnswers{{1, 1}}));
    EXPECT_FALSE(storage.completedRecord(QStringLiteral("nope")).has_value());
}

// The second completion runs after the first has already removed quotient_current, and the id is
// still listed only once.
TEST_F(QuotientStorageTest, CompletingTheSameRecordTwiceListsItOnce)
{
    const QuotientAssessment a = saveAndGet(QStringLiteral("幼兒"), QStringLiteral("parent"), {{2, 2}});
    fakes::run(storage.completeAssessment(a));
    fakes::run(storage.completeAssessment(a));
    EXPECT_EQ(storage.completedIds(), QStringList{a.id});
}

TEST_F(QuotientStorageTest, ABrokenCompletedListStopsCompletionBeforeAnyWrite)
{
    const QuotientAssessment a = saveAndGet(QStringLiteral("幼兒"), QStringLiteral("parent"), {{2, 2}});
    for (const QString &bad : {QStringLiteral("{\"a\":1}"), QStringLiteral("[\"x\", 3]"), QStringLiteral("oops")}) {
        store.inner.setString(QStringLiteral("quotient_completed"), bad);
        LogCapture::lines().clear();
        // writeCount counts only the writes that reached inner. It must not change, so neither the
        // record nor the list is written when the existing list is an object, holds a non-text
        // element, or is not JSON.
        const int writes = store.inner.writeCount;
        EXPECT_THROW(fakes::run(storage.completeAssessment(a)), QuotientStorageError) << bad.toStdString();
        EXPECT_EQ(store.inner.writeCount, writes);
        EXPECT_TRUE(store.inner.contains(QStringLiteral("quotient_current")));
        ASSERT_EQ(LogCapture::lines().size(), 1);
        EXPECT_TRUE(LogCapture::lines().first().startsWith(QStringLiteral("完成測評保存失敗: ")));
    }
    // The last bad list, the text oops, is still stored, and completedIds reads it as an empty
    // list.
    EXPECT_TRUE(storage.completedIds().isEmpty());
}

TEST_F(QuotientStorageTest, StoreFailuresAreLoggedAndPassedOn)
{
    const QuotientAssessment a = saveAndGet(QStringLiteral("幼兒"), QStringLiteral("parent"), {{2, 2}});

    // Each case names the operation, sets one failure switch, runs the operation and lists the log
    // prefixes it expects, in order.
    struct Case {
        const char *what;
        std::function<void()> arrange;
        std::function<QCoro::Task<void>()> act;
        QStringList logged;  // prefixes, in order
    };
    const Case cases[] = {
        {"save",
         [&] { store.failWritesTo = {QStringLiteral("quotient_current")}; },
         [&] { return storage.saveCurrentAssessment(QStringLiteral("幼兒"), QStringLiteral("parent"), {}, {}, {}); },
         {QStringLiteral("保存當前測評數據失敗: ")}},
        {"clear", [&] { store.failRemoves = true; }, [&] { return storage.clearCurrentAssessment(); },
         {QStringLiteral("清除當前測評數據失敗: ")}},
        {"complete: list", [&] { store.failWritesTo = {QStringLiteral("quotient_completed")}; },
         [&] { return storage.completeAssessment(a); }, {QStringLiteral("完成測評保存失敗: ")}},
        {"complete: record", [&] { store.failWritesTo = {QStringLiteral("quotient_") + a.id}; },
         [&] { return storage.completeAssessment(a); }, {QStringLiteral("完成測評保存失敗: ")}},
        {"complete: clear", [&] { store.failRemoves = true; }, [&] { return storage.completeAssessment(a); },
         {QStringLiteral("清除當前測評數據失敗: "), QStringLiteral("完成測評保存失敗: ")}},
    };
    for (const Case &c : cases) {
        // Both switches are reset before each arrange, so only one failure is active at a time.
        store.failWritesTo.clear();
        store.failRemoves = false;
        c.arrange();
        LogCapture::lines().clear();
        // Catching std::exception accepts both QuotientStorageError and the store's runtime_error,
        // so this does not pin which of the two types reaches the caller.
        EXPECT_THROW(fakes::run(c.act()), std::exception) << c.what;
        // When the clearing step fails inside completion, two lines are logged: the clear failure
        // first, then the completion failure.
        ASSERT_EQ(LogCapture::lines().size(), c.logged.size()) << c.what;
        for (qsizetype i = 0; i < c.logged.size(); ++i) {
            EXPECT_TRUE(LogCapture::lines().at(i).startsWith(c.logged.at(i))) << c.what;
            // Each line ends with the store's own message, so the underlying error text is carried
            // into the log.
            EXPECT_TRUE(LogCapture::lines().at(i).endsWith(QStringLiteral("disk full"))) << c.what;
        }
    }
    // A failed save leaves the earlier progress as it was.
    EXPECT_EQ(fakes::run(storage.getCurrentAssessment())->id, a.id);
    // A failure in a later step of completion leaves the earlier steps done.
    EXPECT_TRUE(store.inner.contains(QStringLiteral("quotient_") + a.id));

    // A provider that returns no store: saving throws QuotientStorageError while reading gives an
    // empty result, the same split between writes and reads as with a failing store.
    QuotientStorage closed({[] { return static_cast<PreferenceStore *>(nullptr); }, {}});
    EXPECT_THROW(fakes::run(closed.saveCurrentAssessment(QStringLiteral("幼兒"), QStringLiteral("parent"), {}, {}, {})),
                 QuotientStorageError);
    EXPECT_FALSE(fakes::run(closed.getCurrentAssessment()).has_value());
}

TEST_F(QuotientStorageTest, ReportOfTheFixtureRecord)
{
    // The fixture record is parsed into an assessment first, and the whole report must equal
    // report.txt exactly.
    const auto record = QuotientAssessment::fromJson(Json::parse(fixture("record.json").toStdString()));
    EXPECT_EQ(fakes::run(storage.exportAssessmentResult(record)), fixture("report.txt"));
}

TEST_F(QuotientStorageTest, ReportWithoutNameOrNote)
{
    // Question 4 is answered with option 0, question 95 with option 1, and question 7, which is
    // outside this age group, with option 2.
    const QuotientAssessment a =
        saveAndGet(QStringLiteral("小學低"), QStringLiteral("self"), {{4, 0}, {95, 1}, {7, 2}});
    const QString r = fakes::run(storage.exportAssessmentResult(a));
    // Without a child name or a note, the name line and the notes section are left out entirely
    // rather than printed empty.
    EXPECT_FALSE(r.contains(QStringLiteral("孩子姓名: ")));
    EXPECT_FALSE(r.contains(QStringLiteral("=== 家長備註 ===")));
    EXPECT_TRUE(r.contains(QStringLiteral("\n版本: 孩子自陳版\n\n=== 十商分數 ===\n德商: 3分 (1/3)\n")));
    EXPECT_TRUE(r.contains(QStringLiteral("\n靈商: 0分 (0/3)\n")));
    // Only answered questions of the age group, under their bank ids; the
    // answer to 7 (another age group) is left out.
    const QuotientQuestion &q4 = QuotientQuestions::allQuestions().at(3);
    const QuotientQuestion &q95 = QuotientQuestions::allQuestions().at(94);
    // The bank is indexed from zero, so question 4 sits at index 3 and question 95 at index 94;
    // answered questions appear by rising id, each as stem, chosen option text and guidance, then
    // a blank line.
    EXPECT_TRUE(r.endsWith(QStringLiteral("=== 澄禾話術參考 ===\n問題4: ") + q4.stem + QStringLiteral("\n你的選擇: ")
                           + q4.options.at(0) + QStringLiteral("\n澄禾: ") + q4.quorvelGuidance + QStringLiteral("\n\n問題95: ")
                           + q95.stem + QStringLiteral("\n你的選擇: ") + q95.options.at(1) + QStringLiteral("\n澄禾: ")
                           + q95.quorvelGuidance + QStringLiteral("\n\n")))
        << r.toStdString();
    EXPECT_FALSE(r.contains(QStringLiteral("問題7:")));
}

TEST_F(QuotientStorageTest, ReportFailsOnAnOptionTheQuestionDoesNotHave)
{
    QuotientAssessment a = saveAndGet(QStringLiteral("小學低"), QStringLiteral("parent"), {{4, 1}});
    // Question 5 gets option 3, past the end of its options, and the report fails instead of
    // printing it.
    a.answers[5] = 3;
    EXPECT_THROW(fakes::run(storage.exportAssessmentResult(a)), QuotientStorageError);
    ASSERT_EQ(LogCapture::lines().size(), 1);
    EXPECT_TRUE(LogCapture::lines().first().startsWith(QStringLiteral("導出測評結果失敗: ")));
    // A negative option is rejected the same way.
    a.answers[5] = -1;
    EXPECT_THROW(fakes::run(storage.exportAssessmentResult(a)), QuotientStorageError);
    // An out-of-range answer outside the age group is not in the report at all.
    a.answers.erase(5);
    a.answers[1] = 9;
    EXPECT_NO_THROW(fakes::run(storage.exportAssessmentResult(a)));
}
