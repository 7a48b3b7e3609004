// The session ends the program with a signal (log-out: SIGTERM; a lost
// terminal or session: SIGHUP) a moment after the learner typed a note: the
// program quits as its window would, and the note is there at the next start.
//
// The program runs in a child process (this test binary again, with the
// child's case selected), on the fixture course and a real store file, with
// the same end-of-program handling the program installs.
#include "../screens/program_ui_test.h"
#include "platform/sqlite_preference_store.h"
#include "records/app_state.h"
#include "ui/navigator.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>

using namespace quorvel;
using namespace quorvel::uitest;

namespace {

const char *const kStoreVariable = "QUORVEL_QUIT_CHILD_STORE";
const QString kNote = QStringLiteral("登出前一刻寫下的話");

class QuitSignalChild : public ProgramUiTest {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(kStoreVariable))
            GTEST_SKIP() << "run by QuitSignals as its child";
        ProgramUiTest::SetUp();
        view.resize(1280, 2400);
        const QString file = qEnvironmentVariable(kStoreVariable);
        platform.openPreferences = [file] { return std::make_unique<SqlitePreferenceStore>(file); };
    }

    QQuickItem *noteField()
    {
        QQuickItem *found = nullptr;
        std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
            if (item->isVisible() && item->property("placeholderText").toString().startsWith(QStringLiteral("本週做了什麼嘗試")))
                found = item;
            for (QQuickItem *c : item->childItems())
                find(c);
        };
        find(view.contentItem());
        return found;
    }
};

} // namespace

TEST_F(QuitSignalChild, TypesANoteAndRunsUntilTheSessionEndsIt)
{
    startProgram();
    clickText("第一季");
    ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 2; }));
    clickText("暫停");
    ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 3; }));
    settle();
    QQuickItem *field = noteField();
    ASSERT_TRUE(field) << dump();
    click(view, field);
    ASSERT_TRUE(waitFor([&] { return field->hasActiveFocus(); }));

    ProgramSession::installExitHandling();
    typeText(view, kNote);
    std::fputs("typed\n", stdout);
    std::fflush(stdout);
    // Runs as the program does until something ends the event loop.
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST(QuitSignals, ANoteTypedJustBeforeTheSignalIsThereAtTheNextStart)
{
    for (const int signo : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signo);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("preferences.sqlite"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kStoreVariable), file);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=QuitSignalChild.*")});
        ASSERT_TRUE(child.waitForStarted(10000));
        ASSERT_TRUE(waitFor([&] { return child.readAllStandardOutput().contains("typed") || child.state() != QProcess::Running; }, 60000))
            << child.readAllStandardError().toStdString();
        ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();

        QThread::msleep(200);
        ::kill(pid_t(child.processId()), signo);
        ASSERT_TRUE(child.waitForFinished(20000));
        const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();

        // The next start.
        SqlitePreferenceStore store(file);
        const auto notes = store.getString(QStringLiteral("qv_notes"));
        ASSERT_TRUE(notes.has_value());
        const QJsonObject map = QJsonDocument::fromJson(notes->toUtf8()).object();
        EXPECT_EQ(map.value(QStringLiteral("s1-w3")).toString(), kNote) << notes->toStdString();
    }
}
