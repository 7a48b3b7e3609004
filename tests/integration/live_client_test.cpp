// The live-class requests against the reference service, through the
// program's own Qt HTTP client: what goes out (method, address, headers,
// body, time-out) and how each answer, normal or bent by a fault rule,
// becomes a result.

#include "devserver/devserver_fixture.h"
#include "fakes/fakes.h"
#include "live/live_client.h"
#include "platform/qt_http_client.h"

#include <QTest>
#include <gtest/gtest.h>

// Readable failures: texts print as text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace quorvel {
namespace {

namespace ds = devserver;
using namespace std::chrono_literals;

// Passes every request on to the real client and keeps both sides.
class RecordingHttp final : public HttpClient {
public:
    // Keeps shared ownership of the wrapped client, so the real client lives at least as long as
    // this recorder holds it.
    explicit RecordingHttp(std::shared_ptr<HttpClient> inner) : m_inner(std::move(inner)) {}

    // Records the request before awaiting and appends an empty response in the same slot, so
    // `requests[i]` and `responses[i]` always describe the same exchange. This holds even when
    // several sends overlap. Until the inner client answers, that slot holds a default
    // `HttpResponse`, and `answered` has not yet counted it.
    QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        // A local owning copy of the inner client, held for the whole await inside the coroutine
        // frame.
        const auto inner = m_inner;
        // The index is taken before appending. After the suspension the answer is written back to
        // this slot, not to the end of the list, because other sends may have appended in the
        // meantime.
        const qsizetype i = requests.size();
        requests.append(request);
        responses.append(HttpResponse{});
        // The recorded copy was made above, so moving the request into the inner client leaves the
        // record intact.
        HttpResponse res = co_await inner->send(std::move(request));
        responses[i] = res;
        // Counts only finished exchanges. The fire-and-forget chat test polls this because it has
        // no task to await.
        ++answered;
        co_return res;
    }

    // Matches header names case-insensitively and returns the first match. If no header matches,
    // it returns the `<absent>` marker, so a test can tell "not sent" apart from "sent with an
    // empty value".
    QByteArray header(qsizetype i, const QByteArray &name) const
    {
        for (const auto &[n, v] : requests.at(i).headers)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        // The marker text cannot be a real header value, so assertions such as `header(0,
        // "Content-Type") == "<absent>"` prove the header was left out.
        return QByteArray("<absent>");
    }

    // Public so tests can read and clear the record directly between rounds.
    QList<HttpRequest> requests;
    QList<HttpResponse> responses;
    // Incremented only after the inner send returns, so it can lag behind `requests.size()` while
    // a request is in flight.
    int answered = 0;

private:
    std::shared_ptr<HttpClient> m_inner;
};

// Runs `LiveClient` against the running test server from the base fixture, which supplies `port_`,
// the two tokens, `store()` and the seeding helpers. Each test gets a fresh recorder wrapping a
// real `QtHttpClient`, so tests check both what went on the wire and what came back.
class LiveAgainstServer : public ds::test::ServerTest {
protected:
    void SetUp() override
    {
        // The base setup must run first, because `port_` and `studentToken_` used below come from
        // it.
        ServerTest::SetUp();
        http_ = std::make_shared<RecordingHttp>(std::make_shared<QtHttpClient>());
        // Every test starts as the student; `asHost()` or a direct assignment switches the login.
        token_ = QString::fromStdString(studentToken_);
    }

    void TearDown() override
    {
        // The client's kept-alive connections go first, or the server's
        // workers wait them out.
        http_.reset();
        // Runs only after the HTTP client above has been released.
        ServerTest::TearDown();
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    // Rebuilds the path plus any query as sent, e.g. `/api/v1/live/room/live-1/chat?limit=50`.
    // Scheme, host and port are left out, so assertions do not depend on the port.
    QString path(qsizetype i) const
    {
        const QUrl url = http_->requests.at(i).url;
        return url.path() + (url.hasQuery() ? QStringLiteral("?") + url.query() : QString());
    }

    // A client whose login token is whatever `token_` holds at request time.
    LiveClient client(LiveClient::Timeouts timeouts = {})
    {
        // The access lambda captures `this` and reads `token_` on every request, so reassigning
        // `token_` after the client is built changes the login of later calls. Several tests rely
        // on this to switch between student and host with one client. With default timeouts, the
        // requests below show 15000 ms for rooms, tokens and control, 8000 ms for chat, 10000 ms
        // for history and 5000 ms for leave.
        return LiveClient({http_, [this] { return LiveAccess{base(), token_}; }, QTimeZone::utc(), timeouts});
    }

    // The exact header value expected for a token. An empty token gives `Bearer ` with the
    // trailing space.
    static QByteArray bearerOf(const std::string &token) { return QByteArray::fromStdString("Bearer " + token); }

    void asHost() { token_ = QString::fromStdString(hostToken_); }

    // Builds one fault rule for a method and path; the path may use `*` for the class-id segment,
    // as the token and chat tests do. The caller's lambda then sets what gets bent: status, body,
    // a member set or dropped, a cut connection, a delay, or a missing length.
    static ds::FaultRule fault(const char *method, const char *path, std::function<void(ds::FaultRule &)> change)
    {
        ds::FaultRule f;
        f.method = method;
        f.path = path;
        change(f);
        return f;
    }

    // Clears earlier rules first, so each case in a table is tested with exactly one fault active.
    void only(const ds::FaultRule &f)
    {
        store().clearFaults();
        store().addFault(f);
    }

    std::shared_ptr<RecordingHttp> http_;
    // Optional so tests can tell "no token at all" apart from "an empty token"; both are
    // exercised.
    std::optional<QString> token_;
};

// Seeds one extra scheduled class and checks that the list keeps the service's order rather than
// being re-sorted. It also checks that non-ASCII titles survive decoding and that recording
// addresses are absolute under the test port.
TEST_F(LiveAgainstServer, RoomListComesInTheServiceOrderWithChineseTitles)
{
    // The start time is 7200000 ms, two hours ahead of now, in ISO UTC form, with status
    // `scheduled`.
    saveClass({"zh-1", "親子溝通：先聽再說", ds::isoUtc(ds::nowMs() + 7200000, false), "scheduled", "", "", false});
    const auto c = client();
    const RoomListResult r = fakes::run(c.fetchRooms());

    ASSERT_EQ(r.kind, RoomListResult::Rooms) << r.error.toStdString();
    // Four rooms in all, with the newly saved class third in the service's order.
    ASSERT_EQ(r.rooms.size(), 4u);
    EXPECT_EQ(r.rooms[0]["class_id"], "live-1");
    EXPECT_EQ(r.rooms[1]["class_id"], "next-1");
    EXPECT_EQ(r.rooms[2]["class_id"], "zh-1");
    EXPECT_EQ(QString::fromStdString(r.rooms[2]["title"].get<std::string>()), QStringLiteral("親子溝通：先聽再說"));
    EXPECT_EQ(r.rooms[3]["recording_url"], "http://127.0.0.1:" + std::to_string(port_) + "/recordings/r.mp3");

    ASSERT_EQ(http_->requests.size(), 1);
    EXPECT_EQ(http_->requests[0].method, "GET");
    EXPECT_EQ(path(0), QStringLiteral("/api/v1/live/rooms"));
    EXPECT_EQ(http_->header(0, "Authorization"), bearerOf(studentToken_));
    // A plain GET sends no content type and no body.
    EXPECT_EQ(http_->header(0, "Content-Type"), "<absent>");
    EXPECT_TRUE(http_->requests[0].body.isEmpty());
    EXPECT_EQ(http_->requests[0].timeout, 15000ms);
    // The content type reported is the server's own header, read back through the recorder.
    EXPECT_EQ(http_->responses[0].contentType, "application/json; charset=utf-8");
}

// Each row bends the room-list answer one way. The table separates `Refused` (the service answered
// but `ok` is not a true boolean, including a string `"true"`) from `Failed` (the answer is
// unreadable or the transport failed). Messages are compared as prefixes because the
// cut-connection text carries a variable tail.
TEST_F(LiveAgainstServer, RoomListRefusalsAndFailures)
{
    const struct {
        const char *what;
        ds::FaultRule fault;
        RoomListResult::Kind kind;
        QString message;   // prefix of the text shown
    } cases[] = {
        {"500 with ok false", fault("GET", "/api/v1/live/rooms", [](auto &f) { f.status = 500; }),
         RoomListResult::Refused, QStringLiteral("加載失敗")},
        {"ok missing", fault("GET", "/api/v1/live/rooms", [](auto &f) { f.dropMember = "ok"; }),
         RoomListResult::Refused, QStringLiteral("加載失敗")},
        {"ok as text", fault("GET", "/api/v1/live/rooms", [](auto &f) { f.setMember = "ok", f.setValue = "\"true\""; }),
         RoomListResult::Refused, QStringLiteral("加載失敗")},
        {"200 not JSON", fault("GET", "/api/v1/live/rooms", [](auto &f) { f.body = "<html>busy</html>"; }),
         RoomListResult::Failed, QStringLiteral("網絡錯誤：回應不是有效的 JSON")},
        {"a JSON array", fault("GET", "/api/v1/live/rooms", [](auto &f) { f.body = "[{\"ok\":true}]"; }),
         RoomListResult::Failed, QStringLiteral("網絡錯誤：回應不是 JSON 物件")},
        {"rooms not an array", fault("GET", "/api/v1/live/rooms", [](auto &f) { f.setMember = "rooms", f.setValue = "{}"; }),
         RoomListResult::Failed, QStringLiteral("網絡錯誤：回應中的「rooms」不是陣列")},
        {"rooms missing", fault("GET", "/api/v1/live/rooms", [](auto &f) { f.dropMember = "rooms"; }),
         RoomListResult::Failed, QStringLiteral("網絡錯誤：回應中的「rooms」不是陣列")},
        {"connection cut", fault("GET", "/api/v1/live/rooms", [](auto &f) { f.cut = true; }),
         RoomListResult::Failed, QStringLiteral("網絡錯誤：")},
        {"too slow", fault("GET", "/api/v1/live/rooms", [](auto &f) { f.delayMs = 1200; }),
         RoomListResult::Failed, QStringLiteral("網絡錯誤：請求超時")},
    };
    // A 400 ms rooms timeout makes the 1200 ms delay case time out quickly instead of waiting out
    // the 15 s default.
    LiveClient::Timeouts t;
    t.rooms = 400ms;
    const auto c = client(t);
    for (const auto &k : cases) {
        only(k.fault);
        const RoomListResult r = fakes::run(c.fetchRooms());
        EXPECT_EQ(r.kind, k.kind) << k.what;
        EXPECT_TRUE(r.message().startsWith(k.message)) << k.what << ": " << r.message().toStdString();
        // No failure case leaves partial rooms behind in the result.
        EXPECT_TRUE(r.rooms.empty()) << k.what;
    }
    // The chunked body without a length is still a whole answer.
    only(fault("GET", "/api/v1/live/rooms", [](auto &f) { f.noLength = true; }));
    // A body with no length header, sent until the connection closes, must still parse as a full
    // room list.
    EXPECT_EQ(fakes::run(c.fetchRooms()).kind, RoomListResult::Rooms);
}

// With no token or an empty one, the client still sends `Bearer `. The server answers 401 to all
// three requests, and each call turns that into its own refusal form.
TEST_F(LiveAgainstServer, WithoutATokenTheBearerFormStillGoesOut)
{
    // First round with `nullopt`, second with an empty string.
    for (const std::optional<QString> &token : {std::optional<QString>(), std::optional<QString>(QString())}) {
        token_ = token;
        // Both lists are cleared so indexes 0 to 2 below refer to this round's three requests.
        http_->requests.clear();
        http_->responses.clear();
        const auto c = client();
        EXPECT_EQ(fakes::run(c.fetchRooms()).kind, RoomListResult::Refused);
        const RoomTokenResult t = fakes::run(c.fetchRoomToken(QStringLiteral("next-1"), false));
        EXPECT_EQ(t.kind, RoomTokenResult::Refused);
        EXPECT_EQ(t.message(), QStringLiteral("無法進入課堂（401）"));
        const ControlResult s = fakes::run(c.startClass(QStringLiteral("next-1")));
        EXPECT_FALSE(s.ok());
        EXPECT_EQ(s.error, QStringLiteral("操作失敗（401）"));

        ASSERT_EQ(http_->requests.size(), 3);
        for (qsizetype i = 0; i < 3; ++i) {
            EXPECT_EQ(http_->header(i, "Authorization"), "Bearer ") << i;
            EXPECT_EQ(http_->responses[i].status, 401) << i;
        }
    }
}

// A student token for `next-1` carries the token, the media address and the class status. The
// token request is a POST with no body and no content type. The server also records the
// participant with the role it granted.
TEST_F(LiveAgainstServer, RoomTokensForStudentAndHost)
{
    const auto c = client();
    const RoomTokenResult student = fakes::run(c.fetchRoomToken(QStringLiteral("next-1"), false));
    ASSERT_EQ(student.kind, RoomTokenResult::Granted) << student.error.toStdString();
    EXPECT_FALSE(student.token.isEmpty());
    EXPECT_EQ(student.wsUrl, QStringLiteral("ws://127.0.0.1:7880"));
    EXPECT_EQ(student.status, std::optional<QString>(QStringLiteral("scheduled")));
    EXPECT_EQ(http_->requests[0].method, "POST");
    EXPECT_EQ(path(0), QStringLiteral("/api/v1/live/room/next-1/token"));
    EXPECT_EQ(http_->header(0, "Authorization"), bearerOf(studentToken_));
    EXPECT_EQ(http_->header(0, "Content-Type"), "<absent>");
    EXPECT_TRUE(http_->requests[0].body.isEmpty());
    EXPECT_EQ(http_->requests[0].timeout, 15000ms);
    // Checked only after the grant; the store holds the participant the server just registered.
    ASSERT_TRUE(store().participant("next-1", kStudent));
    EXPECT_EQ(store().participant("next-1", kStudent)->role, "student");

    // Only the class's teacher gets a host token.
    const RoomTokenResult notHost = fakes::run(c.fetchRoomToken(QStringLiteral("live-1"), true));
    // The student asking for a host token gets 403, shown with that code.
    EXPECT_EQ(notHost.kind, RoomTokenResult::Refused);
    EXPECT_EQ(notHost.message(), QStringLiteral("無法進入課堂（403）"));
    // Asking for a host token changes the last path segment to `host-token`.
    EXPECT_EQ(path(1), QStringLiteral("/api/v1/live/room/live-1/host-token"));

    // The same client now sends the host token, because `token_` is read at request time.
    asHost();
    const RoomTokenResult host = fakes::run(c.fetchRoomToken(QStringLiteral("live-1"), true));
    ASSERT_EQ(host.kind, RoomTokenResult::Granted);
    EXPECT_EQ(host.status, std::optional<QString>(QStringLiteral("live")));
    EXPECT_EQ(store().participant("live-1", kHost)->role, "host");

    // An ended class, and one the service does not know.
    const RoomTokenResult ended = fakes::run(c.fetchRoomToken(QStringLiteral("done-1"), false));
    // An ended class gets the fixed ended text, not a message with a status code.
    EXPECT_EQ(ended.kind, RoomTokenResult::Ended);
    EXPECT_EQ(ended.message(), QStringLiteral("本場直播已結束。"));
    const RoomTokenResult unknown = fakes::run(c.fetchRoomToken(QStringLiteral("nope"), false));
    // An unknown id is refused with 404 in the message.
    EXPECT_EQ(unknown.message(), QStringLiteral("無法進入課堂（404）"));
}

// Fault rows for the token request show the order of checks. The answer must parse as JSON first:
// a non-JSON 410 is `Failed` with `HTTP 410`, not `Ended`. Next, a 410 or a status of `"ended"`
// gives `Ended`, even on an otherwise granted answer. Then a missing or false `ok`, or a non-200
// code, gives `Refused` with that code. Last, a granted answer with a wrong field shape gives
// `Failed`.
TEST_F(LiveAgainstServer, RoomTokenAnswersBentByFaults)
{
    const char *tokenPath = "/api/v1/live/room/*/token";
    const struct {
        const char *what;
        ds::FaultRule fault;
        RoomTokenResult::Kind kind;
        QString message;
    } cases[] = {
        {"410", fault("POST", tokenPath, [](auto &f) { f.status = 410; }), RoomTokenResult::Ended,
         QStringLiteral("本場直播已結束。")},
        // The ended test comes before the grant.
        {"granted but ended", fault("POST", tokenPath, [](auto &f) { f.setMember = "status", f.setValue = "\"ended\""; }),
         RoomTokenResult::Ended, QStringLiteral("本場直播已結束。")},
        {"ok false", fault("POST", tokenPath, [](auto &f) { f.setMember = "ok", f.setValue = "false"; }),
         RoomTokenResult::Refused, QStringLiteral("無法進入課堂（200）")},
        {"ok missing", fault("POST", tokenPath, [](auto &f) { f.dropMember = "ok"; }), RoomTokenResult::Refused,
         QStringLiteral("無法進入課堂（200）")},
        {"500", fault("POST", tokenPath, [](auto &f) { f.status = 500; }), RoomTokenResult::Refused,
         QStringLiteral("無法進入課堂（500）")},
        {"token a number", fault("POST", tokenPath, [](auto &f) { f.setMember = "token", f.setValue = "7"; }),
         RoomTokenResult::Failed, QStringLiteral("連接失敗：回應缺少「token」或「wsUrl」")},
        {"wsUrl missing", fault("POST", tokenPath, [](auto &f) { f.dropMember = "wsUrl"; }),
         RoomTokenResult::Failed, QStringLiteral("連接失敗：回應缺少「token」或「wsUrl」")},
        {"status a number", fault("POST", tokenPath, [](auto &f) { f.setMember = "status", f.setValue = "3"; }),
         RoomTokenResult::Failed, QStringLiteral("連接失敗：回應中的「status」不是文字")},
        {"not JSON", fault("POST", tokenPath, [](auto &f) { f.body = "Service Unavailable"; }),
         RoomTokenResult::Failed, QStringLiteral("連接失敗：回應不是有效的 JSON（HTTP 200）")},
        {"410 not JSON", fault("POST", tokenPath, [](auto &f) { f.status = 410, f.body = "gone"; }),
         RoomTokenResult::Failed, QStringLiteral("連接失敗：回應不是有效的 JSON（HTTP 410）")},
        {"too slow", fault("POST", tokenPath, [](auto &f) { f.delayMs = 1200; }), RoomTokenResult::Failed,
         QStringLiteral("連接失敗：請求超時")},
    };
    LiveClient::Timeouts t;
    // A short token timeout so the 1200 ms delay case fails as a timeout within the test.
    t.token = 400ms;
    const auto c = client(t);
    for (const auto &k : cases) {
        only(k.fault);
        const RoomTokenResult r = fakes::run(c.fetchRoomToken(QStringLiteral("next-1"), false));
        EXPECT_EQ(r.kind, k.kind) << k.what;
        // Token messages are compared whole, unlike the room-list prefixes.
        EXPECT_EQ(r.message(), k.message) << k.what;
    }
    // A granted answer whose status is null adopts nothing.
    only(fault("POST", tokenPath, [](auto &f) { f.setMember = "status", f.setValue = "null"; }));
    const RoomTokenResult noStatus = fakes::run(c.fetchRoomToken(QStringLiteral("next-1"), false));
    EXPECT_EQ(noStatus.kind, RoomTokenResult::Granted);
    // The status stays empty rather than holding a null or empty string.
    EXPECT_FALSE(noStatus.status);
}

// The host drives one class through its whole life. After each call, the server store is checked
// for the state change, and the request list is checked at the end against the expected call
// order.
TEST_F(LiveAgainstServer, TheHostRunsAClass)
{
    asHost();
    const auto c = client();
    const QString id = QStringLiteral("next-1");

    // The student has been in the room, so the host can act on them.
    store().join("next-1", kStudent, "student", ds::isoUtc(ds::nowMs()));

    // Starting moves the stored class status to `live`.
    EXPECT_TRUE(fakes::run(c.startClass(id)).ok());
    EXPECT_EQ(store().classById("next-1")->status, "live");
    const ControlResult rec = fakes::run(c.startRecording(id));
    ASSERT_TRUE(rec.ok());
    // The first recording start reports `already` false and the repeat reports true; both count as
    // success.
    EXPECT_EQ((*rec.answer)["already"], false);
    const ControlResult again = fakes::run(c.startRecording(id));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ((*again.answer)["already"], true);
    EXPECT_TRUE(store().classById("next-1")->recording);
    EXPECT_TRUE(fakes::run(c.stopRecording(id)).ok());
    EXPECT_FALSE(store().classById("next-1")->recording);
    EXPECT_TRUE(fakes::run(c.muteAll(id)).ok());
    // The room knows the student by its room identity.
    const QString student = QString::fromStdString(idOf(kStudent));
    // Grant, revoke and remove are addressed by the room identity from `idOf`, not by the login
    // token.
    EXPECT_TRUE(fakes::run(c.grant(id, student)).ok());
    EXPECT_TRUE(store().participant("next-1", kStudent)->canSpeak);
    EXPECT_TRUE(fakes::run(c.revoke(id, student)).ok());
    EXPECT_FALSE(store().participant("next-1", kStudent)->canSpeak);
    EXPECT_TRUE(fakes::run(c.remove(id, student)).ok());
    EXPECT_TRUE(store().participant("next-1", kStudent)->removed);
    // Someone who never came: the service says so, and it is shown as a refusal.
    EXPECT_EQ(fakes::run(c.grant(id, QStringLiteral("ghost"))).error, QStringLiteral("操作失敗（404）"));
    // After `endClass`, the next control call on the class gets the ended text instead of a
    // success.
    EXPECT_TRUE(fakes::run(c.endClass(id)).ok());
    EXPECT_EQ(store().classById("next-1")->status, "ended");
    EXPECT_EQ(fakes::run(c.muteAll(id)).error, QStringLiteral("本場直播已結束。"));

    // Eleven requests in call order, including the failed grant for `ghost` and the final
    // `mute-all` after the end.
    const QStringList paths = {"start", "record/start", "record/start", "record/stop", "mute-all", "grant",
                               "revoke", "remove", "grant", "end", "mute-all"};
    ASSERT_EQ(http_->requests.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const HttpRequest &r = http_->requests[i];
        EXPECT_EQ(r.method, "POST") << i;
        EXPECT_EQ(path(i), QStringLiteral("/api/v1/live/room/next-1/") + paths[i]) << i;
        EXPECT_EQ(http_->header(i, "Authorization"), bearerOf(hostToken_)) << i;
        // Control requests always carry a JSON content type, even the ones with an empty body.
        EXPECT_EQ(http_->header(i, "Content-Type"), "application/json") << i;
        EXPECT_EQ(r.timeout, 15000ms) << i;
        // Only the three per-person actions send a body, and it must hold a string `identity`.
        const bool withIdentity = paths[i] == "grant" || paths[i] == "revoke" || paths[i] == "remove";
        if (withIdentity)
            EXPECT_EQ(nlohmann::json::parse(r.body.toStdString())["identity"].is_string(), true) << i;
        else
            EXPECT_TRUE(r.body.isEmpty()) << i;
    }
    // The first grant, at index 5, sends exactly the compact JSON object with the student's room
    // identity.
    EXPECT_EQ(http_->requests[5].body, QByteArray::fromStdString(nlohmann::json{{"identity", idOf(kStudent)}}.dump()));
}

// Control answers bent by faults. Here `ok` is judged before any ended status: `ok` false gives a
// 200 refusal, 410 gives the ended text, and non-JSON or non-object bodies keep the HTTP code in
// the error.
TEST_F(LiveAgainstServer, ClassControlRefusalsAndFailures)
{
    const char *startPath = "/api/v1/live/room/*/start";
    const struct {
        const char *what;
        ds::FaultRule fault;
        QString error;
    } cases[] = {
        {"ok false", fault("POST", startPath, [](auto &f) { f.setMember = "ok", f.setValue = "false"; }),
         QStringLiteral("操作失敗（200）")},
        {"410", fault("POST", startPath, [](auto &f) { f.status = 410; }), QStringLiteral("本場直播已結束。")},
        {"503", fault("POST", startPath, [](auto &f) { f.status = 503; }), QStringLiteral("操作失敗（503）")},
        {"not JSON", fault("POST", startPath, [](auto &f) { f.body = "<p>oops</p>"; }),
         QStringLiteral("網絡錯誤：回應不是有效的 JSON（HTTP 200）")},
        {"array", fault("POST", startPath, [](auto &f) { f.body = "[]"; }),
         QStringLiteral("網絡錯誤：回應不是 JSON 物件（HTTP 200）")},
        {"too slow", fault("POST", startPath, [](auto &f) { f.delayMs = 1200; }), QStringLiteral("網絡錯誤：請求超時")},
    };
    asHost();
    LiveClient::Timeouts t;
    // A 400 ms control timeout so the delay case ends quickly.
    t.control = 400ms;
    const auto c = client(t);
    for (const auto &k : cases) {
        only(k.fault);
        const ControlResult r = fakes::run(c.startClass(QStringLiteral("next-1")));
        EXPECT_FALSE(r.ok()) << k.what;
        EXPECT_EQ(r.error, k.error) << k.what;
    }
    // A success that also says "ended" is still a success: the grant test comes first here.
    only(fault("POST", startPath, [](auto &f) { f.setMember = "status", f.setValue = "\"ended\""; }));
    // Unlike the token request, a successful control answer carrying status `"ended"` still
    // reports success.
    EXPECT_TRUE(fakes::run(c.startClass(QStringLiteral("next-1"))).ok());

    // A student may not run the class.
    store().clearFaults();
    // Switches back to the student mid-test; the existing client picks it up on the next request.
    token_ = QString::fromStdString(studentToken_);
    // A student ending a class gets 403 in the error text.
    EXPECT_EQ(fakes::run(c.endClass(QStringLiteral("live-1"))).error, QStringLiteral("操作失敗（403）"));
}

// Chat, history and leave take an explicit `LiveAccess` copy per call instead of the client's
// access lambda. This test checks their wire form and results.
TEST_F(LiveAgainstServer, ChatRelayHistoryAndLeaveUseTheCopiedLogin)
{
    const auto c = client();
    // The copy is fixed now, so later changes to `token_` would not affect these calls.
    const LiveAccess copy{base(), token_};
    const QString id = QStringLiteral("live-1");

    // Sent and forgotten: the caller drops the task, the message still arrives.
    (void)c.sendChat(copy, id, QStringLiteral("老師好"));
    // The dropped chat task is never awaited. `qWaitFor` spins the event loop for up to 5000 ms
    // until the recorder counts one finished exchange.
    ASSERT_TRUE(QTest::qWaitFor([&] { return http_->answered == 1; }, 5000));
    EXPECT_EQ(http_->responses[0].status, 200);
    EXPECT_EQ(path(0), QStringLiteral("/api/v1/live/room/live-1/chat"));
    EXPECT_EQ(http_->header(0, "Content-Type"), "application/json");
    EXPECT_EQ(http_->header(0, "Authorization"), bearerOf(studentToken_));
    // The body is the compact JSON object with the text left unescaped.
    EXPECT_EQ(QString::fromUtf8(http_->requests[0].body), QStringLiteral(R"({"text":"老師好"})"));
    // Chat uses an 8000 ms timeout, shorter than the 15000 ms used for control.
    EXPECT_EQ(http_->requests[0].timeout, 8000ms);

    const auto history = fakes::run(c.fetchChatHistory(copy, id));
    ASSERT_TRUE(history);
    ASSERT_EQ(history->size(), 1);
    EXPECT_EQ(history->at(0).text, QStringLiteral("老師好"));
    // The service builds the sender name from four characters of the student's identity, starting
    // at index 1.
    EXPECT_EQ(history->at(0).senderName, QString::fromStdString("學員 " + idOf(kStudent).substr(1, 4)));
    // The parsed time must fall within one minute of now, which shows the server's ISO time was
    // read as milliseconds.
    EXPECT_NEAR(double(history->at(0).createdAtMs), double(ds::nowMs()), 60000.0);
    EXPECT_EQ(http_->requests[1].method, "GET");
    // History asks for at most 50 messages through the query.
    EXPECT_EQ(path(1), QStringLiteral("/api/v1/live/room/live-1/chat?limit=50"));
    EXPECT_EQ(http_->header(1, "Content-Type"), "<absent>");
    // History uses a 10000 ms timeout.
    EXPECT_EQ(http_->requests[1].timeout, 10000ms);

    // A successful leave report returns true.
    EXPECT_TRUE(fakes::run(c.reportLeave(copy, id, QStringLiteral("student-1"))));
    EXPECT_TRUE(fakes::run(c.reportLeave(copy, id, std::nullopt)));   // repeats are fine
    EXPECT_EQ(http_->requests[2].body, QByteArray(R"({"identity":"student-1"})"));
    // A missing identity is sent as JSON `null`, not left out.
    EXPECT_EQ(http_->requests[3].body, QByteArray(R"({"identity":null})"));
    EXPECT_EQ(http_->requests[3].timeout, 5000ms);
    EXPECT_EQ(http_->header(3, "Content-Type"), "application/json");
    EXPECT_EQ(http_->responses[2].status, 200);
    EXPECT_EQ(http_->responses[3].status, 200);
}

// A copy with no token, an empty token or an empty base address stops all three classroom calls
// before anything is sent. Each call returns false or empty, and no chat reaches the server.
TEST_F(LiveAgainstServer, WithoutACopiedLoginTheClassroomRequestsAreNotSent)
{
    const auto c = client();
    const QString id = QStringLiteral("live-1");
    const LiveAccess copies[] = {
        {base(), std::nullopt},
        {base(), QString()},
        {QString(), token_},
    };
    for (const LiveAccess &copy : copies) {
        EXPECT_FALSE(fakes::run(c.sendChat(copy, id, QStringLiteral("hi"))));
        EXPECT_FALSE(fakes::run(c.fetchChatHistory(copy, id)));
        EXPECT_FALSE(fakes::run(c.reportLeave(copy, id, QStringLiteral("student-1"))));
    }
    EXPECT_TRUE(http_->requests.isEmpty());
    // The server's recent chat for the class stays empty, so nothing was stored by another route.
    EXPECT_TRUE(store().recentChat("live-1", 50).empty());
}

// History answers bent by faults. The first table must yield no list at all: any non-200 status
// (even 201 with `ok` true), `ok` false, non-JSON, a non-array `messages`, a wrong-typed field
// inside an entry, a cut connection or a timeout. The second table is parsed leniently.
TEST_F(LiveAgainstServer, ChatHistoryAnswersBentByFaults)
{
    const char *chatPath = "/api/v1/live/room/*/chat";
    // A seeded message makes the unbent answer non-empty, so an empty result cannot come from an
    // empty room.
    store().addChat({0, "live-1", kStudent, "學員 stud", "早安", ds::isoUtc(ds::nowMs())});
    LiveClient::Timeouts t;
    t.chatHistory = 400ms;
    const auto c = client(t);
    const LiveAccess copy{base(), token_};

    const struct {
        const char *what;
        ds::FaultRule fault;
    } nothing[] = {
        {"500", fault("GET", chatPath, [](auto &f) { f.status = 500; })},
        {"201 with ok", fault("GET", chatPath, [](auto &f) { f.status = 201, f.body = R"({"ok":true,"messages":[]})"; })},
        {"ok false", fault("GET", chatPath, [](auto &f) { f.setMember = "ok", f.setValue = "false"; })},
        {"not JSON", fault("GET", chatPath, [](auto &f) { f.body = "<html/>"; })},
        {"messages an object", fault("GET", chatPath, [](auto &f) { f.setMember = "messages", f.setValue = "{}"; })},
        {"sender a number", fault("GET", chatPath, [](auto &f) {
             f.setMember = "messages", f.setValue = R"([{"sender_name":5,"text":"x"}])";
         })},
        {"text a list", fault("GET", chatPath, [](auto &f) {
             f.setMember = "messages", f.setValue = R"([{"text":["x"]}])";
         })},
        {"cut", fault("GET", chatPath, [](auto &f) { f.cut = true; })},
        {"too slow", fault("GET", chatPath, [](auto &f) { f.delayMs = 1200; })},
    };
    // Every row must give an empty optional, not an empty list.
    for (const auto &k : nothing) {
        only(k.fault);
        EXPECT_FALSE(fakes::run(c.fetchChatHistory(copy, QStringLiteral("live-1")))) << k.what;
    }

    // Lenient cases. A bare number entry is skipped. A missing or null sender takes the default
    // name. Null text becomes empty, and an unreadable or null time becomes 0. `08:00+08:00`
    // converts to `00:00` UTC on the same date, and a null list gives no messages.
    const struct {
        const char *what;
        const char *messages;
        QList<LiveChatMessage> expected;
    } some[] = {
        {"a number and a bare text", R"([3, {"text":"只有內容"}])", {{QStringLiteral("學員"), QStringLiteral("只有內容"), 0}}},
        {"nulls take defaults", R"([{"sender_name":null,"text":null,"created_at":null}])", {{QStringLiteral("學員"), {}, 0}}},
        {"unreadable time", R"([{"sender_name":"A","text":"t","created_at":"yesterday"}])", {{"A", "t", 0}}},
        {"time with offset", R"([{"sender_name":"A","text":"t","created_at":"2026-12-15T08:00:00+08:00"}])",
         {{"A", "t", QDateTime(QDate(2026, 12, 15), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch()}}},
        {"null list", "null", {}},
    };
    for (const auto &k : some) {
        // The lambda captures `k` by reference, and the rule is built and copied into the store
        // before the loop moves on.
        only(fault("GET", chatPath, [&](auto &f) { f.setMember = "messages", f.setValue = k.messages; }));
        const auto got = fakes::run(c.fetchChatHistory(copy, QStringLiteral("live-1")));
        ASSERT_TRUE(got) << k.what;
        EXPECT_EQ(*got, k.expected) << k.what;
    }
    only(fault("GET", chatPath, [](auto &f) { f.dropMember = "messages"; }));
    // With `messages` dropped, the answer is still a present but empty list, unlike the failures
    // above.
    const auto none = fakes::run(c.fetchChatHistory(copy, QStringLiteral("live-1")));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
}

// Class ids must stay a single path segment. `""`, `.` and `..` are refused locally: tokens as
// `Failed`, control as not ok, and no request is sent.
TEST_F(LiveAgainstServer, ClassIdsStayOneSegmentOfTheAddress)
{
    const auto c = client();
    // An id that would climb out of the room's address is refused before sending.
    for (const char *bad : {"", ".", ".."}) {
        EXPECT_EQ(fakes::run(c.fetchRoomToken(QString::fromLatin1(bad), false)).kind, RoomTokenResult::Failed);
        EXPECT_FALSE(fakes::run(c.startClass(QString::fromLatin1(bad))).ok());
    }
    // None of the six refused calls reached the network.
    EXPECT_TRUE(http_->requests.isEmpty());
    // Any other character is escaped, so the request still names one room.
    const RoomTokenResult r = fakes::run(c.fetchRoomToken(QStringLiteral("a/../../rooms?x"), false));
    // The escaped id names a room the server does not know, so it answers with a refusal rather
    // than reaching another endpoint.
    EXPECT_EQ(r.kind, RoomTokenResult::Refused);
    ASSERT_EQ(http_->requests.size(), 1);
    // Each `/` becomes `%2F` and `?` becomes `%3F`, so the whole id sits inside one segment before
    // `/token`.
    EXPECT_EQ(http_->requests[0].url.toString(QUrl::FullyEncoded),
              base() + QStringLiteral("/api/v1/live/room/a%2F..%2F..%2Frooms%3Fx/token"));
}

} // namespace
} // namespace quorvel
