/*
 * Speaks the media server's JSON protocol over one WebSocket. send() stamps each request with a
 * fresh transaction number and, while a session exists, its id; it keeps the callback in a pending
 * table with a time limit. received() pairs answers and acknowledgements with that table by
 * transaction and hands the server's own messages to the handler of the handle they name. lost()
 * tears everything down, and failAll() ends every waiting request with the error. A session must
 * be created by open() before the keepalive timer runs and before requests carry a session id.
 */
#include "janus_signal.h"

#include "room_logging.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

// Messages below info level are off unless the logging rules enable them.
Q_LOGGING_CATEGORY(lcRoom, "quorvel.room", QtInfoMsg)

namespace quorvel::room {

// An absent or non-string member yields an empty string, so callers test emptiness rather than
// presence.
QString jsonText(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Only JSON numbers count: the string "12", 3.5 or 1e300 all give `fallback`.
qint64 jsonInteger(const QJsonObject &o, const char *key, qint64 fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    // Whole numbers within what a double holds exactly; ids beyond are not ours.
    if (d != double(qint64(d)) || d > 9007199254740992.0 || d < -9007199254740992.0)
        return fallback;
    return qint64(d);
}

bool jsonBool(const QJsonObject &o, const char *key, bool fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

// A string is returned as is; the number 42 becomes "42"; a negative or fractional number becomes
// empty, because jsonInteger's fallback of -1 fails the n >= 0 test.
QString jsonId(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const qint64 n = jsonInteger(o, key, -1);
        return n >= 0 ? QString::number(n) : QString();
    }
    return {};
}

// ackIsFinal: the server's "ack" itself completes the request (keepalive, trickle); otherwise the
// ack is skipped and the later success, error or event answers it.
struct JanusSignal::Pending {
    Answer done;
    bool ackIsFinal = false;
};

// pending is keyed by transaction text, handlers by handle id; opening is set only between open()
// and the session's creation or loss.
struct JanusSignal::Impl {
    QHash<QString, Pending> pending;
    QHash<qint64, std::function<void(const JanusEvent &)>> handlers;
    QTimer keepalive;
    std::function<void(const QString &)> opening;   // open() still waiting
};

namespace {

// The plugin's answer inside a message, and its error in words when it refused.
JanusReply replyOf(const QJsonObject &msg)
{
    // Plugin answers carry plugindata.data; core answers such as create and attach carry their id
    // in the top-level "data". A core "error" message reports under error.code and error.reason, a
    // plugin refusal under data.error and data.error_code; with no words, code 0 reads "media
    // server error 0".
    JanusReply r;
    const QJsonObject plugindata = msg.value(QLatin1String("plugindata")).toObject();
    r.data = plugindata.contains(QLatin1String("data")) ? plugindata.value(QLatin1String("data")).toObject()
                                                         : msg.value(QLatin1String("data")).toObject();
    r.jsep = msg.value(QLatin1String("jsep")).toObject();
    if (jsonText(msg, "janus") == QLatin1String("error")) {
        const QJsonObject e = msg.value(QLatin1String("error")).toObject();
        r.code = int(jsonInteger(e, "code"));
        r.error = jsonText(e, "reason");
        if (r.error.isEmpty())
            r.error = QStringLiteral("media server error %1").arg(r.code);
    } else if (r.data.contains(QLatin1String("error")) || r.data.contains(QLatin1String("error_code"))) {
        r.code = int(jsonInteger(r.data, "error_code"));
        r.error = jsonText(r.data, "error");
        if (r.error.isEmpty())
            r.error = QStringLiteral("media server error %1").arg(r.code);
    }
    return r;
}

} // namespace

// Every timer and connection is parented to m_context, so resetting it in the destructor stops
// them all.
JanusSignal::JanusSignal(JanusSignalOptions options)
    : m_options(options), m_context(std::make_unique<QObject>()), d(std::make_unique<Impl>())
{
    d->keepalive.setInterval(m_options.keepaliveMs);
    QObject::connect(&d->keepalive, &QTimer::timeout, m_context.get(), [this] {
        if (!m_session)
            return;
        // An unanswered keepalive means the server or the path to it is gone:
        // found out here well before the socket itself would notice.
        QElapsedTimer sent;
        sent.start();
        // Sent with ackIsFinal, so the ack ends it; the time from sending to that ack becomes the
        // round trip.
        send({{QStringLiteral("janus"), QStringLiteral("keepalive")}}, [this, sent](const JanusReply &r) {
            if (!r.ok()) {
                lost(QStringLiteral("the media server stopped answering: ") + r.error);
                return;
            }
            m_roundTripMs = int(sent.elapsed());
        }, true);
    });
}

JanusSignal::~JanusSignal()
{
    *m_alive = false;
    d->keepalive.stop();
    m_context.reset();
    if (m_socket) {
        // Cut from every receiver before abort(), so the disconnected signal cannot reach lost()
        // during destruction.
        QObject::disconnect(m_socket.get(), nullptr, nullptr, nullptr);
        m_socket->abort();
    }
}

void JanusSignal::open(const QUrl &url, std::function<void(const QString &)> done)
{
    // A second open() is refused even after a loss, because m_socket is kept until the object
    // goes.
    if (m_socket) {
        done(QStringLiteral("already open"));
        return;
    }
    m_socket = std::make_unique<QWebSocket>();
    d->opening = std::move(done);
    QWebSocket *s = m_socket.get();
    QObject::connect(s, &QWebSocket::textMessageReceived, m_context.get(), [this](const QString &t) { received(t); });
    QObject::connect(s, &QWebSocket::disconnected, m_context.get(), [this] {
        lost(QStringLiteral("the connection to the media server closed"));
    });
    // Acts only before the session exists; after it, the disconnected signal reports the loss.
    QObject::connect(s, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), m_context.get(), [this](QAbstractSocket::SocketError) {
        if (d->opening && !m_session)
            lost(QStringLiteral("cannot reach the media server: ") + m_socket->errorString());
    });
    QObject::connect(s, &QWebSocket::connected, m_context.get(), [this] {
        QElapsedTimer sent;
        sent.start();
        send({{QStringLiteral("janus"), QStringLiteral("create")}}, [this, sent](const JanusReply &r) {
            const qint64 id = jsonInteger(r.data, "id");
            if (!r.ok() || id <= 0) {
                lost(r.ok() ? QStringLiteral("the media server made no session") : r.error);
                return;
            }
            // opening is taken before done runs, so a lost() raised inside done cannot call it a
            // second time.
            auto done = std::exchange(d->opening, nullptr);
            m_session = id;
            m_roundTripMs = int(sent.elapsed());
            d->keepalive.start();
            if (done)
                done({});
        }, false);
    });
    // One limit covers both the connection and the create request; once the session exists it does
    // nothing.
    QTimer::singleShot(m_options.requestTimeoutMs, m_context.get(), [this] {
        if (d->opening && !m_session)
            lost(QStringLiteral("the media server did not answer in time"));
    });
    QWebSocketHandshakeOptions options;
    options.setSubprotocols({QStringLiteral("janus-protocol")});
    s->open(url, options);
}

void JanusSignal::attach(const QString &plugin, std::function<void(const QString &, qint64)> done)
{
    // The answer's data.id is the new handle; an ok answer without a positive id still fails.
    send({{QStringLiteral("janus"), QStringLiteral("attach")}, {QStringLiteral("plugin"), plugin}},
         [done = std::move(done)](const JanusReply &r) {
             const qint64 id = jsonInteger(r.data, "id");
             if (!r.ok())
                 done(r.error, 0);
             else if (id <= 0)
                 done(QStringLiteral("the media server gave no handle"), 0);
             else
                 done({}, id);
         },
         false);
}

// Not ackIsFinal: an asynchronous plugin request is first acknowledged, then answered by an
// "event" with the same transaction, which received() passes to finish().
void JanusSignal::message(qint64 handle, const QJsonObject &body, const QJsonObject &jsep, Answer done)
{
    QJsonObject m{{QStringLiteral("janus"), QStringLiteral("message")},
                  {QStringLiteral("handle_id"), handle},
                  {QStringLiteral("body"), body}};
    if (!jsep.isEmpty())
        m.insert(QStringLiteral("jsep"), jsep);
    send(m, std::move(done), false);
}

void JanusSignal::trickle(qint64 handle, int mlineIndex, const QString &candidate)
{
    QJsonObject m{{QStringLiteral("janus"), QStringLiteral("trickle")}, {QStringLiteral("handle_id"), handle}};
    // An empty candidate sends {"completed": true}, which ends the trickle.
    if (candidate.isEmpty())
        m.insert(QStringLiteral("candidate"), QJsonObject{{QStringLiteral("completed"), true}});
    else
        m.insert(QStringLiteral("candidate"), QJsonObject{{QStringLiteral("sdpMLineIndex"), mlineIndex},
                                                          {QStringLiteral("candidate"), candidate}});
    send(m, [](const JanusReply &) {}, true);
}

void JanusSignal::hangup(qint64 handle)
{
    send({{QStringLiteral("janus"), QStringLiteral("hangup")}, {QStringLiteral("handle_id"), handle}},
         [](const JanusReply &) {}, false);
}

void JanusSignal::detach(qint64 handle)
{
    // Removed before sending, so no event for the handle, the "detached" included, reaches its old
    // handler.
    d->handlers.remove(handle);
    send({{QStringLiteral("janus"), QStringLiteral("detach")}, {QStringLiteral("handle_id"), handle}},
         [](const JanusReply &) {}, false);
}

void JanusSignal::destroy(std::function<void()> done)
{
    d->keepalive.stop();
    d->handlers.clear();
    // With nothing to destroy, or a close already under way, waiting requests fail with "closed"
    // and done runs before this returns.
    if (!m_socket || !m_session || m_closing) {
        m_closing = true;
        failAll(QStringLiteral("closed"));
        if (m_socket)
            m_socket->abort();
        if (done)
            done();
        return;
    }
    // Set before sending, so a lost() while destroy is waiting only fails requests, and the
    // destroy answer, success or error, runs finishClose.
    m_closing = true;
    auto finishClose = [this, done = std::move(done)](const JanusReply &) {
        m_session = 0;
        if (m_socket)
            m_socket->close();
        if (done)
            done();
    };
    send({{QStringLiteral("janus"), QStringLiteral("destroy")}}, finishClose, false);
}

void JanusSignal::endStaleSession(qint64 session, std::function<void()> done)
{
    // The explicit session_id keeps send() from stamping the current session on these requests.
    const QJsonValue id(session);
    send({{QStringLiteral("janus"), QStringLiteral("claim")}, {QStringLiteral("session_id"), id}},
         [this, id, done = std::move(done)](const JanusReply &) {
             // Destroys whatever the claim answered, so done runs after the second answer, a
             // time-out included.
             send({{QStringLiteral("janus"), QStringLiteral("destroy")}, {QStringLiteral("session_id"), id}},
                  [done](const JanusReply &) { done(); }, false);
         },
         false);
}

void JanusSignal::abandon()
{
    // Everything is cleared before the abort, so nothing that abort() sets off can call the owner
    // back.
    onClosed = nullptr;
    d->opening = nullptr;
    d->pending.clear();
    d->handlers.clear();
    d->keepalive.stop();
    m_closing = true;
    m_session = 0;
    if (m_socket) {
        QObject::disconnect(m_socket.get(), nullptr, m_context.get(), nullptr);
        m_socket->abort();
    }
}

void JanusSignal::setEventHandler(qint64 handle, std::function<void(const JanusEvent &)> handler)
{
    if (handler)
        d->handlers.insert(handle, std::move(handler));
    else
        d->handlers.remove(handle);
}

void JanusSignal::send(QJsonObject request, Answer done, bool ackIsFinal)
{
    // Answered through the event loop with a delay of 0, never before send() returns, so callers
    // never see their callback run inside their own call.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        JanusReply r;
        r.error = QStringLiteral("not connected to the media server");
        // Answered on the next turn, as every other answer is.
        QTimer::singleShot(0, m_context.get(), [done = std::move(done), r] { done(r); });
        return;
    }
    // Transactions are increasing numbers sent as text, unique for this object's life.
    const QString tx = QString::number(m_nextTransaction++);
    request.insert(QStringLiteral("transaction"), tx);
    if (m_session && !request.contains(QLatin1String("session_id")))
        request.insert(QStringLiteral("session_id"), m_session);
    if (!m_options.token.isEmpty())
        request.insert(QStringLiteral("token"), m_options.token);
    d->pending.insert(tx, Pending{std::move(done), ackIsFinal});
    // Each request has its own limit; if an answer came first, the transaction is no longer
    // pending and the timer does nothing.
    QTimer::singleShot(m_options.requestTimeoutMs, m_context.get(), [this, tx] {
        if (!d->pending.contains(tx))
            return;
        JanusReply r;
        r.error = QStringLiteral("the media server did not answer in time");
        finish(tx, r);
    });
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
}

void JanusSignal::finish(const QString &transaction, const JanusReply &reply)
{
    // The entry is removed before its callback runs, so a second answer with the same transaction
    // is ignored and the callback may send new requests.
    auto it = d->pending.find(transaction);
    if (it == d->pending.end())
        return;
    Answer done = std::move(it->done);
    d->pending.erase(it);
    if (done)
        done(reply);
}

void JanusSignal::received(const QString &text)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(lcRoom, "media server: ignored a message that is not a JSON object (%lld bytes)",
                  qlonglong(text.size()));
        return;
    }
    const QJsonObject msg = doc.object();
    const QString janus = jsonText(msg, "janus");
    const QString tx = jsonText(msg, "transaction");
    if (janus.isEmpty()) {
        qCWarning(lcRoom, "media server: ignored a message without a kind");
        return;
    }
    // The server expired the session, so the whole connection counts as lost.
    if (janus == QLatin1String("timeout")) {
        lost(QStringLiteral("the media server ended the session"));
        return;
    }
    if (!tx.isEmpty() && d->pending.contains(tx)) {
        // An ack for a request that waits for its real answer leaves it pending.
        if (janus == QLatin1String("ack")) {
            if (d->pending.value(tx).ackIsFinal)
                finish(tx, {});
            return;
        }
        if (janus == QLatin1String("success") || janus == QLatin1String("error") || janus == QLatin1String("event")) {
            finish(tx, replyOf(msg));
            return;
        }
    }
    if (janus == QLatin1String("ack") || janus == QLatin1String("success") || janus == QLatin1String("error")) {
        // An answer to nothing we are waiting for (a late one after its time-out).
        return;
    }
    // Anything else, including an "event" whose transaction is no longer pending, is treated as
    // the server's own message.
    routeEvent(msg, janus);
}

void JanusSignal::routeEvent(const QJsonObject &msg, const QString &janus)
{
    static const QHash<QString, JanusEvent::Kind> kinds{
        {QStringLiteral("event"), JanusEvent::Plugin},       {QStringLiteral("webrtcup"), JanusEvent::WebrtcUp},
        {QStringLiteral("media"), JanusEvent::Media},        {QStringLiteral("slowlink"), JanusEvent::SlowLink},
        {QStringLiteral("hangup"), JanusEvent::Hangup},      {QStringLiteral("detached"), JanusEvent::Detached},
    };
    const auto kind = kinds.constFind(janus);
    if (kind == kinds.constEnd())
        return;   // kinds of message this client has no use for
    JanusEvent e;
    e.kind = *kind;
    // The handle comes from "sender"; without it the handle is 0 and the message is dropped.
    e.handle = jsonInteger(msg, "sender");
    auto handler = d->handlers.constFind(e.handle);
    if (e.handle <= 0 || handler == d->handlers.constEnd())
        return;
    // Plugin events are read like answers, so a plugin error arrives in data; other kinds get the
    // whole message.
    if (e.kind == JanusEvent::Plugin) {
        const JanusReply r = replyOf(msg);
        e.data = r.data;
        e.jsep = r.jsep;
    } else {
        e.data = msg;
    }
    e.reason = jsonText(msg, "reason");
    // A copy: the handler may replace or remove itself.
    const auto call = *handler;
    call(e);
}

void JanusSignal::failAll(const QString &reason)
{
    // Keys are copied because callbacks may change the table. The weak pointer expires when a
    // callback destroys this object, and reads false once the destructor has begun; either stops
    // the loop. Requests added during the loop are not failed, and keys already finished are
    // skipped by finish().
    std::weak_ptr<bool> alive = m_alive;
    const QStringList txs = d->pending.keys();
    JanusReply r;
    r.error = reason;
    for (const QString &tx : txs) {
        if (alive.expired() || !*alive.lock())
            return;
        finish(tx, r);
    }
}

void JanusSignal::lost(const QString &reason)
{
    // After destroy() has begun, only the waiting requests fail; destroy's own answer, an error
    // now, runs its finishClose.
    if (m_closing && !d->opening) {
        // Closed by destroy(): its own answer, if still waiting, ends it.
        failAll(reason);
        return;
    }
    const bool wasOpen = m_session != 0;
    m_session = 0;
    d->keepalive.stop();
    m_closing = true;
    std::weak_ptr<bool> alive = m_alive;
    // A loss during open() goes to open's callback only; onClosed is called only for a session
    // that existed.
    auto opening = std::exchange(d->opening, nullptr);
    if (m_socket) {
        QObject::disconnect(m_socket.get(), nullptr, m_context.get(), nullptr);
        m_socket->abort();
    }
    failAll(reason);
    // A failed callback may have released this object, so nothing more is touched.
    if (alive.expired())
        return;
    if (opening) {
        opening(reason);
        return;
    }
    if (wasOpen && onClosed)
        onClosed(reason);
}

} // namespace quorvel::room
