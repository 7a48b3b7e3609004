// The desktop file system where the program keeps downloads and reports:
// private folders are checked before use, files are the user's alone, and a
// link planted at a file's name is never written through.
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DesktopFileSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        victim = dir.filePath("victim");
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the learner's data");
    }
    std::shared_ptr<FileSystem> files = makeDesktopFileSystem();
    QTemporaryDir dir;
    QString victim;
};

} // namespace

TEST_F(DesktopFileSystem, APrivateFolderIsMadeOrCheckedBeforeUse)
{
    const QString fresh = dir.filePath("cache/quorvel/updates");
    EXPECT_EQ(files->preparePrivateFolder(fresh), QString());
    EXPECT_EQ(modeOf(fresh), 0700u);
    EXPECT_EQ(modeOf(dir.filePath("cache/quorvel")), 0700u);

    // A folder of our own that others may enter is closed to them.
    const QString open = dir.filePath("open");
    ASSERT_TRUE(QDir().mkdir(open));
    ::chmod(QFile::encodeName(open).constData(), 0777);
    EXPECT_EQ(files->preparePrivateFolder(open), QString());
    EXPECT_EQ(modeOf(open), 0700u);

    // A link, a file, and a folder of another user are refused.
    const QString link = dir.filePath("link");
    ASSERT_TRUE(QFile::link(fresh, link));
    EXPECT_FALSE(files->preparePrivateFolder(link).isEmpty());
    EXPECT_FALSE(files->preparePrivateFolder(victim).isEmpty());
    if (::geteuid() == 0) {
        const QString foreign = dir.filePath("foreign");
        ASSERT_TRUE(QDir().mkdir(foreign));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        ::chmod(QFile::encodeName(foreign).constData(), 0700);
        const QString why = files->preparePrivateFolder(foreign);
        EXPECT_TRUE(why.contains(QStringLiteral("不屬於本用戶"))) << why.toStdString();
    }
}

TEST_F(DesktopFileSystem, ALinkAtAFilesNameIsNeverWrittenThrough)
{
    const QString part = dir.filePath("package.deb.part");
    ASSERT_TRUE(QFile::link(victim, part));
    EXPECT_EQ(files->fileSize(part), -1);           // not a file of ours
    EXPECT_FALSE(files->appendFile(part, "2 MB of package"));
    EXPECT_FALSE(files->createNewFile(part));
    EXPECT_EQ(contents(victim), "the learner's data");

    // Removed, the name is made anew: exclusively, the user's alone.
    ASSERT_TRUE(files->removeFile(part));
    EXPECT_TRUE(QFileInfo(victim).exists());
    ASSERT_TRUE(files->createNewFile(part));
    EXPECT_EQ(modeOf(part), 0600u);
    EXPECT_FALSE(files->createNewFile(part));       // exclusive
    EXPECT_TRUE(files->appendFile(part, "abc"));
    EXPECT_TRUE(files->appendFile(part, "def"));
    EXPECT_EQ(contents(part), "abcdef");

    // A whole-file write replaces a link with a file of its own.
    const QString report = dir.filePath("report.txt");
    ASSERT_TRUE(QFile::link(victim, report));
    ASSERT_TRUE(files->writeFile(report, "the report"));
    EXPECT_FALSE(QFileInfo(report).isSymLink());
    EXPECT_EQ(contents(report), "the report");
    EXPECT_EQ(modeOf(report), 0600u);
    EXPECT_EQ(contents(victim), "the learner's data");

    // A pipe at the name is no file either (and does not hang the writer).
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(files->appendFile(fifo, "x"));
}
