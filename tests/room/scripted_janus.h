#pragma once
// A stand-in for the media server's WebSocket API on loopback: it records what
// the client sends and answers as each test scripts it. Unscripted, it makes
// sessions and handles and acknowledges keepalives, as the real server does.

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>
#include <functional>
#include <utility>

namespace quorvel::testing {

class ScriptedJanus {
public:
    ScriptedJanus() : m_server(QStringLiteral("scripted"), QWebSocketServer::NonSecureMode)
    {
        m_server.setSupportedSubprotocols({QStringLiteral("janus-protocol")});
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QWebSocketServer::newConnection, &m_server, [this] {
            while (QWebSocket *s = m_server.nextPendingConnection()) {
                m_clients << s;
                subprotocol = s->subprotocol();
                QObject::connect(s, &QWebSocket::textMessageReceived, s, [this, s](const QString &text) {
                    const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
                    received << m;
                    m_last = s;
                    if (!onRequest || !onRequest(m))
                        answerByDefault(m);
                });
                QObject::connect(s, &QWebSocket::disconnected, s, [this, s] { m_clients.removeAll(s); s->deleteLater(); });
            }
        });
    }

    ~ScriptedJanus()
    {
        // The sockets must not outlive the handlers that refer to this.
        for (QWebSocket *s : std::exchange(m_clients, {})) {
            QObject::disconnect(s, nullptr, nullptr, nullptr);
            s->abort();
            delete s;
        }
    }

    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort())); }

    // Sends to the client that spoke last (or the only one).
    void send(const QJsonObject &m) { sendText(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact))); }
    void sendText(const QString &text)
    {
        if (QWebSocket *s = target())
            s->sendTextMessage(text);
    }
    void closeClients()
    {
        for (QWebSocket *s : m_clients)
            s->close();
    }
    int clientCount() const { return int(m_clients.size()); }

    // The answers the real server gives.
    void ack(const QJsonObject &request)
    {
        send({{"janus", "ack"}, {"transaction", request.value("transaction")}, {"session_id", sessionId}});
    }
    void success(const QJsonObject &request, const QJsonObject &data)
    {
        send({{"janus", "success"}, {"transaction", request.value("transaction")}, {"data", data}});
    }
    void pluginEvent(const QJsonObject &request, const QJsonObject &data, const QJsonObject &jsep = {})
    {
        QJsonObject m{{"janus", "event"},
                      {"session_id", sessionId},
                      {"sender", request.value("handle_id")},
                      {"transaction", request.value("transaction")},
                      {"plugindata", QJsonObject{{"plugin", "janus.plugin.videoroom"}, {"data", data}}}};
        if (!jsep.isEmpty())
            m.insert("jsep", jsep);
        send(m);
    }

    // Requests of one kind ("message", "trickle", ...) received so far.
    QList<QJsonObject> requests(const QString &janus) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &m : received)
            if (m.value("janus").toString() == janus)
                out << m;
        return out;
    }

    // Returns true when it answered the request itself.
    std::function<bool(const QJsonObject &)> onRequest;
    QList<QJsonObject> received;
    QString subprotocol;
    qint64 sessionId = 4001;
    qint64 nextHandle = 7001;
    bool answerKeepalives = true;

private:
    QWebSocket *target() const { return m_last ? m_last.data() : (m_clients.isEmpty() ? nullptr : m_clients.first()); }

    void answerByDefault(const QJsonObject &m)
    {
        const QString kind = m.value("janus").toString();
        if (kind == "create")
            success(m, {{"id", sessionId}});
        else if (kind == "attach")
            success(m, {{"id", nextHandle++}});
        else if (kind == "keepalive" || kind == "trickle") {
            if (kind == "trickle" || answerKeepalives)
                ack(m);
        } else if (kind == "hangup" || kind == "detach" || kind == "destroy" || kind == "claim")
            success(m, {});
    }

    QWebSocketServer m_server;
    QList<QWebSocket *> m_clients;
    QPointer<QWebSocket> m_last;
};

} // namespace quorvel::testing
