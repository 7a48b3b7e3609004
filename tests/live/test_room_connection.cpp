// The room connection behind the class page: quality in words, waits on the
// room client, events between participants of one room, failures as values,
// and what the class page shows with and without a room client.

#include "content/content.h"
#include "fakes/fake_session.h"
#include "live_test_client.h"
#include "live/screens/live_class_view_model.h"
#include "live/room_connection.h"
#include "records/app_state.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

// Tests the room connection layer and the class page built on it, against a fake room hub in which
// every client from one factory shares a room. Quality mapping is checked as a pure function of
// transport stats. The other tests create connections through a maker, run their tasks with
// fakes::run, and watch the roomEvent signal with QSignalSpy. Failures are injected by setting
// failure strings on the hub before a call and clearing them afterwards. The class-page fixture
// adds a session and a scripted live client, enqueues a token grant, and checks how the page's
// state and texts follow the room.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace quorvel {
namespace {

TEST(RoomQuality, LossAndRoundTripInWords)
{
    struct Case {
        TransportStats stats;
        ConnectionQuality quality;
        const char *label;
    };
    // The cases sit at the edges. Loss of 0.009 with 149 ms is still excellent, while 0.01 loss or
    // 150 ms rates good. 0.05 loss or 400 ms rates poor, and 0.5 loss or a false third field rates
    // lost. A round trip of -1 is unknown unless the third field is false, in which case lost
    // wins. Excellent and good share one label.
    const Case cases[] = {
        {{0.0, 40, true}, ConnectionQuality::Excellent, "網絡良好"},
        {{0.009, 149, true}, ConnectionQuality::Excellent, "網絡良好"},
        {{0.01, 40, true}, ConnectionQuality::Good, "網絡良好"},
        {{0.0, 150, true}, ConnectionQuality::Good, "網絡良好"},
        {{0.05, 40, true}, ConnectionQuality::Poor, "網絡一般"},
        {{0.0, 400, true}, ConnectionQuality::Poor, "網絡一般"},
        {{0.5, 40, true}, ConnectionQuality::Lost, "網絡中斷"},
        {{0.0, 40, false}, ConnectionQuality::Lost, "網絡中斷"},
        {{0.0, -1, false}, ConnectionQuality::Lost, "網絡中斷"},
        {{0.0, -1, true}, ConnectionQuality::Unknown, "—"},
    };
    for (const Case &c : cases) {
        const auto q = connectionQualityOf(c.stats);
        EXPECT_EQ(q, c.quality) << c.stats.lossFraction << " " << c.stats.roundTripMs;
        EXPECT_EQ(qualityLabel(q), QString::fromUtf8(c.label));
    }
}

class RoomConnectionTest : public ::testing::Test {
protected:
    // Every maker shares the platform's room factory, so all connections made here land in one hub
    // room.
    RoomClientMaker maker()
    {
        auto factory = platform_.rooms;
        return [factory] { return factory->createRoom(); };
    }
    // Creates a connection and connects it with fakes::run. The expectation is non-fatal, so a
    // failed join still returns the connection and the test carries on.
    std::unique_ptr<RoomConnection> joined(const QString &token, const QString &url = QStringLiteral("ws://room.test"))
    {
        auto c = RoomConnection::create(maker());
        const RoomResult r = fakes::run(c->connectTo(url, token));
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        return c;
    }
    // The failure switches and the list of created clients live on this hub, which is shared by
    // every maker from the platform.
    fakes::FakeRoomHub &hub() { return *platform_.rooms->hub; }

    fakes::FakePlatform platform_;
};

TEST_F(RoomConnectionTest, NoMakerNoConnection)
{
    // create returns null both for an empty maker and for a maker that yields no client.
    EXPECT_EQ(RoomConnection::create({}), nullptr);
    EXPECT_EQ(RoomConnection::create([] { return std::unique_ptr<RoomClient>(); }), nullptr);
}

TEST_F(RoomConnectionTest, ParticipantsSeeEachOtherAndTheirMessages)
{
    auto teacher = joined(QStringLiteral("t1|王老師"));
    QSignalSpy teacherEvents(teacher.get(), &RoomConnection::roomEvent);
    auto parent = joined(QStringLiteral("p1|林媽媽"));
    QSignalSpy parentEvents(parent.get(), &RoomConnection::roomEvent);

    // The teacher joined first, so its spy sees exactly one event: the parent arriving. The
    // parent's spy is attached after its own join, so its join events are not recorded.
    ASSERT_EQ(teacherEvents.size(), 1);
    const auto arrived = teacherEvents.at(0).at(0).value<RoomEvent>();
    EXPECT_EQ(arrived.kind, RoomEvent::ParticipantConnected);
    EXPECT_EQ(arrived.identity, QStringLiteral("p1"));
    ASSERT_EQ(teacher->remoteParticipants().size(), 1);
    EXPECT_EQ(teacher->remoteParticipants().at(0).name, QStringLiteral("林媽媽"));
    EXPECT_EQ(parent->localParticipant()->identity, QStringLiteral("p1"));

    // Text outside the basic plane and bytes that are not ASCII pass unchanged.
    const QByteArray chat = QStringLiteral(R"({"type":"chat","text":"謝謝老師 🙏🏻 好的"})").toUtf8();
    // Delivery in the fake is synchronous: the teacher's spy holds the data event as soon as the
    // publish task finishes.
    EXPECT_TRUE(fakes::run(parent->publish(chat, QStringLiteral("chat"))).ok());
    ASSERT_EQ(teacherEvents.size(), 2);
    const auto data = teacherEvents.at(1).at(0).value<RoomEvent>();
    EXPECT_EQ(data.kind, RoomEvent::DataReceived);
    EXPECT_EQ(data.topic, QStringLiteral("chat"));
    EXPECT_EQ(data.payload, chat);
    EXPECT_EQ(data.sender, QStringLiteral("p1"));
    EXPECT_TRUE(parentEvents.isEmpty()) << "a sender does not receive its own message";

    // A microphone track reaches the other side as TrackPublished and adds an audio track to that
    // participant's record.
    EXPECT_TRUE(fakes::run(teacher->setMicrophone(true)).ok());
    ASSERT_EQ(parentEvents.size(), 1);
    EXPECT_EQ(parentEvents.at(0).at(0).value<RoomEvent>().kind, RoomEvent::TrackPublished);
    EXPECT_TRUE(parent->remoteParticipants().at(0).audioTrack().has_value());

    // The remaining participant sees the disconnect as its latest event, and its participant list
    // empties.
    fakes::run(parent->disconnectFromRoom());
    EXPECT_FALSE(parent->isConnected());
    const auto left = teacherEvents.last().at(0).value<RoomEvent>();
    EXPECT_EQ(left.kind, RoomEvent::ParticipantDisconnected);
    EXPECT_EQ(left.identity, QStringLiteral("p1"));
    EXPECT_TRUE(teacher->remoteParticipants().isEmpty());
}

TEST_F(RoomConnectionTest, FailuresAreValues)
{
    auto c = RoomConnection::create(maker());
    // Publishing before connecting gives a result whose error text is compared here.
    EXPECT_EQ(fakes::run(c->publish("{}", QStringLiteral("chat"))).error, QStringLiteral("not connected"));
    hub().failConnect = QStringLiteral("token rejected");
    EXPECT_EQ(fakes::run(c->connectTo(QStringLiteral("ws://room.test"), QStringLiteral("x"))).error,
              QStringLiteral("token rejected"));
    // A refused connect leaves no local participant.
    EXPECT_FALSE(c->localParticipant().has_value());

    // failConnect must be cleared before the next join, or joined() would fail as well.
    hub().failConnect.clear();
    auto ok = joined(QStringLiteral("a|甲"));
    hub().failScreenShare = QStringLiteral("no screen");
    EXPECT_EQ(fakes::run(ok->setScreenShare(true)).error, QStringLiteral("no screen"));
    hub().failPublish = QStringLiteral("channel closed");
    EXPECT_EQ(fakes::run(ok->publish("{}", QStringLiteral("hand"))).error, QStringLiteral("channel closed"));
}

// A connection released while it waits leaves the room and nothing calls back.
TEST_F(RoomConnectionTest, ReleasedWhileConnecting)
{
    // A participant already in the room watches for any trace of the abandoned join.
    auto other = joined(QStringLiteral("b|乙"));
    QSignalSpy otherEvents(other.get(), &RoomConnection::roomEvent);
    {
        auto c = RoomConnection::create(maker());
        // create has already made the client before connectTo runs, so it is the hub's last one.
        auto *client = hub().clients.last();
        // hold keeps the connect pending, so the connection and its unawaited task are destroyed
        // at the end of the block while still waiting.
        client->hold = true;
        auto task = c->connectTo(QStringLiteral("ws://room.test"), QStringLiteral("c|丙"));
        Q_UNUSED(task);
    }
    // Processing events lets any deferred cleanup run. Afterwards only the other participant's
    // client is left in the hub, and it saw no event.
    QCoreApplication::processEvents();
    EXPECT_EQ(hub().clients.size(), 1);
    EXPECT_TRUE(otherEvents.isEmpty());
}

class ClassPageRoomTest : public RoomConnectionTest {
protected:
    void SetUp() override
    {
        app_ = AppState::load(prefs_, std::make_shared<const Library>(), std::make_shared<const Phonetics>());
        session_ = std::make_unique<fakes::FakeSession>(*app_);
        client_ = fakes::scriptedLiveClient(platform_);
    }
    // Enqueues a live-status grant whose wsUrl matches the address joined() uses, so the page's
    // connect lands in the same room.
    void grant(const char *token)
    {
        HttpResponse r;
        r.status = 200;
        r.contentType = "application/json";
        r.body = QByteArray(R"({"ok":true,"wsUrl":"ws://room.test","status":"live","token":")") + token + "\"}";
        platform_.http->enqueue(r);
    }
    // An empty maker is how these tests model a program with no room-client plugin.
    std::unique_ptr<LiveClassViewModel> page(RoomClientMaker rooms)
    {
        auto vm = std::make_unique<LiveClassViewModel>(session_.get(), client_, std::move(rooms));
        vm->setArguments(QStringLiteral("c1"), QStringLiteral("睡前對話"), false, std::nullopt,
                         QStringLiteral("live"));
        return vm;
    }

    fakes::MemoryPreferenceStore prefs_;
    std::unique_ptr<AppState> app_;
    std::unique_ptr<fakes::FakeSession> session_;
    std::shared_ptr<LiveClient> client_;
};

TEST_F(ClassPageRoomTest, WithoutRoomClientThePageSaysSo)
{
    // The program's session hands out no maker while no plugin registered one.
    EXPECT_FALSE(bool(session_->roomClients()));
    auto vm = page({});
    EXPECT_FALSE(vm->liveVideoAvailable());
    // The page's wording is compared with the shared unavailable-text helper rather than with a
    // literal.
    EXPECT_EQ(vm->liveVideoText(), liveVideoUnavailableText());
    grant("secret-token");
    fakes::run(vm->enterAndWait());
    EXPECT_EQ(vm->state(), QStringLiteral("granted"));
    // A grant without a maker stops at granted and creates no room.
    EXPECT_EQ(vm->room(), nullptr);

    // The session's maker follows the platform: after enableRooms it is non-empty.
    platform_.enableRooms();
    EXPECT_TRUE(bool(session_->roomClients()));
}

TEST_F(ClassPageRoomTest, JoinsTheRoomAndFollowsWhoIsThere)
{
    auto vm = page(maker());
    EXPECT_TRUE(vm->liveVideoAvailable());
    EXPECT_TRUE(vm->liveVideoText().isEmpty());
    grant("p9|陳爸爸");
    fakes::run(vm->enterAndWait());
    EXPECT_EQ(vm->state(), QStringLiteral("joined"));
    EXPECT_EQ(vm->stateText(), QStringLiteral("已連接"));
    // Presence counts the local participant plus the remote ones: one while alone, two once
    // joined() adds another.
    EXPECT_EQ(vm->presenceText(), QStringLiteral("在線 1 人"));
    // The page passes the granted token and wsUrl to the room client unchanged.
    EXPECT_EQ(hub().clients.last()->lastToken, QStringLiteral("p9|陳爸爸"));
    EXPECT_EQ(hub().clients.last()->lastUrl, QStringLiteral("ws://room.test"));

    auto other = joined(QStringLiteral("t1|王老師"));
    EXPECT_EQ(vm->presenceText(), QStringLiteral("在線 2 人"));
    // The first hub client is the page's own, so raising an event on it reaches the page. An event
    // marked local changes the quality text, while one for another identity without that mark does
    // not.
    hub().clients.first()->raise({.kind = RoomEvent::ConnectionQualityChanged,
                                  .identity = QStringLiteral("p9"),
                                  .local = true,
                                  .quality = ConnectionQuality::Poor});
    EXPECT_EQ(vm->qualityText(), QStringLiteral("網絡一般"));
    // Another participant's quality is not this page's.
    hub().clients.first()->raise({.kind = RoomEvent::ConnectionQualityChanged,
                                  .identity = QStringLiteral("t1"),
                                  .quality = ConnectionQuality::Lost});
    EXPECT_EQ(vm->qualityText(), QStringLiteral("網絡一般"));
    fakes::run(other->disconnectFromRoom());
    EXPECT_EQ(vm->presenceText(), QStringLiteral("在線 1 人"));

    // A dropped link fails the page, puts the reason in the state text and offers retry. The room
    // is released only after the event loop runs, which is why processEvents comes before checking
    // room().
    hub().clients.first()->dropLink(QStringLiteral("timeout"));
    EXPECT_EQ(vm->state(), QStringLiteral("failed"));
    EXPECT_EQ(vm->stateText(), QStringLiteral("與課堂的連線中斷：timeout"));
    EXPECT_TRUE(vm->canRetry());
    QCoreApplication::processEvents();
    EXPECT_EQ(vm->room(), nullptr);
}

TEST_F(ClassPageRoomTest, RoomRefusalIsShownAndClosingThePageLeaves)
{
    // The hub refuses the connect, so the grant succeeds but joining fails with the hub's error in
    // the text.
    hub().failConnect = QStringLiteral("401 unauthorized");
    auto vm = page(maker());
    grant("p9|陳爸爸");
    fakes::run(vm->enterAndWait());
    EXPECT_EQ(vm->state(), QStringLiteral("failed"));
    EXPECT_EQ(vm->stateText(), QStringLiteral("連接失敗：401 unauthorized"));
    EXPECT_EQ(vm->room(), nullptr);

    hub().failConnect.clear();
    auto other = joined(QStringLiteral("t1|王老師"));
    // Entering again on the same view-model after the failure is cleared joins the room, which is
    // the retry path.
    grant("p9|陳爸爸");
    fakes::run(vm->enterAndWait());
    ASSERT_EQ(other->remoteParticipants().size(), 1);
    // Destroying the page disconnects its room, so the other participant sees it leave.
    vm.reset();
    EXPECT_TRUE(other->remoteParticipants().isEmpty());
}

} // namespace
} // namespace quorvel
