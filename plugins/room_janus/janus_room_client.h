#pragma once
// The room client on the media server: a session over its WebSocket API, the
// class's TextRoom room for presence and data messages (over a data channel),
// and its VideoRoom room for audio, video and screen, with one publisher
// connection and one subscriber connection per remote publisher.
//
// A lost session or transport is rebuilt on its own (Reconnecting, then a new
// session, rejoin, republish and resubscribe with back-off, then Reconnected);
// only when that keeps failing, or the participant was removed, does the room
// report Disconnected.

#include "janus_signal.h"
#include "peer_link.h"
#include "platform/room_client.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace quorvel::room {

// What the room needs of one peer connection: PeerLink in the program, a
// stand-in in tests.
class MediaLink {
public:
    virtual ~MediaLink() = default;
    virtual void createOffer() = 0;
    virtual void setRemoteDescription(const QString &type, const QString &sdp) = 0;
    virtual void addRemoteCandidate(int mlineIndex, const QString &candidate) = 0;
    virtual void setSending(SendSource source, bool on) = 0;
    virtual bool sendText(const QString &text) = 0;
};
using MediaLinkMaker = std::function<std::unique_ptr<MediaLink>(const PeerLinkConfig &, PeerLinkCallbacks)>;

struct JanusRoomOptions {
    bool testSources = false;
    bool muteRemoteAudio = false;
    JanusSignalOptions signal;
    // Whole connection attempt, token to both rooms joined.
    int connectTimeoutMs = 20000;
    // Waits before each attempt to rebuild a lost connection; the room gives
    // up after the last. Together longer than the server's session time-out
    // (60 s): after a silent cut the old session holds our place in the
    // rooms until the server drops it, and a rejoin is refused until then.
    QList<int> reconnectDelaysMs{1000, 2000, 4000, 8000, 15000, 15000, 15000, 15000};
};

// The room token the reference service hands out: base64url of a JSON
// object. None when it cannot be read or lacks the room or the identity.
struct RoomCredentials {
    QString room, pin, token, identity, name;
};
std::optional<RoomCredentials> decodeRoomToken(const QString &token);

class JanusRoomClient final : public RoomClient {
public:
    JanusRoomClient(JanusRoomOptions options, MediaLinkMaker makeLink);
    ~JanusRoomClient() override;

    void connect(const QString &url, const QString &token, Done done) override;
    void disconnect(std::function<void()> done) override;
    bool isConnected() const override { return m_connected; }
    std::optional<RoomParticipant> localParticipant() const override;
    QList<RoomParticipant> remoteParticipants() const override;
    void setMicrophoneEnabled(bool on, Done done) override;
    void setCameraEnabled(bool on, Done done) override;
    void setScreenShareEnabled(bool on, Done done) override;
    void publishData(const QByteArray &payload, const QString &topic, Done done) override;
    void setVideoSink(const QString &trackSid, std::function<void(const QImage &)> sink) override;

private:
    struct Remote {
        RoomParticipant p;
        QJsonArray streams;                 // as last announced by the server
        qint64 subHandle = 0;
        std::unique_ptr<MediaLink> subLink;
        QHash<QString, QString> sidOfMid;   // subscriber mid → track sid
        bool present = true;                // seen since the last (re)join
        QElapsedTimer lastLoud;             // when its audio was last above speech level
    };
    using Guard = std::weak_ptr<bool>;

    void beginAttempt();
    void joinTextRoom();
    void joinVideoRoom();
    void maybeJoined();
    void fail(const QString &reason);
    void scheduleRetry(const QString &reason);
    void teardown();
    void finishConnect(const RoomResult &result);

    void onVideoEvent(const JanusEvent &e);
    void onTextRoom(const QString &text);
    void sendTextRoom(QJsonObject request, std::function<void(const QJsonObject &answer, const QString &error)> done);

    void addPublisher(const QJsonObject &publisher);
    void removePublisher(const QString &id);
    void subscribe(const QString &id);
    void dropSubscription(Remote &r);
    void removeRemote(const QString &identity);
    Remote &remote(const QString &identity, const QString &name);
    void setSpeaking(const QString &identity, bool speaking);
    void heard(const QString &identity, double level);
    void setMuted(const QString &identity, const QString &mid, bool muted);
    ConnectionQuality qualityOf(TransportStats stats) const;
    void setQuality(const QString &identity, ConnectionQuality q);
    void removed(const QString &reason);

    void setSource(SendSource source, bool on, Done done);
    void publish(Done done);
    void refreshLocalTracks();

    void raise(RoomEvent e);
    bool current(int generation) const { return generation == m_generation && !m_leaving; }
    PeerLinkConfig linkConfig(QList<SendSource> send) const;
    std::unique_ptr<MediaLink> makeLink(QList<SendSource> send, PeerLinkCallbacks cb, bool data = false);

    JanusRoomOptions m_options;
    MediaLinkMaker m_makeLink;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QString m_url;
    RoomCredentials m_cred;
    Done m_connectDone;
    int m_generation = 0;
    bool m_connected = false;
    bool m_everConnected = false;
    bool m_reconnecting = false;
    bool m_leaving = false;
    int m_retries = 0;
    qint64 m_lastSession = 0;    // the session of the last connection that joined
    qint64 m_staleSession = 0;   // to be ended by the next session
    std::unique_ptr<QObject> m_timers;   // owns this attempt's timers

    std::unique_ptr<JanusSignal> m_signal;
    qint64 m_textHandle = 0;
    qint64 m_videoHandle = 0;
    qint64 m_privateId = 0;
    bool m_textJoined = false;
    bool m_videoJoined = false;
    std::unique_ptr<MediaLink> m_dataLink;
    bool m_dataOpen = false;
    quint64 m_nextTextTx = 1;
    QHash<QString, std::function<void(const QJsonObject &, const QString &)>> m_textPending;

    std::unique_ptr<MediaLink> m_pubLink;
    QList<SendSource> m_pubSources;      // what the publisher connection carries, in m-line order
    QSet<int> m_on;                      // sources meant to be on (SendSource values)
    QSet<QString> m_moderated;           // local mids the server holds back

    RoomParticipant m_local;
    QElapsedTimer m_localLastLoud;          // when the microphone last sent above speech level
    std::map<QString, Remote> m_remotes; // by identity
    QHash<QString, std::function<void(const QImage &)>> m_sinks;
};

} // namespace quorvel::room
