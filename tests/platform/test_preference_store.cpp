/*
 * Tests the SQLite-backed preference store end to end: typed values surviving a reopen, refusal of
 * files it did not create, lock and full-disk failures, what a SIGKILL leaves behind, file
 * permissions, setting a broken store aside, and the side journal that carries refused writes into
 * the next start. Most tests open a store on a file in a per-test temporary folder, let the scope
 * close it, and reopen it to see what reached disk. Failures show up in four ways: PrefOpenError
 * at construction, the write-health handler, the results of flushFor and whenWritten, and the
 * outcome of saveForExit. Some tests fork children or hold a second raw connection, so the locks,
 * kills and size limits are real.
 */
#include "fakes/fakes.h"
#include "fakes/other_connection.h"
#include "platform/sqlite_preference_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvel;
using quorvel::fakes::OtherConnection;

namespace {

class PreferenceStoreTest : public ::testing::Test {
protected:
    // The database, its -wal and -shm files and any journal all live in a folder that is removed
    // with the fixture, so no test sees another's files.
    QString path() const { return dir.filePath("prefs.sqlite"); }
    QTemporaryDir dir;
};

QString key(int i)
{
    // Zero-pads to five digits: key(42) is w00042 and key(9999) is w09999.
    return QStringLiteral("w%1").arg(i, 5, 10, QLatin1Char('0'));
}

} // namespace

TEST_F(PreferenceStoreTest, EveryTypeSurvivesAReopen)
{
    {
        SqlitePreferenceStore s(path());
        // The emoji lies outside the Basic Multilingual Plane, so the text round trip covers
        // surrogate pairs as well as CJK characters.
        s.setString("text", "澄禾 🌾");
        // This is -(2^53+1), which a double cannot represent exactly, so the value only survives
        // if it is stored as an integer.
        s.setInt("int", -9007199254740993LL);
        // 0.1 is compared with exact equality, so the stored double must come back bit for bit.
        s.setDouble("real", 0.1);
        s.setBool("bool", true);
        // An empty element and embedded quotes must survive whatever encoding the list is stored
        // in.
        s.setStringList("list", {"a", "", "\"quoted\""});
        // A set followed by a remove, and a set, remove and set on one key: after the reopen only
        // the last state of each key may show.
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
    // Reading a value as the wrong type throws PrefTypeError, while tryGet returns nullopt for the
    // same mismatch; a missing key reads as nullopt with no exception.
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
        // clear followed by a new write, so after the reopen the file must hold c and nothing
        // else.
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
        // Ten thousand writes with no explicit flush; leaving the scope alone must put all of them
        // on disk.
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
    // 4096 bytes that are not a SQLite header, so the open must fail, and the check below shows
    // the file was not changed.
    const QByteArray garbage(4096, 'x');
    f.write(garbage);
    f.close();
    try {
        SqlitePreferenceStore s(path());
        FAIL() << "opened a file that is not a database";
    } catch (const PrefOpenError &e) {
        // The message must name the path of the refused file.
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
    // DELETE journal mode, exclusive locking mode and an open exclusive transaction together keep
    // every other connection from even reading the file.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=DELETE; PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    try {
        // With the lock held for the whole attempt, the constructor given 50 as its second
        // argument must throw instead of waiting for the lock.
        SqlitePreferenceStore s(path(), 50);
        ADD_FAILURE() << "opened a database another process holds locked";
    } catch (const PrefOpenError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("locked")) << e.what();
    }
    // The raw handle belongs to no RAII object, so its transaction is ended and it is closed by
    // hand.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

TEST_F(PreferenceStoreTest, AKillLeavesAPrefixOfTheWrites)
{
    // The kill lands at a random moment from 5 ms to about 65 ms after the fork, so the three
    // rounds stop the write burst at different points.
    for (int round = 0; round < 3; ++round) {
        const QString file = dir.filePath(QStringLiteral("killed%1.sqlite").arg(round));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child writes and then blocks in pause; SIGKILL gives no destructor or exit handler a
        // chance to run.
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

        // Whatever count n survived, w00000 up to key(n-1) must all hold their own values, so the
        // writes that survived form a prefix with no gap.
        SqlitePreferenceStore s(file);
        const QStringList keys = s.keys();
        const int n = int(keys.size());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(s.getInt(key(i)), i) << "gap before " << n << " at round " << round;
    }
}

namespace {

// Spins the event loop in 20 ms slices with 10 ms sleeps, so queued events and timers run while a
// test waits.
void runEventsFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// Returns an empty array for a missing or unreadable file, so before-and-after comparisons still
// work.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(PreferenceStoreTest, AHeldLockForTenSecondsLosesNoWrite)
{
    // A short lock wait, retries backing off from 50 ms to 500 ms, and a failure reported only
    // after 3 s; the assertions below require exactly one report over ten seconds of a held lock.
    SqlitePreferenceStore::Options options;
    options.busyTimeoutMs = 200;
    options.firstRetry = std::chrono::milliseconds(50);
    options.longestRetry = std::chrono::milliseconds(500);
    options.reportAfter = std::chrono::milliseconds(3000);
    QList<std::pair<WriteHealth, QString>> told;
    {
        SqlitePreferenceStore s(path(), options);
        s.setWriteHealthHandler([&told](WriteHealth h, const QString &detail) { told.append({h, detail}); });
        s.setString("kept", "before");
        s.setString("gone", "before");
        s.setInt("counter", 0);
        // A baseline on disk before the lock is taken, so other.stored can show that later writes
        // did not get through.
        ASSERT_TRUE(s.flushFor(std::chrono::seconds(5)));

        OtherConnection other(path());
        // BEGIN IMMEDIATE takes the reserved lock: the store can still read, but none of its
        // writes can commit.
        ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));  // holds the write lock
        // Ten seconds of changes while nothing can be written: a steady
        // stream to one key, new keys, a removal.
        QElapsedTimer held;
        held.start();
        int i = 0;
        // Each pass takes at least 50 ms, so roughly two hundred passes run: the counter climbs
        // past 100, every tenth step adds a key, and step 50 removes gone.
        while (held.elapsed() < 10000) {
            s.setInt("counter", ++i);
            if (i % 10 == 0)
                s.setString(QStringLiteral("new%1").arg(i), QStringLiteral("v%1").arg(i));
            if (i == 50)
                s.remove("gone");
            runEventsFor(50);
        }
        // While the lock is held, both the blocking flush and the awaitable must report failure
        // within their deadlines.
        EXPECT_FALSE(s.flushFor(std::chrono::milliseconds(300)));  // still held
        EXPECT_FALSE(fakes::run(s.whenWritten(std::chrono::milliseconds(300))));
        EXPECT_EQ(other.stored("counter"), "0");                   // nothing got through...
        ASSERT_EQ(told.size(), 1);                                  // ...and that was told, once
        EXPECT_EQ(told[0].first, WriteHealth::Failing);
        // The single Failing report carries a detail that mentions the lock.
        EXPECT_TRUE(told[0].second.contains("locked")) << told[0].second.toStdString();

        // Once the lock is dropped, the queued writes must land within ten seconds, and a
        // Recovered report must follow the Failing one.
        ASSERT_TRUE(other.exec("ROLLBACK"));
        EXPECT_TRUE(fakes::run(s.whenWritten(std::chrono::seconds(10))));
        EXPECT_TRUE(s.flushFor(std::chrono::seconds(1)));
        // Gives the Recovered report time to be delivered through the event loop before the
        // reports are counted.
        runEventsFor(100);
        ASSERT_EQ(told.size(), 2);
        EXPECT_EQ(told[1].first, WriteHealth::Recovered);
        EXPECT_EQ(other.stored("counter"), QString::number(i));
        s.setString("after", "x");
    }
    SqlitePreferenceStore s(path());
    EXPECT_EQ(s.getString("kept"), QStringLiteral("before"));
    EXPECT_FALSE(s.contains("gone"));
    EXPECT_EQ(s.getString("new10"), QStringLiteral("v10"));
    EXPECT_EQ(s.getString("after"), QStringLiteral("x"));
    // last / 10 * 10 is the last multiple of ten the loop reached; for example, last 197 gives
    // new190, which must have survived along with the counter.
    const qint64 last = *s.getInt("counter");
    EXPECT_GT(last, 100);
    EXPECT_EQ(s.getString(QStringLiteral("new%1").arg(last / 10 * 10)), QStringLiteral("v%1").arg(last / 10 * 10));
}

TEST_F(PreferenceStoreTest, ACleanStreakIsNeverReported)
{
    QList<WriteHealth> told;
    SqlitePreferenceStore::Options options;
    // With reportAfter at zero no delay can hold a report back, so an empty list shows that a run
    // of successful writes produces no report at all.
    options.reportAfter = std::chrono::milliseconds(0);
    SqlitePreferenceStore s(path(), options);
    s.setWriteHealthHandler([&told](WriteHealth h, const QString &) { told.append(h); });
    for (int i = 0; i < 100; ++i)
        s.setInt(key(i), i);
    ASSERT_TRUE(s.flushFor(std::chrono::seconds(5)));
    runEventsFor(50);
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(PreferenceStoreTest, AStoreThatCannotBeWrittenIsReportedAtOpen)
{
    { SqlitePreferenceStore first(path()); }
    OtherConnection other(path());
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));  // readers may go on; no one else may write
    try {
        // Reads still work under BEGIN IMMEDIATE, so only a write check at open can catch this;
        // the message must contain both the store's fixed wording and the word locked.
        SqlitePreferenceStore s(path(), 100);
        ADD_FAILURE() << "opened a store that cannot be written";
    } catch (const PrefOpenError &e) {
        const QString why = QString::fromUtf8(e.what());
        EXPECT_TRUE(why.contains(QStringLiteral("無法寫入")) && why.contains("locked")) << e.what();
    }
    other.exec("ROLLBACK");
}

TEST_F(PreferenceStoreTest, AFileThatCannotBeOpenedForWritingIsReportedAtOpen)
{
    { SqlitePreferenceStore first(path()); first.setString("kept", "x"); }
    // A file that cannot be opened for writing: SQLite falls back to reading
    // it, so only the connection's own read-only state shows it. The
    // superuser writes read-only files all the same: for it, an immutable one.
    const QByteArray file = QFile::encodeName(path());
    // An ordinary user only needs to drop write permission; root ignores mode bits, so it sets the
    // filesystem's immutable flag instead and skips the test where the filesystem has none.
    bool immutable = false;
    if (geteuid() != 0) {
        QFile::setPermissions(path(), QFileDevice::ReadOwner);
    } else {
        const int fd = ::open(file.constData(), O_RDONLY);
        ASSERT_GE(fd, 0);
        int flags = 0;
        // The comma expression adds the flag to the mask and then writes the mask back; immutable
        // is true only if both ioctls succeed.
        immutable = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
                    && (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        ::close(fd);
        if (!immutable)
            GTEST_SKIP() << "no immutable files here";
    }
    try {
        SqlitePreferenceStore s(path());
        ADD_FAILURE() << "opened a store that cannot be written";
    } catch (const PrefOpenError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("無法寫入"))) << e.what();
    }
    // Clears the immutable flag again, because an immutable file cannot be deleted and the
    // temporary folder could not be removed.
    if (immutable) {
        const int fd = ::open(file.constData(), O_RDONLY);
        int flags = 0;
        ioctl(fd, FS_IOC_GETFLAGS, &flags);
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
        ::close(fd);
    }
}

TEST_F(PreferenceStoreTest, AnotherProgramsDatabaseIsReportedAndLeftAlone)
{
    // Four shapes, since adjacent literals join into one entry: an unrelated table, a prefs table
    // with other columns, a prefs table beside an extra table with a user_version set, and a lone
    // view.
    const char *foreign[] = {
        "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes(body) VALUES('mine');",
        "CREATE TABLE prefs(name TEXT, data BLOB); INSERT INTO prefs VALUES('a', x'00');",
        "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID;"
        "CREATE TABLE extra(x); PRAGMA user_version=1;",
        "CREATE VIEW v AS SELECT 1;",
    };
    int n = 0;
    for (const char *sql : foreign) {
        const QString file = dir.filePath(QStringLiteral("foreign%1.sqlite").arg(n++));
        {
            OtherConnection other(file);
            ASSERT_TRUE(other.exec(sql)) << sql;
        }
        // Snapshots the bytes and the mode, so the refused open can be shown to have changed
        // nothing, not even the journal mode in the header, and to have left no -wal file.
        const QByteArray before = fileBytes(file);
        const auto mode = QFileInfo(file).permissions();
        try {
            SqlitePreferenceStore s(file);
            ADD_FAILURE() << "took over a database holding " << sql;
        } catch (const PrefOpenError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("不是本程式的檔案"))) << e.what();
        }
        EXPECT_EQ(fileBytes(file), before) << sql;  // no journal mode, no version, no table
        EXPECT_EQ(QFileInfo(file).permissions(), mode) << sql;
        EXPECT_FALSE(QFileInfo::exists(file + "-wal")) << sql;
    }

    // An empty file, or one that holds our table only, is ours.
    const QString empty = dir.filePath("empty.sqlite");
    // A zero-length file counts as a new store, so it is accepted and initialised.
    QFile(empty).open(QIODevice::WriteOnly);
    { SqlitePreferenceStore s(empty); s.setString("a", "1"); }
    SqlitePreferenceStore again(empty);
    EXPECT_EQ(again.getString("a"), QStringLiteral("1"));
}

TEST_F(PreferenceStoreTest, LearnerDataIsPrivate)
{
    // Under umask 022 files would default to 0644 and folders to 0755, so the 0600 and 0700
    // checked below must come from the store itself; the old mask is restored at the end.
    const mode_t oldMask = umask(022);
    const QString folder = dir.filePath("a/b");
    const QString file = folder + "/prefs.sqlite";
    {
        SqlitePreferenceStore s(file);
        s.setString("note", "私人");
        ASSERT_TRUE(s.flushFor(std::chrono::seconds(5)));
        struct stat st {};
        // After a flush the -wal and -shm files exist, and each must be private too.
        for (const QString &f : {file, file + "-wal", file + "-shm"}) {
            ASSERT_EQ(stat(QFile::encodeName(f).constData(), &st), 0) << f.toStdString();
            EXPECT_EQ(st.st_mode & 0777, 0600u) << f.toStdString();
        }
        for (const QString &d : {dir.filePath("a"), folder}) {
            ASSERT_EQ(stat(QFile::encodeName(d).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u) << d.toStdString();
        }
    }
    // A store an earlier version left readable by others is made private.
    chmod(QFile::encodeName(file).constData(), 0644);
    { SqlitePreferenceStore s(file); }
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    umask(oldMask);
}

TEST_F(PreferenceStoreTest, AStoreSetAsideKeepsEverythingBesideIt)
{
    { SqlitePreferenceStore s(path()); }
    // A program that ended without closing the store: its last write is in
    // the WAL only.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SqlitePreferenceStore s(path());
        s.setString("qv_theme", "dark");  // the wrongly typed value start-up stops at
        s.flush();
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    // The child exits without destroying the store, so its write is only in the WAL; a non-empty
    // WAL confirms it.
    ASSERT_TRUE(QFileInfo(path() + "-wal").size() > 0);
    const QDateTime at(QDate(2026, 12, 15), QTime(18, 12, 0));
    // The store and its WAL are moved to a name built from the base name and the given time; the
    // moved copy still holds the WAL-only value, so the WAL went with it.
    const QString aside = setStoreAside(path(), at);
    EXPECT_EQ(aside, dir.filePath("prefs.2026-12-15_18-12-00.sqlite"));
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_FALSE(QFileInfo::exists(path() + "-wal"));
    {
        SqlitePreferenceStore kept(aside);  // the backup opens with its value
        EXPECT_EQ(kept.getString("qv_theme"), QStringLiteral("dark"));
    }

    // A fresh store starts empty; a second set-aside in the same second gets its own name.
    { SqlitePreferenceStore fresh(path()); EXPECT_TRUE(fresh.keys().isEmpty()); }
    // A second set-aside in the same second gets a -2 suffix before the extension.
    EXPECT_EQ(setStoreAside(path(), at), dir.filePath("prefs.2026-12-15_18-12-00-2.sqlite"));
    EXPECT_THROW(setStoreAside(path(), at), PrefOpenError);  // nothing left to move
}

namespace {

// In a child process: the store opened, then files may no longer grow (as on
// a full disk, but only for this process), then `work` with the store.
// Exits 0 when `work` answers true.
template <typename Work>
pid_t childOnAFullDisk(const QString &file, SqlitePreferenceStore::Options options, Work work)
{
    // Only the child goes on; the parent gets the pid back at once.
    const pid_t child = fork();
    if (child != 0)
        return child;
    ::signal(SIGXFSZ, SIG_IGN);   // a write past the limit fails with EFBIG instead
    bool ok = false;
    {
        SqlitePreferenceStore s(file, options);
        // The 4 KiB file-size limit is set only after the store has opened, so the open succeeds,
        // but any file growth past 4096 bytes fails, for this process only.
        const rlimit full{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &full);
        ok = work(s);
    }
    _exit(ok ? 0 : 1);
}

// Returns -1 when the child died from a signal instead of exiting.
int exitCodeOf(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A short lock wait, first retry and close wait, so a child on a full disk gives up within a few
// hundred milliseconds.
SqlitePreferenceStore::Options quickClose()
{
    SqlitePreferenceStore::Options o;
    o.busyTimeoutMs = 100;
    o.firstRetry = std::chrono::milliseconds(20);
    o.closeWait = std::chrono::milliseconds(300);
    return o;
}

} // namespace

TEST_F(PreferenceStoreTest, WritesAFullDiskRefusedAreJournalledAndAppliedAtTheNextStart)
{
    {
        SqlitePreferenceStore s(path());
        s.setString("kept", "before");
        s.setString("gone", "before");
    }
    const pid_t child = childOnAFullDisk(path(), quickClose(), [](SqlitePreferenceStore &s) {
        s.setString("note", QStringLiteral("寫在磁碟滿的時候"));
        s.setInt("count", 7);
        s.remove("gone");
        s.setStringList("list", {"a", "b"});
        // Nothing reaches the file; the end says so and keeps the writes.
        return !s.flushFor(std::chrono::milliseconds(300)) && s.saveForExit(std::chrono::milliseconds(100)) == ExitSave::Kept;
    });
    // Exit code 0 means the flush failed and saveForExit reported Kept.
    ASSERT_EQ(exitCodeOf(child), 0);
    ASSERT_TRUE(QFileInfo::exists(path() + ".journal"));
    {
        OtherConnection other(path());
        // The helper reports a missing key as (absent); the file still holds the old values, gone
        // included.
        EXPECT_EQ(other.stored("note"), "(absent)");   // not in the file itself
        EXPECT_EQ(other.stored("gone"), "before");
    }
    {
        // Opening applies the journal on top of the old contents: the four refused writes appear,
        // including the removal, and kept is untouched.
        SqlitePreferenceStore s(path());
        EXPECT_EQ(s.getString("note"), QStringLiteral("寫在磁碟滿的時候"));
        EXPECT_EQ(s.getInt("count"), 7);
        EXPECT_FALSE(s.contains("gone"));
        EXPECT_EQ(s.getStringList("list"), (QStringList{"a", "b"}));
        EXPECT_EQ(s.getString("kept"), QStringLiteral("before"));
        // Applied and on disk: the journal is gone.
        EXPECT_FALSE(QFileInfo::exists(path() + ".journal"));
        s.setInt("count", 8);
    }
    SqlitePreferenceStore again(path());
    EXPECT_EQ(again.getString("note"), QStringLiteral("寫在磁碟滿的時候"));
    EXPECT_EQ(again.getInt("count"), 8);   // a later write is not undone by the old journal
}

TEST_F(PreferenceStoreTest, AJournalWrittenBeforeAKillIsAppliedAndATornOneIsNot)
{
    { SqlitePreferenceStore s(path()); s.setString("a", "0"); }
    // The pipe lets the child report whether saveForExit kept the writes before the parent kills
    // it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = childOnAFullDisk(path(), quickClose(), [&ready](SqlitePreferenceStore &s) {
        s.setString("a", "1");
        s.setString("b", "2");
        const bool kept = s.saveForExit(std::chrono::milliseconds(200)) == ExitSave::Kept;
        const char byte = kept ? 'k' : 'x';
        [[maybe_unused]] auto n = ::write(ready[1], &byte, 1);
        ::pause();   // killed here: no close, nothing more written
        return false;
    });
    char byte = 0;
    // Blocks until the child's single byte arrives, so the kill cannot come before the journal is
    // saved.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(byte, 'k');
    ::kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    // A copy of the journal cut short, as a crash while writing it would
    // leave it if it were written in place: never applied, kept aside.
    const QByteArray whole = fileBytes(path() + ".journal");
    ASSERT_FALSE(whole.isEmpty());
    const QString other = dir.filePath("other.sqlite");
    { SqlitePreferenceStore s(other); s.setString("a", "0"); }
    {
        QFile torn(other + ".journal");
        ASSERT_TRUE(torn.open(QIODevice::WriteOnly));
        torn.write(whole.left(whole.size() - 5));
    }
    {
        SqlitePreferenceStore s(other);
        EXPECT_EQ(s.getString("a"), QStringLiteral("0"));
        EXPECT_FALSE(s.contains("b"));
        // The torn journal is renamed with .unreadable instead of being applied or deleted, and
        // the store keeps its own values.
        EXPECT_TRUE(QFileInfo::exists(other + ".journal.unreadable"));
    }

    // The intact journal from the killed child is applied, so a and b carry the child's values.
    SqlitePreferenceStore s(path());
    EXPECT_EQ(s.getString("a"), QStringLiteral("1"));
    EXPECT_EQ(s.getString("b"), QStringLiteral("2"));
}

TEST_F(PreferenceStoreTest, AJournalTheDataFolderCannotTakeGoesToTheCacheFolder)
{
    QTemporaryDir cache;
    SqlitePreferenceStore::Options options = quickClose();
    options.journalFallbackDir = cache.filePath("quorvel");
    { SqlitePreferenceStore s(path(), options); s.setString("a", "0"); }
    // Nothing can be made at the journal's place beside the store.
    ASSERT_TRUE(QDir().mkpath(path() + ".journal.new/x"));
    // The child writes, then closes the store at the end of the helper's scope; the journal must
    // go to the fallback folder.
    const pid_t child = childOnAFullDisk(path(), options, [](SqlitePreferenceStore &s) {
        s.setString("a", "1");
        return true;
    });
    ASSERT_EQ(exitCodeOf(child), 0);
    EXPECT_FALSE(QFileInfo::exists(path() + ".journal"));
    const QStringList kept = QDir(options.journalFallbackDir).entryList({"*.journal"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    // The fallback journal's name begins with the store's base name and a dash.
    EXPECT_TRUE(kept.first().startsWith("prefs-"));

    // Reopening with the same options finds and applies the fallback journal, then removes it.
    SqlitePreferenceStore s(path(), options);
    EXPECT_EQ(s.getString("a"), QStringLiteral("1"));
    EXPECT_TRUE(QDir(options.journalFallbackDir).entryList({"*.journal"}, QDir::Files).isEmpty());
}
