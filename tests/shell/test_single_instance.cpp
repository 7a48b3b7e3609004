// Two copies of the program on one learner data folder: the second asks the
// first to show its window and ends at once with 0, without opening the store.
#include "../screens/ui_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using quorvel::uitest::waitFor;

namespace {

QProcessEnvironment programEnvironment(const QString &dataDir, const QString &runtimeDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_QUICK_BACKEND", "software");
    env.insert("QUORVEL_DATA_DIR", dataDir);
    env.insert("XDG_RUNTIME_DIR", runtimeDir);
    env.insert("QUORVEL_BASE_URL", "http://127.0.0.1:9");  // nothing listens: an offline start
    env.insert("QT_LOGGING_RULES", "quorvel.*.debug=false");
    return env;
}

} // namespace

TEST(SingleInstance, ASecondCopyRaisesTheFirstAndEndsWithZero)
{
    QTemporaryDir data;
    QTemporaryDir runtime;
    const QString program = QStringLiteral(QUORVEL_BIN_DIR "/quorvel");
    const QProcessEnvironment env = programEnvironment(data.path(), runtime.path());

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    // The first copy holds the folder once its store is open.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(QDir(data.path()).filePath("preferences.sqlite")); }, 30000))
        << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    QElapsedTimer took;
    took.start();
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains(QStringLiteral("澄禾已在運行")));
    // Stepping aside happens before the program loads anything.
    EXPECT_LT(took.elapsed(), 5000);

    // The first copy was asked to show its window, and runs on.
    QByteArray firstLog;
    EXPECT_TRUE(waitFor([&] {
        firstLog += first.readAllStandardError();
        return firstLog.contains("asked to show the window");
    }, 5000)) << firstLog.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    first.waitForFinished(5000);

    // With the first copy gone, the folder is free again.
    QProcess third;
    third.setProcessEnvironment(env);
    third.start(program, {});
    ASSERT_TRUE(third.waitForStarted(5000));
    QTest::qWait(1500);
    EXPECT_EQ(third.state(), QProcess::Running) << third.readAllStandardError().toStdString();
    third.terminate();
    third.waitForFinished(5000);
}
