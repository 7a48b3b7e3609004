// Real rooms: the media server, the reference service (in this process) as
// the room authority, and two or three room clients with test pictures and
// tones, all inside a network namespace of their own (room_live_test.sh).
// Exits 77 where there is no media server or no media layer to test with.

#include "devserver_fixture.h"
#include "live_peers.h"

#include <QCoreApplication>
#include <QJsonArray>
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
    ASSERT_TRUE(host->waitFor(RoomEvent::ParticipantConnected, "student-2"));
    EXPECT_EQ(host->count(RoomEvent::ParticipantConnected, kStudent), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s1->room->remoteParticipants().size() == 2; }, 5000));

    // The host's camera and microphone arrive at a student.
    ASSERT_TRUE(s1->waitFor(RoomEvent::TrackPublished, kHost, kMediaWaitMs));
    const auto teacher = s1->remote(kHost);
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
    ASSERT_TRUE(s1->waitFor(RoomEvent::SpeakingChanged, kHost, kMediaWaitMs)) << "the host's tone is heard";
    EXPECT_TRUE(s1->remote(kHost)->speaking);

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
        EXPECT_EQ(p->data[0].sender, std::optional<QString>(kStudent));
        EXPECT_EQ(p->data[1].payload, hand);
    }
    EXPECT_EQ(s2->data[2].payload, speak);
    EXPECT_EQ(s2->data[2].sender, std::optional<QString>(kHost));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s1->data.size() == 1; }, 5000));
    EXPECT_EQ(s1->data[0].topic, "speak") << "nobody hears their own messages";

    // The student allowed to speak publishes; the host mutes everyone.
    ASSERT_TRUE(s1->set(&RoomClient::setMicrophoneEnabled, true).ok());
    ASSERT_TRUE(host->waitFor(RoomEvent::TrackPublished, kStudent, kMediaWaitMs));
    command("/mute-all");
    ASSERT_TRUE(host->waitFor(RoomEvent::TrackMuted, kStudent));
    ASSERT_TRUE(s1->waitFor(RoomEvent::TrackMuted, kStudent));
    EXPECT_TRUE(s1->room->localParticipant()->audioTrack()->muted);
    EXPECT_FALSE(host->room->localParticipant()->audioTrack()->muted) << "the host is not muted";

    // Recording on and off.
    EXPECT_EQ(command("/record/start"), 200);
    EXPECT_EQ(command("/record/stop"), 200);

    // The host removes student-2: it is out, and the others see it go.
    command("/remove", {{"identity", "student-2"}});
    ASSERT_TRUE(s2->waitFor(RoomEvent::Disconnected, {}));
    EXPECT_FALSE(s2->room->isConnected());
    ASSERT_TRUE(host->waitFor(RoomEvent::ParticipantDisconnected, "student-2"));
    ASSERT_TRUE(s1->waitFor(RoomEvent::ParticipantDisconnected, "student-2"));
    QTest::qWait(500);
    EXPECT_EQ(s2->count(RoomEvent::Reconnecting, {}), 0);

    // Leaving.
    s1->leave();
    ASSERT_TRUE(host->waitFor(RoomEvent::ParticipantDisconnected, kStudent));
}

TEST_F(RoomLive, AClientWhoseLinkIsCutComesBack)
{
    auto host = join(kHost, hostToken_, true);
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->set(&RoomClient::setCameraEnabled, true).ok());
    TcpCut cut;
    auto s1 = join(kStudent, studentToken_, false, [&](const QString &url) { return cut.route(url); });
    ASSERT_TRUE(s1);
    ASSERT_TRUE(s1->waitFor(RoomEvent::TrackPublished, kHost, kMediaWaitMs));

    // The link to the media server goes for two seconds: the server ends the
    // session with it, and the client builds a new one.
    cut.cut(2000);
    ASSERT_TRUE(s1->waitFor(RoomEvent::Reconnecting, {}, 5000));
    EXPECT_EQ(s1->count(RoomEvent::Disconnected, {}), 0);
    ASSERT_TRUE(s1->waitFor(RoomEvent::Reconnected, {}, 20000));
    EXPECT_TRUE(s1->room->isConnected());
    EXPECT_EQ(s1->count(RoomEvent::Disconnected, {}), 0);

    // Subscribed again, and in the data room again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s1->count(RoomEvent::TrackPublished, kHost) >= 2; }, kMediaWaitMs));
    int frames = 0;
    s1->room->setVideoSink(s1->remote(kHost)->videoTracks().first().sid, [&](const QImage &) { ++frames; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames > 0; }, kMediaWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return host->publish(QByteArray(R"({"type":"chat","text":"回來了嗎？"})"), "chat").ok() && !s1->data.isEmpty();
    }, 10000));
    EXPECT_EQ(s1->data.last().sender, std::optional<QString>(kHost));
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
