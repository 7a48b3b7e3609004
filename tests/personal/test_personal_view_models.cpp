// My notes, the profile and the settings: what they show, where they lead and
// what their actions change, computed from the learner's records.
#include "content/content.h"
#include "fakes/fake_session.h"
#include "fakes/fakes.h"
#include "local_zone.h"
#include "personal/local_backup.h"
#include "personal/screens/app_settings_view_model.h"
#include "personal/screens/my_notes_view_model.h"
#include "personal/screens/personal_pages.h"
#include "personal/screens/profile_view_model.h"
#include "platform/platform.h"
#include "records/app_state.h"
#include "routes/course_routes.h"
#include "screens/course_pages.h"
#include "services/entitlement.h"
#include "services/reminder_service.h"
#include "ui/navigator.h"
#include "ui/transient_messages.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::testing;

namespace {

// Builds a wall-clock time in the zone pinned by the fixture's LocalZone; its toMSecsSinceEpoch is
// the kind of value the state's clock lambda returns.
QDateTime local(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

class PersonalTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, before any test, rather than in each SetUp.
    static void SetUpTestSuite()
    {
        registerCourseRoutes();
        registerPersonalRoutes();
    }
    void SetUp() override
    {
        // Each test starts without a documents folder, so an export from an earlier test can
        // neither satisfy nor block a later one; the export test lists the folder's files exactly.
        QDir(platform.files->documentsDir()).removeRecursively();
        // The message singleton keeps a queue: dismiss clears the shown text and the loop drains
        // queued ones, so message() in a test reads only what that test caused.
        TransientMessages::instance().dismiss();
        while (TransientMessages::instance().queued() > 0)
            TransientMessages::instance().dismiss();
        // A new fixture object, and so new in-memory prefs, exists for each test, so the state
        // starts with no notes, punches or progress.
        state = AppState::load(prefs,
                               std::make_shared<const Library>(
                                   loadLibrary(*makeDirAssets(QStringLiteral(QUORVEL_FIXTURES "/personal/course")))),
                               std::make_shared<const Phonetics>());
        // The lambda captures this, so assigning clock later in a test moves "now" for every later
        // call; the profile test uses this to place completions on different days.
        state->now = [this] { return clock; };
        session = std::make_unique<fakes::FakeSession>(*state);
    }
    void TearDown() override { TransientMessages::instance().dismiss(); }

    // Returns the route name and the argument map, taken from signal arguments 0 and 2 of the most
    // recent push; with no push it returns an empty pair, so a comparison fails instead of
    // crashing.
    std::pair<QString, QVariantMap> lastPush() const
    {
        if (pushes.isEmpty())
            return {};
        return {pushes.last().at(0).toString(), pushes.last().at(2).toMap()};
    }
    QString message() const { return TransientMessages::instance().text(); }

    // A few notes and check-ins of every kind.
    void write()
    {
        state->saveNote("s2-w17", "會議開了十分鐘。");
        state->saveNote("s1-w2", "第一行\n第二行\n第三行\n第四行");
        // A whitespace-only note: counted neither in My notes nor in the profile.
        state->saveNote("s1-w1", "   ");
        // A key naming no lesson in the fixture course: My notes leaves it out, the export keeps
        // it under its key.
        state->saveNote("s9-w9", "沒有這一課");
        // Arguments are season, week, day and answers; day 2 is saved before day 1, yet the list
        // below shows day 1 first.
        state->savePunch("s1", 2, 2, {"甲", "乙"});
        state->savePunch("s1", 2, 1, {"一", "", "三", "四", "五"});
        state->savePunch("s2", 17, 1, {"我"});
    }

    LocalZone zone{"Asia/Shanghai"};
    fakes::FakePlatform platform;
    fakes::MemoryPreferenceStore prefs;
    // 2025-01-05 09:07 in Asia/Shanghai; this minute also appears in the export's file name and in
    // the check-in headings.
    qint64 clock = local(2025, 1, 5, 9, 7).toMSecsSinceEpoch();  // a Sunday
    std::unique_ptr<AppState> state;
    std::unique_ptr<fakes::FakeSession> session;
    // The spy belongs to each fixture object, so it counts only this test's pushes on the shared
    // Navigator.
    QSignalSpy pushes{&Navigator::instance(), &Navigator::pushRequested};
};

TEST_F(PersonalTest, MyNotesListsNotesAndCheckInsInLessonOrder)
{
    MyNotesViewModel vm(session.get());
    // The testers check the models' consistency while rows change after write().
    QAbstractItemModelTester notesTester(vm.notes());
    QAbstractItemModelTester punchesTester(vm.punches());
    EXPECT_TRUE(vm.isEmpty());
    EXPECT_EQ(vm.title(), "我的記錄（筆記 0 · 打卡 0 天）");

    // No rebuild is called: the title, headings and rows below already reflect the writes.
    write();
    EXPECT_FALSE(vm.isEmpty());
    // The blank note and the note on no lesson are left out.
    EXPECT_EQ(vm.title(), "我的記錄（筆記 2 · 打卡 3 天）");
    EXPECT_EQ(vm.notesHeading(), "一、實踐筆記（2 條）");
    ASSERT_EQ(vm.notes()->rows().size(), 2u);
    // Rows follow lesson order, so week 2 comes before week 17 although s2-w17 was saved first.
    EXPECT_EQ(vm.notes()->rows()[0].title, "第2周 · 情緒按鈕");
    EXPECT_EQ(vm.notes()->rows()[0].text, "第一行\n第二行\n第三行\n第四行");
    EXPECT_EQ(vm.notes()->rows()[1].title, "第17周 · 家庭會議");

    // 2 lessons and 3 days: s1 week 2 has days 1 and 2, and s2 week 17 has day 1.
    EXPECT_EQ(vm.punchesHeading(), "二、7 天打卡（2 課 / 3 天）");
    ASSERT_EQ(vm.punches()->rows().size(), 2u);
    const PunchCardRow &first = vm.punches()->rows()[0];
    EXPECT_EQ(first.heading, "第2周 · 情緒按鈕 · 2 天");
    ASSERT_EQ(first.days.size(), 2);
    const QVariantMap day1 = first.days[0].toMap();
    EXPECT_EQ(day1.value("heading").toString(), "第 1 天 · 2025-01-05 09:07");
    // Four prompts: the empty answer and the fifth answer beyond them are not shown.
    EXPECT_EQ(day1.value("answers").toStringList(),
              (QStringList{"發生了什麼：一", "我怎麼做：（未填）", "孩子怎麼回應：三", "下次想試試：四"}));
    EXPECT_EQ(first.days[1].toMap().value("answers").toStringList(),
              (QStringList{"發生了什麼：甲", "我怎麼做：乙", "孩子怎麼回應：（未填）", "下次想試試：（未填）"}));
    EXPECT_EQ(vm.punches()->rows()[1].heading, "第17周 · 家庭會議 · 1 天");

    vm.openNote("s2-w17");
    // The key "s2-w17" is split into seasonId "s2" and an integer week 17.
    EXPECT_EQ(lastPush(), (std::pair<QString, QVariantMap>{"LessonRoute", {{"seasonId", "s2"}, {"week", 17}}}));
    const auto before = pushes.size();
    vm.openNote("s9-w9");
    EXPECT_EQ(pushes.size(), before) << "a key that names no lesson opens nothing";
}

TEST_F(PersonalTest, ExportWritesTheTextToTheDocumentsFolderPrivately)
{
    write();
    MyNotesViewModel vm(session.get());
    QSignalSpy exported(&vm, &MyNotesViewModel::exported);
    ASSERT_TRUE(vm.exportToLocalFile()) << message().toStdString();
    EXPECT_EQ(exported.size(), 1);
    // Prefix plus the clock's date and minute, so two exports in the same minute share one name.
    const QString path = platform.files->documentsDir() + "/澄禾-我的記錄-20250105-0907.txt";
    EXPECT_EQ(vm.exportedPath(), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The file holds exactly the view model's backupText.
    EXPECT_EQ(text, vm.backupText());
    // The export keeps the note on no lesson, titled by its key.
    EXPECT_TRUE(text.contains("一、實踐筆記（3 條）\n\n【第2周 · 情緒按鈕】\n第一行\n第二行\n第三行\n第四行\n\n"
                              "【s9-w9】\n沒有這一課\n\n【第17周 · 家庭會議】\n會議開了十分鐘。\n"))
        << text.toStdString();
#ifdef Q_OS_UNIX
    // All group and other bits must be clear, while the owner keeps read and write.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFileInfo(path).permissions() & others, QFile::Permissions());
    EXPECT_TRUE(QFileInfo(path).permissions().testFlags(QFile::ReadOwner | QFile::WriteOwner));
#endif

    // A second export in the same minute replaces the file, and leaves no
    // temporary file behind.
    state->saveNote("s1-w3", "後來又寫了一條");
    ASSERT_TRUE(vm.exportToLocalFile());
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains("後來又寫了一條"));
    // QDir::Hidden also lists hidden leftovers, so any temporary file from the replacement would
    // show up here.
    EXPECT_EQ(QDir(platform.files->documentsDir()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});

    vm.openExportedFile();
    // The fake launcher records the file URL it was asked to open.
    EXPECT_EQ(platform.urlLauncher->opened, QList<QUrl>{QUrl::fromLocalFile(path)});
}

TEST_F(PersonalTest, AnExportThatCannotBeWrittenSaysWhyAndChangesNothing)
{
    write();
    // The documents folder's place is taken by a file.
    const QString docs = platform.files->documentsDir();
    {
        // A plain file at the documents path makes the export fail; blocker is closed when its
        // block ends, before the export runs.
        QFile blocker(docs);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
    }
    MyNotesViewModel vm(session.get());
    QSignalSpy exported(&vm, &MyNotesViewModel::exported);
    EXPECT_FALSE(vm.exportToLocalFile());
    EXPECT_TRUE(exported.isEmpty());
    EXPECT_TRUE(vm.exportedPath().isEmpty());
    EXPECT_TRUE(message().startsWith("導出失敗：")) << message().toStdString();
    // A reason must follow the failure prefix, not just the prefix alone.
    EXPECT_GT(message().size(), QStringLiteral("導出失敗：").size());
    // The blocking file is removed so that no file is left at the documents path after the test.
    QFile::remove(docs);
}

TEST_F(PersonalTest, ProfileFiguresAndAvatar)
{
    ProfileViewModel vm(session.get());
    QAbstractItemModelTester tester(vm.avatars());
    EXPECT_FALSE(vm.loading());
    EXPECT_EQ(vm.completed(), 0);
    EXPECT_EQ(vm.streak(), 0);
    EXPECT_EQ(vm.noteCount(), 0);
    EXPECT_EQ(vm.weekLine(), "本週已完成 0 課");
    EXPECT_EQ(vm.avatarIndex(), 0);
    EXPECT_EQ(vm.avatars()->rows().size(), 10u);

    // Saturday and Sunday (today) of this week, and the Friday before.
    clock = local(2025, 1, 3, 20).toMSecsSinceEpoch();
    state->toggleDone("s1-w1");
    clock = local(2025, 1, 4, 20).toMSecsSinceEpoch();
    state->toggleDone("s1-w2");
    clock = local(2025, 1, 5, 8).toMSecsSinceEpoch();
    state->toggleDone("s1-w3");
    state->toggleDone("s2-w17");
    state->saveNote("s1-w1", "寫了");
    state->saveNote("s1-w2", " ");
    // The clock is set back to Sunday 09:07 before rebuild, so "today" is Sunday; only "寫了" counts
    // as a note, because " " is blank.
    clock = local(2025, 1, 5, 9, 7).toMSecsSinceEpoch();
    vm.rebuild();
    EXPECT_EQ(vm.completed(), 4);
    EXPECT_EQ(vm.streak(), 3);
    EXPECT_EQ(vm.noteCount(), 1);
    EXPECT_EQ(vm.weekCount(), 4);
    EXPECT_EQ(vm.weekLine(), "本週已完成 4 課");

    // Stored indexes outside 0…9 wrap, negative ones too.
    for (const auto &[stored, shown] : std::vector<std::pair<qint64, int>>{{13, 3}, {-1, 9}, {-10, 0}, {9, 9}, {-23, 7}}) {
        state->prefs().setInt("qv_avatar_index", stored);
        vm.rebuild();
        EXPECT_EQ(vm.avatarIndex(), shown) << stored;
        EXPECT_EQ(vm.avatarColor(), ProfileViewModel::avatarColorOf(shown));
        EXPECT_TRUE(vm.avatars()->rows()[size_t(shown)].current);
    }
    EXPECT_EQ(ProfileViewModel::avatarColorOf(3), QColor::fromRgba(0xFF7D5A8C));
    EXPECT_EQ(ProfileViewModel::avatarIconOf(8), "star_rounded");

    // Choosing the current avatar stores nothing; another one is stored.
    state->prefs().setInt("qv_avatar_index", 13);
    vm.rebuild();
    // Stored 13 is shown as 3, so choosing 3 picks the current avatar and 13 stays stored;
    // choosing 5 stores 5.
    vm.chooseAvatar(3);
    EXPECT_EQ(state->prefs().getInt("qv_avatar_index"), 13);
    vm.chooseAvatar(5);
    EXPECT_EQ(state->prefs().getInt("qv_avatar_index"), 5);
    EXPECT_EQ(vm.avatarIndex(), 5);
    EXPECT_EQ(vm.avatarIcon(), "local_florist");

    vm.openSettings();
    EXPECT_EQ(lastPush().first, "AppSettingsRoute");
    vm.openNotes();
    EXPECT_EQ(lastPush().first, "MyNotesRoute");
}

TEST_F(PersonalTest, LogoutKeepingPersonalContent)
{
    write();
    state->toggleDone("s1-w2");
    platform.secure->values.insert("qv_jwt", "tok");
    // The stored token lets account().load() log in; fakes::run drives the load to its end.
    fakes::run(session->account().load());
    ASSERT_TRUE(session->account().loggedIn());

    ProfileViewModel profile(session.get());
    QSignalSpy done(&profile, &ProfileViewModel::loggedOut);
    profile.logout(false);
    // If loggedOut was emitted before wait starts, wait returns false, so a count of exactly one
    // is accepted as well.
    ASSERT_TRUE(done.wait(2000) || done.size() == 1);
    EXPECT_FALSE(session->account().loggedIn());
    EXPECT_FALSE(platform.secure->values.contains("qv_jwt"));
    EXPECT_EQ(message(), "已退出登錄");
    // logout(false) keeps records: the completion and both counted notes survive.
    EXPECT_EQ(profile.completed(), 1);

    MyNotesViewModel notes(session.get());
    EXPECT_EQ(notes.title(), "我的記錄（筆記 2 · 打卡 3 天）");
    EXPECT_TRUE(state->prefs().contains("qv_notes"));
}

TEST_F(PersonalTest, LogoutClearingEverything)
{
    write();
    state->toggleDone("s1-w2");
    state->prefs().setInt("qv_avatar_index", 4);
    state->prefs().setString("qv_remind_on", "x");
    platform.secure->values.insert("qv_jwt", "tok");
    fakes::run(session->account().load());

    ProfileViewModel profile(session.get());
    MyNotesViewModel notes(session.get());
    QSignalSpy done(&profile, &ProfileViewModel::loggedOut);
    // logout(true) removes every preference key, including the avatar and reminder keys set above.
    profile.logout(true);
    ASSERT_TRUE(done.wait(2000) || done.size() == 1);
    EXPECT_FALSE(session->account().loggedIn());
    EXPECT_EQ(message(), "已退出登錄");
    // Everything the program stored is gone, and what is shown follows.
    EXPECT_TRUE(state->prefs().keys().isEmpty()) << state->prefs().keys().join(',').toStdString();
    EXPECT_EQ(profile.completed(), 0);
    EXPECT_EQ(profile.noteCount(), 0);
    EXPECT_EQ(profile.avatarIndex(), 0);
    EXPECT_TRUE(notes.isEmpty());
    EXPECT_EQ(notes.title(), "我的記錄（筆記 0 · 打卡 0 天）");
    // A new view model also finds nothing, so the clearing reached the stored records and not only
    // what was shown.
    MyNotesViewModel reopened(session.get());
    EXPECT_TRUE(reopened.isEmpty());
    EXPECT_TRUE(reopened.notes()->rows().empty());
    EXPECT_TRUE(reopened.punches()->rows().empty());
}

TEST_F(PersonalTest, SettingsEntries)
{
    AppSettingsViewModel vm(session.get());
    EXPECT_FALSE(vm.darkMode());
    vm.setDarkMode(true);
    EXPECT_EQ(state->themeMode(), ThemeMode::Dark);
    EXPECT_TRUE(vm.darkMode());
    vm.setDarkMode(false);
    EXPECT_EQ(state->themeMode(), ThemeMode::Light);

    EXPECT_EQ(vm.recordingsSubtitle(), "已下載 0/97 課 · 可離線收聽");
    vm.clearRecordings();
    EXPECT_EQ(message(), "已清理 0 課錄音");
    TransientMessages::instance().dismiss();

    // The search fills the text cache that clearCache empties; cachedTexts reads its size.
    state->search("暫停");
    vm.clearCache();
    EXPECT_EQ(state->cachedTexts(), 0);
    EXPECT_EQ(message(), "緩存已清除");

    vm.openUpdate();
    EXPECT_EQ(lastPush().first, "UpdateRoute");

    // The reminder's subtitle: its time while on, the general line otherwise.
    ASSERT_TRUE(QSignalSpy(&session->reminder(), &ReminderService::changed).wait(1000) || session->reminder().loaded());
    EXPECT_EQ(vm.reminderSubtitle(), "固定時間提醒打開本週課程");
    fakes::run(session->reminder().setEnabled(true));
    EXPECT_EQ(vm.reminderSubtitle(), session->reminder().timeLabel());
    EXPECT_TRUE(vm.reminderSubtitle().startsWith("每週")) << vm.reminderSubtitle().toStdString();
}

TEST_F(PersonalTest, VersionAndItsFallbacks)
{
    // The platform's version text is shown with a "v" prefix; an empty text and a null session
    // each fall back to a fixed version line.
    platform.appInfo->versionText = "1.14.6+27";
    EXPECT_EQ(AppSettingsViewModel(session.get()).versionText(), "v1.14.6+27");
    platform.appInfo->versionText = "";
    EXPECT_EQ(AppSettingsViewModel(session.get()).versionText(), "v1.12.1");
    EXPECT_EQ(AppSettingsViewModel(static_cast<Session *>(nullptr)).versionText(), "v1.11.0");
}

} // namespace
