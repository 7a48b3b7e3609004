// The signalling client against a scripted media server: answers paired with
// their requests, errors and time-outs as values, events routed to their
// handle, and a lost socket failing what was waiting exactly once.

#include "janus_signal.h"
#include "scripted_janus.h"

#include <QJsonArray>
#include <gtest/gtest.h>
#include <optional>

using namespace quorvel::room;
using quorvel::testing::ScriptedJanus;

namespace {

// Opens a session to a scripted server and attaches one VideoRoom handle, waiting for both before
// a test begins.
struct Opened {
    ScriptedJanus server;
    JanusSignal signal;
    qint64 handle = 0;

    explicit Opened(JanusSignalOptions options = {}) : signal(options)
    {
        std::optional<QString> opened;
        signal.open(server.url(), [&](const QString &e) { opened = e; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 5000));
        // An empty error string means the session opened; "none" makes a timeout show as a
        // mismatch.
        EXPECT_EQ(opened.value_or("none"), QString());
        // The handle stays 0 until the attach answer arrives, which the wait relies on.
        signal.attach("janus.plugin.videoroom", [&](const QString &, qint64 h) { handle = h; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return handle != 0; }, 5000));
    }
};

} // namespace

TEST(JanusSignal, PairsEachAnswerWithItsRequestAfterTheAcknowledgement)
{
    Opened o;
    // The socket must be opened with the janus-protocol subprotocol.
    EXPECT_EQ(o.server.subprotocol, "janus-protocol");
    EXPECT_TRUE(o.signal.isOpen());
    EXPECT_EQ(o.handle, 7001);

    // Two requests answered in reverse order, each ack first.
    QList<QJsonObject> asked;
    // Only message requests are held here: they are acknowledged and kept, never answered, until
    // the test answers them itself.
    o.server.onRequest = [&](const QJsonObject &m) {
        if (m.value("janus") != "message")
            return false;
        o.server.ack(m);
        asked << m;
        return true;
    };
    QList<JanusReply> first, second;
    o.signal.message(o.handle, {{"request", "join"}}, {}, [&](const JanusReply &r) { first << r; });
    o.signal.message(o.handle, {{"request", "configure"}}, {{"type", "offer"}, {"sdp", "v=0"}},
                     [&](const JanusReply &r) { second << r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 2; }, 5000));
    // A short wait shows an acknowledgement alone resolves nothing.
    QTest::qWait(50);
    EXPECT_TRUE(first.isEmpty()) << "an acknowledgement is not the answer";

    for (const QJsonObject &m : asked) {
        EXPECT_EQ(m.value("session_id").toInteger(), 4001);
        EXPECT_EQ(m.value("handle_id").toInteger(), o.handle);
    }
    // An empty jsep is left out of the request rather than sent empty.
    EXPECT_FALSE(asked[0].contains("jsep"));
    EXPECT_EQ(asked[1].value("jsep").toObject().value("type"), "offer");

    // Answers go out in reverse order; each reaches its own callback because replies are paired by
    // transaction.
    o.server.pluginEvent(asked[1], {{"videoroom", "event"}, {"configured", "ok"}}, {{"type", "answer"}, {"sdp", "v=0 a"}});
    o.server.pluginEvent(asked[0], {{"videoroom", "joined"}, {"id", "u1"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.size() == 1 && second.size() == 1; }, 5000));
    EXPECT_TRUE(first[0].ok());
    EXPECT_EQ(first[0].data.value("videoroom"), "joined");
    EXPECT_EQ(second[0].data.value("configured"), "ok");
    EXPECT_EQ(second[0].jsep.value("type"), "answer");

    // A repeated answer for a finished transaction reaches nobody.
    o.server.pluginEvent(asked[0], {{"videoroom", "joined"}});
    QTest::qWait(50);
    EXPECT_EQ(first.size(), 1);
}

TEST(JanusSignal, RefusalsBecomeErrorValues)
{
    struct Case {
        const char *name;
        // Each answer is sent with the request's transaction, so it resolves that request.
        QJsonObject answer;   // sent with the request's transaction
        QString error;
        int code;
    };
    const QList<Case> cases{
        {"core error", {{"janus", "error"}, {"error", QJsonObject{{"code", 458}, {"reason", "No such session 4001"}}}},
         "No such session 4001", 458},
        {"plugin error",
         {{"janus", "success"},
          {"plugindata", QJsonObject{{"plugin", "janus.plugin.videoroom"},
                                     {"data", QJsonObject{{"videoroom", "event"}, {"error_code", 426}, {"error", "No such room (x)"}}}}}},
         "No such room (x)", 426},
        {"error without words", {{"janus", "error"}, {"error", QJsonObject{{"code", 490}}}}, "media server error 490", 490},
    };
    // One session serves all cases; the handler is replaced per case, and capturing c by reference
    // holds because the reply is awaited within the same iteration.
    Opened o;
    for (const Case &c : cases) {
        o.server.onRequest = [&](const QJsonObject &m) {
            if (m.value("janus") != "message")
                return false;
            QJsonObject a = c.answer;
            a.insert("transaction", m.value("transaction"));
            o.server.send(a);
            return true;
        };
        std::optional<JanusReply> reply;
        o.signal.message(o.handle, {{"request", "exists"}}, {}, [&](const JanusReply &r) { reply = r; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 5000)) << c.name;
        EXPECT_FALSE(reply->ok()) << c.name;
        EXPECT_EQ(reply->error, c.error) << c.name;
        EXPECT_EQ(reply->code, c.code) << c.name;
    }
}

TEST(JanusSignal, AnUnansweredRequestTimesOutOnceAndItsLateAnswerIsDropped)
{
    // Shorter options make the unanswered request end with a time-out well within the wait.
    Opened o(JanusSignalOptions{300, 15000});
    QJsonObject asked;
    o.server.onRequest = [&](const QJsonObject &m) {
        if (m.value("janus") != "message")
            return false;
        o.server.ack(m);   // acknowledged, then nothing
        asked = m;
        return true;
    };
    int calls = 0;
    JanusReply reply;
    o.signal.message(o.handle, {{"request", "join"}}, {}, [&](const JanusReply &r) {
        ++calls;
        reply = r;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 5000));
    EXPECT_EQ(reply.error, "the media server did not answer in time");
    // The late answer arrives after the time-out; the callback must not run again.
    o.server.pluginEvent(asked, {{"videoroom", "joined"}});
    QTest::qWait(100);
    EXPECT_EQ(calls, 1);
    // A request time-out fails only that request, not the session.
    EXPECT_TRUE(o.signal.isOpen()) << "one slow answer does not end the session";
}

TEST(JanusSignal, RoutesEventsToTheirHandleAndDropsWhatItCannotRead)
{
    Opened o;
    qint64 other = 0;
    // A second handle shows that each event reaches only its own handle's handler.
    o.signal.attach("janus.plugin.textroom", [&](const QString &, qint64 h) { other = h; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return other != 0; }, 5000));

    QList<JanusEvent> mine, theirs;
    o.signal.setEventHandler(o.handle, [&](const JanusEvent &e) { mine << e; });
    o.signal.setEventHandler(other, [&](const JanusEvent &e) { theirs << e; });

    // Unreadable or unknown messages first: none may stop what follows.
    for (const char *junk : {"not json", "[1,2]", "{\"janus\":5}", "{}", "{\"janus\":\"event\",\"sender\":\"7001\"}",
                             "{\"janus\":\"event\",\"sender\":99999}", "{\"janus\":\"webrtcup\",\"sender\":1.5}"})
        o.server.sendText(QString::fromUtf8(junk));
    o.server.send({{"janus", "event"},
                   {"sender", other},
                   {"plugindata", QJsonObject{{"plugin", "janus.plugin.textroom"}, {"data", QJsonObject{{"textroom", "event"}}}}},
                   {"jsep", QJsonObject{{"type", "offer"}, {"sdp", "v=0"}}}});
    o.server.send({{"janus", "webrtcup"}, {"sender", o.handle}});
    o.server.send({{"janus", "media"}, {"sender", o.handle}, {"type", "audio"}, {"receiving", true}});
    o.server.send({{"janus", "hangup"}, {"sender", o.handle}, {"reason", "DTLS alert"}});
    o.server.send({{"janus", "detached"}, {"sender", other}});
    // Three events for the VideoRoom handle and two for the TextRoom handle, each in arrival
    // order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return mine.size() == 3 && theirs.size() == 2; }, 5000));

    EXPECT_EQ(theirs[0].kind, JanusEvent::Plugin);
    EXPECT_EQ(theirs[0].data.value("textroom"), "event");
    EXPECT_EQ(theirs[0].jsep.value("type"), "offer");
    EXPECT_EQ(theirs[1].kind, JanusEvent::Detached);
    EXPECT_EQ(mine[0].kind, JanusEvent::WebrtcUp);
    EXPECT_EQ(mine[1].kind, JanusEvent::Media);
    EXPECT_TRUE(mine[1].data.value("receiving").toBool());
    EXPECT_EQ(mine[2].kind, JanusEvent::Hangup);
    EXPECT_EQ(mine[2].reason, "DTLS alert");
    EXPECT_TRUE(o.signal.isOpen());
}

TEST(JanusSignal, TheSocketClosingMidRequestFailsItOnceAndReportsTheLoss)
{
    Opened o;
    // The socket closes right after the acknowledgement, while the request still waits for its
    // answer.
    o.server.onRequest = [&](const QJsonObject &m) {
        if (m.value("janus") != "message")
            return false;
        o.server.ack(m);
        o.server.closeClients();
        return true;
    };
    int calls = 0, closed = 0;
    QString error, reason;
    o.signal.onClosed = [&](const QString &r) {
        ++closed;
        reason = r;
    };
    o.signal.message(o.handle, {{"request", "join"}}, {}, [&](const JanusReply &r) {
        ++calls;
        error = r.error;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1 && closed == 1; }, 5000));
    // The extra wait catches any second callback or second close report.
    QTest::qWait(100);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(reason, "the connection to the media server closed");
    EXPECT_FALSE(o.signal.isOpen());

    // Later requests fail at once, and do not report the loss again.
    std::optional<JanusReply> later;
    // After the loss a request fails at once without reaching the server, and onClosed is not
    // called again.
    o.signal.message(o.handle, {{"request", "join"}}, {}, [&](const JanusReply &r) { later = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.has_value(); }, 5000));
    EXPECT_FALSE(later->ok());
    EXPECT_EQ(closed, 1);
}

TEST(JanusSignal, KeepsTheSessionAliveAndNoticesWhenTheServerStopsAnswering)
{
    // Short options let at least two keepalives arrive well within the wait.
    Opened o(JanusSignalOptions{300, 100});
    ASSERT_TRUE(QTest::qWaitFor([&] { return o.server.requests("keepalive").size() >= 2; }, 5000));
    EXPECT_EQ(o.server.requests("keepalive").first().value("session_id").toInteger(), 4001);
    EXPECT_TRUE(o.signal.isOpen());
    // Answered at once on this machine: the path's round trip is known and short.
    EXPECT_GE(o.signal.roundTripMs(), 0);
    EXPECT_LT(o.signal.roundTripMs(), 1000);

    // A cut link: the socket stays open but nothing comes back.
    QString reason;
    o.signal.onClosed = [&](const QString &r) { reason = r; };
    // The socket stays open but keepalives go unanswered; the client must notice this and close
    // the session itself.
    o.server.answerKeepalives = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reason.isEmpty(); }, 5000));
    EXPECT_TRUE(reason.startsWith("the media server stopped answering"));
    EXPECT_FALSE(o.signal.isOpen());
}

TEST(JanusSignal, OpeningFailsAsAValueWhereNoServerAnswers)
{
    quint16 port = 0;
    {
        // The server is destroyed at the end of this block, so nothing listens on its port
        // afterwards.
        ScriptedJanus gone;   // a port that was just free
        port = quint16(gone.url().port());
    }
    JanusSignal signal(JanusSignalOptions{1000, 15000});
    std::optional<QString> error;
    // Opening against a port with no listener reports a non-empty error through the callback
    // instead of hanging.
    signal.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)), [&](const QString &e) { error = e; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return error.has_value(); }, 5000));
    EXPECT_FALSE(error->isEmpty());
    EXPECT_FALSE(signal.isOpen());
}
