#pragma once
// Room clients on real media for the live tests and the benchmarks: test
// pictures and tones, remote audio decoded but not played, every event kept.
// And a TCP path to the media server that can be cut for a while.

#include "janus_room_client.h"
#include "peer_media_link.h"

#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <optional>

namespace quorvel::testing {

struct LivePeer {
    QString identity;
    std::unique_ptr<room::JanusRoomClient> room;
    QList<RoomEvent> events;
    QList<RoomEvent> data;

    explicit LivePeer(QString id, room::JanusRoomOptions options = defaults()) : identity(std::move(id))
    {
        room = std::make_unique<room::JanusRoomClient>(options, room::peerLinkMaker());
        room->onEvent = [this](const RoomEvent &e) {
            events << e;
            if (e.kind == RoomEvent::DataReceived)
                data << e;
        };
    }

    static room::JanusRoomOptions defaults()
    {
        room::JanusRoomOptions o;
        o.testSources = true;
        o.muteRemoteAudio = true;
        return o;
    }

    RoomResult connect(const QString &url, const QString &token, int timeoutMs = 20000)
    {
        std::optional<RoomResult> r;
        room->connect(url, token, [&](RoomResult x) { r = x; });
        (void)QTest::qWaitFor([&] { return r.has_value(); }, timeoutMs);
        return r.value_or(RoomResult::failure(QStringLiteral("no answer")));
    }

    RoomResult set(void (RoomClient::*what)(bool, RoomClient::Done), bool on)
    {
        std::optional<RoomResult> r;
        ((*room).*what)(on, [&](RoomResult x) { r = x; });
        (void)QTest::qWaitFor([&] { return r.has_value(); }, 20000);
        return r.value_or(RoomResult::failure(QStringLiteral("no answer")));
    }

    RoomResult publish(const QByteArray &payload, const QString &topic)
    {
        std::optional<RoomResult> r;
        room->publishData(payload, topic, [&](RoomResult x) { r = x; });
        (void)QTest::qWaitFor([&] { return r.has_value(); }, 10000);
        return r.value_or(RoomResult::failure(QStringLiteral("no answer")));
    }

    void leave()
    {
        bool left = false;
        room->disconnect([&] { left = true; });
        (void)QTest::qWaitFor([&] { return left; }, 10000);
    }

    int count(RoomEvent::Kind kind, const QString &who) const
    {
        return int(std::count_if(events.begin(), events.end(),
                                 [&](const RoomEvent &e) { return e.kind == kind && (who.isEmpty() || e.identity == who); }));
    }
    bool waitFor(RoomEvent::Kind kind, const QString &who, int timeoutMs = 10000) const
    {
        return QTest::qWaitFor([&] { return count(kind, who) > 0; }, timeoutMs);
    }
    std::optional<RoomParticipant> remote(const QString &who) const
    {
        for (const RoomParticipant &p : room->remoteParticipants())
            if (p.identity == who)
                return p;
        return std::nullopt;
    }
};

// A relay in front of the media server's WebSocket: cut() drops every
// connection through it and refuses new ones for a while, as a dead link.
class TcpCut {
public:
    TcpCut()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *in = m_server.nextPendingConnection()) {
                if (m_down) {
                    in->abort();
                    in->deleteLater();
                    continue;
                }
                auto *out = new QTcpSocket(&m_server);
                in->setParent(&m_server);
                m_pairs << std::pair{QPointer<QTcpSocket>(in), QPointer<QTcpSocket>(out)};
                QObject::connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
                QObject::connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
                QObject::connect(in, &QTcpSocket::disconnected, out, [out] { out->disconnectFromHost(); });
                QObject::connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
                out->connectToHost(m_target.host(), quint16(m_target.port()));
                // What the client sent before the far side answered.
                QObject::connect(out, &QTcpSocket::connected, in, [in, out] { out->write(in->readAll()); });
            }
        });
    }

    // The same address through this relay.
    QString route(const QString &wsUrl)
    {
        m_target = QUrl(wsUrl);
        m_server.listen(QHostAddress(m_target.host()), 0);
        QUrl via = m_target;
        via.setPort(m_server.serverPort());
        return via.toString();
    }

    // A silent cut: what went through stops arriving, without a close, and
    // new connections are refused for `forMs`.
    void stall(int forMs)
    {
        m_down = true;
        // Neither side hears of the other any more, not even of a close: the
        // server keeps its end open as over a dead link.
        for (auto &[in, out] : m_pairs)
            if (in && out) {
                QObject::disconnect(in, nullptr, out, nullptr);
                QObject::disconnect(out, nullptr, in, nullptr);
            }
        QTimer::singleShot(forMs, &m_server, [this] { m_down = false; });
    }

    void cut(int forMs)
    {
        m_down = true;
        for (auto &[in, out] : m_pairs) {
            if (in)
                in->abort();
            if (out)
                out->abort();
        }
        m_pairs.clear();
        QTimer::singleShot(forMs, &m_server, [this] { m_down = false; });
    }

private:
    QTcpServer m_server;
    QUrl m_target;
    bool m_down = false;
    QList<std::pair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> m_pairs;
};

} // namespace quorvel::testing
