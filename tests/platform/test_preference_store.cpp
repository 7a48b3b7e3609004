#include "platform/sqlite_preference_store.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvel;

namespace {

class PreferenceStoreTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath("prefs.sqlite"); }
    QTemporaryDir dir;
};

QString key(int i)
{
    return QStringLiteral("w%1").arg(i, 5, 10, QLatin1Char('0'));
}

} // namespace

TEST_F(PreferenceStoreTest, EveryTypeSurvivesAReopen)
{
    {
        SqlitePreferenceStore s(path());
        s.setString("text", "澄禾 🌾");
        s.setInt("int", -9007199254740993LL);
        s.setDouble("real", 0.1);
        s.setBool("bool", true);
        s.setStringList("list", {"a", "", "\"quoted\""});
        s.setString("gone", "x");
        s.remove("gone");
        s.setString("again", "first");
        s.remove("again");
        s.setString("again", "second");
    }
    SqlitePreferenceStore s(path());
    EXPECT_EQ(s.getString("text"), QStringLiteral("澄禾 🌾"));
    EXPECT_EQ(s.getInt("int"), -9007199254740993LL);
    EXPECT_EQ(s.getDouble("real"), 0.1);
    EXPECT_EQ(s.getBool("bool"), true);
    EXPECT_EQ(s.getStringList("list"), (QStringList{"a", "", "\"quoted\""}));
    EXPECT_FALSE(s.contains("gone"));
    EXPECT_EQ(s.getString("again"), QStringLiteral("second"));
}

TEST_F(PreferenceStoreTest, AnotherTypeThrowsOrReadsAsAbsent)
{
    SqlitePreferenceStore s(path());
    s.setInt("theme", 2);
    EXPECT_THROW(s.getString("theme"), PrefTypeError);
    EXPECT_THROW(s.getBool("theme"), PrefTypeError);
    EXPECT_EQ(s.getInt("theme"), 2);
    EXPECT_EQ(s.tryGet<QString>("theme"), std::nullopt);
    EXPECT_EQ(s.getString("absent"), std::nullopt);
}

TEST_F(PreferenceStoreTest, ClearEmptiesTheFileToo)
{
    {
        SqlitePreferenceStore s(path());
        s.setString("a", "1");
        s.setString("b", "2");
        s.clear();
        s.setString("c", "3");
    }
    SqlitePreferenceStore s(path());
    EXPECT_EQ(s.keys(), QStringList{"c"});
}

TEST_F(PreferenceStoreTest, ABurstIsAllOnDiskAfterANormalExit)
{
    {
        SqlitePreferenceStore s(path());
        for (int i = 0; i < 10000; ++i)
            s.setInt(key(i), i);
    }
    SqlitePreferenceStore s(path());
    EXPECT_EQ(s.keys().size(), 10000);
    EXPECT_EQ(s.getInt(key(9999)), 9999);
}

TEST_F(PreferenceStoreTest, AForeignFileIsReportedAndLeftAlone)
{
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray garbage(4096, 'x');
    f.write(garbage);
    f.close();
    try {
        SqlitePreferenceStore s(path());
        FAIL() << "opened a file that is not a database";
    } catch (const PrefOpenError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(path())) << e.what();
    }
    QFile again(path());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), garbage);  // never overwritten
}

TEST_F(PreferenceStoreTest, ALockedDatabaseIsReported)
{
    { SqlitePreferenceStore first(path()); }
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(path().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=DELETE; PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    try {
        SqlitePreferenceStore s(path(), 50);
        ADD_FAILURE() << "opened a database another process holds locked";
    } catch (const PrefOpenError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("locked")) << e.what();
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

TEST_F(PreferenceStoreTest, AKillLeavesAPrefixOfTheWrites)
{
    for (int round = 0; round < 3; ++round) {
        const QString file = dir.filePath(QStringLiteral("killed%1.sqlite").arg(round));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SqlitePreferenceStore s(file);
            for (int i = 0; i < 10000; ++i)
                s.setInt(key(i), i);
            ::pause();  // wait to be killed, nothing flushed by an exit
            _exit(0);
        }
        usleep(useconds_t(5000 + QRandomGenerator::global()->bounded(60000)));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);

        SqlitePreferenceStore s(file);
        const QStringList keys = s.keys();
        const int n = int(keys.size());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(s.getInt(key(i)), i) << "gap before " << n << " at round " << round;
    }
}
