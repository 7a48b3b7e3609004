#pragma once
// The media server's WebSocket API: one session over one socket, plugin
// handles on it, requests paired with their answers by transaction, and the
// server's own events routed to the handle they name. Everything the server
// sends is outside input: each field is read defensively, and a message that
// cannot be understood is logged (without its content, which may carry room
// credentials) and dropped.
//
// Every operation finishes through its callback exactly once, also when the
// socket or the session is lost (then with an error). Callbacks run on the
// thread that made the object; releasing the object calls nothing more.

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QWebSocket;

namespace quorvel::room {

// The answer to a request: ok, or why not.
struct JanusReply {
    QString error;       // empty: success
    int code = 0;        // the server's error code, when it gave one
    QJsonObject data;    // the plugin's answer (plugindata.data), or the core answer's "data"
    QJsonObject jsep;    // a session description that came with the answer
    bool ok() const { return error.isEmpty(); }
};

// Something the server says about a handle on its own.
struct JanusEvent {
    enum Kind { Plugin, WebrtcUp, Media, SlowLink, Hangup, Detached };
    Kind kind = Plugin;
    qint64 handle = 0;
    QJsonObject data;    // Plugin: the plugin's data; otherwise the whole message
    QJsonObject jsep;    // Plugin: a session description, when it came with one
    QString reason;      // Hangup: the server's words
};

struct JanusSignalOptions {
    int requestTimeoutMs = 10000;
    // Well inside the server's session time-out (60 s by default).
    int keepaliveMs = 15000;
    // The entry the room's token carries: where the server admits only
    // holders of an entry, every request shows it.
    QString token;
};

class JanusSignal {
public:
    using Answer = std::function<void(const JanusReply &)>;

    explicit JanusSignal(JanusSignalOptions options = {});
    ~JanusSignal();
    JanusSignal(const JanusSignal &) = delete;
    JanusSignal &operator=(const JanusSignal &) = delete;

    // Opens the socket and creates a session; `done` gets the error's text,
    // empty on success.
    void open(const QUrl &url, std::function<void(const QString &error)> done);
    bool isOpen() const { return m_session != 0; }
    qint64 sessionId() const { return m_session; }
    // How long the server last took to answer a request that it answers at
    // once (the session's creation, each keepalive), in ms; -1 before any.
    // The round trip of the path to the server, for links whose media
    // figures carry none.
    int roundTripMs() const { return m_roundTripMs; }

    // Ends a session an earlier connection left behind (a silent cut leaves
    // it on the server until its time-out, holding our place in the rooms):
    // claims it for this connection, then destroys it. `done` when through,
    // whatever the server said.
    void endStaleSession(qint64 session, std::function<void()> done);

    // Attaches a plugin ("janus.plugin.videoroom"); `done` gets the handle (0 on failure).
    void attach(const QString &plugin, std::function<void(const QString &error, qint64 handle)> done);
    // A plugin request, with a session description when `jsep` is not empty.
    // Finishes with the plugin's answer: at once for synchronous requests,
    // after the acknowledgement for asynchronous ones.
    void message(qint64 handle, const QJsonObject &body, const QJsonObject &jsep, Answer done);
    // A local candidate; an empty one says gathering is complete.
    void trickle(qint64 handle, int mlineIndex, const QString &candidate);
    void hangup(qint64 handle);
    void detach(qint64 handle);
    // Destroys the session and closes the socket; `done` when that is through
    // (or the socket went). onClosed is not called for it.
    void destroy(std::function<void()> done);

    // Forgets every waiting answer, handler and onClosed without calling
    // them and drops the socket: for an owner that is going away.
    void abandon();

    // The server's events for `handle`; an empty function stops them.
    void setEventHandler(qint64 handle, std::function<void(const JanusEvent &)> handler);

    // The socket or the session is lost (not after destroy()).
    std::function<void(const QString &reason)> onClosed;

private:
    struct Pending;
    void send(QJsonObject request, Answer done, bool ackIsFinal);
    void received(const QString &text);
    void finish(const QString &transaction, const JanusReply &reply);
    void lost(const QString &reason);
    void failAll(const QString &reason);
    void routeEvent(const QJsonObject &msg, const QString &janus);

    JanusSignalOptions m_options;
    std::unique_ptr<QWebSocket> m_socket;
    std::unique_ptr<QObject> m_context;   // owns timers, so none fires after release
    qint64 m_session = 0;
    int m_roundTripMs = -1;
    quint64 m_nextTransaction = 1;
    bool m_closing = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Reading outside JSON without surprises.
QString jsonText(const QJsonObject &o, const char *key);
// An integer member, or `fallback` when absent or not a whole number.
qint64 jsonInteger(const QJsonObject &o, const char *key, qint64 fallback = 0);
bool jsonBool(const QJsonObject &o, const char *key, bool fallback = false);
// A participant id: the server gives numbers or strings depending on the room.
QString jsonId(const QJsonObject &o, const char *key);

} // namespace quorvel::room
