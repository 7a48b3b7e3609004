/*
 * Joins a Janus room through two plugins on one signalling session: TextRoom, reached over a
 * WebRTC data channel, tracks participants and carries data messages, while VideoRoom publishes
 * local media and subscribes to each remote publisher. connect() decodes the token and starts an
 * attempt; beginAttempt() opens the session and joins both rooms, and maybeJoined() reports the
 * connection once both joins have succeeded. Every asynchronous callback captures the current
 * m_generation and does nothing once it has changed, so teardown(), fail(), removed() and
 * disconnect() invalidate a whole attempt by bumping it. Guards taken from m_alive detect that an
 * event handler destroyed the client inside raise(). A failure after joining leads to reconnect
 * attempts spaced by the option's delays.
 */
#include "janus_room_client.h"

#include "room_logging.h"

#include <QJsonDocument>
#include <QStringDecoder>
#include <QTimer>

namespace quorvel::room {

namespace {

// Plugin package names passed to attach(); the textroom one is used only by joinTextRoom, the
// videoroom one for the publisher handle and every subscription handle.
const QString kVideoRoom = QStringLiteral("janus.plugin.videoroom");
const QString kTextRoom = QStringLiteral("janus.plugin.textroom");

// These descriptions are sent with the publish request, and tracksOf() reads "screen" back on the
// other side to tell a screen share from a camera.
QString descriptionOf(SendSource s)
{
    switch (s) {
    case SendSource::Microphone: return QStringLiteral("microphone");
    case SendSource::Camera: return QStringLiteral("camera");
    case SendSource::Screen: return QStringLiteral("screen");
    }
    return {};
}

TrackSource trackSourceOf(SendSource s)
{
    switch (s) {
    case SendSource::Microphone: return TrackSource::Microphone;
    case SendSource::Camera: return TrackSource::Camera;
    case SendSource::Screen: return TrackSource::ScreenShare;
    }
    // Reached only for a value outside the enum; it falls back to the microphone.
    return TrackSource::Microphone;
}

// A track sid is the participant's identity and the stream's mid joined by a colon, e.g. "u7" and
// mid "1" give "u7:1". Local and remote tracks use the same scheme, so video sinks are looked up
// by it.
QString sidOf(const QString &identity, const QString &mid)
{
    return identity + u':' + mid;
}

// Released on the next turn of the event loop: what is torn down may be the
// very object whose callback is running.
template <class T>
void dispose(std::unique_ptr<T> &p)
{
    // The pointer is released at once, so the owner sees null right away while the object itself
    // lives until the queued delete runs.
    if (T *old = p.release())
        QTimer::singleShot(0, [old] { delete old; });
}

QJsonObject parseObject(const QString &text)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    // Unreadable text or a non-object yields an empty object, on which every jsonText lookup
    // returns an empty string.
    return err.error == QJsonParseError::NoError && doc.isObject() ? doc.object() : QJsonObject();
}

// The tracks a publisher announces, in our words.
QList<TrackPublication> tracksOf(const QString &identity, const QJsonArray &streams)
{
    // Streams without a mid, disabled ones and anything other than audio or video (a data stream,
    // for instance) are skipped. Audio always counts as the microphone, and video is a screen
    // share only when described as "screen". A stream is muted if either the moderated or the
    // muted flag is set.
    QList<TrackPublication> out;
    for (const QJsonValue &v : streams) {
        const QJsonObject s = v.toObject();
        const QString type = jsonText(s, "type");
        const QString mid = jsonText(s, "mid");
        if (mid.isEmpty() || jsonBool(s, "disabled") || (type != QLatin1String("audio") && type != QLatin1String("video")))
            continue;
        TrackPublication t;
        t.sid = sidOf(identity, mid);
        t.kind = type == QLatin1String("audio") ? TrackKind::Audio : TrackKind::Video;
        const QString description = jsonText(s, "description");
        t.source = t.kind == TrackKind::Audio ? TrackSource::Microphone
                   : description == QLatin1String("screen") ? TrackSource::ScreenShare
                                                            : TrackSource::Camera;
        t.muted = jsonBool(s, "moderated") || jsonBool(s, "muted");
        out << t;
    }
    return out;
}

} // namespace

std::optional<RoomCredentials> decodeRoomToken(const QString &token)
{
    // The token is base64url JSON. AbortOnBase64DecodingErrors makes any invalid character fail
    // the whole decode instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(
        token.trimmed().toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    RoomCredentials c{jsonText(o, "room"), jsonText(o, "pin"), jsonText(o, "token"), jsonText(o, "identity"),
                      jsonText(o, "name")};
    // The room and identity are required; pin and token may be empty and are passed through as
    // they are.
    if (c.room.isEmpty() || c.identity.isEmpty())
        return std::nullopt;
    if (c.name.isEmpty())
        c.name = c.identity;
    return c;
}

// m_timers is the parent for one attempt's timers; teardown() replaces it, which deletes the
// object and with it every pending timer.
JanusRoomClient::JanusRoomClient(JanusRoomOptions options, MediaLinkMaker makeLink)
    : m_options(std::move(options)), m_makeLink(std::move(makeLink)), m_timers(std::make_unique<QObject>())
{
}

JanusRoomClient::~JanusRoomClient()
{
    *m_alive = false;
    m_leaving = true;
    // Leaves at once: the server ends the session's handles when it is destroyed.
    if (m_signal && m_signal->isOpen())
        m_signal->destroy({});
    // Links and the signal are disposed on the next turn, so callbacks firing now are dropped by
    // their guards rather than reaching a destroyed client.
    teardown();
}

void JanusRoomClient::raise(RoomEvent e)
{
    // A handler may destroy this client. Callers that go on after raising take a Guard first and
    // check it afterwards.
    if (onEvent)
        onEvent(e);
}

std::unique_ptr<MediaLink> JanusRoomClient::makeLink(QList<SendSource> send, PeerLinkCallbacks cb, bool data)
{
    // A released link goes on the next turn: until then nothing of it may
    // reach a client that is gone.
    auto guard = [alive = Guard(m_alive)]<class... A>(std::function<void(A...)> f) -> std::function<void(A...)> {
        if (!f)
            return {};
        return [alive, f = std::move(f)](A... args) {
            if (!alive.expired())
                f(args...);
        };
    };
    PeerLinkCallbacks g;
    g.localDescription = guard(std::move(cb.localDescription));
    g.iceCandidate = guard(std::move(cb.iceCandidate));
    g.connectionState = guard(std::move(cb.connectionState));
    g.videoFrame = guard(std::move(cb.videoFrame));
    g.audioLevel = guard(std::move(cb.audioLevel));
    g.dataOpen = guard(std::move(cb.dataOpen));
    g.dataText = guard(std::move(cb.dataText));
    g.stats = guard(std::move(cb.stats));
    g.failed = guard(std::move(cb.failed));
    PeerLinkConfig config = linkConfig(std::move(send));
    // With data set, the link answers an offer that carries a data channel of this label instead
    // of opening its own.
    if (data)
        config.answerDataChannel = QStringLiteral("JanusDataChannel");
    return m_makeLink(config, std::move(g));
}

PeerLinkConfig JanusRoomClient::linkConfig(QList<SendSource> send) const
{
    PeerLinkConfig c;
    c.send = std::move(send);
    c.testSources = m_options.testSources;
    c.muteRemoteAudio = m_options.muteRemoteAudio;
    return c;
}

void JanusRoomClient::connect(const QString &url, const QString &token, Done done)
{
    // Only one connection at a time: a pending connect, a live one or a reconnect in progress
    // rejects the call. Failures are reported on the next turn, so done never runs inside
    // connect().
    if (m_connectDone || m_connected || m_reconnecting) {
        QTimer::singleShot(0, [done] { done(RoomResult::failure(QStringLiteral("already connected"))); });
        return;
    }
    const auto cred = decodeRoomToken(token);
    if (!cred) {
        QTimer::singleShot(0, [done] { done(RoomResult::failure(QStringLiteral("the room token cannot be read"))); });
        return;
    }
    m_url = url;
    m_cred = *cred;
    m_leaving = false;
    m_connectDone = std::move(done);
    // The local participant starts with no tracks and no speaking or quality state from a previous
    // connection.
    m_local = RoomParticipant{};
    m_local.identity = m_cred.identity;
    m_local.name = m_cred.name;
    beginAttempt();
}

void JanusRoomClient::beginAttempt()
{
    // The previous attempt's links and session go first, and the generation bump makes all of
    // their callbacks stale.
    teardown();
    const int gen = ++m_generation;
    // Parented to m_timers, so a teardown before the timeout deletes this timer; the generation
    // check covers the rest.
    QTimer::singleShot(m_options.connectTimeoutMs, m_timers.get(), [this, gen] {
        if (current(gen) && !m_connected)
            fail(QStringLiteral("the room did not answer in time"));
    });
    JanusSignalOptions signal = m_options.signal;
    signal.token = m_cred.token;
    m_signal = std::make_unique<JanusSignal>(signal);
    m_signal->onClosed = [this, gen](const QString &reason) {
        if (current(gen))
            fail(reason);
    };
    m_signal->open(QUrl(m_url), [this, gen](const QString &error) {
        if (!current(gen))
            return;
        if (!error.isEmpty()) {
            fail(error);
            return;
        }
        qCDebug(lcRoom, "room: session open");
        // Taken and cleared, so a stale session is ended by one attempt only. It was recorded by
        // fail() when a connection was lost.
        const qint64 stale = std::exchange(m_staleSession, 0);
        if (!stale) {
            joinTextRoom();
            joinVideoRoom();
            return;
        }
        // The old session is ended before joining, so the server does not hold the same identity
        // in the room twice.
        m_signal->endStaleSession(stale, [this, gen] {
            if (!current(gen))
                return;
            joinTextRoom();
            joinVideoRoom();
        });
    });
}

// --- data messages: the TextRoom room over a data channel -------------------

void JanusRoomClient::joinTextRoom()
{
    // Negotiation order: attach, send "setup", answer the server's SDP offer through a data link,
    // send the answer with "ack", and once the channel opens send the TextRoom "join" over it.
    // Each step fails the whole attempt on error.
    const int gen = m_generation;
    m_signal->attach(kTextRoom, [this, gen](const QString &error, qint64 handle) {
        if (!current(gen))
            return;
        if (!error.isEmpty()) {
            fail(error);
            return;
        }
        m_textHandle = handle;
        m_signal->message(handle, {{QStringLiteral("request"), QStringLiteral("setup")}}, {}, [this, gen](const JanusReply &r) {
            if (!current(gen))
                return;
            const QString sdp = jsonText(r.jsep, "sdp");
            if (!r.ok() || jsonText(r.jsep, "type") != QLatin1String("offer") || sdp.isEmpty()) {
                fail(r.ok() ? QStringLiteral("the room offered no data channel") : r.error);
                return;
            }
            PeerLinkCallbacks cb;
            cb.localDescription = [this, gen](const QString &type, const QString &answer) {
                if (!current(gen))
                    return;
                m_signal->message(m_textHandle, {{QStringLiteral("request"), QStringLiteral("ack")}},
                                  {{QStringLiteral("type"), type}, {QStringLiteral("sdp"), answer}},
                                  [this, gen](const JanusReply &r) {
                                      if (current(gen) && !r.ok())
                                          fail(r.error);
                                  });
            };
            cb.iceCandidate = [this, gen](int mline, const QString &c) {
                if (current(gen))
                    m_signal->trickle(m_textHandle, mline, c);
            };
            cb.connectionState = [this, gen](const QString &state) {
                qCDebug(lcRoom, "room: data connection %s", qUtf8Printable(state));
                if (current(gen) && state == QLatin1String("failed"))
                    fail(QStringLiteral("the data connection failed"));
            };
            cb.dataOpen = [this, gen] {
                // m_dataOpen stops a second open notification from sending a second join.
                if (!current(gen) || m_dataOpen)
                    return;
                m_dataOpen = true;
                qCDebug(lcRoom, "room: data channel open");
                sendTextRoom({{QStringLiteral("textroom"), QStringLiteral("join")},
                              {QStringLiteral("room"), m_cred.room},
                              {QStringLiteral("username"), m_cred.identity},
                              {QStringLiteral("display"), m_cred.name},
                              {QStringLiteral("pin"), m_cred.pin},
                              {QStringLiteral("token"), m_cred.token}},
                             [this, gen](const QJsonObject &answer, const QString &error) {
                                 if (!current(gen))
                                     return;
                                 if (!error.isEmpty()) {
                                     fail(error);
                                     return;
                                 }
                                 // Participants already in the room are recorded without events,
                                 // since m_connected is still false, and marked present so
                                 // maybeJoined() keeps them.
                                 for (const QJsonValue &v : answer.value(QLatin1String("participants")).toArray()) {
                                     const QJsonObject p = v.toObject();
                                     const QString id = jsonText(p, "username");
                                     if (!id.isEmpty() && id != m_cred.identity)
                                         remote(id, jsonText(p, "display")).present = true;
                                 }
                                 qCDebug(lcRoom, "room: joined the text room");
                                 m_textJoined = true;
                                 maybeJoined();
                             });
            };
            cb.dataText = [this, gen](const QString &text) {
                if (current(gen))
                    onTextRoom(text);
            };
            cb.stats = [this, gen](const TransportStats &s) {
                // The data link stands for the local connection until media flows.
                if (current(gen) && !m_pubLink)
                    setQuality(m_cred.identity, qualityOf(s));
            };
            cb.failed = [this, gen](const QString &why) {
                if (current(gen))
                    fail(why);
            };
            // A receive-only link with no send sources; the data flag makes it answer the data
            // channel in the offer.
            m_dataLink = makeLink({}, std::move(cb), true);
            if (!m_dataLink) {
                fail(QStringLiteral("live video is unavailable on this computer"));
                return;
            }
            qCDebug(lcRoom, "room: answering the text room's offer");
            m_dataLink->setRemoteDescription(QStringLiteral("offer"), sdp);
        });
    });
}

void JanusRoomClient::sendTextRoom(QJsonObject request, std::function<void(const QJsonObject &, const QString &)> done)
{
    // Transactions are numbered "t0", "t1", … on the client, and onTextRoom matches replies to
    // them. The counter is not reset between attempts.
    const QString tx = QStringLiteral("t%1").arg(m_nextTextTx++);
    request.insert(QStringLiteral("transaction"), tx);
    // If the channel is not open or the send fails, done still runs, deferred to the next turn,
    // with an error.
    if (!m_dataLink || !m_dataOpen
        || !m_dataLink->sendText(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)))) {
        QTimer::singleShot(0, m_timers.get(), [done] { done({}, QStringLiteral("the data channel is not open")); });
        return;
    }
    m_textPending.insert(tx, std::move(done));
    // take() gives done to at most one of the reply and this timeout; teardown() clears
    // m_textPending without calling what is left.
    QTimer::singleShot(m_options.signal.requestTimeoutMs, m_timers.get(), [this, tx] {
        if (auto cb = m_textPending.take(tx))
            cb({}, QStringLiteral("the room did not answer in time"));
    });
}

void JanusRoomClient::onTextRoom(const QString &text)
{
    const QJsonObject m = parseObject(text);
    const QString kind = jsonText(m, "textroom");
    if (kind.isEmpty()) {
        qCWarning(lcRoom, "text room: ignored a message that cannot be read (%lld bytes)", qlonglong(text.size()));
        return;
    }
    const QString tx = jsonText(m, "transaction");
    // A reply is consumed here whether or not a callback is still pending, so late replies after a
    // timeout go nowhere.
    if (!tx.isEmpty() && (kind == QLatin1String("success") || kind == QLatin1String("error"))) {
        if (auto cb = m_textPending.take(tx)) {
            QString error;
            if (kind == QLatin1String("error")) {
                error = jsonText(m, "error");
                if (error.isEmpty())
                    error = QStringLiteral("room error %1").arg(jsonInteger(m, "error_code"));
            }
            cb(m, error);
        }
        return;
    }
    // Room events for other rooms are ignored. "destroyed" passes this filter so that its own
    // branch can compare the room.
    if (jsonText(m, "room") != m_cred.room && kind != QLatin1String("destroyed"))
        return;
    const QString who = jsonText(m, "username");
    if (kind == QLatin1String("join")) {
        if (who.isEmpty() || who == m_cred.identity)
            return;
        remote(who, jsonText(m, "display"));
    } else if (kind == QLatin1String("leave")) {
        if (!who.isEmpty() && who != m_cred.identity)
            removeRemote(who);
    } else if (kind == QLatin1String("kicked")) {
        if (who == m_cred.identity)
            removed(QStringLiteral("removed from the room"));
        else if (!who.isEmpty())
            removeRemote(who);
    } else if (kind == QLatin1String("destroyed")) {
        if (jsonText(m, "room") == m_cred.room)
            removed(QStringLiteral("the room was closed"));
    } else if (kind == QLatin1String("message")) {
        const QString from = jsonText(m, "from");
        if (from.isEmpty() || from == m_cred.identity)
            return;   // our own, echoed back
        // The inner object mirrors publishData(): a topic plus either UTF-8 "text" or base64
        // "data". A message with neither, or with invalid base64, is dropped.
        const QJsonObject inner = parseObject(jsonText(m, "text"));
        const QString topic = jsonText(inner, "topic");
        QByteArray payload;
        if (inner.value(QLatin1String("text")).isString())
            payload = jsonText(inner, "text").toUtf8();
        else if (auto raw = QByteArray::fromBase64Encoding(jsonText(inner, "data").toLatin1(),
                                                           QByteArray::AbortOnBase64DecodingErrors))
            payload = *raw;
        else
            return;
        // Messages without a topic are dropped after decoding.
        if (topic.isEmpty())
            return;
        RoomEvent e;
        e.kind = RoomEvent::DataReceived;
        e.identity = from;
        e.topic = topic;
        e.payload = payload;
        e.sender = from;
        raise(e);
    }
}

void JanusRoomClient::publishData(const QByteArray &payload, const QString &topic, Done done)
{
    // Data can only be published while connected; during a reconnect the call fails on the next
    // turn.
    if (!m_connected) {
        QTimer::singleShot(0, [done] { done(RoomResult::failure(QStringLiteral("not connected to the room"))); });
        return;
    }
    // The payload travels as text when it is UTF-8 (the class's messages
    // are), so it reads the same on every side; anything else as base64.
    QJsonObject inner{{QStringLiteral("topic"), topic}};
    // Stateless decoding of the whole payload: any invalid sequence sets hasError, so a payload is
    // either sent fully as text or fully as base64.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asText = utf8.decode(payload);
    if (!utf8.hasError())
        inner.insert(QStringLiteral("text"), asText);
    else
        inner.insert(QStringLiteral("data"), QString::fromLatin1(payload.toBase64()));
    Guard alive = m_alive;
    // With "ack" set, the server's success or error reply is matched by transaction in onTextRoom,
    // and only then does done run.
    sendTextRoom({{QStringLiteral("textroom"), QStringLiteral("message")},
                  {QStringLiteral("room"), m_cred.room},
                  {QStringLiteral("text"), QString::fromUtf8(QJsonDocument(inner).toJson(QJsonDocument::Compact))},
                  {QStringLiteral("ack"), true}},
                 [done](const QJsonObject &, const QString &error) {
                     done(error.isEmpty() ? RoomResult::success() : RoomResult::failure(error));
                 });
}

// --- audio and video: the VideoRoom room ------------------------------------

void JanusRoomClient::joinVideoRoom()
{
    // The VideoRoom handle joins as a publisher under the credential's identity, so other clients
    // see this identity as the publisher id. The join reply lists the publishers already in the
    // room.
    const int gen = m_generation;
    m_signal->attach(kVideoRoom, [this, gen](const QString &error, qint64 handle) {
        if (!current(gen))
            return;
        if (!error.isEmpty()) {
            fail(error);
            return;
        }
        m_videoHandle = handle;
        // The event handler is set before the join is sent, so events that follow the join are not
        // missed.
        m_signal->setEventHandler(handle, [this, gen](const JanusEvent &e) {
            if (current(gen))
                onVideoEvent(e);
        });
        m_signal->message(handle,
                          {{QStringLiteral("request"), QStringLiteral("join")},
                           {QStringLiteral("ptype"), QStringLiteral("publisher")},
                           {QStringLiteral("room"), m_cred.room},
                           {QStringLiteral("id"), m_cred.identity},
                           {QStringLiteral("display"), m_cred.name},
                           {QStringLiteral("pin"), m_cred.pin},
                           {QStringLiteral("token"), m_cred.token}},
                          {}, [this, gen](const JanusReply &r) {
                              if (!current(gen))
                                  return;
                              if (!r.ok() || jsonText(r.data, "videoroom") != QLatin1String("joined")) {
                                  fail(r.ok() ? QStringLiteral("the room did not let us in") : r.error);
                                  return;
                              }
                              // The private id is sent with each subscription join, tying those
                              // subscriptions to this publisher.
                              m_privateId = jsonInteger(r.data, "private_id");
                              qCDebug(lcRoom, "room: joined the video room");
                              m_videoJoined = true;
                              for (const QJsonValue &p : r.data.value(QLatin1String("publishers")).toArray())
                                  addPublisher(p.toObject());
                              maybeJoined();
                          });
    });
}

void JanusRoomClient::maybeJoined()
{
    // Runs after each of the two joins and proceeds only once both have finished, so their order
    // does not matter.
    if (!m_textJoined || !m_videoJoined || m_connected)
        return;
    m_connected = true;
    m_everConnected = true;
    m_lastSession = m_signal->sessionId();
    // A successful join resets the retry count, so a later drop starts again from the first delay.
    m_retries = 0;
    // Whoever the room no longer lists left while we were away.
    QStringList gone;
    // scheduleRetry() cleared every present flag before this attempt, and only participants the
    // new session reported set them again.
    for (auto &[id, r] : m_remotes)
        if (!r.present)
            gone << id;
    for (const QString &id : gone)
        removeRemote(id);
    Guard alive = m_alive;
    if (m_reconnecting) {
        m_reconnecting = false;
        // Sources that were published or switched on before the drop are published again; its
        // result is ignored.
        if (!m_on.isEmpty() || !m_pubSources.isEmpty())
            publish([](RoomResult) {});
        raise({.kind = RoomEvent::Reconnected});
        return;
    }
    raise({.kind = RoomEvent::Connected});
    // A Connected handler may destroy the client; connect's done then never runs.
    if (!alive.expired())
        finishConnect(RoomResult::success());
}

void JanusRoomClient::finishConnect(const RoomResult &result)
{
    // m_connectDone is cleared before done runs, so done runs at most once and a connect() made
    // from inside it is not rejected as pending.
    if (auto done = std::exchange(m_connectDone, nullptr))
        done(result);
}

void JanusRoomClient::onVideoEvent(const JanusEvent &e)
{
    if (e.kind != JanusEvent::Plugin)
        return;
    const QJsonObject &d = e.data;
    const QString kind = jsonText(d, "videoroom");
    // Talking events set the speaking flag directly; heard() covers rooms that send none.
    if (kind == QLatin1String("talking") || kind == QLatin1String("stopped-talking")) {
        setSpeaking(jsonId(d, "id"), kind == QLatin1String("talking"));
        return;
    }
    if (kind != QLatin1String("event"))
        return;
    for (const QJsonValue &p : d.value(QLatin1String("publishers")).toArray())
        addPublisher(p.toObject());
    // A participant who unpublished or left loses only its subscription and tracks here; TextRoom
    // "leave" removes the participant itself.
    if (d.contains(QLatin1String("unpublished")))
        removePublisher(jsonId(d, "unpublished"));
    if (d.contains(QLatin1String("leaving")))
        removePublisher(jsonId(d, "leaving"));
    if (d.contains(QLatin1String("kicked"))) {
        const QString who = jsonId(d, "kicked");
        if (who == m_cred.identity) {
            removed(QStringLiteral("removed from the room"));
            return;
        }
        removePublisher(who);
    }
    // Example: moderation "muted" with id "u7" and mid "0" mutes track "u7:0"; for the local
    // identity it also stops sending that source.
    if (d.contains(QLatin1String("moderation")))
        setMuted(jsonId(d, "id"), jsonText(d, "mid"), jsonText(d, "moderation") == QLatin1String("muted"));
}

// Returns the entry for identity, creating it if needed. A new entry takes the identity as its
// name when none is given, and raises ParticipantConnected only while connected. An existing one
// is marked present and takes any non-empty name.
JanusRoomClient::Remote &JanusRoomClient::remote(const QString &identity, const QString &name)
{
    auto it = m_remotes.find(identity);
    if (it == m_remotes.end()) {
        Remote r;
        r.p.identity = identity;
        r.p.name = name.isEmpty() ? identity : name;
        it = m_remotes.emplace(identity, std::move(r)).first;
        if (m_connected) {
            Guard alive = m_alive;
            raise({.kind = RoomEvent::ParticipantConnected, .identity = identity});
        }
        return it->second;
    }
    it->second.present = true;
    if (!name.isEmpty())
        it->second.p.name = name;
    return it->second;
}

void JanusRoomClient::addPublisher(const QJsonObject &publisher)
{
    const QString id = jsonId(publisher, "id");
    if (id.isEmpty() || id == m_cred.identity)
        return;
    Remote &r = remote(id, jsonText(publisher, "display"));
    const QJsonArray streams = publisher.value(QLatin1String("streams")).toArray();
    // A publisher announced again with identical streams and a subscription in place is left
    // alone; anything else leads to a new subscription.
    if (r.subHandle && streams == r.streams)
        return;
    r.streams = streams;
    if (jsonBool(publisher, "talking") != r.p.speaking && publisher.contains(QLatin1String("talking")))
        r.p.speaking = jsonBool(publisher, "talking");
    // subscribe() drops any earlier subscription, so changed streams replace it instead of adding
    // a second one.
    subscribe(id);
}

void JanusRoomClient::dropSubscription(Remote &r)
{
    if (r.subHandle && m_signal) {
        // The event handler is cleared before detaching, so events still in flight for this handle
        // reach nothing.
        m_signal->setEventHandler(r.subHandle, {});
        m_signal->detach(r.subHandle);
    }
    r.subHandle = 0;
    r.subLink.reset();
    r.sidOfMid.clear();
}

void JanusRoomClient::removePublisher(const QString &id)
{
    auto it = m_remotes.find(id);
    if (id.isEmpty() || it == m_remotes.end())
        return;
    Remote &r = it->second;
    dropSubscription(r);
    r.streams = {};
    // Tracks are moved out first, so handlers see the participant with no tracks. Each one's video
    // sink is removed before its TrackUnpublished event.
    const QList<TrackPublication> tracks = std::exchange(r.p.tracks, {});
    Guard alive = m_alive;
    for (const TrackPublication &t : tracks) {
        m_sinks.remove(t.sid);
        raise({.kind = RoomEvent::TrackUnpublished, .identity = id, .trackSid = t.sid});
        // Stops if a handler destroyed the client.
        if (alive.expired())
            return;
    }
}

void JanusRoomClient::removeRemote(const QString &identity)
{
    // Unknown identities raise nothing, so a duplicate leave produces a single
    // ParticipantDisconnected.
    if (!m_remotes.count(identity))
        return;
    Guard alive = m_alive;
    removePublisher(identity);
    if (alive.expired())
        return;
    m_remotes.erase(identity);
    raise({.kind = RoomEvent::ParticipantDisconnected, .identity = identity});
}

void JanusRoomClient::subscribe(const QString &id)
{
    // Precondition: the entry exists, which addPublisher() guarantees through remote() just
    // before.
    Remote &r = m_remotes.at(id);
    dropSubscription(r);
    // A publisher with no usable audio or video stream gets no subscription.
    if (tracksOf(id, r.streams).isEmpty())
        return;
    const int gen = m_generation;
    m_signal->attach(kVideoRoom, [this, gen, id](const QString &error, qint64 handle) {
        auto it = m_remotes.find(id);
        if (!current(gen) || it == m_remotes.end()) {
            // A handle that arrives for a participant who has already gone is detached at once.
            if (current(gen) && handle)
                m_signal->detach(handle);
            return;
        }
        if (!error.isEmpty()) {
            qCWarning(lcRoom, "room: cannot subscribe to a participant: %s", qUtf8Printable(error));
            return;
        }
        it->second.subHandle = handle;
        m_signal->setEventHandler(handle, [this, gen, id, handle](const JanusEvent &e) {
            auto it = m_remotes.find(id);
            // The handle check drops events from a subscription that a newer one has replaced.
            if (!current(gen) || it == m_remotes.end() || it->second.subHandle != handle)
                return;
            if (e.kind == JanusEvent::WebrtcUp) {
                // Media flows: the tracks are there to show and play.
                QList<TrackPublication> tracks = tracksOf(id, it->second.streams);
                Guard alive = m_alive;
                for (TrackPublication &t : tracks) {
                    t.subscribed = t.hasTrack = true;
                    // Mute states set by moderation before media flowed are carried over to the
                    // new track list.
                    for (const TrackPublication &old : it->second.p.tracks)
                        if (old.sid == t.sid)
                            t.muted = old.muted;
                }
                it->second.p.tracks = tracks;
                for (const TrackPublication &t : tracks) {
                    raise({.kind = RoomEvent::TrackPublished, .identity = id, .trackSid = t.sid});
                    if (alive.expired())
                        return;
                }
            } else if (e.kind == JanusEvent::Plugin && jsonText(e.data, "videoroom") == QLatin1String("updated")) {
                // The publisher changed its streams: taken up through its next announcement.
            }
        });
        QJsonObject join{{QStringLiteral("request"), QStringLiteral("join")},
                          {QStringLiteral("ptype"), QStringLiteral("subscriber")},
                          {QStringLiteral("room"), m_cred.room},
                          {QStringLiteral("pin"), m_cred.pin},
                          {QStringLiteral("token"), m_cred.token},
                          {QStringLiteral("streams"), QJsonArray{QJsonObject{{QStringLiteral("feed"), id}}}}};
        // Sent only when the publisher join returned a positive private id.
        if (m_privateId > 0)
            join.insert(QStringLiteral("private_id"), m_privateId);
        m_signal->message(handle, join, {}, [this, gen, id, handle](const JanusReply &r) {
                              auto it = m_remotes.find(id);
                              if (!current(gen) || it == m_remotes.end() || it->second.subHandle != handle)
                                  return;
                              const QString sdp = jsonText(r.jsep, "sdp");
                              if (!r.ok() || sdp.isEmpty()) {
                                  qCWarning(lcRoom, "room: a subscription was refused: %s",
                                            qUtf8Printable(r.ok() ? QStringLiteral("no offer") : r.error));
                                  return;
                              }
                              Remote &rem = it->second;
                              // Maps each subscriber-side mid to the publisher's own sid:
                              // subscriber mid "0" with feed_mid "1" from "u7" maps to "u7:1", so
                              // frames reach the sink registered under the publisher's track sid.
                              for (const QJsonValue &v : r.data.value(QLatin1String("streams")).toArray()) {
                                  const QJsonObject s = v.toObject();
                                  const QString mid = jsonText(s, "mid");
                                  const QString feedMid = jsonText(s, "feed_mid");
                                  if (!mid.isEmpty() && !feedMid.isEmpty())
                                      rem.sidOfMid.insert(mid, sidOf(id, feedMid));
                              }
                              PeerLinkCallbacks cb;
                              cb.localDescription = [this, gen, handle](const QString &type, const QString &answer) {
                                  if (!current(gen))
                                      return;
                                  // The answer goes back with "start"; the reply is ignored, and a
                                  // failure shows through the connection state instead.
                                  m_signal->message(handle, {{QStringLiteral("request"), QStringLiteral("start")}},
                                                    {{QStringLiteral("type"), type}, {QStringLiteral("sdp"), answer}},
                                                    [](const JanusReply &) {});
                              };
                              cb.iceCandidate = [this, gen, handle](int mline, const QString &c) {
                                  if (current(gen))
                                      m_signal->trickle(handle, mline, c);
                              };
                              cb.connectionState = [this, gen](const QString &state) {
                                  // A failed subscription connection is treated as losing the room
                                  // and starts a reconnect.
                                  if (current(gen) && state == QLatin1String("failed"))
                                      fail(QStringLiteral("a media connection failed"));
                              };
                              cb.videoFrame = [this, gen, id, handle](const QString &mid, const QImage &frame) {
                                  auto it = m_remotes.find(id);
                                  if (!current(gen) || it == m_remotes.end() || it->second.subHandle != handle)
                                      return;
                                  const auto sink = m_sinks.value(it->second.sidOfMid.value(mid));
                                  if (sink)
                                      sink(frame);
                              };
                              cb.audioLevel = [this, gen, id](const QString &, double level) {
                                  if (current(gen))
                                      heard(id, level);
                              };
                              cb.stats = [this, gen, id](const TransportStats &s) {
                                  if (current(gen))
                                      setQuality(id, qualityOf(s));
                              };
                              // A broken subscription is only logged; its link stays until it is
                              // replaced or torn down.
                              cb.failed = [id](const QString &why) {
                                  qCWarning(lcRoom, "room: a subscription broke: %s", qUtf8Printable(why));
                              };
                              rem.subLink = makeLink({}, std::move(cb));
                              if (rem.subLink)
                                  rem.subLink->setRemoteDescription(QStringLiteral("offer"), sdp);
                          });
    });
}

// Turns audio levels into speaking state. A level of 0.05 turns speaking on at once and restarts
// the timer; later levels below 0.02 turn it off only after more than 800 ms since the last loud
// one. If speaking was set by a talking event and no loud level was ever heard, the timer is
// invalid and the first quiet level turns it off.
void JanusRoomClient::heard(const QString &identity, double level)
{
    // Speaking from the level of what arrives (for the local participant,
    // of what its microphone sends), where the room sends no talking events: on at once, off after a moment of quiet so pauses
    // between words do not flicker.
    constexpr double kLoud = 0.02;   // about -34 dBFS
    constexpr qint64 kQuietMs = 800;
    QElapsedTimer *lastLoud = nullptr;
    bool speaking = false;
    if (identity == m_cred.identity) {
        lastLoud = &m_localLastLoud;
        speaking = m_local.speaking;
    } else if (auto it = m_remotes.find(identity); it != m_remotes.end()) {
        lastLoud = &it->second.lastLoud;
        speaking = it->second.p.speaking;
    } else {
        return;
    }
    if (level >= kLoud) {
        lastLoud->start();
        setSpeaking(identity, true);
    } else if (speaking && (!lastLoud->isValid() || lastLoud->elapsed() > kQuietMs)) {
        setSpeaking(identity, false);
    }
}

void JanusRoomClient::setSpeaking(const QString &identity, bool speaking)
{
    RoomParticipant *p = nullptr;
    if (identity == m_cred.identity)
        p = &m_local;
    else if (auto it = m_remotes.find(identity); it != m_remotes.end())
        p = &it->second.p;
    // Unknown identities and unchanged states raise nothing.
    if (!p || p->speaking == speaking)
        return;
    p->speaking = speaking;
    raise({.kind = RoomEvent::SpeakingChanged, .identity = identity, .local = p == &m_local, .speaking = speaking});
}

void JanusRoomClient::setMuted(const QString &identity, const QString &mid, bool muted)
{
    if (identity.isEmpty() || mid.isEmpty())
        return;
    const bool local = identity == m_cred.identity;
    // Local moderation is kept by mid, which is the index into m_pubSources. A moderated source
    // stops sending, and when the room lets it through, it sends again only if the user still has
    // that source on.
    if (local) {
        if (muted)
            m_moderated.insert(mid);
        else
            m_moderated.remove(mid);
        if (m_pubLink) {
            const int index = mid.toInt();
            // Held back by the room: nothing of it is sent until let through.
            if (index >= 0 && index < m_pubSources.size())
                m_pubLink->setSending(m_pubSources[index], !muted && m_on.contains(int(m_pubSources[index])));
        }
    }
    auto other = m_remotes.find(identity);
    if (!local && other == m_remotes.end())
        return;
    QList<TrackPublication> &tracks = local ? m_local.tracks : other->second.p.tracks;
    const QString sid = sidOf(identity, mid);
    // Only the first track with that sid and a different state changes, raising a single
    // TrackMuted or TrackUnmuted.
    for (TrackPublication &t : tracks) {
        if (t.sid != sid || t.muted == muted)
            continue;
        t.muted = muted;
        raise({.kind = muted ? RoomEvent::TrackMuted : RoomEvent::TrackUnmuted, .identity = identity, .local = local,
               .trackSid = sid});
        return;
    }
}

ConnectionQuality JanusRoomClient::qualityOf(TransportStats stats) const
{
    // A link that only receives measures no round trip (nor does a data
    // link): the path to the same server, timed on the signalling
    // connection, stands in for it.
    if (stats.roundTripMs < 0 && m_signal)
        stats.roundTripMs = m_signal->roundTripMs();
    return connectionQualityOf(stats);
}

void JanusRoomClient::setQuality(const QString &identity, ConnectionQuality q)
{
    RoomParticipant *p = identity == m_cred.identity ? &m_local : nullptr;
    if (!p) {
        auto it = m_remotes.find(identity);
        if (it == m_remotes.end())
            return;
        p = &it->second.p;
    }
    if (p->quality == q)
        return;
    p->quality = q;
    raise({.kind = RoomEvent::ConnectionQualityChanged, .identity = identity, .local = p == &m_local, .quality = q});
}

// --- local media --------------------------------------------------------------

void JanusRoomClient::setMicrophoneEnabled(bool on, Done done)
{
    setSource(SendSource::Microphone, on, std::move(done));
}

void JanusRoomClient::setCameraEnabled(bool on, Done done)
{
    setSource(SendSource::Camera, on, std::move(done));
}

void JanusRoomClient::setScreenShareEnabled(bool on, Done done)
{
    setSource(SendSource::Screen, on, std::move(done));
}

// Records the wanted state in m_on. A source switched on that the current publication lacks means
// publishing again; otherwise sending is toggled on the existing link, still held back if the room
// moderates its mid.
void JanusRoomClient::setSource(SendSource source, bool on, Done done)
{
    if (!m_connected) {
        QTimer::singleShot(0, [done] { done(RoomResult::failure(QStringLiteral("not connected to the room"))); });
        return;
    }
    if (on)
        m_on.insert(int(source));
    else
        m_on.remove(int(source));
    // This path reports its own result when the room answers the publish.
    if (on && !m_pubSources.contains(source)) {
        publish(std::move(done));
        return;
    }
    if (m_pubLink) {
        const QString mid = QString::number(m_pubSources.indexOf(source));
        m_pubLink->setSending(source, on && !m_moderated.contains(mid));
    }
    refreshLocalTracks();
    // Reports success on the next turn, after the local tracks have been refreshed.
    QTimer::singleShot(0, [done] { done(RoomResult::success()); });
}

// Rebuilds the local track list from m_pubSources, with the index as the mid. A track is muted
// when its source is off or moderated, and events are raised only for new tracks or changed mute
// states.
void JanusRoomClient::refreshLocalTracks()
{
    QList<TrackPublication> tracks;
    for (int i = 0; i < m_pubSources.size(); ++i) {
        const SendSource s = m_pubSources[i];
        TrackPublication t;
        t.sid = sidOf(m_cred.identity, QString::number(i));
        t.kind = s == SendSource::Microphone ? TrackKind::Audio : TrackKind::Video;
        t.source = trackSourceOf(s);
        t.muted = !m_on.contains(int(s)) || m_moderated.contains(QString::number(i));
        t.hasTrack = true;
        tracks << t;
    }
    Guard alive = m_alive;
    const QList<TrackPublication> old = std::exchange(m_local.tracks, tracks);
    for (const TrackPublication &t : tracks) {
        const auto before = std::find_if(old.begin(), old.end(), [&](const TrackPublication &o) { return o.sid == t.sid; });
        RoomEvent e{.identity = m_cred.identity, .local = true, .trackSid = t.sid};
        if (before == old.end())
            e.kind = RoomEvent::TrackPublished;
        else if (before->muted != t.muted)
            e.kind = t.muted ? RoomEvent::TrackMuted : RoomEvent::TrackUnmuted;
        else
            continue;
        raise(e);
        if (alive.expired())
            return;
    }
}

void JanusRoomClient::publish(Done done)
{
    // One connection carries every source that is on or was on, microphone
    // first (the room's moderation names it by mid "0").
    QList<SendSource> wanted;
    // Fixed order with nothing dropped: a source once published stays in the list even when
    // switched off, so its mid keeps its index. Example: microphone and screen on give
    // [Microphone, Screen] with mids "0" and "1".
    for (SendSource s : {SendSource::Microphone, SendSource::Camera, SendSource::Screen})
        if (m_on.contains(int(s)) || m_pubSources.contains(s))
            wanted << s;
    const int gen = m_generation;
    auto start = [this, gen, wanted, done]() {
        if (!current(gen)) {
            done(RoomResult::failure(QStringLiteral("not connected to the room")));
            return;
        }
        m_pubSources = wanted;
        // Shared by the offer and failure callbacks so that only one publish request is sent, and
        // a failure before the offer completes done exactly once.
        auto answered = std::make_shared<bool>(false);
        PeerLinkCallbacks cb;
        cb.localDescription = [this, gen, wanted, done, answered](const QString &type, const QString &offer) {
            if (!current(gen) || *answered)
                return;
            *answered = true;
            QJsonArray descriptions;
            for (int i = 0; i < wanted.size(); ++i)
                descriptions.append(QJsonObject{{QStringLiteral("mid"), QString::number(i)},
                                                {QStringLiteral("description"), descriptionOf(wanted[i])}});
            m_signal->message(m_videoHandle,
                              {{QStringLiteral("request"), QStringLiteral("publish")},
                               {QStringLiteral("descriptions"), descriptions}},
                              {{QStringLiteral("type"), type}, {QStringLiteral("sdp"), offer}},
                              [this, gen, done](const JanusReply &r) {
                                  if (!current(gen)) {
                                      done(RoomResult::failure(QStringLiteral("not connected to the room")));
                                      return;
                                  }
                                  const QString sdp = jsonText(r.jsep, "sdp");
                                  // A missing link here means a later publish() replaced it while
                                  // this request was pending.
                                  if (!r.ok() || sdp.isEmpty() || !m_pubLink) {
                                      done(RoomResult::failure(r.ok() ? QStringLiteral("the room did not take the media") : r.error));
                                      return;
                                  }
                                  m_pubLink->setRemoteDescription(QStringLiteral("answer"), sdp);
                                  Guard alive = m_alive;
                                  refreshLocalTracks();
                                  if (!alive.expired())
                                      done(RoomResult::success());
                              });
        };
        cb.iceCandidate = [this, gen](int mline, const QString &c) {
            if (current(gen))
                m_signal->trickle(m_videoHandle, mline, c);
        };
        cb.connectionState = [this, gen](const QString &state) {
            if (current(gen) && state == QLatin1String("failed"))
                fail(QStringLiteral("the media connection failed"));
        };
        cb.videoFrame = [this, gen](const QString &mid, const QImage &frame) {
            if (!current(gen))
                return;
            if (const auto sink = m_sinks.value(sidOf(m_cred.identity, mid)))
                sink(frame);
        };
        cb.audioLevel = [this, gen](const QString &, double level) {
            if (current(gen))
                heard(m_cred.identity, level);
        };
        cb.stats = [this, gen](const TransportStats &s) {
            if (current(gen))
                setQuality(m_cred.identity, qualityOf(s));
        };
        cb.failed = [this, gen, done, answered](const QString &why) {
            if (!current(gen))
                return;
            qCWarning(lcRoom, "room: the local media broke: %s", qUtf8Printable(why));
            if (!*answered) {
                *answered = true;
                done(RoomResult::failure(why));
            }
        };
        m_pubLink = makeLink(wanted, std::move(cb));
        if (!m_pubLink) {
            done(RoomResult::failure(QStringLiteral("live video is unavailable on this computer")));
            return;
        }
        // Every wanted source is negotiated, but those switched off or moderated start without
        // sending, so turning them on later needs no new offer.
        for (int i = 0; i < wanted.size(); ++i)
            if (!m_on.contains(int(wanted[i])) || m_moderated.contains(QString::number(i)))
                m_pubLink->setSending(wanted[i], false);
        m_pubLink->createOffer();
    };
    // The first publication starts at once. Later ones dispose of the old link, unpublish, and
    // start the new offer only after the room's reply, whatever that reply is.
    if (!m_pubLink) {
        start();
        return;
    }
    // A new source needs a new connection: the old one is taken down first.
    dispose(m_pubLink);
    m_signal->message(m_videoHandle, {{QStringLiteral("request"), QStringLiteral("unpublish")}}, {},
                      [start](const JanusReply &) { start(); });
}

void JanusRoomClient::setVideoSink(const QString &trackSid, std::function<void(const QImage &)> sink)
{
    // Sinks are keyed by track sid; an empty function removes one. Frames for sids without a sink
    // are dropped.
    if (sink)
        m_sinks.insert(trackSid, std::move(sink));
    else
        m_sinks.remove(trackSid);
}

std::optional<RoomParticipant> JanusRoomClient::localParticipant() const
{
    // During a reconnect the local participant is still reported, with its last state.
    if (!m_connected && !m_reconnecting)
        return std::nullopt;
    return m_local;
}

QList<RoomParticipant> JanusRoomClient::remoteParticipants() const
{
    QList<RoomParticipant> out;
    for (const auto &[id, r] : m_remotes)
        out << r.p;
    return out;
}

// --- failures, reconnection and leaving ---------------------------------------

void JanusRoomClient::fail(const QString &reason)
{
    qCInfo(lcRoom, "room: connection lost or refused: %s", qUtf8Printable(reason));
    // A failure while connect() is pending fails that call instead of retrying. A failure with
    // neither a connection nor a reconnect in progress is ignored. Otherwise Reconnecting is
    // raised once and a retry is scheduled.
    if (m_connectDone) {
        // The first connection: the caller decides what next.
        ++m_generation;
        teardown();
        finishConnect(RoomResult::failure(reason));
        return;
    }
    if (!m_connected && !m_reconnecting)
        return;
    // The session id, or the last one that joined, is kept so the next attempt can end it first.
    if (!m_reconnecting) {
        // The session we had may live on at the server (a silent cut): the
        // next one ends it first.
        if (m_signal && m_signal->sessionId())
            m_staleSession = m_signal->sessionId();
        else if (m_lastSession)
            m_staleSession = m_lastSession;
        m_connected = false;
        m_reconnecting = true;
        Guard alive = m_alive;
        raise({.kind = RoomEvent::Reconnecting, .reason = reason});
        // The Reconnecting handler may have destroyed the client or left the room, which clears
        // m_reconnecting.
        if (alive.expired() || !m_reconnecting)
            return;
    }
    scheduleRetry(reason);
}

void JanusRoomClient::scheduleRetry(const QString &reason)
{
    const int gen = ++m_generation;
    teardown();
    // Retries are bounded by the number of delays. With three delays, the fourth failure in a row
    // gives up, clears the remotes and raises Disconnected.
    if (m_retries >= m_options.reconnectDelaysMs.size()) {
        m_reconnecting = false;
        m_connected = false;
        m_remotes.clear();
        raise({.kind = RoomEvent::Disconnected, .reason = reason});
        return;
    }
    const int delay = m_options.reconnectDelaysMs[m_retries++];
    QTimer::singleShot(delay, m_timers.get(), [this, gen] {
        if (!current(gen))
            return;
        // Every remote participant must show up again in the new session.
        for (auto &[id, r] : m_remotes)
            r.present = false;
        beginAttempt();
    });
}

void JanusRoomClient::teardown()
{
    // Stale callbacks are dropped by the generation; release in an order in
    // which nothing left refers to what is gone.
    for (auto &[id, r] : m_remotes) {
        dispose(r.subLink);
        r.subHandle = 0;
        r.sidOfMid.clear();
        r.p.tracks.clear();
    }
    dispose(m_pubLink);
    dispose(m_dataLink);
    m_dataOpen = false;
    // Pending TextRoom requests are dropped without their callbacks running.
    m_textPending.clear();
    if (m_signal) {
        // abandon() comes before the signal is disposed; the session itself is not destroyed here.
        m_signal->abandon();
        dispose(m_signal);
    }
    m_textHandle = m_videoHandle = 0;
    m_textJoined = m_videoJoined = false;
    m_privateId = 0;
    // This attempt's timers end with it (safe from inside one of them: a
    // single-shot timer does not outlive its call).
    m_timers = std::make_unique<QObject>();
}

void JanusRoomClient::removed(const QString &reason)
{
    // Put out for good: the service has taken the credential off the room.
    ++m_generation;
    m_connected = false;
    m_reconnecting = false;
    teardown();
    m_remotes.clear();
    m_pubSources.clear();
    m_on.clear();
    m_local.tracks.clear();
    raise({.kind = RoomEvent::Disconnected, .reason = reason});
}

void JanusRoomClient::disconnect(std::function<void()> done)
{
    // Disconnected is raised only if the client was in a room or reconnecting; leaving during a
    // first connect fails that call instead.
    const bool wasIn = m_connected || m_reconnecting;
    m_leaving = true;
    ++m_generation;
    finishConnect(RoomResult::failure(QStringLiteral("left the room")));
    // Runs once the session is destroyed, or on the next turn without an open session. The guard
    // skips it if the client is gone by then.
    auto finish = [this, done, wasIn, alive = Guard(m_alive)] {
        if (alive.expired())
            return;
        teardown();
        m_connected = m_reconnecting = false;
        m_remotes.clear();
        m_pubSources.clear();
        m_on.clear();
        m_moderated.clear();
        m_local.tracks.clear();
        if (wasIn)
            raise({.kind = RoomEvent::Disconnected, .reason = QStringLiteral("left the room")});
        if (!alive.expired() && done)
            done();
    };
    if (m_signal && m_signal->isOpen()) {
        // The TextRoom leave is sent without waiting for a reply; its fixed transaction "bye"
        // matches no pending request.
        if (m_dataOpen && m_dataLink)
            m_dataLink->sendText(QString::fromUtf8(QJsonDocument(QJsonObject{
                {QStringLiteral("textroom"), QStringLiteral("leave")}, {QStringLiteral("transaction"), QStringLiteral("bye")},
                {QStringLiteral("room"), m_cred.room}}).toJson(QJsonDocument::Compact)));
        // Cleared so the session closing does not count as a failure and start a reconnect.
        m_signal->onClosed = nullptr;
        // Destroying the session leaves both rooms and hangs up every connection.
        m_signal->destroy(finish);
        return;
    }
    QTimer::singleShot(0, finish);
}

} // namespace quorvel::room
