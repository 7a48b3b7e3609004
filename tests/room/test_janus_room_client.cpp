// The room client against a scripted media server, with stand-in media links
// that answer at once: joining both rooms, presence, data messages, the
// server's events, publishing, removal and rebuilding a lost connection.

#include "janus_room_client.h"
#include "scripted_janus.h"

#include <QJsonArray>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

using namespace quorvel;
using namespace quorvel::room;
using quorvel::testing::ScriptedJanus;

namespace {

// A media link that negotiates instantly and records what it is asked.
struct FakeLink final : MediaLink {
    // The configuration the client built this link with; publisherLink tells the publishing link
    // apart by its non-empty send list.
    PeerLinkConfig config;
    // Callbacks into the client; each deferred lambda below takes its own copy, so a timer never
    // reaches back into the link object itself.
    PeerLinkCallbacks cb;
    // Every text handed to sendText, in order; tests parse the first or last entry as the TextRoom
    // JSON the client sent.
    QStringList sent;
    // Each setSending call in order, so a test can read the last toggle of a source that changed
    // without renegotiating.
    QList<std::pair<SendSource, bool>> sending;
    // Set by Room so that every text the client sends is answered as the TextRoom plugin would
    // answer it.
    std::function<void(FakeLink *, const QString &)> onText;
    bool hasOffer = false;

    void createOffer() override
    {
        // A zero-delay timer hands over the local offer from the event loop rather than inside the
        // client's own call, as an asynchronous negotiation would.
        QTimer::singleShot(0, [cb = cb] { cb.localDescription("offer", "v=0 local-offer"); });
    }
    void setRemoteDescription(const QString &type, const QString &) override
    {
        // Only a remote offer needs an answer; a remote answer, such as the reply to a publish,
        // ends the exchange with nothing left to do.
        if (type != "offer")
            return;
        hasOffer = true;
        // The answer and the data channel opening come together in one deferred step, so the
        // client sees the channel open right after its answer is ready.
        QTimer::singleShot(0, [cb = cb] {
            cb.localDescription("answer", "v=0 local-answer");
            // The client's callbacks may leave dataOpen empty; then only the answer is delivered.
            if (cb.dataOpen)
                cb.dataOpen();
        });
    }
    // Candidates are ignored: this link negotiates without any.
    void addRemoteCandidate(int, const QString &) override {}
    void setSending(SendSource s, bool on) override { sending << std::pair{s, on}; }
    // Records the text, lets Room answer it, and reports every send as accepted, so the client
    // never sees a failed send here.
    bool sendText(const QString &text) override
    {
        sent << text;
        if (onText)
            onText(this, text);
        return true;
    }
};

// Builds the room token as compact JSON of room, pin, token, identity and name, encoded as
// base64url without padding; the client reads the pin and token back from it into every join it
// sends.
QString tokenFor(const QString &identity, const QString &name)
{
    const QJsonObject o{{"room", "c42"}, {"pin", "pin-1"}, {"token", "tok-secret"}, {"identity", identity}, {"name", name}};
    return QString::fromLatin1(QJsonDocument(o).toJson(QJsonDocument::Compact).toBase64(
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Returns an empty object when the text is not a JSON object, so later value() lookups give
// undefined instead of failing.
QJsonObject obj(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The two rooms of class "c42", scripted: a teacher is there already and
// publishes microphone and camera.
struct Room {
    ScriptedJanus server;
    // Only the first VideoRoom handle is stored (see answer), so
    // plugins.key("janus.plugin.videoroom") yields the publisher handle and never a subscriber's.
    QHash<qint64, QString> plugins;   // handle → plugin
    // Every link the factory created, oldest first; the client owns them, these are plain pointers
    // for inspection.
    QList<FakeLink *> links;
    // Set by textRoom to the link that carried the first TextRoom text; null until the client
    // sends its TextRoom join.
    FakeLink *dataLink = nullptr;
    QList<RoomEvent> events;
    // Returned with the publisher join: audio on mid 0 and camera video on mid 1, which the tests
    // below see as track sids "teacher:0" and "teacher:1".
    QJsonArray publishers{QJsonObject{{"id", "teacher"}, {"display", "王老師"},
                                      {"streams", QJsonArray{QJsonObject{{"type", "audio"}, {"mid", "0"}},
                                                             QJsonObject{{"type", "video"}, {"mid", "1"}, {"description", "camera"}}}}}};
    // When not empty, the publisher join is refused with error code 433 and this text as the
    // reason.
    QString refuseVideoJoin;
    // Kind of reply to every TextRoom request other than join; "error" also adds the reason "No
    // such room".
    QString textAnswer = "success";   // to data messages
    std::unique_ptr<JanusRoomClient> client;

    // Wires the scripted server to answer(), shortens the client's delays so reconnecting and
    // giving up finish within the tests' waits, and collects every event the client raises.
    Room()
    {
        server.onRequest = [this](const QJsonObject &m) { return answer(m); };
        JanusRoomOptions options;
        options.reconnectDelaysMs = {50, 50};
        options.connectTimeoutMs = 5000;
        options.signal.requestTimeoutMs = 1000;
        // The factory fills each new link with its configuration and callbacks and hooks its texts
        // to textRoom before handing ownership to the client.
        client = std::make_unique<JanusRoomClient>(options, [this](const PeerLinkConfig &c, PeerLinkCallbacks cb) {
            auto link = std::make_unique<FakeLink>();
            link->config = c;
            link->cb = std::move(cb);
            link->onText = [this](FakeLink *l, const QString &t) { textRoom(l, t); };
            links << link.get();
            return std::unique_ptr<MediaLink>(std::move(link));
        });
        client->onEvent = [this](const RoomEvent &e) { events << e; };
    }

    // Connects with the given identity and waits up to 8 s; returns false on a timeout, otherwise
    // copies the error out and reports whether the result was ok.
    bool connect(const QString &identity = "s1", QString *error = nullptr)
    {
        std::optional<RoomResult> result;
        client->connect(server.url().toString(), tokenFor(identity, "小明 🌱"), [&](RoomResult r) { result = r; });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 8000))
            return false;
        if (error)
            *error = result->error;
        return result->ok();
    }

    // The "message" requests whose body names the given request, in arrival order, so first() and
    // last() tell the publisher join from the later subscriber join.
    QList<QJsonObject> bodies(const QString &request) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &m : server.requests("message"))
            if (m.value("body").toObject().value("request").toString() == request)
                out << m;
        return out;
    }

    // A TextRoom message as the server relays it over the data channel.
    void relay(const QJsonObject &m)
    {
        // ASSERT_TRUE here leaves only this helper, which is why it returns void; the test carries
        // on and fails later on its own checks.
        ASSERT_TRUE(dataLink);
        // Delivered synchronously through the data callback, so a test can count events right
        // after relay returns.
        dataLink->cb.dataText(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
    }
    void videoEvent(const QJsonObject &data, qint64 handle = 0)
    {
        // Sent as a plugin event from the publisher handle unless a handle is given; plugins.key
        // returns 0 when no VideoRoom handle was attached yet.
        server.send({{"janus", "event"},
                     {"sender", handle ? handle : plugins.key("janus.plugin.videoroom")},
                     {"plugindata", QJsonObject{{"plugin", "janus.plugin.videoroom"}, {"data", data}}}});
    }
    // Searches newest first, because a renegotiation creates a new sending link and the latest one
    // is the live publisher.
    FakeLink *publisherLink() const
    {
        for (auto it = links.rbegin(); it != links.rend(); ++it)
            if (!(*it)->config.send.isEmpty())
                return *it;
        return nullptr;
    }
    // Counts events of one kind; an empty identity counts them for everyone.
    int count(RoomEvent::Kind k, const QString &identity = {}) const
    {
        return int(std::count_if(events.begin(), events.end(), [&](const RoomEvent &e) {
            return e.kind == k && (identity.isEmpty() || e.identity == identity);
        }));
    }

private:
    // Returns false for every request kind other than attach and message; for message requests it
    // always acknowledges first and returns true, even for unknown requests.
    bool answer(const QJsonObject &m)
    {
        const QString kind = m.value("janus").toString();
        if (kind == "attach") {
            const qint64 h = server.nextHandle++;
            // The publisher handle is the first VideoRoom one.
            if (m.value("plugin") != "janus.plugin.videoroom" || !plugins.values().contains("janus.plugin.videoroom"))
                plugins.insert(h, m.value("plugin").toString());
            server.success(m, {{"id", h}});
            return true;
        }
        if (kind != "message")
            return false;
        const QJsonObject body = m.value("body").toObject();
        const QString request = body.value("request").toString();
        // The acknowledgement comes before any answer, as the signalling expects: an ack alone
        // never completes a request.
        server.ack(m);
        // TextRoom setup is answered with an offer; the data link answers it, and the client then
        // sends an "ack" request carrying that answer.
        if (request == "setup")
            server.pluginEvent(m, {{"textroom", "event"}}, {{"type", "offer"}, {"sdp", "v=0 data-offer"}});
        else if (request == "ack" || request == "start")
            server.pluginEvent(m, {{"result", "ok"}});
        else if (request == "join" && body.value("ptype") == "publisher") {
            // A refused publisher join still arrives as a plugin event, with error_code and error
            // inside its data.
            if (!refuseVideoJoin.isEmpty())
                server.pluginEvent(m, {{"videoroom", "event"}, {"error_code", 433}, {"error", refuseVideoJoin}});
            else
                server.pluginEvent(m, {{"videoroom", "joined"}, {"room", "c42"}, {"id", body.value("id")},
                                       {"private_id", 991}, {"publishers", publishers}});
        } else if (request == "join") {
            // The subscriber join is answered with the teacher's two streams mapped to subscriber
            // mids 0 and 1 plus an offer; the client answers it with "start".
            server.pluginEvent(m, {{"videoroom", "attached"},
                                   {"streams", QJsonArray{QJsonObject{{"mid", "0"}, {"feed_id", "teacher"}, {"feed_mid", "0"}},
                                                          QJsonObject{{"mid", "1"}, {"feed_id", "teacher"}, {"feed_mid", "1"}}}}},
                               {{"type", "offer"}, {"sdp", "v=0 sub-offer"}});
        } else if (request == "publish")
            server.pluginEvent(m, {{"videoroom", "event"}, {"configured", "ok"}}, {{"type", "answer"}, {"sdp", "v=0 pub-answer"}});
        else if (request == "unpublish")
            server.pluginEvent(m, {{"videoroom", "event"}, {"unpublished", "ok"}});
        return true;
    }

    // Answers each TextRoom request through the same link after a zero delay, so the reply arrives
    // after sendText has returned, as it would over a real channel.
    void textRoom(FakeLink *link, const QString &text)
    {
        dataLink = link;
        const QJsonObject m = obj(text);
        const QString kind = m.value("textroom").toString();
        // Join always succeeds; other requests get textAnswer, echoing the request's transaction
        // so the client can pair the reply.
        QJsonObject reply{{"textroom", kind == "join" ? "success" : textAnswer}, {"transaction", m.value("transaction")}};
        // The join reply lists two participants, which is why every connected room shows two
        // remote participants.
        if (kind == "join")
            reply.insert("participants", QJsonArray{QJsonObject{{"username", "teacher"}, {"display", "王老師"}},
                                                    QJsonObject{{"username", "s2"}, {"display", "小華"}}});
        if (reply.value("textroom") == "error")
            reply.insert("error", "No such room");
        QTimer::singleShot(0, [link, reply] {
            link->cb.dataText(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
        });
    }
};

// Returns the remote participant with that identity, or nullopt when the client does not list it.
std::optional<RoomParticipant> findRemote(const RoomClient &c, const QString &identity)
{
    for (const RoomParticipant &p : c.remoteParticipants())
        if (p.identity == identity)
            return p;
    return std::nullopt;
}

} // namespace

TEST(JanusRoomClient, JoinsBothRoomsWithTheTokensEntryAndSubscribesToWhoPublishes)
{
    Room room;
    ASSERT_TRUE(room.connect());
    EXPECT_TRUE(room.client->isConnected());
    EXPECT_EQ(room.count(RoomEvent::Connected), 1);
    // People already in the room arrive in the join reply's participant list, not as connect
    // events.
    EXPECT_EQ(room.count(RoomEvent::ParticipantConnected), 0) << "who was there before is in the snapshot";

    // The TextRoom join over the data channel, the VideoRoom join as publisher.
    const QJsonObject textJoin = obj(room.dataLink->sent.first());
    EXPECT_EQ(textJoin.value("textroom"), "join");
    EXPECT_EQ(textJoin.value("room"), "c42");
    EXPECT_EQ(textJoin.value("username"), "s1");
    EXPECT_EQ(textJoin.value("display"), "小明 🌱");
    EXPECT_EQ(textJoin.value("pin"), "pin-1");
    EXPECT_EQ(textJoin.value("token"), "tok-secret");
    const QJsonObject videoJoin = room.bodies("join").first().value("body").toObject();
    EXPECT_EQ(videoJoin.value("ptype"), "publisher");
    EXPECT_EQ(videoJoin.value("id"), "s1");
    EXPECT_EQ(videoJoin.value("pin"), "pin-1");
    EXPECT_EQ(videoJoin.value("token"), "tok-secret");
    // The server admits only holders of an entry: every request shows it.
    ASSERT_FALSE(room.server.received.isEmpty());
    for (const QJsonObject &m : room.server.received)
        EXPECT_EQ(m.value("token"), "tok-secret") << m.value("janus").toString().toStdString();
    // The data link answered the room's offer with our answer.
    EXPECT_EQ(room.bodies("ack").first().value("jsep").toObject().value("type"), "answer");

    const auto local = room.client->localParticipant();
    ASSERT_TRUE(local);
    EXPECT_EQ(local->identity, "s1");
    EXPECT_EQ(local->name, "小明 🌱");
    ASSERT_EQ(room.client->remoteParticipants().size(), 2);
    EXPECT_EQ(findRemote(*room.client, "teacher")->name, "王老師");

    // One subscriber for the teacher, with the private id; its tracks appear
    // once media flows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return room.bodies("start").size() == 1; }, 5000));
    const QJsonObject sub = room.bodies("join").last().value("body").toObject();
    EXPECT_EQ(sub.value("ptype"), "subscriber");
    EXPECT_EQ(sub.value("private_id").toInteger(), 991);
    EXPECT_EQ(sub.value("streams").toArray().first().toObject().value("feed"), "teacher");
    EXPECT_EQ(room.bodies("start").first().value("jsep").toObject().value("type"), "answer");
    const qint64 subHandle = room.bodies("start").first().value("handle_id").toInteger();
    // webrtcup on the subscriber handle marks media as flowing; only then are the teacher's audio
    // and video tracks published, two events.
    room.server.send({{"janus", "webrtcup"}, {"sender", subHandle}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return room.count(RoomEvent::TrackPublished, "teacher") == 2; }, 5000));
    const auto teacher = findRemote(*room.client, "teacher");
    ASSERT_EQ(teacher->videoTracks().size(), 1);
    // A track sid is the publisher id and the stream mid joined by a colon.
    EXPECT_EQ(teacher->videoTracks().first().sid, "teacher:1");
    EXPECT_EQ(teacher->videoTracks().first().source, TrackSource::Camera);
    EXPECT_TRUE(teacher->videoTracks().first().subscribed);
    ASSERT_TRUE(teacher->audioTrack());

    // Frames of the subscriber's mid reach the sink of the publisher's track.
    int frames = 0;
    room.client->setVideoSink("teacher:1", [&](const QImage &) { ++frames; });
    // The newest link is the subscriber's: no publisher link exists before something is published.
    FakeLink *subLink = room.links.last();
    // A frame on mid 1 reaches the teacher:1 sink; mid 0 carries audio and reaches no video sink,
    // so only one frame is counted.
    subLink->cb.videoFrame("1", QImage(4, 4, QImage::Format_RGB32));
    subLink->cb.videoFrame("0", QImage(4, 4, QImage::Format_RGB32));
    EXPECT_EQ(frames, 1);

    // A link that only receives has no round trip of its own: the path to the
    // server, timed by the signalling, stands in, so its loss decides.
    subLink->cb.stats(TransportStats{0.0, -1, true});
    EXPECT_EQ(findRemote(*room.client, "teacher")->quality, ConnectionQuality::Excellent);
    subLink->cb.stats(TransportStats{0.08, -1, true});
    EXPECT_EQ(findRemote(*room.client, "teacher")->quality, ConnectionQuality::Poor);

    // Speaking follows the level of the audio that arrives, and outlasts a
    // short pause.
    room.events.clear();
    // A level of 0.3 starts speaking; the 0.0 right after does not end it, but 0.001 after a 900
    // ms pause does, giving exactly two SpeakingChanged events.
    subLink->cb.audioLevel("0", 0.3);
    subLink->cb.audioLevel("0", 0.0);
    EXPECT_TRUE(findRemote(*room.client, "teacher")->speaking);
    QTest::qWait(900);
    subLink->cb.audioLevel("0", 0.001);
    EXPECT_FALSE(findRemote(*room.client, "teacher")->speaking);
    ASSERT_EQ(room.count(RoomEvent::SpeakingChanged, "teacher"), 2);
    EXPECT_TRUE(room.events[0].speaking);
    EXPECT_FALSE(room.events[1].speaking);
}

TEST(JanusRoomClient, DataMessagesKeepTheirTopicAndTextAndNeedTheRoomsAcknowledgement)
{
    Room room;
    ASSERT_TRUE(room.connect());
    // Chinese text and an emoji with a skin-tone modifier check that multi-byte UTF-8 survives the
    // nesting in JSON.
    const QByteArray payload = QStringLiteral(R"({"type":"chat","text":"老師好 👋🏽，今天見！"})").toUtf8();

    std::optional<RoomResult> sent;
    room.client->publishData(payload, "chat", [&](RoomResult r) { sent = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.has_value(); }, 5000));
    EXPECT_TRUE(sent->ok());
    const QJsonObject out = obj(room.dataLink->sent.last());
    EXPECT_EQ(out.value("textroom"), "message");
    EXPECT_EQ(out.value("room"), "c42");
    // The message asks for an acknowledgement, so the callback waits for the room's reply rather
    // than the local send.
    EXPECT_TRUE(out.value("ack").toBool());
    // The topic and the payload travel together as JSON inside the TextRoom text field.
    const QJsonObject inner = obj(out.value("text").toString());
    EXPECT_EQ(inner.value("topic"), "chat");
    EXPECT_EQ(inner.value("text").toString().toUtf8(), payload);

    // What others send arrives with its sender; our own echo and what cannot
    // be read do not.
    room.events.clear();
    // Only this relay yields an event; the next ones are our own echo, unreadable text, another
    // room, a sender that is not a string, and a non-object message.
    room.relay({{"textroom", "message"}, {"room", "c42"}, {"from", "teacher"}, {"text", out.value("text")}});
    room.relay({{"textroom", "message"}, {"room", "c42"}, {"from", "s1"}, {"text", out.value("text")}});
    room.relay({{"textroom", "message"}, {"room", "c42"}, {"from", "teacher"}, {"text", "not json"}});
    room.relay({{"textroom", "message"}, {"room", "other"}, {"from", "teacher"}, {"text", out.value("text")}});
    room.relay({{"textroom", "message"}, {"room", "c42"}, {"from", 5}, {"text", out.value("text")}});
    room.dataLink->cb.dataText("[\"textroom\"]");
    ASSERT_EQ(room.count(RoomEvent::DataReceived), 1);
    const RoomEvent &e = room.events.first();
    EXPECT_EQ(e.topic, "chat");
    EXPECT_EQ(e.payload, payload);
    EXPECT_EQ(e.sender, std::optional<QString>("teacher"));

    // Bytes that are not UTF-8 travel too.
    const QByteArray binary("\xff\x00\xfe", 3);
    room.client->publishData(binary, "hand", [](RoomResult) {});
    room.relay({{"textroom", "message"}, {"room", "c42"}, {"from", "teacher"}, {"text", obj(room.dataLink->sent.last()).value("text")}});
    ASSERT_EQ(room.count(RoomEvent::DataReceived), 2);
    EXPECT_EQ(room.events.last().payload, binary);

    // A refusal is the caller's failure.
    room.textAnswer = "error";
    sent.reset();
    room.client->publishData(payload, "chat", [&](RoomResult r) { sent = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.has_value(); }, 5000));
    EXPECT_EQ(sent->error, "No such room");
}

TEST(JanusRoomClient, TheRoomsEventsBecomeParticipantAndTrackEvents)
{
    Room room;
    ASSERT_TRUE(room.connect());
    // The subscription must be up first, so the teacher has two tracks to mute and unpublish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return room.bodies("start").size() == 1; }, 5000));
    room.server.send({{"janus", "webrtcup"}, {"sender", room.bodies("start").first().value("handle_id")}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return room.count(RoomEvent::TrackPublished) == 2; }, 5000));
    room.events.clear();

    // A TextRoom join of someone new becomes ParticipantConnected with the display name.
    room.relay({{"textroom", "join"}, {"room", "c42"}, {"username", "s3"}, {"display", "阿傑"}});
    room.videoEvent({{"videoroom", "talking"}, {"id", "teacher"}});
    room.videoEvent({{"videoroom", "event"}, {"id", "teacher"}, {"mid", "0"}, {"moderation", "muted"}});
    room.videoEvent({{"videoroom", "stopped-talking"}, {"id", "teacher"}});
    // Talking from an unknown id must raise nothing, which the expected list shows by its absence.
    room.videoEvent({{"videoroom", "talking"}, {"id", "nobody"}});
    // One unpublished event removes both of the teacher's tracks, giving one TrackUnpublished
    // each.
    room.videoEvent({{"videoroom", "event"}, {"unpublished", "teacher"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return room.count(RoomEvent::TrackUnpublished) == 2; }, 5000));
    room.relay({{"textroom", "leave"}, {"room", "c42"}, {"username", "s2"}});

    QList<std::pair<RoomEvent::Kind, QString>> seen;
    for (const RoomEvent &e : room.events)
        seen << std::pair{e.kind, e.identity};
    const QList<std::pair<RoomEvent::Kind, QString>> expected{
        {RoomEvent::ParticipantConnected, "s3"}, {RoomEvent::SpeakingChanged, "teacher"},
        {RoomEvent::TrackMuted, "teacher"},      {RoomEvent::SpeakingChanged, "teacher"},
        {RoomEvent::TrackUnpublished, "teacher"}, {RoomEvent::TrackUnpublished, "teacher"},
        {RoomEvent::ParticipantDisconnected, "s2"}};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(room.events[1].speaking);
    // Moderation on mid 0 names the teacher's audio track.
    EXPECT_EQ(room.events[2].trackSid, "teacher:0");
    EXPECT_FALSE(room.events[3].speaking);
    EXPECT_EQ(findRemote(*room.client, "s3")->name, "阿傑");
    EXPECT_TRUE(findRemote(*room.client, "teacher")->tracks.isEmpty());
    EXPECT_FALSE(findRemote(*room.client, "s2"));
}

TEST(JanusRoomClient, PublishesTheMicrophoneFirstAndRenegotiatesForANewSource)
{
    Room room;
    ASSERT_TRUE(room.connect());
    // Calls a RoomClient setter through a member pointer and waits up to 5 s; on a timeout it
    // yields a failure, so the following ASSERT fails instead of reading an empty optional.
    auto switchTo = [&](auto member, bool on) {
        std::optional<RoomResult> r;
        ((*room.client).*member)(on, [&](RoomResult x) { r = x; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return r.has_value(); }, 5000));
        return r.value_or(RoomResult::failure("no answer"));
    };

    // With the microphone alone the first publish sends an offer describing only mid 0.
    ASSERT_TRUE(switchTo(&RoomClient::setMicrophoneEnabled, true).ok());
    ASSERT_EQ(room.bodies("publish").size(), 1);
    QJsonObject publish = room.bodies("publish").first();
    EXPECT_EQ(publish.value("jsep").toObject().value("type"), "offer");
    EXPECT_EQ(publish.value("body").toObject().value("descriptions").toArray(),
              (QJsonArray{QJsonObject{{"mid", "0"}, {"description", "microphone"}}}));
    FakeLink *pub = room.publisherLink();
    ASSERT_TRUE(pub);
    EXPECT_EQ(pub->config.send, QList<SendSource>{SendSource::Microphone});
    // The local track sid follows the same rule: own identity and mid, "s1:0".
    EXPECT_EQ(room.client->localParticipant()->audioTrack()->sid, "s1:0");
    // The local participant speaks while the microphone sends above speech level.
    room.events.clear();
    // The local participant's speaking comes from the publisher link's audio level of mid 0.
    pub->cb.audioLevel("0", 0.3);
    EXPECT_TRUE(room.client->localParticipant()->speaking);
    ASSERT_EQ(room.count(RoomEvent::SpeakingChanged, "s1"), 1);
    EXPECT_TRUE(room.events.first().local);
    // Waiting past the hold lets the following low level end speaking.
    QTest::qWait(900);
    pub->cb.audioLevel("0", 0.0);
    EXPECT_FALSE(room.client->localParticipant()->speaking);

    // The camera needs a new connection: unpublished first, then both sent,
    // the microphone still on mid 0.
    ASSERT_TRUE(switchTo(&RoomClient::setCameraEnabled, true).ok());
    EXPECT_EQ(room.bodies("unpublish").size(), 1);
    ASSERT_EQ(room.bodies("publish").size(), 2);
    pub = room.publisherLink();
    EXPECT_EQ(pub->config.send, (QList<SendSource>{SendSource::Microphone, SendSource::Camera}));
    // The new link starts with both sources on, so no setSending call is needed.
    EXPECT_TRUE(pub->sending.isEmpty()) << "both sources are on";
    ASSERT_EQ(room.client->localParticipant()->videoTracks().size(), 1);
    EXPECT_EQ(room.client->localParticipant()->videoTracks().first().sid, "s1:1");

    // Off again: held back on the same connection, shown as muted.
    room.events.clear();
    // Turning a source off only holds it back on the current link: no new publish, a
    // setSending(false), and a muted track reported as local.
    ASSERT_TRUE(switchTo(&RoomClient::setMicrophoneEnabled, false).ok());
    EXPECT_EQ(room.bodies("publish").size(), 2);
    EXPECT_EQ(pub->sending.last(), (std::pair{SendSource::Microphone, false}));
    EXPECT_TRUE(room.client->localParticipant()->audioTrack()->muted);
    ASSERT_EQ(room.count(RoomEvent::TrackMuted, "s1"), 1);
    EXPECT_TRUE(room.events.last().local);

    // The room's moderation holds the microphone back, also when it is
    // switched off and on again, until the room lets it through.
    ASSERT_TRUE(switchTo(&RoomClient::setMicrophoneEnabled, true).ok());
    EXPECT_EQ(pub->sending.last(), (std::pair{SendSource::Microphone, true}));
    // Moderation muting the local microphone makes the client hold it back and mark the track
    // muted.
    room.videoEvent({{"videoroom", "event"}, {"id", "s1"}, {"mid", "0"}, {"moderation", "muted"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return room.client->localParticipant()->audioTrack()->muted; }, 5000));
    EXPECT_EQ(pub->sending.last(), (std::pair{SendSource::Microphone, false}));
    // Switching off and on while moderated leaves the microphone held back; only the room's unmute
    // lets it send again.
    ASSERT_TRUE(switchTo(&RoomClient::setMicrophoneEnabled, false).ok());
    ASSERT_TRUE(switchTo(&RoomClient::setMicrophoneEnabled, true).ok());
    EXPECT_EQ(pub->sending.last(), (std::pair{SendSource::Microphone, false}));
    EXPECT_TRUE(room.client->localParticipant()->audioTrack()->muted);
    room.videoEvent({{"videoroom", "event"}, {"id", "s1"}, {"mid", "0"}, {"moderation", "unmuted"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return pub->sending.last() == std::pair{SendSource::Microphone, true}; }, 5000));
    EXPECT_FALSE(room.client->localParticipant()->audioTrack()->muted);
}

TEST(JanusRoomClient, ConnectingFailsAsAValue)
{
    struct Case {
        const char *name;
        // Every case needs its own Room, so no state from a failed connect leaks into the next.
        QString token;           // empty: a good one
        QString refuseVideoJoin;
        QString error;
    };
    const QList<Case> cases{
        {"token not base64", "%%%", {}, "the room token cannot be read"},
        {"token without identity", QString::fromLatin1(QByteArray(R"({"room":"c42"})").toBase64(QByteArray::Base64UrlEncoding)),
         {}, "the room token cannot be read"},
        {"refused by the room", {}, "Unauthorized (not in the allowed list)", "Unauthorized (not in the allowed list)"},
    };
    for (const Case &c : cases) {
        Room room;
        room.refuseVideoJoin = c.refuseVideoJoin;
        std::optional<RoomResult> result;
        room.client->connect(room.server.url().toString(), c.token.isEmpty() ? tokenFor("s1", "小明") : c.token,
                             [&](RoomResult r) { result = r; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000)) << c.name;
        EXPECT_EQ(result->error, c.error) << c.name;
        // A failed connect leaves no local participant and raises no Connected event.
        EXPECT_FALSE(room.client->isConnected()) << c.name;
        EXPECT_FALSE(room.client->localParticipant()) << c.name;
        EXPECT_EQ(room.count(RoomEvent::Connected), 0) << c.name;
    }
}

TEST(JanusRoomClient, RebuildsALostConnectionAndGivesUpWhenTheRoomStaysAway)
{
    Room room;
    ASSERT_TRUE(room.connect());
    std::optional<RoomResult> mic;
    // The microphone is published first, so the rebuilt connection must publish it again.
    room.client->setMicrophoneEnabled(true, [&](RoomResult r) { mic = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return mic.has_value(); }, 5000));
    room.events.clear();

    // The server drops us and s2 leaves meanwhile: a new session, both rooms
    // joined again, the microphone published again.
    room.server.send({{"janus", "timeout"}, {"session_id", room.server.sessionId}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return room.count(RoomEvent::Reconnecting) == 1; }, 5000));
    EXPECT_FALSE(room.client->isConnected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return room.count(RoomEvent::Reconnected) == 1; }, 5000));
    EXPECT_TRUE(room.client->isConnected());
    // Two creates: the original session and the new one.
    EXPECT_EQ(room.server.requests("create").size(), 2);
    // The old session is claimed and ended before the rooms are joined again.
    ASSERT_EQ(room.server.requests("claim").size(), 1);
    EXPECT_EQ(room.server.requests("claim").first().value("session_id").toInteger(), room.server.sessionId);
    EXPECT_EQ(room.server.requests("destroy").size(), 1);
    const auto publisherJoins = room.bodies("join");
    // Two publisher joins: one before the loss and one after.
    EXPECT_EQ(std::count_if(publisherJoins.begin(), publisherJoins.end(),
                            [](const QJsonObject &m) { return m.value("body").toObject().value("ptype") == "publisher"; }),
              2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return room.bodies("publish").size() == 2; }, 5000));
    // A successful rebuild raises no Disconnected, and the two remote participants are listed
    // again.
    EXPECT_EQ(room.count(RoomEvent::Disconnected), 0);
    EXPECT_EQ(room.client->remoteParticipants().size(), 2);

    // A server that never comes back: after the last attempt, disconnected.
    room.server.onRequest = [](const QJsonObject &) { return true; };   // answers nothing
    room.server.closeClients();
    // The long limit leaves room for the client's own request and connect time limits across its
    // attempts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return room.count(RoomEvent::Disconnected) == 1; }, 30000));
    // One Reconnecting from the first loss and one from this one.
    EXPECT_EQ(room.count(RoomEvent::Reconnecting), 2);
    EXPECT_FALSE(room.client->isConnected());
    EXPECT_FALSE(room.client->localParticipant());
}

TEST(JanusRoomClient, RemovalIsFinalAndLeavingSaysGoodbye)
{
    {
        Room room;
        ASSERT_TRUE(room.connect());
        // Being kicked by username disconnects at once: the event is already counted when relay
        // returns.
        room.relay({{"textroom", "kicked"}, {"room", "c42"}, {"username", "s1"}});
        ASSERT_EQ(room.count(RoomEvent::Disconnected), 1);
        // 200 ms is well past the 50 ms reconnect delay, so any retry would have shown by now.
        QTest::qWait(200);
        EXPECT_EQ(room.count(RoomEvent::Reconnecting), 0);
        EXPECT_EQ(room.server.requests("create").size(), 1) << "no new session after a removal";
        EXPECT_FALSE(room.client->isConnected());
    }
    {
        Room room;
        ASSERT_TRUE(room.connect());
        bool left = false;
        // Leaving sends a TextRoom leave over the data link and destroys the session before the
        // callback runs.
        room.client->disconnect([&] { left = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return left; }, 5000));
        EXPECT_EQ(room.server.requests("destroy").size(), 1);
        EXPECT_EQ(obj(room.dataLink->sent.last()).value("textroom"), "leave");
        EXPECT_EQ(room.count(RoomEvent::Disconnected), 1);
        EXPECT_EQ(room.count(RoomEvent::Reconnecting), 0);
        EXPECT_FALSE(room.client->isConnected());
    }
}
