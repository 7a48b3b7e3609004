#pragma once
// The platform's real-time audio/video room client. Implemented by a plugin,
// so it is a plain interface: operations finish through a callback, events
// arrive through one event callback, both invoked on the UI thread, and no
// QObject crosses the library boundary. Participants are handed out as value
// snapshots: what a caller holds stays valid whatever the room does next.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

enum class ConnectionQuality { Unknown, Excellent, Good, Poor, Lost };

// The transport's figures over the last few seconds.
struct TransportStats {
    double lossFraction = 0;   // packets lost / packets expected, 0..1
    int roundTripMs = -1;      // -1: not measured yet
    bool receiving = true;     // anything arrived at all in that window
};

// Loss and round-trip time in words of the room: nothing arriving, or half the
// packets gone, is a lost link; the other thresholds are where speech first
// breaks up (poor) and where it is still undisturbed (excellent). Inline, as
// the room plugin computes it from its own statistics.
inline ConnectionQuality connectionQualityOf(const TransportStats &s)
{
    if (!s.receiving || s.lossFraction >= 0.5)
        return ConnectionQuality::Lost;
    if (s.roundTripMs < 0)
        return ConnectionQuality::Unknown;
    if (s.lossFraction >= 0.05 || s.roundTripMs >= 400)
        return ConnectionQuality::Poor;
    if (s.lossFraction >= 0.01 || s.roundTripMs >= 150)
        return ConnectionQuality::Good;
    return ConnectionQuality::Excellent;
}

enum class TrackKind { Audio, Video };
enum class TrackSource { Microphone, Camera, ScreenShare };

struct TrackPublication {
    QString sid;                // unique in the room; names the track for a video view
    TrackKind kind = TrackKind::Audio;
    TrackSource source = TrackSource::Microphone;
    bool muted = false;
    bool subscribed = false;    // remote tracks: media is arriving here
    bool hasTrack = false;      // there is a track to show or play (local: always when published)
};

struct RoomParticipant {
    QString identity;
    QString name;
    bool speaking = false;
    ConnectionQuality quality = ConnectionQuality::Unknown;
    QList<TrackPublication> tracks;

    QList<TrackPublication> videoTracks() const
    {
        QList<TrackPublication> out;
        for (const TrackPublication &t : tracks)
            if (t.kind == TrackKind::Video)
                out << t;
        return out;
    }
    // The first audio publication, if any.
    std::optional<TrackPublication> audioTrack() const
    {
        for (const TrackPublication &t : tracks)
            if (t.kind == TrackKind::Audio)
                return t;
        return std::nullopt;
    }
};

struct RoomEvent {
    enum Kind {
        Connected,
        Disconnected,
        Reconnecting,
        Reconnected,
        ParticipantConnected,
        ParticipantDisconnected,
        SpeakingChanged,
        TrackMuted,
        TrackUnmuted,
        TrackPublished,
        TrackUnpublished,
        ConnectionQualityChanged,
        DataReceived,
    };
    Kind kind = Connected;
    QString identity;             // the participant concerned (empty for room events)
    bool local = false;           // it is the local participant
    QString trackSid;             // track events
    bool speaking = false;        // SpeakingChanged
    ConnectionQuality quality = ConnectionQuality::Unknown;  // ConnectionQualityChanged
    QString topic;                // DataReceived
    QByteArray payload;           // DataReceived
    std::optional<QString> sender;  // DataReceived: identity of the sender, when known
    QString reason;               // Disconnected: why, in words (may be empty)
};

// The outcome of an operation: ok, or the error's text.
struct RoomResult {
    QString error;
    bool ok() const { return error.isEmpty(); }
    static RoomResult success() { return {}; }
    static RoomResult failure(QString text) { return RoomResult{text.isEmpty() ? QStringLiteral("unknown error") : text}; }
};

class RoomClient {
public:
    using Done = std::function<void(RoomResult)>;

    virtual ~RoomClient() = default;

    // Connects to the room service at `url` with the access token the HTTP
    // service handed out; `done` is called once, when connected or failed.
    virtual void connect(const QString &url, const QString &token, Done done) = 0;
    // Leaves the room; `done` is called once it is left (also when not connected).
    // A client released while an operation runs leaves the room at once and
    // never calls that operation's `done`.
    virtual void disconnect(std::function<void()> done) = 0;

    virtual bool isConnected() const = 0;
    // None until connected.
    virtual std::optional<RoomParticipant> localParticipant() const = 0;
    virtual QList<RoomParticipant> remoteParticipants() const = 0;

    virtual void setMicrophoneEnabled(bool on, Done done) = 0;
    virtual void setCameraEnabled(bool on, Done done) = 0;
    virtual void setScreenShareEnabled(bool on, Done done) = 0;
    // Delivered reliably, in order, to every other participant of the room.
    virtual void publishData(const QByteArray &payload, const QString &topic, Done done) = 0;

    // The frames of a video track (local or remote), until replaced or the
    // track ends; an empty function stops them.
    virtual void setVideoSink(const QString &trackSid, std::function<void(const QImage &)> sink) = 0;

    // Every room and participant event, in the order they happened.
    std::function<void(const RoomEvent &)> onEvent;
};

// Makes a room client per connection attempt (each classroom owns its own).
class RoomClientFactory {
public:
    virtual ~RoomClientFactory() = default;
    virtual std::unique_ptr<RoomClient> createRoom() = 0;
};

// What a screen is handed to make room clients with; empty where no room
// client plugin is loaded.
using RoomClientMaker = std::function<std::unique_ptr<RoomClient>()>;

} // namespace quorvel
