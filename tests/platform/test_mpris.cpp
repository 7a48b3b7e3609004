// The media-controls object on a private session bus (the test runs under
// dbus-run-session): its name, what it shows while a reading is active or
// not, the property-change signal, and the commands it passes on.
#include "platform/mpris_media_controls.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace quorvel;
using Command = MediaControls::Command;

namespace {

// The object path and player interface name that both the Properties client and the
// PropertiesChanged subscription address; the root interface name is spelled out where it is used.
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Reads the properties as another program does: over the bus.
class Client {
public:
    // Proxies the standard Properties interface of the exported object over the session bus, so
    // each read is a real Get round trip and not a call on the C++ object.
    explicit Client(const QString &service)
        : m_props(service, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QDBusConnection::sessionBus())
    {
    }
    QVariant get(const QString &interface, const QString &name)
    {
        const QDBusReply<QDBusVariant> reply = m_props.call(QStringLiteral("Get"), interface, name);
        // A failed call, such as one for an unknown property, gives an invalid reply and so a null
        // QVariant; a comparison against QVariant(false) then fails visibly instead of passing by
        // accident.
        return reply.isValid() ? reply.value().variant() : QVariant();
    }
    QVariantMap metadata()
    {
        const QDBusReply<QDBusVariant> reply = m_props.call(QStringLiteral("Get"), kPlayer, QStringLiteral("Metadata"));
        if (!reply.isValid())
            return {};
        // Metadata arrives as a D-Bus dictionary still wrapped in a QDBusArgument, so it has to be
        // demarshalled with qdbus_cast; an invalid reply gives an empty map.
        return qdbus_cast<QVariantMap>(reply.value().variant().value<QDBusArgument>());
    }

private:
    QDBusInterface m_props;
};

class Mpris : public ::testing::Test {
protected:
    void SetUp() override
    {
        // All tests share the one session bus, and each gets a fresh controls object; with no bus
        // the test is skipped, not failed.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no D-Bus session bus: run this test under dbus-run-session";
        // The second argument becomes the suffix of the well-known name that the first test
        // checks.
        controls = MprisMediaControls::create(QDBusConnection::sessionBus(), QStringLiteral("quorveltest"));
        ASSERT_TRUE(controls);
        // Records each forwarded command in arrival order, so a test can compare the exact
        // sequence.
        controls->onCommand = [this](Command c) { commands << c; };
    }
    std::shared_ptr<MprisMediaControls> controls;
    QList<Command> commands;
};

} // namespace

TEST_F(Mpris, TakesItsNameAndShowsNothingWhileIdle)
{
    EXPECT_EQ(controls->serviceName(), QStringLiteral("org.mpris.MediaPlayer2.quorveltest"));
    EXPECT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(controls->serviceName()));
    Client client(controls->serviceName());
    EXPECT_EQ(client.get(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity")).toString(),
              QString::fromUtf8("澄禾"));
    EXPECT_EQ(client.get(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("CanQuit")), QVariant(false));
    EXPECT_EQ(client.get(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    for (const char *can : {"CanPlay", "CanPause", "CanGoNext"})
        EXPECT_EQ(client.get(kPlayer, QString::fromLatin1(can)), QVariant(false)) << can;
    EXPECT_EQ(client.get(kPlayer, QStringLiteral("CanControl")), QVariant(true));
    // Only the title's absence is required while idle; other metadata keys may still be present.
    EXPECT_FALSE(client.metadata().contains(QStringLiteral("xesam:title")));

    // Commands while nothing is read reach nobody.
    QDBusInterface player(controls->serviceName(), kPath, kPlayer, QDBusConnection::sessionBus());
    // Every method still gets a normal reply rather than an error, yet none of them may reach
    // onCommand while idle.
    for (const char *method : {"PlayPause", "Play", "Pause", "Stop", "Next"})
        EXPECT_EQ(player.call(QString::fromLatin1(method)).type(), QDBusMessage::ReplyMessage) << method;
    EXPECT_TRUE(commands.isEmpty());
}

TEST_F(Mpris, ShowsTheReadingAndPassesCommandsOn)
{
    // As the assertions show, the second flag picks Paused over Playing and the third sets
    // CanGoNext; the title appears as xesam:title in Metadata.
    controls->show({true, false, true, QString::fromUtf8("第 3 課 · 先看見孩子")});
    Client client(controls->serviceName());
    EXPECT_EQ(client.get(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    EXPECT_EQ(client.metadata().value(QStringLiteral("xesam:title")).toString(), QString::fromUtf8("第 3 課 · 先看見孩子"));
    for (const char *can : {"CanPlay", "CanPause", "CanGoNext"})
        EXPECT_EQ(client.get(kPlayer, QString::fromLatin1(can)), QVariant(true)) << can;

    // Same title with the second and third flags flipped: the status turns to Paused and CanGoNext
    // to false.
    controls->show({true, true, false, QString::fromUtf8("第 3 課 · 先看見孩子")});
    EXPECT_EQ(client.get(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
    EXPECT_EQ(client.get(kPlayer, QStringLiteral("CanGoNext")), QVariant(false));  // the last section

    QDBusInterface player(controls->serviceName(), kPath, kPlayer, QDBusConnection::sessionBus());
    // call() blocks until the reply arrives, so each command is handled before the next call
    // starts; that is why the recorded list must match the call order exactly.
    for (const char *method : {"PlayPause", "Play", "Pause", "Stop", "Next"})
        player.call(QString::fromLatin1(method));
    EXPECT_EQ(commands, (QList<Command>{Command::PlayPause, Command::Play, Command::Pause, Command::Stop, Command::Next}));
}

// Hears the property-change signal of the player interface.
class ChangeListener : public QObject {
    Q_OBJECT
public:
    // The changed-property map of each PropertiesChanged signal for the player interface, oldest
    // first.
    QList<QVariantMap> changes;

public Q_SLOTS:
    // The third argument, the names of invalidated properties, is ignored; signals for any other
    // interface are dropped, so only player changes are counted.
    void take(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        if (interface == kPlayer)
            changes << changed;
    }
};

TEST_F(Mpris, AnnouncesChangedProperties)
{
    ChangeListener listener;
    // Another connection, so the signal really travels over the bus.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("mpris-listener"));
    ASSERT_TRUE(other.isConnected());
    // The old-style SLOT signature must match the signal's argument types, or the subscription
    // fails and this assertion catches it.
    ASSERT_TRUE(other.connect(controls->serviceName(), kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                              QStringLiteral("PropertiesChanged"), &listener,
                              SLOT(take(QString, QVariantMap, QStringList))));

    controls->show({true, false, true, QStringLiteral("A")});
    // The signal travels asynchronously to the second connection, so the event loop is spun until
    // it arrives or two seconds pass.
    QTRY_VERIFY_WITH_TIMEOUT(!listener.changes.isEmpty(), 2000);
    const QVariantMap first = listener.changes.takeFirst();
    EXPECT_EQ(first.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    EXPECT_EQ(first.value(QStringLiteral("CanPlay")), QVariant(true));
    // Only the presence of Metadata is checked, since its value is a nested dictionary.
    EXPECT_TRUE(first.contains(QStringLiteral("Metadata")));

    controls->show({true, true, true, QStringLiteral("A")});  // only the status changed
    QTRY_VERIFY_WITH_TIMEOUT(!listener.changes.isEmpty(), 2000);
    // The key list must be exactly PlaybackStatus: properties whose values did not change, such as
    // CanPlay or Metadata, must not be sent again.
    EXPECT_EQ(listener.changes.takeFirst().keys(), QStringList{QStringLiteral("PlaybackStatus")});
    // Releases the named connection, so a later connectToBus with the same name opens a new one
    // instead of reusing this one.
    QDBusConnection::disconnectFromBus(QStringLiteral("mpris-listener"));
}

TEST(MprisWithoutBus, TheProgramRunsOnWithoutMediaKeys)
{
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none"));
    // An unreachable bus makes create return an empty pointer, so the caller can carry on without
    // media controls.
    EXPECT_FALSE(MprisMediaControls::create(none));
}

#include "test_mpris.moc"
