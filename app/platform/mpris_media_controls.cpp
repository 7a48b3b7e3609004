/*
 * Publishes the reading as an MPRIS player on the D-Bus session bus. create registers the object
 * with its two adaptors and then a bus name. show stores the new state and sends PropertiesChanged
 * for only the properties that moved. The adaptors read back through playbackStatus, metadata and
 * state, and pass bus calls to command, which reaches onCommand only while a reading is active.
 */
#include "platform/mpris_media_controls.h"

#include "platform/logging.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <utility>

namespace quorvel {

namespace {
const QString kBusPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kTrackPath = QStringLiteral("/org/quorvel/reading");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
} // namespace

std::shared_ptr<MprisMediaControls> MprisMediaControls::create(QDBusConnection bus, const QString &name)
{
    if (!bus.isConnected()) {
        // Logged once per process, however many times create fails this way.
        static bool told = false;
        if (!std::exchange(told, true))
            qCInfo(lcPlatform) << "no D-Bus session bus: the desktop's media keys are not used";
        return nullptr;
    }
    std::shared_ptr<MprisMediaControls> controls(new MprisMediaControls(bus));
    // The adaptors are children of controls, so they live and die with it.
    new MprisRootAdaptor(controls.get());
    new MprisPlayerAdaptor(controls.get());
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), controls.get())) {
        qCInfo(lcPlatform) << "media controls: the object path is taken on the session bus";
        return nullptr;
    }
    // A second copy of the program takes the name with its process id, as
    // the media-player convention asks.
    QString service = kBusPrefix + name;
    if (!bus.registerService(service)) {
        // With name quorvel and process id 1234, this tries
        // org.mpris.MediaPlayer2.quorvel.instance1234.
        service += QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
        if (!bus.registerService(service)) {
            qCInfo(lcPlatform) << "media controls: no bus name to be had";
            bus.unregisterObject(QString::fromLatin1(kObjectPath));
            return nullptr;
        }
    }
    // Set only once both registrations hold; announce and the destructor test it to tell whether
    // the object is registered.
    controls->m_service = service;
    return controls;
}

MprisMediaControls::MprisMediaControls(QDBusConnection bus) : m_bus(std::move(bus)) {}

MprisMediaControls::~MprisMediaControls()
{
    if (!m_service.isEmpty()) {
        m_bus.unregisterService(m_service);
        m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
    }
}

QString MprisMediaControls::playbackStatus() const
{
    if (!m_state.active)
        return QStringLiteral("Stopped");
    return m_state.paused ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

QVariantMap MprisMediaControls::metadata() const
{
    // The MPRIS NoTrack path says there is no current track.
    if (!m_state.active)
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kNoTrack))}};
    return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kTrackPath))},
            {QStringLiteral("xesam:title"), m_state.title},
            {QStringLiteral("xesam:album"), QStringLiteral("澄禾 · 朗讀")}};
}

void MprisMediaControls::show(const State &state)
{
    if (state == m_state)
        return;
    // m_state takes the new value first, so playbackStatus() and metadata() below report the new
    // state.
    const State before = std::exchange(m_state, state);
    QVariantMap changed;
    const auto note = [&](const char *property, const QVariant &value, bool differs) {
        if (differs)
            changed.insert(QString::fromLatin1(property), value);
    };
    const bool activeChanged = before.active != state.active;
    // Pausing an active reading with the same title and canNext sends only PlaybackStatus, as
    // Paused.
    note("PlaybackStatus", playbackStatus(), activeChanged || before.paused != state.paused);
    note("Metadata", QVariant::fromValue(metadata()), activeChanged || before.title != state.title);
    note("CanPlay", state.active, activeChanged);
    note("CanPause", state.active, activeChanged);
    // CanGoNext is active && canNext on both sides: going from active with canNext to inactive
    // sends false, while a canNext change during an inactive state sends nothing.
    note("CanGoNext", state.active && state.canNext,
         (before.active && before.canNext) != (state.active && state.canNext));
    announce(changed);
}

void MprisMediaControls::command(Command c)
{
    if (m_state.active && onCommand)
        onCommand(c);
}

void MprisMediaControls::announce(const QVariantMap &changed)
{
    // Nothing to send, or not yet registered under a name.
    if (changed.isEmpty() || m_service.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the changed values and an empty list of invalidated names.
    signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
    m_bus.send(signal);
}

MprisRootAdaptor::MprisRootAdaptor(MprisMediaControls *parent) : QDBusAbstractAdaptor(parent) {}

QString MprisRootAdaptor::identity() const
{
    return QStringLiteral("澄禾");
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisMediaControls *parent) : QDBusAbstractAdaptor(parent), m_controls(parent) {}

} // namespace quorvel
