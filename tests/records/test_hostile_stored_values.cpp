// Stored values as a damaged file or another program could leave them, written
// into a real store file, read back by a fresh store as the next start does,
// and handed to every reader of that key: none of them crashes, freezes or
// shows a value that does not fit; what does not fit reads as absent or is
// set aside with a message.

#include "assessment/quotient_questions.h"
#include "assessment/quotient_storage.h"
#include "platform/bounded_json.h"
#include "content/content.h"
#include "fakes/fakes.h"
#include "platform/platform.h"
#include "platform/sqlite_preference_store.h"
#include "records/app_state.h"
#include "services/feedback_service.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvel;

namespace {

QString deepArrays(int depth)
{
    return QString(depth, QLatin1Char('[')) + QString(depth, QLatin1Char(']'));
}

QString deepObjects(int depth)
{
    QString s;
    for (int i = 0; i < depth; ++i)
        s += QStringLiteral("{\"a\":");
    s += QLatin1Char('1');
    s += QString(depth, QLatin1Char('}'));
    return s;
}

// A record in the stored form, with `answers` and `ageGroup` as given and a
// member of any JSON text (deep ones, say) where the note goes.
QString record(const QString &ageGroup, const QString &answers, const QString &notes = QStringLiteral("null"))
{
    return QStringLiteral(R"({"id":"x_parent_1","ageGroup":"%1","version":"parent","answers":%2,)"
                          R"("completedAt":"2026-12-15T10:00:00.000","scores":[],"childName":null,"notes":%3})")
        .arg(ageGroup, answers, notes);
}

QString manyAnswers(int n)
{
    QString s = QStringLiteral("{");
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            s += QLatin1Char(',');
        s += QStringLiteral("\"%1\":0").arg(i);
    }
    return s + QLatin1Char('}');
}

QString firstAgeGroup()
{
    return QuotientQuestions::getAgeGroups().first();
}

class HostileStoredValues : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("preferences.sqlite")); }

    // Writes the values, closes the store and opens it again as a new start does.
    std::unique_ptr<SqlitePreferenceStore> storeWith(const QHash<QString, QString> &values)
    {
        {
            SqlitePreferenceStore s(path());
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                s.setString(it.key(), it.value());
        }
        return std::make_unique<SqlitePreferenceStore>(path());
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(HostileStoredValues, TheAssessmentInProgress)
{
    const QString age = firstAgeGroup();
    const int bank = int(QuotientQuestions::allQuestions().size());
    const struct {
        const char *name;
        QString text;
        bool setAside;   // read, found unfit and moved to a key of its own
    } cases[] = {
        {"100,000 nested arrays", deepArrays(100000), false},
        {"100,000 nested objects", deepObjects(100000), false},
        {"a deep note, then members after it", record(age, QStringLiteral("{}"), deepArrays(100000)), false},
        {"80,000 answers", record(age, manyAnswers(80000)), true},
        {"one answer more than the bank has questions", record(age, manyAnswers(bank + 1)), true},
        {"an answer to a question the bank does not have", record(age, QStringLiteral(R"({"100000":0})")), true},
        {"an age group the bank does not have", record(QStringLiteral("火星"), QStringLiteral("{}")), true},
        {"an empty age group", record(QString(), QStringLiteral("{}")), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto prefs = storeWith({{QStringLiteral("quotient_current"), c.text}});
        QuotientStorage storage({[&prefs] { return static_cast<PreferenceStore *>(prefs.get()); }, [] { return qint64(1765817152123456); }});
        EXPECT_FALSE(fakes::run(storage.getCurrentAssessment()).has_value());
        const QString notice = storage.takeSetAsideNotice();
        if (c.setAside) {
            // Nothing lost: the text moved to a key of its own, and the screen has its message.
            EXPECT_FALSE(prefs->contains(QStringLiteral("quotient_current")));
            EXPECT_EQ(prefs->getString(QStringLiteral("quotient_current_aside_1765817152123")), c.text);
            EXPECT_TRUE(notice.contains(QStringLiteral("quotient_current_aside_1765817152123"))) << notice.toStdString();
            EXPECT_TRUE(storage.takeSetAsideNotice().isEmpty());  // told once
        } else {
            EXPECT_EQ(prefs->getString(QStringLiteral("quotient_current")), c.text);
            EXPECT_TRUE(notice.isEmpty());
        }
        // Unreadable lists of completed ones read as empty, records as absent.
        prefs->setString(QStringLiteral("quotient_completed"), c.text);
        prefs->setString(QStringLiteral("quotient_x"), c.text);
        EXPECT_TRUE(storage.completedIds().isEmpty());
        EXPECT_FALSE(storage.completedRecord(QStringLiteral("x")).has_value());
    }

    // A record that fits still opens.
    const auto prefs = storeWith({{QStringLiteral("quotient_current"), record(age, QStringLiteral("{}"))}});
    QuotientStorage storage({[&prefs] { return static_cast<PreferenceStore *>(prefs.get()); }, {}});
    EXPECT_TRUE(fakes::run(storage.getCurrentAssessment()).has_value());
}

TEST_F(HostileStoredValues, TheLearnersMapsReadAsEmpty)
{
    const auto library = std::make_shared<const Library>(loadLibrary(*makeDirAssets(QStringLiteral(QUORVEL_FIXTURES "/course"))));
    for (const QString &hostile : {deepArrays(100000), deepObjects(100000),
                                   QStringLiteral("{\"s1-w1\":") + deepArrays(100000) + QStringLiteral(",\"s1-w2\":1}")}) {
        const auto prefs = storeWith({{QStringLiteral("qv_progress"), hostile},
                                      {QStringLiteral("qv_notes"), hostile},
                                      {QStringLiteral("qv_punches"), hostile}});
        std::unique_ptr<AppState> app;
        ASSERT_NO_THROW(app = AppState::load(*prefs, library, std::make_shared<const Phonetics>()));
        EXPECT_EQ(app->progress().size(), 0);
        EXPECT_EQ(app->notes().size(), 0);
    }
}

TEST_F(HostileStoredValues, TheFeedbackQueueKeepsWhatItCannotRead)
{
    const QStringList queue{deepArrays(100000), deepObjects(100000),
                            QStringLiteral(R"({"kind":"bug","detail":)") + deepArrays(100000) + QStringLiteral(R"(,"ts":1})")};
    {
        SqlitePreferenceStore s(path());
        s.setStringList(QString::fromLatin1(FeedbackService::kPendingKey), queue);
    }
    SqlitePreferenceStore prefs(path());
    auto http = std::make_shared<fakes::FakeHttpClient>();
    FeedbackService feedback({[http] { return std::static_pointer_cast<HttpClient>(http); },
                              [&prefs] { return static_cast<PreferenceStore *>(&prefs); }, [] { return qint64(0); }});
    EXPECT_EQ(fakes::run(feedback.flushPending(QStringLiteral("http://127.0.0.1:9"))), 0);
    EXPECT_TRUE(http->requests.isEmpty());   // nothing unreadable is sent
    EXPECT_EQ(prefs.getStringList(QString::fromLatin1(FeedbackService::kPendingKey)), queue);
}

// The reader itself, for what the table above cannot reach: the limits say
// where the fault is, and a big object is read in one pass.
TEST(BoundedJsonReader, LimitsAndWhereTheyWereHit)
{
    using J = nlohmann::ordered_json;
    JsonParseFailure f{};
    EXPECT_FALSE(readBoundedJson<J>(std::string(R"({"weeks":[{"a":{"golden":[[[]]]}}]})"), &f,
                                    JsonLimits{.maxDepth = 5}));
    EXPECT_EQ(f.kind, JsonParseFailure::Kind::TooDeep);
    EXPECT_EQ(f.detail, "weeks[0].a.golden[0]");   // the sixth level

    EXPECT_FALSE(readBoundedJson<J>(std::string(R"({"a":[1,2,3,4]})"), &f, JsonLimits{.maxMembers = 3}));
    EXPECT_EQ(f.kind, JsonParseFailure::Kind::TooMany);
    EXPECT_EQ(f.detail, "a[3]");

    EXPECT_FALSE(readBoundedJson<J>(std::string(R"([1,[2,[3]],4])"), &f, JsonLimits{.maxValues = 5}));
    EXPECT_EQ(f.kind, JsonParseFailure::Kind::TooMany);

    EXPECT_FALSE(readBoundedJson<J>(std::string(100, ' '), &f, JsonLimits{.maxBytes = 99}));
    EXPECT_EQ(f.kind, JsonParseFailure::Kind::TooLarge);

    EXPECT_FALSE(readBoundedJson<J>(std::string(R"({"w":[{"week":1,"title":"a","week":2}]})"), &f,
                                    JsonLimits{.rejectDuplicateKeys = true}));
    EXPECT_EQ(f.kind, JsonParseFailure::Kind::DuplicateKey);
    EXPECT_EQ(f.detail, "w[0].week");

    EXPECT_FALSE(readBoundedJson<J>(std::string("{\"a\":1,}"), &f));
    EXPECT_EQ(f.kind, JsonParseFailure::Kind::Syntax);
    EXPECT_NE(f.describe().find("line 1"), std::string::npos) << f.describe();
}

TEST(BoundedJsonReader, ObjectsKeepOrderAndTheLastOfARepeatedMember)
{
    const auto j = readBoundedJson<nlohmann::ordered_json>(std::string(R"({"b":1,"a":{"x":[1,{"y":2}]},"b":3,"c":4})"));
    ASSERT_TRUE(j);
    EXPECT_EQ(j->dump(), R"({"b":3,"a":{"x":[1,{"y":2}]},"c":4})");
    const auto plain = readBoundedJson<nlohmann::json>(std::string(R"({"b":1,"a":2,"b":3})"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->dump(), R"({"a":2,"b":3})");

    // 200,000 members, each placed without a walk over the others.
    std::string big = "{";
    for (int i = 0; i < 200000; ++i)
        big += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    big += "}";
    const auto many = readBoundedJson<nlohmann::ordered_json>(big);
    ASSERT_TRUE(many);
    ASSERT_EQ(many->size(), 200000u);
    EXPECT_EQ(many->begin().key(), "k0");
    EXPECT_EQ((--many->end()).value(), 199999);
}
