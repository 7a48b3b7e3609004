// Real rooms: the media server, the reference service (in this process) as
// the room authority, and two or three room clients with test pictures and
// tones, all inside a network namespace of their own (room_live_test.sh).
// Exits 77 where there is no media server or no media layer to test with.

#include "devserver_fixture.h"
#include "janus_signal.h"
#include "live_peers.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::room;
using quorvel::testing::LivePeer;
using quorvel::testing::TcpCut;

namespace {

int classCounter = 0;

class RoomLive : public devserver::test::ServerTest {
protected:
    void configure(devserver::ServerOptions &o) override
    {
        o.mediaServer = devserver::makeJanusMediaServer(*devserver::JanusSettings::load(std::getenv("QUORVEL_MEDIA_SETTINGS")));
    }

    void SetUp() override
    {
        ServerTest::SetUp();
        cls_ = "room-" + std::to_string(++classCounter);
        saveClass({cls_, "Live room", devserver::isoUtc(devserver::nowMs() - 60000, false), "live", kHost, "", false});
    }

    // Asks the service for an entry and joins with it; `via` replaces the
    // room's address (a cut-able path to it).
    std::unique_ptr<LivePeer> join(const std::string &user, const std::string &apiToken, bool host,
                                   const std::function<QString(const QString &)> &via = {},
                                   room::JanusRoomOptions options = LivePeer::defaults())
    {
        const auto a = post("/api/v1/live/room/" + cls_ + (host ? "/host-token" : "/token"), apiToken, nlohmann::json::object());
        EXPECT_EQ(a.status, 200) << a.body;
        if (a.status != 200)
            return nullptr;
        QString url = QString::fromStdString(a.json.value("wsUrl", ""));
        if (via)
            url = via(url);
        auto peer = std::make_unique<LivePeer>(QString::fromStdString(user), options);
        const RoomResult r = peer->connect(url, QString::fromStdString(a.json.value("token", "")));
        EXPECT_TRUE(r.ok()) << user << ": " << r.error.toStdString();
        return r.ok() ? std::move(peer) : nullptr;
    }

    int command(const std::string &what, const nlohmann::json &body = nlohmann::json::object())
    {
        const auto a = post("/api/v1/live/room/" + cls_ + what, hostToken_, body);
        EXPECT_EQ(a.status, 200) << what << ": " << a.body;
        return a.status;
    }

    QString qid(const std::string &user) const { return QString::fromStdString(idOf(user)); }

    std::string cls_;
};

constexpr int kMediaWaitMs = 20000;

} // namespace

TEST_F(RoomLive, ThreeClientsShareMessagesMediaAndTheHostsCommands)
{
    const std::string student2Token = login("student-2");
    auto host = join(kHost, hostToken_, true);
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->set(&RoomClient::setMicrophoneEnabled, true).ok());
    ASSERT_TRUE(host->set(&RoomClient::setCameraEnabled, true).ok());
    auto s1 = join(kStudent, studentToken_, false);
    auto s2 = join("student-2", student2Token, false);
    ASSERT_TRUE(s1 && s2);

    // Presence: the host saw both come in; each student sees the other two.
    ASSERT_TRUE(host->waitFor(RoomEvent::ParticipantConnected, qid("student-2")));
    EXPECT_EQ(host->count(RoomEvent::ParticipantConnected, qid(kStudent)), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s1->room->remoteParticipants().size() == 2; }, 5000));

    // The host's camera and microphone arrive at a student.
    ASSERT_TRUE(s1->waitFor(RoomEvent::TrackPublished, qid(kHost), kMediaWaitMs));
    const auto teacher = s1->remote(qid(kHost));
    ASSERT_TRUE(teacher && !teacher->videoTracks().isEmpty() && teacher->audioTrack());
    EXPECT_EQ(teacher->videoTracks().first().source, TrackSource::Camera);
    int frames = 0;
    QSize size;
    s1->room->setVideoSink(teacher->videoTracks().first().sid, [&](const QImage &f) {
        ++frames;
        size = f.size();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames >= 3; }, kMediaWaitMs));
    EXPECT_EQ(size, QSize(640, 360));
    ASSERT_TRUE(s1->waitFor(RoomEvent::SpeakingChanged, qid(kHost), kMediaWaitMs)) << "the host's tone is heard";
    EXPECT_TRUE(s1->remote(qid(kHost))->speaking);

    // Data messages with Chinese text and emoji, to everyone else, intact.
    const QByteArray chat = QStringLiteral(R"({"type":"chat","name":"學員 小明","text":"老師好 👋🏽，今天學「情緒」🌱","ts":1765000000000})").toUtf8();
    ASSERT_TRUE(s1->publish(chat, "chat").ok());
    const QByteArray hand = QByteArray(R"({"type":"hand","up":true})");
    ASSERT_TRUE(s1->publish(hand, "hand").ok());
    const QByteArray speak = QByteArray(R"({"type":"speak","identity":"student-1","allow":true})");
    ASSERT_TRUE(host->publish(speak, "speak").ok());
    for (LivePeer *p : {host.get(), s2.get()}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return p->data.size() >= (p == host.get() ? 2 : 3); }, 5000)) << p->identity.toStdString();
        EXPECT_EQ(p->data[0].topic, "chat");
        EXPECT_EQ(p->data[0].payload, chat);
        EXPECT_EQ(p->data[0].sender, std::optional<QString>(qid(kStudent)));
        EXPECT_EQ(p->data[1].payload, hand);
    }
    EXPECT_EQ(s2->data[2].payload, speak);
    EXPECT_EQ(s2->data[2].sender, std::optional<QString>(qid(kHost)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s1->data.size() == 1; }, 5000));
    EXPECT_EQ(s1->data[0].topic, "speak") << "nobody hears their own messages";

    // The student allowed to speak publishes; the host mutes everyone.
    ASSERT_TRUE(s1->set(&RoomClient::setMicrophoneEnabled, true).ok());
    ASSERT_TRUE(host->waitFor(RoomEvent::TrackPublished, qid(kStudent), kMediaWaitMs));
    command("/mute-all");
    ASSERT_TRUE(host->waitFor(RoomEvent::TrackMuted, qid(kStudent)));
    ASSERT_TRUE(s1->waitFor(RoomEvent::TrackMuted, qid(kStudent)));
    EXPECT_TRUE(s1->room->localParticipant()->audioTrack()->muted);
    EXPECT_FALSE(host->room->localParticipant()->audioTrack()->muted) << "the host is not muted";

    // Recording on and off.
    EXPECT_EQ(command("/record/start"), 200);
    EXPECT_EQ(command("/record/stop"), 200);

    // The host removes student-2: it is out, and the others see it go.
    command("/remove", {{"identity", idOf("student-2")}});
    ASSERT_TRUE(s2->waitFor(RoomEvent::Disconnected, {}));
    EXPECT_FALSE(s2->room->isConnected());
    ASSERT_TRUE(host->waitFor(RoomEvent::ParticipantDisconnected, qid("student-2")));
    ASSERT_TRUE(s1->waitFor(RoomEvent::ParticipantDisconnected, qid("student-2")));
    QTest::qWait(500);
    EXPECT_EQ(s2->count(RoomEvent::Reconnecting, {}), 0);

    // Leaving.
    s1->leave();
    ASSERT_TRUE(host->waitFor(RoomEvent::ParticipantDisconnected, qid(kStudent)));
}

TEST_F(RoomLive, AClientWhoseLinkIsCutComesBack)
{
    auto host = join(kHost, hostToken_, true);
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->set(&RoomClient::setCameraEnabled, true).ok());
    TcpCut cut;
    auto s1 = join(kStudent, studentToken_, false, [&](const QString &url) { return cut.route(url); });
    ASSERT_TRUE(s1);
    ASSERT_TRUE(s1->waitFor(RoomEvent::TrackPublished, qid(kHost), kMediaWaitMs));

    // The link to the media server goes for two seconds: the server ends the
    // session with it, and the client builds a new one.
    cut.cut(2000);
    ASSERT_TRUE(s1->waitFor(RoomEvent::Reconnecting, {}, 5000));
    EXPECT_EQ(s1->count(RoomEvent::Disconnected, {}), 0);
    ASSERT_TRUE(s1->waitFor(RoomEvent::Reconnected, {}, 20000));
    EXPECT_TRUE(s1->room->isConnected());
    EXPECT_EQ(s1->count(RoomEvent::Disconnected, {}), 0);

    // Subscribed again, and in the data room again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s1->count(RoomEvent::TrackPublished, qid(kHost)) >= 2; }, kMediaWaitMs));
    int frames = 0;
    s1->room->setVideoSink(s1->remote(qid(kHost))->videoTracks().first().sid, [&](const QImage &) { ++frames; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames > 0; }, kMediaWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return host->publish(QByteArray(R"({"type":"chat","text":"回來了嗎？"})"), "chat").ok() && !s1->data.isEmpty();
    }, 10000));
    EXPECT_EQ(s1->data.last().sender, std::optional<QString>(qid(kHost)));
}

TEST_F(RoomLive, AClientWhoseLinkGoesSilentEndsItsOldSessionAndComesBack)
{
    auto host = join(kHost, hostToken_, true);
    ASSERT_TRUE(host);
    TcpCut cut;
    // Quick to notice, so the test is short; the program waits longer.
    room::JanusRoomOptions quick = LivePeer::defaults();
    quick.signal = {1500, 1500};
    auto s1 = join(kStudent, studentToken_, false, [&](const QString &url) { return cut.route(url); }, quick);
    ASSERT_TRUE(s1);

    // Nothing arrives any more, nothing is closed: the server still holds the
    // old session, and with it the student's place in both rooms.
    cut.stall(1000);
    ASSERT_TRUE(s1->waitFor(RoomEvent::Reconnecting, {}, 10000));
    ASSERT_TRUE(s1->waitFor(RoomEvent::Reconnected, {}, 20000)) << "the rooms let the student in again at once";
    EXPECT_EQ(s1->count(RoomEvent::Disconnected, {}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return host->publish(QByteArray(R"({"type":"chat","text":"聽得到嗎？"})"), "chat").ok() && !s1->data.isEmpty();
    }, 10000));
}


namespace {

// Someone speaking the media server's API directly, with whatever entry it holds.
struct Intruder {
    std::unique_ptr<JanusSignal> signal;
    bool closed = false;

    // Opens a session with `entry` shown on every request; the error's text.
    QString open(const QString &url, const QString &entry)
    {
        JanusSignalOptions o;
        o.token = entry;
        // A session the server ended is noticed at the next keepalive.
        o.keepaliveMs = 1000;
        o.requestTimeoutMs = 3000;
        signal = std::make_unique<JanusSignal>(o);
        signal->onClosed = [this](const QString &) { closed = true; };
        std::optional<QString> error;
        signal->open(QUrl(url), [&](const QString &e) { error = e; });
        (void)QTest::qWaitFor([&] { return error.has_value(); }, 10000);
        return error.value_or(QStringLiteral("no answer"));
    }
    qint64 attach(const char *plugin)
    {
        std::optional<qint64> handle;
        signal->attach(QString::fromLatin1(plugin), [&](const QString &, qint64 h) { handle = h; });
        (void)QTest::qWaitFor([&] { return handle.has_value(); }, 10000);
        return handle.value_or(0);
    }
    JanusReply ask(qint64 handle, const QJsonObject &body)
    {
        std::optional<JanusReply> reply;
        signal->message(handle, body, {}, [&](const JanusReply &r) { reply = r; });
        (void)QTest::qWaitFor([&] { return reply.has_value(); }, 10000);
        if (!reply) {
            JanusReply none;
            none.error = QStringLiteral("no answer");
            return none;
        }
        return *reply;
    }
};

QJsonObject publisherJoin(const devserver::RoomCredential &c, const QString &id, const QString &display)
{
    return {{"request", "join"}, {"ptype", "publisher"}, {"room", QString::fromStdString(c.room)},
            {"pin", QString::fromStdString(c.pin)}, {"token", QString::fromStdString(c.token)},
            {"id", id}, {"display", display}};
}

QStringList participantIds(const JanusReply &r)
{
    QStringList ids;
    for (const auto &p : r.data.value("participants").toArray())
        ids << p.toObject().value("id").toString();
    return ids;
}

} // namespace

// The way a student once became a class's host, step by step: each step is refused.
TEST_F(RoomLive, NobodyTakesAnothersPlaceInAClass)
{
    auto host = join(kHost, hostToken_, true);
    ASSERT_TRUE(host);
    const auto entry = post("/api/v1/live/room/" + cls_ + "/token", studentToken_, nlohmann::json::object());
    ASSERT_EQ(entry.status, 200) << entry.body;
    const QString url = QString::fromStdString(entry.json["wsUrl"].get<std::string>());
    const auto mine = devserver::decodeCredential(entry.json["token"].get<std::string>());
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->identity, idOf(kStudent));

    // Without an entry of the service's, the media server opens no session at all.
    Intruder stranger;
    EXPECT_TRUE(stranger.open(url, {}).contains(QStringLiteral("Unauthorized"))) << "no entry";
    Intruder forger;
    EXPECT_TRUE(forger.open(url, QStringLiteral("e30.AAAA")).contains(QStringLiteral("Unauthorized"))) << "made-up entry";

    // With its own entry a student sees who is in the room: room identities
    // only, never the user id a device logs in with.
    Intruder student;
    ASSERT_EQ(student.open(url, QString::fromStdString(mine->token)), QString());
    const qint64 video = student.attach("janus.plugin.videoroom");
    ASSERT_NE(video, 0);
    const JanusReply listed = student.ask(video, {{"request", "listparticipants"}, {"room", QString::fromStdString(cls_)}});
    ASSERT_TRUE(listed.ok()) << listed.error.toStdString();
    const QStringList ids = participantIds(listed);
    EXPECT_TRUE(ids.contains(qid(kHost)));
    const QByteArray everything = QJsonDocument(listed.data).toJson();
    EXPECT_FALSE(everything.contains(kHost)) << "the host's login is not shown";

    // Logging in with what the room shows gives a stranger, not the host.
    const std::string posing = login(idOf(kHost));
    for (const char *command : {"/host-token", "/mute-all", "/record/start", "/end"}) {
        const auto a = post("/api/v1/live/room/" + cls_ + command, posing, nlohmann::json::object());
        EXPECT_EQ(a.status, 403) << command;
        EXPECT_EQ(a.json.value("error", ""), "only the class's host may do this") << command;
    }
    EXPECT_EQ(post("/api/v1/live/room/" + cls_ + "/remove", posing, {{"identity", idOf(kStudent)}}).status, 403);

    // Publishing under the host's identity while the host is in: the room refuses it.
    JanusReply taken = student.ask(video, publisherJoin(*mine, qid(kHost), QStringLiteral("主講老師")));
    EXPECT_FALSE(taken.ok());
    EXPECT_TRUE(taken.error.contains(QStringLiteral("already exists"))) << taken.error.toStdString();

    // The student's entry is for this class only: another class's room does not take it.
    const std::string other = cls_ + "-b";
    saveClass({other, "Other room", devserver::isoUtc(devserver::nowMs() - 60000, false), "live", kHost, "", false});
    const auto otherEntry = post("/api/v1/live/room/" + other + "/host-token", hostToken_, nlohmann::json::object());
    ASSERT_EQ(otherEntry.status, 200);
    auto elsewhere = *mine;
    elsewhere.room = other;
    elsewhere.pin = devserver::decodeCredential(otherEntry.json["token"].get<std::string>())->pin;
    const JanusReply foreign = student.ask(video, publisherJoin(elsewhere, qid(kStudent), QString::fromStdString(mine->name)));
    EXPECT_FALSE(foreign.ok());
    EXPECT_TRUE(foreign.error.contains(QStringLiteral("Unauthorized"))) << foreign.error.toStdString();

    // Once the host has left, the same student joins under the host's
    // identity and name: the service sees which entry that session holds,
    // ends the session and takes the entry back.
    host->leave();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !participantIds(student.ask(video, {{"request", "listparticipants"}, {"room", QString::fromStdString(cls_)}}))
                    .contains(qid(kHost));
    }, 10000));
    (void)student.ask(video, publisherJoin(*mine, qid(kHost), QStringLiteral("主講老師")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return student.closed; }, 10000)) << "the impostor's session is ended";
    Intruder again;
    EXPECT_TRUE(again.open(url, QString::fromStdString(mine->token)).contains(QStringLiteral("Unauthorized")))
        << "the entry it misused is gone";

    // A fresh entry, now under its own identity but the host's display name: put out too.
    ASSERT_EQ(post("/api/v1/live/room/" + cls_ + "/token", studentToken_, nlohmann::json::object()).status, 200);
    Intruder renamed;
    ASSERT_EQ(renamed.open(url, QString::fromStdString(mine->token)), QString());
    const qint64 video2 = renamed.attach("janus.plugin.videoroom");
    const JanusReply joined = renamed.ask(video2, publisherJoin(*mine, qid(kStudent), QStringLiteral("主講老師")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return renamed.closed; }, 10000)) << joined.error.toStdString();

    // Under its own identity and name, with a fresh entry, the student is welcome.
    ASSERT_EQ(post("/api/v1/live/room/" + cls_ + "/token", studentToken_, nlohmann::json::object()).status, 200);
    auto honest = join(kStudent, studentToken_, false);
    ASSERT_TRUE(honest);
    QTest::qWait(2500);
    EXPECT_TRUE(honest->room->isConnected());
    EXPECT_EQ(honest->count(RoomEvent::Disconnected, {}), 0);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const char *settings = std::getenv("QUORVEL_MEDIA_SETTINGS");
    if (!settings || !*settings) {
        std::puts("SKIP: no media server (room_live_test.sh starts one in a network namespace)");
        return 77;
    }
    const QString missing = PeerLink::missingElements();
    if (!missing.isEmpty()) {
        std::printf("SKIP: the media layer cannot run here: %s\n", qUtf8Printable(missing));
        return 77;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
