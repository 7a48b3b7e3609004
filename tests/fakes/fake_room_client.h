#pragma once
// A scriptable room service for tests: every FakeRoomClient made by one
// FakeRoomHub joins the hub's room for its address, sees the others join and
// leave, and receives what they publish. Operations answer on the next turn
// of the event loop (or later, while `hold` is set), failures are scripted per
// operation, and tests raise any event themselves with emit().

#include "platform/room_client.h"

#include <QHash>
#include <QList>
#include <QTimer>
#include <functional>
#include <memory>

namespace quorvel::fakes {

class FakeRoomClient;

class FakeRoomHub : public std::enable_shared_from_this<FakeRoomHub> {
public:
    // What the next connect learns from the token: identity and name are
    // taken from a token of the form "identity|name"; other tokens give
    // "user-<n>" and "學員 <n>".
    QString failConnect;     // connect() fails with this text
    QString failMicrophone;  // setMicrophoneEnabled() fails with this text
    QString failCamera;
    QString failScreenShare;
    QString failPublish;

    // Clients alive now, oldest first.
    QList<FakeRoomClient *> clients;
    int created = 0;

    // Whether `a` and `b` are in the same room.
    static bool together(const FakeRoomClient &a, const FakeRoomClient &b);
};

class FakeRoomClient final : public RoomClient {
public:
    explicit FakeRoomClient(std::shared_ptr<FakeRoomHub> hub) : m_hub(std::move(hub))
    {
        m_hub->clients << this;
        ++m_hub->created;
    }
    ~FakeRoomClient() override
    {
        leave(false);
        m_hub->clients.removeAll(this);
    }

    void connect(const QString &url, const QString &token, Done done) override
    {
        ++connectCalls;
        lastUrl = url;
        lastToken = token;
        later([this, url, token, done] {
            if (!m_hub->failConnect.isEmpty()) {
                done(RoomResult::failure(m_hub->failConnect));
                return;
            }
            const int sep = token.indexOf(u'|');
            m_local = RoomParticipant{};
            m_local.identity = sep > 0 ? token.left(sep) : QStringLiteral("user-%1").arg(m_hub->created);
            m_local.name = sep > 0 ? token.mid(sep + 1) : QStringLiteral("學員 %1").arg(m_hub->created);
            m_url = url;
            m_connected = true;
            for (FakeRoomClient *other : m_hub->clients)
                if (other != this && FakeRoomHub::together(*this, *other))
                    other->raise({.kind = RoomEvent::ParticipantConnected, .identity = m_local.identity});
            raise({.kind = RoomEvent::Connected});
            done(RoomResult::success());
        });
    }

    void disconnect(std::function<void()> done) override
    {
        later([this, done] {
            leave(true);
            done();
        });
    }

    bool isConnected() const override { return m_connected; }

    std::optional<RoomParticipant> localParticipant() const override
    {
        if (!m_connected)
            return std::nullopt;
        return m_local;
    }

    QList<RoomParticipant> remoteParticipants() const override
    {
        QList<RoomParticipant> out;
        if (!m_connected)
            return out;
        for (const FakeRoomClient *other : m_hub->clients)
            if (other != this && FakeRoomHub::together(*this, *other))
                out << other->m_local;
        return out;
    }

    void setMicrophoneEnabled(bool on, Done done) override
    {
        switchTrack(TrackKind::Audio, TrackSource::Microphone, on, m_hub->failMicrophone, std::move(done));
    }
    void setCameraEnabled(bool on, Done done) override
    {
        switchTrack(TrackKind::Video, TrackSource::Camera, on, m_hub->failCamera, std::move(done));
    }
    void setScreenShareEnabled(bool on, Done done) override
    {
        switchTrack(TrackKind::Video, TrackSource::ScreenShare, on, m_hub->failScreenShare, std::move(done));
    }

    void publishData(const QByteArray &payload, const QString &topic, Done done) override
    {
        later([this, payload, topic, done] {
            if (!m_connected) {
                done(RoomResult::failure(QStringLiteral("not connected")));
                return;
            }
            if (!m_hub->failPublish.isEmpty()) {
                done(RoomResult::failure(m_hub->failPublish));
                return;
            }
            published << qMakePair(topic, payload);
            for (FakeRoomClient *other : m_hub->clients)
                if (other != this && FakeRoomHub::together(*this, *other))
                    other->raise({.kind = RoomEvent::DataReceived,
                                  .topic = topic,
                                  .payload = payload,
                                  .sender = m_local.identity});
            done(RoomResult::success());
        });
    }

    void setVideoSink(const QString &trackSid, std::function<void(const QImage &)> sink) override
    {
        if (sink)
            sinks.insert(trackSid, std::move(sink));
        else
            sinks.remove(trackSid);
    }

    // Raises an event as the room service would.
    void raise(const RoomEvent &e)
    {
        if (onEvent)
            onEvent(e);
    }
    // The link drops: the room reports it lost, as after a cut cable.
    void dropLink(const QString &reason = QStringLiteral("link lost"))
    {
        leave(true, reason);
    }
    RoomParticipant &local() { return m_local; }
    QString url() const { return m_url; }

    // Operations wait for release() while set.
    bool hold = false;
    void release()
    {
        hold = false;
        const auto pending = std::exchange(m_pending, {});
        for (const auto &f : pending)
            f();
    }

    int connectCalls = 0;
    QString lastUrl;
    QString lastToken;
    QList<QPair<QString, QByteArray>> published;  // topic, payload
    QHash<QString, std::function<void(const QImage &)>> sinks;

private:
    // Answers on a later turn of the event loop, unless this client is gone by then.
    void later(std::function<void()> f)
    {
        if (hold) {
            m_pending << std::move(f);
            return;
        }
        QTimer::singleShot(0, m_alive.get(), [f = std::move(f)] { f(); });
    }

    void switchTrack(TrackKind kind, TrackSource source, bool on, const QString &failure, Done done)
    {
        later([this, kind, source, on, failure, done] {
            if (!m_connected) {
                done(RoomResult::failure(QStringLiteral("not connected")));
                return;
            }
            if (!failure.isEmpty()) {
                done(RoomResult::failure(failure));
                return;
            }
            const QString sid = m_local.identity + u'/' + QString::number(int(source));
            const bool had = std::any_of(m_local.tracks.cbegin(), m_local.tracks.cend(),
                                         [&](const TrackPublication &t) { return t.sid == sid; });
            if (on && !had) {
                m_local.tracks << TrackPublication{sid, kind, source, false, true, true};
                tellOthers({.kind = RoomEvent::TrackPublished, .identity = m_local.identity, .trackSid = sid});
            } else if (!on && had) {
                m_local.tracks.removeIf([&](const TrackPublication &t) { return t.sid == sid; });
                tellOthers({.kind = RoomEvent::TrackUnpublished, .identity = m_local.identity, .trackSid = sid});
            }
            done(RoomResult::success());
        });
    }

    void tellOthers(const RoomEvent &e)
    {
        for (FakeRoomClient *other : m_hub->clients)
            if (other != this && FakeRoomHub::together(*this, *other))
                other->raise(e);
    }

    void leave(bool report, const QString &reason = {})
    {
        if (!m_connected)
            return;
        // The others no longer count this one when they hear of it.
        QList<FakeRoomClient *> peers;
        for (FakeRoomClient *other : m_hub->clients)
            if (other != this && FakeRoomHub::together(*this, *other))
                peers << other;
        m_connected = false;
        m_local.tracks.clear();
        for (FakeRoomClient *other : peers)
            other->raise({.kind = RoomEvent::ParticipantDisconnected, .identity = m_local.identity});
        if (report)
            raise({.kind = RoomEvent::Disconnected, .reason = reason});
    }

    std::shared_ptr<FakeRoomHub> m_hub;
    std::unique_ptr<QObject> m_alive = std::make_unique<QObject>();
    QList<std::function<void()>> m_pending;
    RoomParticipant m_local;
    QString m_url;
    bool m_connected = false;
};

inline bool FakeRoomHub::together(const FakeRoomClient &a, const FakeRoomClient &b)
{
    return a.isConnected() && b.isConnected() && a.url() == b.url();
}

class FakeRoomFactory final : public RoomClientFactory {
public:
    std::unique_ptr<RoomClient> createRoom() override { return std::make_unique<FakeRoomClient>(hub); }
    std::shared_ptr<FakeRoomHub> hub = std::make_shared<FakeRoomHub>();
};

} // namespace quorvel::fakes
