#pragma once
// Media controls over D-Bus on Linux (MPRIS 2): the object
// /org/mpris/MediaPlayer2 on the session bus under the name
// org.mpris.MediaPlayer2.quorvel, or that name with an instance suffix when
// another copy holds it.

#include "platform/media_controls.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <memory>

namespace quorvel {

class MprisMediaControls final : public QObject, public MediaControls {
    Q_OBJECT
public:
    static constexpr const char *kObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char *kPlayerInterface = "org.mpris.MediaPlayer2.Player";

    // Registers on `bus`; none when the bus is not connected or refuses the
    // object (the program then runs without media keys).
    static std::shared_ptr<MprisMediaControls> create(QDBusConnection bus, const QString &name = QStringLiteral("quorvel"));
    ~MprisMediaControls() override;

    void show(const State &state) override;
    const State &state() const { return m_state; }
    QString serviceName() const { return m_service; }

    // What the adaptors answer.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    // A command from the bus; ignored while nothing is being read.
    void command(Command command);

private:
    explicit MprisMediaControls(QDBusConnection bus);
    void announce(const QVariantMap &changed);

    QDBusConnection m_bus;
    QString m_service;
    State m_state;
};

// org.mpris.MediaPlayer2: who the player is. The program neither raises nor
// quits from the desktop's controls.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(MprisMediaControls *parent);
    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const { return QStringLiteral("quorvel"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public Q_SLOTS:
    void Raise() {}
    void Quit() {}
};

// org.mpris.MediaPlayer2.Player: the reading as a track.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(MprisMediaControls *parent);

    QString playbackStatus() const { return m_controls->playbackStatus(); }
    QVariantMap metadata() const { return m_controls->metadata(); }
    // The speech rate is the read-aloud settings' business.
    double rate() const { return 1.0; }
    void setRate(double) {}
    double volume() const { return 1.0; }
    void setVolume(double) {}
    qlonglong position() const { return 0; }
    bool canGoNext() const { return m_controls->state().active && m_controls->state().canNext; }
    bool canGoPrevious() const { return false; }
    bool canPlay() const { return m_controls->state().active; }
    bool canPause() const { return m_controls->state().active; }
    bool canSeek() const { return false; }
    bool canControl() const { return true; }

public Q_SLOTS:
    void Next() { m_controls->command(MediaControls::Command::Next); }
    void Previous() {}
    void Pause() { m_controls->command(MediaControls::Command::Pause); }
    void PlayPause() { m_controls->command(MediaControls::Command::PlayPause); }
    void Stop() { m_controls->command(MediaControls::Command::Stop); }
    void Play() { m_controls->command(MediaControls::Command::Play); }
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath &, qlonglong) {}
    void OpenUri(const QString &) {}

Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    MprisMediaControls *m_controls;
};

} // namespace quorvel
