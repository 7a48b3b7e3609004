// Reading a fixture lesson aloud with a scripted engine, as the learner sees
// it: the highlight moves from card to card and the list follows, a pause
// keeps the highlight, stop removes it and the bar; the settings sheet and
// the engine guide open. With QUORVEL_SHOTS set, it saves pictures of each.
#include "fakes/fake_tts.h"
#include "fakes/fakes.h"
#include "platform/platform.h"
#include "read_aloud/tts_service.h"
#include "screens/read_aloud_controls.h"
#include "routes/course_routes.h"
#include "shell/pages.h"
#include "shell/program_session.h"
#include "records/app_state.h"
#include "ui/navigator.h"
#include "ui/session.h"
#include "ui/theme_controller.h"
#include "ui/transient_messages.h"
#include "ui_support.h"

#include <QDir>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickView>
#include <gtest/gtest.h>

// Registers the module's QML types. It is called once per suite, together with the page
// registration.
void qml_register_types_Quorvel();

using namespace quorvel;
using namespace quorvel::uitest;
using fakes::FakeTtsEngine;

namespace {

// Each test runs the whole program from Bootstrap.qml in a 1280 by 720 view, on a fixture course
// and the scripted engine. It then waits until a program session runs and the home page shows the
// course title.
class ReadAloudUiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registerAllPages();
        qml_register_types_Quorvel();
    }
    void SetUp() override
    {
        // Any session left by an earlier test is ended first, so that running() refers to the one
        // this view starts.
        ProgramSession::end();
        copyFixtureCourse(*platform.assets, QStringLiteral("course"));
        Platform::instance().tts = engine;
        // The launcher always fails, so the system settings button falls back to the engine guide.
        DesktopSpeechSettings::setLauncherForTests([](const QString &, const QStringList &) { return false; });
        // The qrc root is added as an import path so that the Quorvel QML module resolves.
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1280, 720);
        view.setSource(QUrl(QStringLiteral("qrc:/Quorvel/Shell/qml/Bootstrap.qml")));
        view.show();
        ASSERT_TRUE(waitFor([] { return ProgramSession::running() != nullptr; }, 5000));
        ASSERT_TRUE(waitFor([this] { return shows("澄禾成長營"); }));
    }
    void TearDown() override
    {
        TransientMessages::instance().dismiss();
        ProgramSession::end();
        Platform::instance().tts.reset();
    }

    bool shows(const QString &text) { return findText(view.contentItem(), text) != nullptr; }
    // This joins every visible text with '|', for use in failure messages.
    std::string dump() { return visibleTexts(view.contentItem()).join('|').toStdString(); }

    // The search is depth-first and returns the first visible item with the name. An invisible
    // item hides its whole subtree, so a hidden bar or highlight counts as absent.
    QQuickItem *byName(const QString &name, QQuickItem *under = nullptr)
    {
        QQuickItem *found = nullptr;
        std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
            if (found || !item->isVisible())
                return;
            if (item->objectName() == name) {
                found = item;
                return;
            }
            for (QQuickItem *c : item->childItems())
                find(c);
        };
        find(under ? under : view.contentItem());
        return found;
    }
    // The speech index of the card whose highlight shows, or -1.
    int highlighted()
    {
        // The highlight item is a child of the card being read. The card's speechIndex property
        // gives the answer.
        QQuickItem *mark = byName(QStringLiteral("followHighlight"));
        return mark ? mark->parentItem()->property("speechIndex").toInt() : -1;
    }
    QQuickItem *list()
    {
        // This looks for a visible ListView whose model's class name contains LessonSection, and
        // returns the first one found.
        for (QQuickItem *item : view.contentItem()->findChildren<QQuickItem *>())
            if (item->inherits("QQuickListView") && item->isVisible() && item->property("model").value<QObject *>()
                && QByteArray(item->property("model").value<QObject *>()->metaObject()->className()).contains("LessonSection"))
                return item;
        return nullptr;
    }
    void openLesson()
    {
        // Opens week 3 of season "s1". The test waits for its heading and the title-bar action,
        // then for the page transition to end.
        Navigator::instance().push(LessonRoute{QStringLiteral("s1"), 3});
        ASSERT_TRUE(waitFor([&] { return shows("第3周 · 暫停"); })) << dump();
        ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("ttsAction")) != nullptr; }));
        settle();
    }
    // Input waits for the page's transition to end.
    void settle()
    {
        // QPointer turns into null if the stack is destroyed, so the wait fails instead of
        // touching a dead object. When there are several stack views, the last one found is used.
        QPointer<QObject> stack;
        for (QObject *o : view.rootObject()->findChildren<QObject *>())
            if (o->inherits("QQuickStackView"))
                stack = o;
        ASSERT_TRUE(waitFor([&] { return stack && !stack->property("busy").toBool(); }));
        QTest::qWait(50);
    }
    // One chunk's time on the engine's clock, then the service's 200 ms pause.
    void speakOneChunk()
    {
        clock.advance(1000);
        // 260 ms covers the service's 200 ms pause with some margin for the event loop.
        QTest::qWait(260);
    }
    void shoot(const QString &name)
    {
        // Pictures are taken only when QUORVEL_SHOTS names a directory. The 120 ms wait gives the
        // scene time to repaint before the grab.
        const QByteArray dir = qgetenv("QUORVEL_SHOTS");
        if (dir.isEmpty())
            return;
        QDir().mkpath(QString::fromLocal8Bit(dir));
        QTest::qWait(120);
        view.grabWindow().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Collects QML warnings, and the tests assert that it ends up empty. The view is declared
    // last, so it is destroyed before the engine and clock it used.
    QmlWarnings warnings;
    fakes::FakePlatform platform;
    fakes::ManualClock clock;
    std::shared_ptr<FakeTtsEngine> engine = std::make_shared<FakeTtsEngine>(clock);
    QQuickView view;
};

} // namespace

TEST_F(ReadAloudUiTest, TheHighlightMovesCardToCardAndTheListFollows)
{
    // Before reading there is neither a highlight nor a bar. If the first highlight never arrives,
    // the failure prints the spoken chunks, the message, the reading key and the engine call
    // count.
    openLesson();
    QQuickItem *lessonList = list();
    ASSERT_TRUE(lessonList);
    EXPECT_EQ(highlighted(), -1);
    EXPECT_FALSE(byName(QStringLiteral("readAloudBar")));

    click(view, byName(QStringLiteral("ttsAction")));
    ASSERT_TRUE(waitFor([&] { return highlighted() == 0; })) << dump() << " spoken " << engine->spoken().join('|').toStdString()
        << " msg " << TransientMessages::instance().text().toStdString() << " key "
        << Session::current()->tts().status().keyText().toStdString() << " calls " << engine->calls.size();
    ASSERT_TRUE(waitFor([&] { return byName(QStringLiteral("readAloudBar")) != nullptr; }));
    EXPECT_TRUE(shows("正在朗讀這一課 · 屏幕會跟着走")) << dump();
    EXPECT_EQ(byName(QStringLiteral("ttsAction"))->property("tip").toString(), QStringLiteral("暫停朗讀"));

    // Read on until the highlight has reached the fourth section.
    QList<int> seen{0};
    const qreal startY = lessonList->property("contentY").toDouble();
    // Reads up to 40 chunks, or until the highlight reaches index 3. Each new highlighted index is
    // recorded, and the path must visit at least three cards in strictly increasing order.
    for (int i = 0; i < 40 && highlighted() < 3; ++i) {
        speakOneChunk();
        if (highlighted() != seen.last())
            seen << highlighted();
    }
    ASSERT_GE(seen.size(), 3) << "highlight path";
    for (int i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i], seen[i - 1]);
    // The list scrolled towards the card being read (after its 320 ms animation).
    ASSERT_TRUE(waitFor([&] { return lessonList->property("contentY").toDouble() > startY + 100; }))
        << lessonList->property("contentY").toDouble();
    QQuickItem *mark = byName(QStringLiteral("followHighlight"));
    ASSERT_TRUE(mark);
    // The highlight's top, mapped into the list's coordinates, must lie within the top 72% of the
    // list.
    const qreal top = mark->mapToItem(lessonList, QPointF(0, 0)).y();
    EXPECT_GE(top, 0);
    EXPECT_LT(top, lessonList->height() * 0.72);
    shoot(QStringLiteral("reading-light-1280"));

    // Pause keeps the highlight where it is.
    const int at = highlighted();
    click(view, byName(QStringLiteral("barToggle")));
    ASSERT_TRUE(waitFor([&] { return shows("朗讀已暫停，可以從這裏接着聽"); })) << dump();
    speakOneChunk();
    EXPECT_EQ(highlighted(), at);
    EXPECT_EQ(byName(QStringLiteral("ttsAction"))->property("tip").toString(), QStringLiteral("繼續朗讀"));
    // The theme goes dark only for the paused picture and is set back to light before the stop
    // checks.
    ProgramSession::running()->app().setThemeMode(ThemeMode::Dark);
    shoot(QStringLiteral("paused-dark-1280"));
    ProgramSession::running()->app().setThemeMode(ThemeMode::Light);

    // Stop removes it and the bar.
    click(view, byName(QStringLiteral("barStop")));
    ASSERT_TRUE(waitFor([&] { return highlighted() == -1; }));
    EXPECT_FALSE(byName(QStringLiteral("readAloudBar")));
    EXPECT_EQ(byName(QStringLiteral("ttsAction"))->property("tip").toString(), QStringLiteral("朗讀這一課"));
    // Any QML warning raised during the whole flow fails the test.
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}

TEST_F(ReadAloudUiTest, AHandScrollHoldsTheListWhileTheHighlightMovesOn)
{
    openLesson();
    QQuickItem *lessonList = list();
    ASSERT_TRUE(lessonList);
    click(view, byName(QStringLiteral("ttsAction")));
    ASSERT_TRUE(waitFor([&] { return highlighted() == 0; })) << dump();
    // The learner scrolls with the wheel to the end of the lesson.
    const QPoint centre = lessonList->mapToScene(QPointF(lessonList->width() / 2, lessonList->height() / 2)).toPoint();
    for (int i = 0; i < 6; ++i) {
        // Each event scrolls down five notches of 120, and six of them reach the end of the
        // lesson.
        QWheelEvent wheel(centre, view.mapToGlobal(centre), QPoint(), QPoint(0, -120 * 5), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &wheel);
    }
    // The wheel's scroll runs on for a moment; then it rests.
    qreal userY = -1;
    // Each poll waits 100 ms. The scroll counts as at rest once contentY moved less than half a
    // pixel since the last poll and the list is no longer moving.
    ASSERT_TRUE(waitFor([&] {
        const qreal y = lessonList->property("contentY").toDouble();
        const bool still = std::abs(y - userY) < 0.5 && !lessonList->property("moving").toBool();
        userY = y;
        QTest::qWait(100);
        return still;
    }));
    // The list must have moved more than 300 pixels, and a way back to the card being read must be
    // offered.
    ASSERT_GT(userY, 300);
    ASSERT_TRUE(byName(QStringLiteral("backToReading")));  // the way back is offered
    const int before = highlighted();
    for (int i = 0; i < 40 && highlighted() == before; ++i)
        speakOneChunk();
    EXPECT_NE(highlighted(), before);
    // Reading continues until the highlight moves. Through all of it, the list stays within one
    // pixel of where the learner left it.
    EXPECT_NEAR(lessonList->property("contentY").toDouble(), userY, 1.0);  // within 3 s: left where it was
}

TEST_F(ReadAloudUiTest, SettingsSheetAndGuideInBothThemesWideAndNarrow)
{
    // Voice chips are named "voice_" followed by the voice name, which the sheet checks below
    // select.
    engine->voices = QVariantList{
        QVariantMap{{"name", "cmn-latn-pinyin+f3"}, {"locale", "zh-CN"}, {"gender", "female"}},
        QVariantMap{{"name", "cmn-latn-pinyin+m2"}, {"locale", "zh-CN"}, {"gender", "male"}},
    };
    // The test covers four runs: wide and narrow widths, each in light mode 1 and dark mode 2.
    for (const int width : {1280, 420}) {
        for (const int mode : {1, 2}) {
            const QString tag = (mode == 2 ? QStringLiteral("dark-") : QStringLiteral("light-")) + QString::number(width);
            ProgramSession::running()->app().setThemeMode(ThemeMode(mode));
            view.resize(width, 800);
            openLesson();
            click(view, byName(QStringLiteral("ttsAction")));
            ASSERT_TRUE(waitFor([&] { return highlighted() == 0; })) << dump();
            speakOneChunk();
            speakOneChunk();
            shoot(QStringLiteral("reading-") + tag);

            // Climbs the parents from the title-bar action to the lesson page, stopping at the
            // stack view. The sheet is then opened through its invokable method.
            QObject *page = byName(QStringLiteral("ttsAction"));
            while (page && !page->inherits("QQuickStackView") && !QByteArray(page->metaObject()->className()).startsWith("LessonPage"))
                page = page->parent();
            ASSERT_TRUE(page);
            QMetaObject::invokeMethod(page, "showTtsSettingsSheet");
            ASSERT_TRUE(waitFor([&] { return shows("朗讀設置") && shows("偏女聲"); })) << dump();
            ASSERT_TRUE(waitFor([&] { return shows("重新探測本機語音") && findText(view.contentItem(), "女聲 · cmn-latn-pinyin+f3"); }))
                << dump();
            EXPECT_TRUE(shows("慢  0.38"));
            // The sleep timer's chips are in the Tab order and act on Space.
            const auto sleepNote = [&] {
                QQuickItem *note = byName(QStringLiteral("sleepNote"));
                return note ? note->property("text").toString() : QString();
            };
            ASSERT_TRUE(shows("15 分鐘")) << dump();
            // Sleep chips are named "sleep_" followed by their id.
            QQuickItem *fifteen = byName(QStringLiteral("sleep_15"));
            ASSERT_TRUE(fifteen);
            EXPECT_TRUE(fifteen->activeFocusOnTab());
            fifteen->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(&view, Qt::Key_Space);
            ASSERT_TRUE(waitFor([&] { return sleepNote() == QStringLiteral("15 分鐘後暫停朗讀。"); })) << dump();
            // The same chip, selected, still has the focus.
            EXPECT_TRUE(fifteen->property("selected").toBool());
            EXPECT_TRUE(fifteen->hasActiveFocus());
            QTest::qWait(300);
            shoot(QStringLiteral("sheet-") + tag);
            // Choosing off brings back the note that explains the timer only pauses.
            QQuickItem *off = byName(QStringLiteral("sleep_off"));
            ASSERT_TRUE(off);
            off->forceActiveFocus(Qt::TabFocusReason);
            QTest::keyClick(&view, Qt::Key_Space);
            ASSERT_TRUE(waitFor([&] { return sleepNote() == QStringLiteral("到時只會暫停，按「繼續」可以從停下的地方接着聽。"); }))
                << sleepNote().toStdString();
            // Picking a listening preference or a voice moves the selection
            // and leaves the focus on the chip that was picked.
            const auto pickByKey = [&](const char *name) {
                QQuickItem *chip = byName(QString::fromLatin1(name));
                if (!chip)
                    return static_cast<QQuickItem *>(nullptr);
                chip->forceActiveFocus(Qt::TabFocusReason);
                QTest::keyClick(&view, Qt::Key_Space);
                return chip;
            };
            QQuickItem *male = pickByKey("gender_male");
            ASSERT_TRUE(male) << dump();
            // Choosing male selects its chip, deselects female, and also selects the male voice.
            ASSERT_TRUE(waitFor([&] { return male->property("selected").toBool(); }));
            EXPECT_TRUE(male->hasActiveFocus());
            EXPECT_FALSE(byName(QStringLiteral("gender_female"))->property("selected").toBool());
            QQuickItem *maleVoice = byName(QStringLiteral("voice_cmn-latn-pinyin+m2"));
            ASSERT_TRUE(maleVoice);
            ASSERT_TRUE(waitFor([&] { return maleVoice->property("selected").toBool(); }));
            // The default voice chip takes the selection from the male voice and keeps the focus.
            QQuickItem *defaultVoice = pickByKey("voice_default");
            ASSERT_TRUE(defaultVoice);
            ASSERT_TRUE(waitFor([&] { return defaultVoice->property("selected").toBool(); }));
            EXPECT_FALSE(maleVoice->property("selected").toBool());
            EXPECT_TRUE(defaultVoice->hasActiveFocus());
            // No desktop settings in the test: the guide opens.
            QQuickItem *system = findText(view.contentItem(), QStringLiteral("系統語音設置"));
            ASSERT_TRUE(system);
            click(view, system);
            ASSERT_TRUE(waitFor([&] { return shows("自動朗讀 · 設置教程"); })) << dump();
            ASSERT_TRUE(waitFor([&] { return shows("Linux 桌面版"); }));
            settle();
            QQuickItem *linux = findText(view.contentItem(), QStringLiteral("Linux 桌面版"));
            QQuickItem *generic = findText(view.contentItem(), QStringLiteral("通用安卓（大多機型）"));
            ASSERT_TRUE(linux && generic);
            // On the guide, the Linux card comes before the generic Android card.
            EXPECT_LT(linux->mapToScene({}).y(), generic->mapToScene({}).y());
            click(view, linux);
            QTest::qWait(300);
            // The engine check counts the two zh-CN voices set at the start of this test.
            click(view, byName(QStringLiteral("checkEngine")));
            ASSERT_TRUE(waitFor([&] {
                QQuickItem *result = byName(QStringLiteral("checkResult"));
                return result && result->property("text").toString() == QStringLiteral("✓ 本機可用：找到 2 箇中文朗讀音色，自動朗讀可以直接用。");
            })) << dump();
            shoot(QStringLiteral("guide-") + tag);
            // Back to the home page: leaving the lesson ends its reading.
            for (int i = 0; i < 2; ++i) {
                // Pops the guide and then the lesson, returning to the home page at depth 1. There
                // the lesson's reading is no longer active.
                Navigator::instance().pop();
                settle();
            }
            ASSERT_TRUE(waitFor([&] { return Navigator::instance().depth() == 1; }));
            ASSERT_TRUE(waitFor([&] { return !Session::current()->tts().status().active(); }));
        }
    }
    // The light theme is restored so later tests start from it.
    ProgramSession::running()->app().setThemeMode(ThemeMode::Light);
    EXPECT_TRUE(warnings.list.isEmpty()) << warnings.list.join('\n').toStdString();
}
