/*
 * Checks three shared UI services, each reached through its instance() singleton: the queue of
 * transient messages, the theme controller's brightness rule and colour tokens, and the navigator
 * that turns a registered route type into a page URL and a property map. The message tests share
 * one queue, so the first expects nothing showing at its start and both end with dismiss().
 */
#include "ui/navigator.h"
#include "ui/theme_controller.h"
#include "ui/transient_messages.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace quorvel;

TEST(TransientMessages, QueueAndShowEachForItsOwnDuration)
{
    auto &m = TransientMessages::instance();
    EXPECT_FALSE(m.showing());
    // A 60 ms duration makes the first message expire quickly, so the wait for currentChanged
    // below ends well within its 2000 ms limit; the second message, given no duration, waits in
    // the queue behind it.
    m.show("第一條", 60);
    m.show("第二條");
    EXPECT_TRUE(m.showing());
    EXPECT_EQ(m.text(), "第一條");
    EXPECT_EQ(m.currentDurationMs(), 60);
    EXPECT_EQ(m.queued(), 1);
    QSignalSpy changed(&m, &TransientMessages::currentChanged);
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_EQ(m.text(), "第二條");
    EXPECT_EQ(m.currentDurationMs(), TransientMessages::kDefaultMs);  // 4 seconds unless told
    m.dismiss();
    EXPECT_FALSE(m.showing());
    EXPECT_EQ(m.text(), "");
}

TEST(TransientMessages, ANoticeWithAnActionReplacesTheShownOneAndTheQueueWaits)
{
    auto &m = TransientMessages::instance();
    m.show("顯示中的");
    m.show("排隊的");
    int acted = 0;
    // showNow puts the notice in place of the shown message at once instead of queuing it; its
    // callback runs from act() and itself calls show(), which the checks below place behind the
    // message already queued.
    m.showNow("引擎出錯", 10000, "語音設置", [&] {
        ++acted;
        m.show("後續提示");  // an action may show a message of its own
    });
    EXPECT_EQ(m.text(), "引擎出錯");
    EXPECT_EQ(m.actionText(), "語音設置");
    EXPECT_EQ(m.currentDurationMs(), 10000);
    m.act();
    EXPECT_EQ(acted, 1);
    // The replaced message is gone; the queue goes on, the action's message after it.
    EXPECT_EQ(m.text(), "排隊的");
    EXPECT_EQ(m.actionText(), "");
    m.act();  // a message without an action just goes
    EXPECT_EQ(acted, 1);
    EXPECT_EQ(m.text(), "後續提示");
    m.dismiss();
    EXPECT_FALSE(m.showing());
}

TEST(Theme, EffectiveBrightness)
{
    struct Case {
        int mode;
        bool desktopDark;
        bool dark;
    } cases[] = {{0, false, false}, {0, true, true}, {1, true, false}, {1, false, false}, {2, false, true}, {2, true, true}};
    for (const auto &c : cases)
        EXPECT_EQ(ThemeController::effectiveDark(c.mode, c.desktopDark), c.dark) << c.mode << c.desktopDark;
}

TEST(Theme, LightThemeTokens)
{
    auto &t = ThemeController::instance();
    // The token checks below are the light values, so the test requires the singleton to start
    // light.
    ASSERT_FALSE(t.dark());
    EXPECT_EQ(t.pageBackground(), QColor(0xF6, 0xF2, 0xEA));
    EXPECT_EQ(t.cardFill(), t.role("surfaceContainerLowest"));
    EXPECT_NEAR(t.cardOutline().alphaF(), 0.5, 0.01);
    EXPECT_NEAR(t.fieldFill().alphaF(), 0.35, 0.01);
    EXPECT_TRUE(t.role("primary").isValid());
    EXPECT_TRUE(t.role("surfaceContainerHighest").isValid());
}

namespace {
struct ProbeRoute {
    Q_GADGET
    Q_PROPERTY(QString seasonId MEMBER seasonId)
    Q_PROPERTY(int week MEMBER week)
public:
    QString seasonId;
    int week = 0;
};
// A gadget never passed to registerPage, used to show that pushing an unknown route emits nothing.
struct UnregisteredRoute {
    Q_GADGET
    Q_PROPERTY(int x MEMBER x)
public:
    int x = 0;
};
} // namespace

TEST(Navigator, ARouteReachesTheRootViewAsItsPageAndArguments)
{
    // Registration ties the route type to a page path, which the navigator reports under the
    // qrc:/Quorvel/ prefix; the gadget's Q_PROPERTY members become the argument map, keyed by
    // property name.
    Navigator::registerPage<ProbeRoute>("probe/qml/ProbePage.qml");
    auto &n = Navigator::instance();
    QSignalSpy pushes(&n, &Navigator::pushRequested);
    QSignalSpy replaces(&n, &Navigator::replaceRequested);
    n.push(ProbeRoute{"s1", 3});
    n.replace(ProbeRoute{"s2", 4});
    ASSERT_EQ(pushes.count(), 1);
    EXPECT_EQ(pushes[0][0].toString(), "ProbeRoute");
    EXPECT_EQ(pushes[0][1].toUrl(), QUrl("qrc:/Quorvel/probe/qml/ProbePage.qml"));
    EXPECT_EQ(pushes[0][2].toMap(), (QVariantMap{{"seasonId", "s1"}, {"week", 3}}));
    ASSERT_EQ(replaces.count(), 1);
    EXPECT_EQ(replaces[0][2].toMap().value("week"), 4);

    // A route nobody registered leads nowhere (and says so in the log).
    n.push(UnregisteredRoute{1});
    // The push count stays at the one from the registered route, so no pushRequested was emitted
    // for the unregistered type.
    EXPECT_EQ(pushes.count(), 1);
}

#include "test_ui_services.moc"
