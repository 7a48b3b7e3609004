/*
 * Checks that InstanceGuard::acquire allows one running copy per data folder: a second process
 * using the same folder gets no guard and the outcome RaisedOther, while the first copy's raise
 * callback runs exactly once. A different folder gets its own guard, releasing the guard frees the
 * folder, and a lock left by a process that exited without cleanup is taken over. fork stands in
 * for a second launch of the program. A folder that acquire creates gets mode 0700.
 */
#include "platform/instance_guard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvel;

namespace {

// Processes Qt events in slices of up to 20 ms until done() holds or ms elapses, so the first copy
// keeps handling events while it waits.
void runEventsUntil(const std::function<bool()> &done, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

TEST(InstanceGuard, ASecondCopyRaisesTheFirstAndStepsAside)
{
    QTemporaryDir dir;
    int raised = 0;
    InstanceGuard::Outcome first{};
    // The guard holds the folder until it is destroyed; reset() below releases it.
    auto guard = InstanceGuard::acquire(dir.path(), [&raised] { ++raised; }, first);
    ASSERT_TRUE(guard);
    EXPECT_EQ(first, InstanceGuard::Outcome::First);

    // Another process, as a second start of the program would be.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceGuard::Outcome second{};
        auto g = InstanceGuard::acquire(dir.path(), {}, second);
        // _exit ends the child without running the exit handlers or static destructors copied from
        // the parent process.
        _exit(!g && second == InstanceGuard::Outcome::RaisedOther ? 0 : 1);
    }
    int status = -1;
    // WNOHANG keeps waitpid from blocking, so events keep being processed while the child runs.
    runEventsUntil([&] { return waitpid(child, &status, WNOHANG) == child; });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    runEventsUntil([&] { return raised > 0; });
    EXPECT_EQ(raised, 1);

    // Another data folder is another learner: both run.
    QTemporaryDir other;
    InstanceGuard::Outcome third{};
    EXPECT_TRUE(InstanceGuard::acquire(other.path(), {}, third));
    EXPECT_EQ(third, InstanceGuard::Outcome::First);

    // Once the first copy is gone, the folder is free again.
    guard.reset();
    InstanceGuard::Outcome again{};
    EXPECT_TRUE(InstanceGuard::acquire(dir.path(), {}, again));
    EXPECT_EQ(again, InstanceGuard::Outcome::First);
}

TEST(InstanceGuard, ALockLeftByACopyThatDiedIsTakenOver)
{
    QTemporaryDir dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceGuard::Outcome o{};
        auto g = InstanceGuard::acquire(dir.path(), {}, o);
        _exit(g ? 0 : 1);  // dies holding the lock: no destructor runs
    }
    int status = -1;
    // A blocking wait is fine here, because no raise callback has to be served.
    waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    InstanceGuard::Outcome o{};
    EXPECT_TRUE(InstanceGuard::acquire(dir.path(), {}, o));
    EXPECT_EQ(o, InstanceGuard::Outcome::First);
}

TEST(InstanceGuard, TheDataFolderItCreatesIsPrivate)
{
    QTemporaryDir dir;
    // Under umask 022 a new folder would usually be 0755, so 0700 shows that acquire sets the mode
    // itself; the old mask is restored right after.
    const mode_t oldMask = umask(022);
    const QString folder = dir.filePath(QStringLiteral("new/data"));
    InstanceGuard::Outcome o{};
    EXPECT_TRUE(InstanceGuard::acquire(folder, {}, o));
    umask(oldMask);
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
