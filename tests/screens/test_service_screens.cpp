// The feedback sheet, the reminder sheet and the update screen: their
// view-models with a fake session, and the program's home screen as the
// learner opens and uses them.
#include "content/content.h"
#include "fakes/fake_session.h"
#include "fakes/fakes.h"
#include "records/app_state.h"
#include "screens/feedback_sheet_view_model.h"
#include "screens/reminder_sheet_view_model.h"
#include "screens/update_view_model.h"
#include "services/feedback_service.h"
#include "services/update_service.h"
#include "program_ui_test.h"
#include "ui/navigator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>


using namespace quorvel;
using namespace quorvel::uitest;

namespace {

// Builds a canned reply for the fake HTTP handler or queue.
HttpResponse answer(int status, QByteArray body)
{
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// Loads the fixture course through the fake assets, so texts such as the lesson count come from
// real course content.
class ServiceViewModels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The copy must come before loadLibrary, which reads the course from those assets.
        copyFixtureCourse(*platform.assets, QStringLiteral("course"));
        library = std::make_shared<const Library>(loadLibrary(*platform.assets));
        app = AppState::load(prefs, library, std::make_shared<const Phonetics>());
        session = std::make_unique<fakes::FakeSession>(*app);
    }
    void TearDown() override { TransientMessages::instance().dismiss(); }

    fakes::FakePlatform platform;
    fakes::MemoryPreferenceStore prefs;
    std::shared_ptr<const Library> library;
    std::unique_ptr<AppState> app;
    std::unique_ptr<fakes::FakeSession> session;
};

TEST_F(ServiceViewModels, FeedbackSheetOpensOnItsKindAndCountsWhatTheQueueDelivered)
{
    // Queues one report ahead of time so it waits as pending. The 201 handler lets the sheet's
    // flush on open deliver it, which shows the count of 1.
    fakes::run(session->feedback()._queue(FeedbackKind::Typo, QStringLiteral("離線時寫的一條"), QString(), QString()));
    platform.http->handler = [](const HttpRequest &) { return answer(201, R"({"ok":true})"); };

    FeedbackSheetViewModel sheet(session.get());
    EXPECT_EQ(sheet.kindLabels(), (QStringList{"錯別字", "讀音讀錯", "內容有誤", "其他建議"}));
    // Kind index 1 is "讀音讀錯", the second label, and its hint matches that kind.
    sheet.open(1, QStringLiteral("w3"), QStringLiteral("s1"));
    EXPECT_EQ(sheet.kindIndex(), 1);
    EXPECT_EQ(sheet.hint(), QStringLiteral("比如：朗讀把「重了」讀成了「chóng」"));
    EXPECT_EQ(sheet.buttonText(), QStringLiteral("提交反饋"));
    ASSERT_TRUE(waitFor([&] { return sheet.flushed() == 1; }));
    EXPECT_EQ(sheet.flushedLine(), QStringLiteral("（已自動補交你之前離線提交的 1 條反饋，謝謝！）"));

    sheet.selectKind(0);
    EXPECT_EQ(sheet.hint(), QStringLiteral("比如：第 1 課「妥帖」寫成了「妥貼」"));
    // 520 characters still show 500/500, so the counter never goes past the limit.
    sheet.setText(QString(520, QChar(u'字')));
    EXPECT_EQ(sheet.counter(), QStringLiteral("500/500"));

    // Opened again, it starts over: no count line until a flush delivers.
    sheet.open(3);
    // open resets the delivered count and the text, so a reopened sheet shows neither the old line
    // nor the old characters.
    EXPECT_EQ(sheet.flushedLine(), QString());
    EXPECT_EQ(sheet.counter(), QStringLiteral("0/500"));
}

TEST_F(ServiceViewModels, ASubmissionShowsItsStateAndItsMessage)
{
    FeedbackSheetViewModel sheet(session.get());
    QSignalSpy closes(&sheet, &FeedbackSheetViewModel::closeRequested);
    sheet.open(3);
    // "太短 " is under four characters, so no request is sent, a message explains why and the sheet
    // stays open.
    sheet.setText(QStringLiteral("太短 "));
    sheet.submit();
    ASSERT_TRUE(waitFor([&] { return !sheet.submitting(); }));
    EXPECT_EQ(TransientMessages::instance().text(), QStringLiteral("請寫得再具體一點（至少 4 個字）"));
    EXPECT_EQ(closes.count(), 0);

    // The 200 ms delay keeps the request in flight long enough to see the submitting state and the
    // busy button.
    platform.http->enqueue(answer(201, R"({"ok":true})"), std::chrono::milliseconds(200));
    sheet.setText(QStringLiteral("希望能加上夜間閱讀模式"));
    sheet.submit();
    EXPECT_TRUE(sheet.submitting());
    EXPECT_EQ(sheet.buttonText(), QStringLiteral("提交中…"));
    EXPECT_EQ(sheet.buttonIcon(), QString());
    sheet.submit();   // a second tap while sending does nothing
    ASSERT_TRUE(waitFor([&] { return !sheet.submitting(); }));
    // Only one request reached the server, so the second tap sent nothing.
    EXPECT_EQ(platform.http->requests.size(), 1);
    EXPECT_EQ(closes.count(), 1);
    TransientMessages::instance().dismiss();
    EXPECT_EQ(TransientMessages::instance().text(), QStringLiteral("已提交，謝謝！"));
}

TEST_F(ServiceViewModels, ASheetClosedWhileSendingShowsNothingLater)
{
    FeedbackSheetViewModel sheet(session.get());
    QSignalSpy closes(&sheet, &FeedbackSheetViewModel::closeRequested);
    sheet.open(3);
    // The 500 reply arrives after 100 ms, well inside the 300 ms wait, but closed() comes first.
    // No close signal or message follows.
    platform.http->enqueue(answer(500, "{}"), std::chrono::milliseconds(100));
    sheet.setText(QStringLiteral("伺服器出錯時寫的"));
    sheet.submit();
    sheet.closed();
    QTest::qWait(300);
    EXPECT_EQ(closes.count(), 0);
    EXPECT_FALSE(TransientMessages::instance().showing());
    // The report itself is kept all the same.
    EXPECT_EQ(session->feedback().pending().size(), 1);
}

TEST_F(ServiceViewModels, TheUpdateScreenFollowsEachPhase)
{
    // The version text feeds both the subtitle and the check's query,
    // platform=linux&version=1.14.6.
    platform.appInfo->versionText = QStringLiteral("1.14.6");
    UpdateViewModel screen(session.get());
    EXPECT_EQ(screen.versionSubtitle(), QStringLiteral("v1.14.6 · 澄禾 雙季 97 課"));
    EXPECT_EQ(screen.phaseTitle(), QStringLiteral("待檢查"));
    EXPECT_EQ(screen.actionText(), QStringLiteral("重新檢查"));
    EXPECT_FALSE(screen.actionFilled());
    EXPECT_TRUE(screen.infoPoints().startsWith(QStringLiteral("· ")));
    // Three line breaks mean four points, and the first begins with the bullet.
    EXPECT_EQ(screen.infoPoints().count(QLatin1Char('\n')), 3);

    // The digest is computed from the exact bytes the download will return, so the package passes
    // its check.
    const QByteArray package(2048, 'p');
    const QByteArray sha = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex();
    // The offer gives the version as "v1.15.0". The message shows "v1.15.0" but the saved file is
    // named quorvel_1.15.0.deb, without the "v".
    platform.http->enqueue(answer(200, R"({"ok":true,"update":{"version":"v1.15.0","url":"/downloads/updates/q.deb","notes":"修正錯字","sha256":")" + sha + "\"}}"));
    screen.start();
    ASSERT_TRUE(waitFor([&] { return screen.phaseTitle() == QStringLiteral("發現新版本"); })) << screen.phaseTitle().toStdString();
    EXPECT_EQ(platform.http->requests.first().url.query(QUrl::FullyEncoded),
              QStringLiteral("platform=linux&version=1.14.6"));
    EXPECT_EQ(screen.message(), QStringLiteral("發現新版本 v1.15.0"));
    EXPECT_EQ(screen.notesText(), QStringLiteral("更新內容：\n修正錯字"));
    EXPECT_EQ(screen.actionText(), QStringLiteral("下載更新"));
    EXPECT_TRUE(screen.actionFilled());
    EXPECT_FALSE(screen.isError());

    // The package arrives after a moment, in one piece.
    QDir(platform.files->cacheDir() + QStringLiteral("/updates")).removeRecursively();
    // The 150 ms delay leaves time to check the downloading phase right after act().
    platform.http->enqueue(answer(200, package), std::chrono::milliseconds(150));
    screen.act();
    EXPECT_EQ(screen.phaseTitle(), QStringLiteral("正在下載"));
    EXPECT_TRUE(screen.showProgress());
    EXPECT_EQ(screen.percentText(), QStringLiteral("0%"));
    EXPECT_FALSE(screen.hasAction());
    EXPECT_EQ(screen.notesText(), QString());
    ASSERT_TRUE(waitFor([&] { return screen.phaseTitle() == QStringLiteral("準備安裝"); })) << screen.message().toStdString();
    EXPECT_EQ(screen.percentText(), QStringLiteral("100%"));
    EXPECT_FALSE(screen.showProgress());
    EXPECT_EQ(screen.actionText(), QStringLiteral("立即安裝"));
    EXPECT_TRUE(screen.actionFilled());

    // In the ready-to-install phase, act() opens the downloaded file through the URL launcher.
    screen.act();
    ASSERT_TRUE(waitFor([&] { return platform.urlLauncher->opened.size() == 1; }));
    EXPECT_TRUE(platform.urlLauncher->opened.first().toLocalFile().endsWith(QStringLiteral("/updates/quorvel_1.15.0.deb")));
    EXPECT_EQ(screen.message(), QStringLiteral("正在打開安裝器…"));
}

TEST_F(ServiceViewModels, UpdateErrorsAreTintedAndOfferAnotherCheck)
{
    // A 503 check ends in the error phase, and its action runs the check again. The second reply,
    // with update null, means the program is up to date.
    platform.http->enqueue(answer(503, "{}"));
    UpdateViewModel screen(session.get());
    screen.start();
    ASSERT_TRUE(waitFor([&] { return screen.isError(); }));
    EXPECT_EQ(screen.phaseTitle(), QStringLiteral("出了點問題"));
    EXPECT_EQ(screen.phaseIcon(), QStringLiteral("error"));
    EXPECT_EQ(screen.message(), QStringLiteral("檢查失敗：服務返回 503"));
    EXPECT_EQ(screen.actionText(), QStringLiteral("重新檢查"));
    platform.http->enqueue(answer(200, R"({"ok":true,"update":null})"));
    screen.act();
    ASSERT_TRUE(waitFor([&] { return !screen.isError(); }));
    EXPECT_EQ(screen.phaseTitle(), QStringLiteral("已是最新版本"));
    EXPECT_EQ(screen.phaseIcon(), QStringLiteral("check"));
}

TEST_F(ServiceViewModels, TheReminderSheetShowsTheChoiceOrThatItCannotRemind)
{
    ReminderSheetViewModel sheet(session.get());
    sheet.open();
    ASSERT_TRUE(waitFor([&] { return sheet.loaded(); }));
    EXPECT_FALSE(sheet.enabled());
    EXPECT_EQ(sheet.switchSubtitle(), QStringLiteral("關閉中"));
    EXPECT_EQ(sheet.dayNames().size(), 7);

    // Switched on, the reminder starts at Sunday 20:00.
    sheet.setEnabled(true);
    ASSERT_TRUE(waitFor([&] { return sheet.enabled(); }));
    EXPECT_EQ(sheet.switchSubtitle(), QStringLiteral("每週日 20:00"));
    sheet.chooseDay(3);
    sheet.chooseTime(8, 5);
    ASSERT_TRUE(waitFor([&] { return sheet.timeLabel() == QStringLiteral("每週三 08:05"); }));
    // After choosing Wednesday, the scheduled notification under key 1 carries weekday 3.
    EXPECT_EQ(platform.notifications->active.value(1).weekday, 3);

    // Once scheduling is refused, the sheet reports that it cannot remind.
    platform.notifications->failSchedule = QStringLiteral("refused");
    sheet.chooseTime(9, 0);
    ASSERT_TRUE(waitFor([&] { return !sheet.supported(); }));
}

// The program itself, from its home screen.
class ServiceScreensTest : public ProgramUiTest {
protected:
    void SetUp() override
    {
        ProgramUiTest::SetUp();
        // Replies by path suffix. Feedback posts are kept for checks, and the update offer has no
        // sha256, which the download test relies on.
        platform.http->handler = [this](const HttpRequest &req) {
            const QString path = req.url.path();
            if (path.endsWith(QLatin1String("/device-login")))
                return answer(200, R"({"token":"tok"})");
            if (path.endsWith(QLatin1String("/feedback"))) {
                posted << req;
                return answer(201, R"({"ok":true})");
            }
            if (path.endsWith(QLatin1String("/update/check")))
                return answer(200, R"({"ok":true,"update":{"version":"1.15.0","url":"https://dl.example/q.deb","notes":"新增每週提醒"}})");
            return answer(404, "{}");
        };
        view.resize(900, 1200);
        startProgram();
    }

    // Feedback, the reminder and the update check live in the settings:
    // home, "我的", then the gear.
    void openSettings()
    {
        clickText("我的");
        ASSERT_TRUE(waitFor([&] { return shows("我的筆記"); })) << dump();
        settle();
        QQuickItem *gear = findByProperty(view.contentItem(), "tip", "設置");
        ASSERT_TRUE(gear);
        clickWhenStill(view, gear);
        ASSERT_TRUE(waitFor([&] { return shows("深色模式"); })) << dump();
    }

    QList<HttpRequest> posted;
};

TEST_F(ServiceScreensTest, AReportIsWrittenSentAndTheSheetCloses)
{
    openSettings();
    clickText("意見反饋");
    ASSERT_TRUE(waitFor([&] { return shows("告訴我們哪裏不對"); })) << dump();
    EXPECT_TRUE(shows("其他建議")) << dump();
    EXPECT_TRUE(shows("0/500")) << dump();
    // This kind is sent as "content", as the check on the posted body shows.
    clickText("內容有誤");
    ASSERT_TRUE(waitFor([&] { return shows("比如：這一課的例子講錯了"); })) << dump();
    clickText("比如：這一課的例子講錯了");
    typeText(view, QStringLiteral("第三課的例子前後矛盾"));
    // The ten typed characters show as 10/500.
    EXPECT_TRUE(waitFor([&] { return shows("10/500"); })) << dump();
    clickText("提交反饋");
    ASSERT_TRUE(waitFor([&] { return !posted.isEmpty(); })) << dump();
    EXPECT_TRUE(posted.first().body.contains("\"kind\":\"content\""));
    EXPECT_TRUE(waitFor([&] { return !shows("告訴我們哪裏不對"); })) << "the sheet closes";
    EXPECT_EQ(TransientMessages::instance().text(), QStringLiteral("已提交，謝謝！"));
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}

TEST_F(ServiceScreensTest, TheReminderIsSwitchedOnAndItsDayChosen)
{
    openSettings();
    clickText("每週學習提醒");
    ASSERT_TRUE(waitFor([&] { return shows("關閉中"); })) << dump();
    EXPECT_FALSE(shows("週三")) << dump();
    clickText("開啓提醒");
    // The switch itself toggles; the row's title is not a control. (The
    // settings page under the sheet has a switch of its own.)
    const auto inSheet = [](QQuickItem *i) {
        for (; i; i = i->parentItem())
            if (i->inherits("QQuickPopupItem"))
                return true;
        return false;
    };
    QQuickItem *toggle = nullptr;
    // If several visible switches sit inside the sheet, the last one found is used.
    for (QObject *o : view.rootObject()->findChildren<QObject *>())
        if (o->inherits("QQuickSwitch") && static_cast<QQuickItem *>(o)->isVisible() && inSheet(static_cast<QQuickItem *>(o)))
            toggle = static_cast<QQuickItem *>(o);
    ASSERT_TRUE(toggle);
    click(view, toggle);
    ASSERT_TRUE(waitFor([&] { return shows("每週日 20:00"); })) << dump();
    clickText("週三");
    // Picking 週三 keeps the 20:00 time and moves only the day.
    ASSERT_TRUE(waitFor([&] { return shows("每週三 20:00"); })) << dump();
    EXPECT_EQ(platform.notifications->active.value(1).weekday, 3);
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}

TEST_F(ServiceScreensTest, TheUpdateScreenChecksWhenItOpens)
{
    openSettings();
    clickText("檢查更新");
    ASSERT_TRUE(waitFor([&] { return shows("關於自動更新"); })) << dump();
    ASSERT_TRUE(waitFor([&] { return shows("發現新版本 v1.15.0"); })) << dump();
    EXPECT_TRUE(shows("下載更新")) << dump();
    EXPECT_TRUE(shows("更新內容：\n新增每週提醒")) << dump();
    // The offer has no digest: nothing is fetched, the reason is shown.
    clickText("下載更新");
    ASSERT_TRUE(waitFor([&] { return shows("出了點問題"); })) << dump();
    EXPECT_TRUE(shows("下載失敗：服務沒有提供安裝包的校驗值")) << dump();
    EXPECT_TRUE(shows("重新檢查")) << dump();
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}

} // namespace
