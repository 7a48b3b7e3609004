// The service as the room authority: room tokens from the media server, the
// host's commands carried out there (and only the host's), and the Janus
// requests behind them, against a stand-in for the media server's HTTP API.

#include "devserver_fixture.h"
#include "media_server.h"
#include "tokens.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::devserver::test {
namespace {

using Json = nlohmann::json;

// Records what the service asks; fails on request.
class FakeMediaServer final : public MediaServer {
public:
    std::string address() const override { return "ws://media.test:8188"; }
    // Records each admission as "admit <class> <identity> <name>", adding " host" for a host, and
    // keeps the signed entry for the test to verify. It returns "cred-<class>-<identity>" unless
    // fail is set, in which case it writes fail into error and returns nullopt.
    std::optional<std::string> admit(const RoomEntry &e, std::string &error) override
    {
        std::lock_guard lock(m);
        calls.push_back("admit " + e.classId + " " + e.identity + " " + e.name + (e.host ? " host" : ""));
        lastEntry = e.token;
        if (!fail.empty()) {
            error = fail;
            return std::nullopt;
        }
        return "cred-" + e.classId + "-" + e.identity;
    }
    MediaOutcome muteAll(const std::string &c, const std::string &except) override
    {
        return note("muteAll " + c + " except " + except);
    }
    MediaOutcome setSpeaking(const std::string &c, const std::string &i, bool allow) override
    {
        return note((allow ? "allow " : "hold ") + c + " " + i);
    }
    MediaOutcome remove(const std::string &c, const std::string &i) override { return note("remove " + c + " " + i); }
    MediaOutcome setRecording(const std::string &c, bool on) override
    {
        return note((on ? "record " : "unrecord ") + c);
    }

    // Shared by all four commands: it records the call and returns failed(fail) while fail is
    // non-empty, otherwise a default outcome.
    MediaOutcome note(std::string call)
    {
        std::lock_guard lock(m);
        calls.push_back(std::move(call));
        return fail.empty() ? MediaOutcome{} : MediaOutcome::failed(fail);
    }
    // Hands back and empties the record under the lock, so each check sees only the calls made
    // since the previous taken().
    std::vector<std::string> taken()
    {
        std::lock_guard lock(m);
        return std::exchange(calls, {});
    }

    // Guards calls and the other members that admit writes, since admit and note run on the
    // server's request threads while the test reads the record.
    std::mutex m;
    std::vector<std::string> calls;
    std::string fail;
    std::string lastEntry;
};

class RoomAuthorityTest : public ServerTest {
protected:
    // The server gets the same shared object the test holds, so every call it makes shows up in
    // media_.
    void configure(ServerOptions &o) override { o.mediaServer = media_; }
    Answer host(const std::string &suffix, const Json &body = Json::object())
    {
        return post("/api/v1/live/room/live-1" + suffix, hostToken_, body);
    }
    std::shared_ptr<FakeMediaServer> media_ = std::make_shared<FakeMediaServer>();
};

TEST_F(RoomAuthorityTest, TokensComeFromTheMediaServer)
{
    Answer a = post("/api/v1/live/room/live-1/token", studentToken_, Json::object());
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.json["wsUrl"], "ws://media.test:8188");
    EXPECT_EQ(a.json["token"], "cred-live-1-" + idOf(kStudent));
    EXPECT_EQ(a.json["status"], "live");
    a = post("/api/v1/live/room/live-1/host-token", hostToken_, Json::object());
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.json["token"], "cred-live-1-" + idOf(kHost));
    // The student's name is a fixed prefix plus four characters of their id, starting at index 1;
    // the host has a fixed name and the host flag.
    EXPECT_EQ(media_->taken(),
              (std::vector<std::string>{"admit live-1 " + idOf(kStudent) + " 學員 " + idOf(kStudent).substr(1, 4),
                                        "admit live-1 " + idOf(kHost) + " 主講老師 host"}));
    // The entry handed to the media server is signed and names the identity and role.
    const auto entry = server_->signer().verifyEntry(media_->lastEntry);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->identity, idOf(kHost));
    EXPECT_EQ(entry->role, "host");
    EXPECT_EQ(entry->classId, "live-1");

    // A student asking for the host's entry is refused before the media server hears of it.
    EXPECT_EQ(post("/api/v1/live/room/live-1/host-token", studentToken_, Json::object()).status, 403);
    EXPECT_TRUE(media_->taken().empty());

    // With fail set, the answer is 502, carries the media server's text and has no token member.
    media_->fail = "media server unreachable";
    a = post("/api/v1/live/room/live-1/token", studentToken_, Json::object());
    EXPECT_EQ(a.status, 502);
    EXPECT_FALSE(a.json.contains("token"));
    EXPECT_NE(a.body.find("media server unreachable"), std::string::npos);
}

TEST_F(RoomAuthorityTest, HostCommandsAreCarriedOutOnTheMediaServer)
{
    ASSERT_EQ(post("/api/v1/live/room/live-1/token", studentToken_, Json::object()).status, 200);
    // Discards the admission so the next check sees only the host commands.
    media_->taken();
    const Json student = {{"identity", idOf(kStudent)}};
    EXPECT_EQ(host("/mute-all").status, 200);
    EXPECT_EQ(host("/grant", student).status, 200);
    EXPECT_EQ(host("/revoke", student).status, 200);
    EXPECT_EQ(host("/record/start").status, 200);
    EXPECT_EQ(host("/record/stop").status, 200);
    EXPECT_EQ(host("/remove", student).status, 200);
    // The record's order matches the requests; mute-all passes the host's own identity as the one
    // left unmuted.
    EXPECT_EQ(media_->taken(),
              (std::vector<std::string>{"muteAll live-1 except " + idOf(kHost), "allow live-1 " + idOf(kStudent),
                                        "hold live-1 " + idOf(kStudent), "record live-1", "unrecord live-1",
                                        "remove live-1 " + idOf(kStudent)}));
    // A remove that succeeded on the media server also marks the participant removed in the store.
    EXPECT_TRUE(store().participant("live-1", kStudent)->removed);
}

TEST_F(RoomAuthorityTest, OnlyTheHostCommandsAndFailuresChangeNothing)
{
    ASSERT_EQ(post("/api/v1/live/room/live-1/token", studentToken_, Json::object()).status, 200);
    const std::string other = login("student-2");
    ASSERT_EQ(post("/api/v1/live/room/live-1/token", other, Json::object()).status, 200);
    media_->taken();
    const Json target = {{"identity", idOf("student-2")}};
    // Every host command sent with a student's token gets 403; the next line shows no token at all
    // gives 401.
    for (const char *suffix : {"/mute-all", "/grant", "/revoke", "/remove", "/record/start", "/record/stop"})
        EXPECT_EQ(post(std::string("/api/v1/live/room/live-1") + suffix, studentToken_, target).status, 403) << suffix;
    EXPECT_EQ(post("/api/v1/live/room/live-1/grant", std::nullopt, target).status, 401);
    // Someone never in the class, and a class that is not live.
    EXPECT_EQ(host("/grant", {{"identity", "nobody"}}).status, 404);
    // next-1 is not live, so the record command is refused with 409.
    EXPECT_EQ(post("/api/v1/live/room/next-1/record/start", hostToken_, Json::object()).status, 409);
    // None of these refusals reached the media server.
    EXPECT_TRUE(media_->taken().empty());

    media_->fail = "media server: no such room";
    Answer a = host("/grant", target);
    EXPECT_EQ(a.status, 502);
    // After a failed grant the store still says student-2 cannot speak, and after a failed remove
    // it still has student-2 in the room.
    EXPECT_FALSE(store().participant("live-1", "student-2")->canSpeak);
    EXPECT_EQ(host("/remove", target).status, 502);
    EXPECT_FALSE(store().participant("live-1", "student-2")->removed);
    EXPECT_EQ(host("/record/start").status, 502);
    media_->fail.clear();
    // Nothing was noted as started: the first real start is not "already".
    a = host("/record/start");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.json["already"], false);
}

// A stand-in for Janus's HTTP API: sessions, handles, and the plugins'
// synchronous requests, answered from a script.
class FakeJanus {
public:
    FakeJanus()
    {
        // The pattern accepts /janus, /janus/<session> and /janus/<session>/<handle>; capture 4 is
        // the handle id. Every answer echoes the request's transaction.
        server_.Post(R"(/janus(/(\d+))?(/(\d+))?)", [this](const httplib::Request &req, httplib::Response &res) {
            const Json body = Json::parse(req.body);
            Json answer = {{"transaction", body.value("transaction", "")}};
            std::lock_guard lock(m_);
            const std::string kind = body.value("janus", "");
            if (kind == "create" || kind == "attach") {
                answer["janus"] = "success";
                // Sessions and handles draw from one counter that starts at 1001, so a session id
                // never equals a handle id.
                answer["data"] = {{"id", ++nextId_}};
                if (kind == "attach")
                    plugins_[nextId_] = body.value("plugin", "");
            } else if (kind == "message") {
                // The plugin is found from the handle id in the path, which attach recorded, so
                // each logged request is filed under the plugin it was sent to.
                const std::string plugin = plugins_[std::stoull(req.matches[4].str())];
                const Json &b = body["body"];
                requests.push_back({plugin, b});
                answer["janus"] = "success";
                answer["plugindata"] = {{"plugin", plugin}, {"data", reply ? reply(plugin, b) : Json::object()}};
            } else {
                answer["janus"] = "success";
            }
            res.set_content(answer.dump(), "application/json");
        });
        // Binding before listening fixes the port that url() reports, and the wait loop keeps the
        // first request from arriving before the listener runs.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~FakeJanus()
    {
        // listen_after_bind blocks until stop(), so stop must come before join, or the destructor
        // would hang.
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/janus"; }

    // The plugin requests of the given kind, in order.
    std::vector<std::pair<std::string, Json>> of(const std::string &request)
    {
        std::lock_guard lock(m_);
        // Copies the matching requests under the lock, keeping their order, so the test reads a
        // stable list while the server thread may still append.
        std::vector<std::pair<std::string, Json>> out;
        for (const auto &r : requests)
            if (r.second.value("request", "") == request)
                out.push_back(r);
        return out;
    }

    std::vector<std::pair<std::string, Json>> requests;
    // Set by each test before any request is made; it runs under m_ on the server thread, and when
    // it is unset the plugin data is an empty object.
    std::function<Json(const std::string &plugin, const Json &body)> reply;

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex m_;
    unsigned long long nextId_ = 1000;
    std::map<unsigned long long, std::string> plugins_;
};

constexpr const char *kAdminKey = "admin-key-for-tests-7f3a";

// rec_dir at 491 shows that the class id is appended to the recordings directory given here.
std::unique_ptr<MediaServer> janusAt(const FakeJanus &j)
{
    return makeJanusMediaServer({"ws://127.0.0.2:8188", j.url(), kAdminKey, "/tmp/recordings"});
}

TEST(JanusMediaServer, AdmitMakesBothRoomsOnceAndEntersTheUser)
{
    FakeJanus janus;
    std::set<std::string> made;
    // exists answers true only after a create for the same plugin and room, so the media server
    // has to check before creating.
    janus.reply = [&](const std::string &plugin, const Json &b) -> Json {
        const std::string request = b.value("request", "");
        if (request == "exists")
            return {{"exists", made.count(plugin + b.value("room", "")) > 0}};
        if (request == "create")
            made.insert(plugin + b.value("room", ""));
        return Json::object();
    };
    auto media = janusAt(janus);
    std::string error;
    const auto first = media->admit({"live-1", "student-1", "學員 stud", false}, error);
    ASSERT_TRUE(first) << error;
    const auto again = media->admit({"live-1", "student-1", "學員 stud", false}, error);
    const auto other = media->admit({"live-1", "student-2", "學員 stud", false}, error);
    const auto elsewhere = media->admit({"next-1", "student-1", "學員 stud", false}, error);
    ASSERT_TRUE(again && other && elsewhere) << error;

    const auto creates = janus.of("create");
    // Four creates: two classes times two plugins, videoroom then textroom; the repeat admissions
    // to live-1 create nothing.
    ASSERT_EQ(creates.size(), 4u) << "one room per plugin and class";
    for (const auto &[plugin, body] : creates) {
        EXPECT_EQ(body["admin_key"], kAdminKey);
        EXPECT_FALSE(body.value("secret", "").empty());
        EXPECT_TRUE(body["allowed"].is_array());
    }
    EXPECT_EQ(creates[0].first, "janus.plugin.videoroom");
    EXPECT_EQ(creates[0].second["rec_dir"], "/tmp/recordings/live-1");
    EXPECT_EQ(creates[1].first, "janus.plugin.textroom");

    const auto c1 = decodeCredential(*first);
    const auto c2 = decodeCredential(*other);
    const auto c3 = decodeCredential(*elsewhere);
    ASSERT_TRUE(c1 && c2 && c3);
    EXPECT_EQ(c1->room, "live-1");
    EXPECT_EQ(c1->identity, "student-1");
    EXPECT_EQ(c1->name, "學員 stud");
    // One user's credential for one room repeats exactly; the pin is shared by everyone in a room
    // but differs between rooms, while the token differs per user and per room.
    EXPECT_EQ(*first, *again) << "one user's entry to one room stays the same";
    EXPECT_EQ(c1->pin, c2->pin);
    EXPECT_NE(c1->token, c2->token) << "per user";
    EXPECT_NE(c1->token, c3->token) << "per room";
    EXPECT_NE(c1->pin, c3->pin);
    // Neither the key nor the room's secret leaves the service.
    EXPECT_EQ(first->find(kAdminKey), std::string::npos);
    EXPECT_EQ(decodeCredential(*first)->pin.find(creates[0].second["secret"].get<std::string>()), std::string::npos);

    const auto allowed = janus.of("allowed");
    // Eight allowed requests are one per admission per plugin, 4 times 2, and the first adds c1's
    // token.
    ASSERT_EQ(allowed.size(), 8u);
    EXPECT_EQ(allowed[0].second["action"], "add");
    EXPECT_EQ(allowed[0].second["allowed"], Json::array({c1->token}));
}

TEST(JanusMediaServer, HostCommandsBecomeModerationKicksAndRecording)
{
    FakeJanus janus;
    janus.reply = [](const std::string &, const Json &b) -> Json {
        const std::string request = b.value("request", "");
        if (request == "exists")
            return {{"exists", true}};
        if (request == "listparticipants")
            return {{"participants",
                     {{{"id", "teacher-1"}, {"publisher", true}},
                      {{"id", "student-1"}, {"publisher", true}},
                      {{"id", "student-2"}, {"publisher", false}},
                      {{"id", "student-3"}, {"publisher", true}}}}};
        // student-3 stopped publishing meanwhile.
        if (request == "moderate" && b.value("id", "") == "student-3")
            return {{"error_code", 428}, {"error", "No such feed"}};
        return Json::object();
    };
    auto media = janusAt(janus);
    // Of the four participants, only publishers other than teacher-1 are moderated: student-1 and
    // student-3, not student-2. The 428 for student-3 still leaves the outcome ok.
    EXPECT_TRUE(media->muteAll("live-1", "teacher-1").ok());
    auto moderated = janus.of("moderate");
    ASSERT_EQ(moderated.size(), 2u);
    EXPECT_EQ(moderated[0].second["id"], "student-1");
    EXPECT_EQ(moderated[0].second["mute"], true);
    EXPECT_EQ(moderated[0].second["mid"], "0");
    EXPECT_EQ(moderated[1].second["id"], "student-3");

    EXPECT_TRUE(media->setSpeaking("live-1", "student-1", true).ok());
    EXPECT_EQ(janus.of("moderate").back().second["mute"], false);
    // The 428 No such feed answer counts as success here, since a participant who publishes
    // nothing has nothing to hold back.
    EXPECT_TRUE(media->setSpeaking("live-1", "student-3", false).ok()) << "nothing published: nothing to hold back";

    EXPECT_TRUE(media->remove("live-1", "student-1").ok());
    // Removal sends two kicks, one by id and one by username, and then takes the token off the
    // allowed list.
    const auto kicks = janus.of("kick");
    ASSERT_EQ(kicks.size(), 2u);
    EXPECT_EQ(kicks[0].second["id"], "student-1");
    EXPECT_EQ(kicks[1].second["username"], "student-1");
    EXPECT_EQ(janus.of("allowed").back().second["action"], "remove");

    EXPECT_TRUE(media->setRecording("live-1", true).ok());
    EXPECT_EQ(janus.of("enable_recording").back().second["record"], true);
    // Every request except exists and listparticipants must carry the room secret.
    for (const auto &[plugin, body] : janus.requests) {
        const std::string request = body.value("request", "");
        if (request != "exists" && request != "listparticipants") {
            EXPECT_FALSE(body.value("secret", "").empty()) << body.dump();
        }
    }
}

TEST(JanusMediaServer, FailuresNameWhatWentWrongNotTheKey)
{
    FakeJanus janus;
    janus.reply = [](const std::string &, const Json &b) -> Json {
        if (b.value("request", "") == "exists")
            return {{"exists", true}};
        return {{"error_code", 426}, {"error", "No such room (live-1)"}};
    };
    auto media = janusAt(janus);
    const MediaOutcome r = media->setRecording("live-1", true);
    // A Janus error is passed on with a "media server: " prefix in front of the plugin's own text.
    EXPECT_EQ(r.error, "media server: No such room (live-1)");

    // Nothing listens on port 1 in this test, so admission fails at the transport and reports only
    // "media server unreachable".
    auto gone = makeJanusMediaServer({"ws://127.0.0.2:8188", "http://127.0.0.1:1/janus", kAdminKey, {}});
    std::string error;
    EXPECT_FALSE(gone->admit({"live-1", "u", "n", false}, error));
    EXPECT_EQ(error, "media server unreachable");
}

TEST(JanusMediaServer, SettingsFile)
{
    const auto dir = makeTempDir();
    const auto file = mediaSettingsFile(dir);
    // A missing file gives an empty result, while a file that is present but invalid throws.
    EXPECT_FALSE(JanusSettings::load(file));
    auto write = [&](const std::string &text) { std::ofstream(file) << text; };
    write(R"({"ws_url":"ws://127.0.0.2:8188","http_url":"http://127.0.0.1:8088/janus","admin_key":"k"})");
    const auto s = JanusSettings::load(file);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->adminKey, "k");
    // The bad cases are: not JSON, no admin_key, a ws_url that is not ws, and an http_url that is
    // not http.
    for (const char *bad : {"not json", R"({"ws_url":"ws://a","http_url":"http://b"})",
                            R"({"ws_url":"http://a","http_url":"http://b","admin_key":"k"})",
                            R"({"ws_url":"ws://a","http_url":"file:///b","admin_key":"k"})"}) {
        write(bad);
        EXPECT_THROW(JanusSettings::load(file), std::runtime_error) << bad;
    }
    std::filesystem::remove_all(dir);
}

// Against a real Janus: run by janus_media_test.sh, which starts one and
// names its settings; skipped otherwise.
class JanusLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *file = std::getenv("QUORVEL_MEDIA_SETTINGS");
        if (!file || !*file)
            GTEST_SKIP() << "no media server here; janus_media_test.sh starts one";
        // The environment names a settings file that must load, because the result is dereferenced
        // without a check.
        settings_ = *JanusSettings::load(file);
        settings_.guardIntervalMs = 0;   // each test looks when it means to
        media_ = makeJanusMediaServer(settings_);
    }
    // A class id no earlier run used: the server keeps its rooms.
    static std::string freshClass()
    {
        // "c" plus the steady_clock count modulo 1e9; a count of 12345678901234 gives
        // "c678901234".
        std::string id(1, 'c');
        id += std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000000);
        return id;
    }
    JanusSettings settings_;
    std::unique_ptr<MediaServer> media_;
};

TEST_F(JanusLive, RoomsEntriesAndCommands)
{
    const std::string cls = freshClass();
    std::string error;
    const auto host = media_->admit({cls, "teacher-1", "主講老師", true}, error);
    ASSERT_TRUE(host) << error;
    const auto student = media_->admit({cls, "student-1", "學員 stud", false}, error);
    ASSERT_TRUE(student) << error;
    // Host and student in one class get the same room pin.
    EXPECT_EQ(decodeCredential(*host)->pin, decodeCredential(*student)->pin);

    // Nobody publishes yet: every command still goes through.
    EXPECT_TRUE(media_->muteAll(cls, "teacher-1").ok());
    EXPECT_TRUE(media_->setSpeaking(cls, "student-1", true).ok());
    EXPECT_TRUE(media_->setSpeaking(cls, "student-1", false).ok());
    EXPECT_TRUE(media_->setRecording(cls, true).ok());
    EXPECT_TRUE(media_->setRecording(cls, false).ok());
    EXPECT_TRUE(media_->remove(cls, "student-1").ok());
}

// Someone speaking the server's HTTP API with an entry; the answers' "janus".
class JanusCaller {
public:
    JanusCaller(const std::string &httpUrl, std::string entry) : entry_(std::move(entry))
    {
        const auto slash = httpUrl.find('/', httpUrl.find("://") + 3);
        client_ = std::make_unique<httplib::Client>(httpUrl.substr(0, slash));
        path_ = httpUrl.substr(slash);
    }
    // Every request carries a fixed transaction and, when there is one, the entry as token. A
    // transport failure gives a null Json, and a body that does not parse gives a discarded value
    // instead of throwing.
    Json call(const std::string &suffix, Json body)
    {
        body["transaction"] = "t";
        if (!entry_.empty())
            body["token"] = entry_;
        auto res = client_->Post(path_ + suffix, body.dump(), "application/json");
        return res ? Json::parse(res->body, nullptr, false) : Json();
    }
    // A session with a VideoRoom handle; false when the server refused.
    bool open()
    {
        // Keeps "/<session>" and "/<session>/<handle>" as path suffixes for the calls that follow.
        const Json s = call("", {{"janus", "create"}});
        if (s.value("janus", "") != "success")
            return false;
        session_ = std::string(1, '/');
        session_ += std::to_string(s["data"]["id"].get<unsigned long long>());
        const Json h = call(session_, {{"janus", "attach"}, {"plugin", "janus.plugin.videoroom"}});
        handle_ = session_;
        handle_ += '/';
        handle_ += std::to_string(h["data"]["id"].get<unsigned long long>());
        return true;
    }
    // id and display are passed separately from the entry, so a test can join under an identity or
    // name the entry does not carry.
    void join(const std::string &room, const std::string &pin, const std::string &id, const std::string &display)
    {
        call(handle_, {{"janus", "message"},
                       {"body", {{"request", "join"}, {"ptype", "publisher"}, {"room", room}, {"pin", pin},
                                 {"token", entry_}, {"id", id}, {"display", display}}}});
    }
    // Only a session that still exists answers the keepalive with "ack".
    bool alive() { return call(session_, {{"janus", "keepalive"}}).value("janus", "") == "ack"; }

private:
    std::unique_ptr<httplib::Client> client_;
    std::string path_, entry_, session_, handle_;
};

TEST_F(JanusLive, APublisherUnderAnotherIdentityOrNameIsPutOut)
{
    auto &media = media_;
    const TokenSigner signer(std::string(64, 'k'));
    const std::string cls = freshClass();
    auto admit = [&](const std::string &identity, const std::string &name) {
        // Each entry is signed as a student for this class; a failed admission returns an empty
        // credential so the later lines still run.
        const std::string entry = signer.issueEntry({cls, identity, name, "student", 0});
        std::string error;
        const auto credential = media->admit({cls, identity, name, false, entry}, error);
        EXPECT_TRUE(credential) << error;
        return credential ? *decodeCredential(*credential) : RoomCredential{};
    };
    const RoomCredential host = admit("p-host", "主講老師");
    const RoomCredential a = admit("p-a", "學員 aaaa");
    const RoomCredential b = admit("p-b", "學員 bbbb");
    const RoomCredential c = admit("p-c", "學員 cccc");

    // A caller with no entry, or one the server never admitted, cannot open a session.
    EXPECT_FALSE(JanusCaller(settings_.httpUrl, "").open()) << "no entry, no session";
    EXPECT_FALSE(JanusCaller(settings_.httpUrl, "made-up").open());

    JanusCaller honest(settings_.httpUrl, host.token), posing(settings_.httpUrl, a.token),
        renamed(settings_.httpUrl, b.token), own(settings_.httpUrl, c.token);
    for (JanusCaller *caller : {&honest, &posing, &renamed, &own})
        ASSERT_TRUE(caller->open());
    honest.join(cls, host.pin, host.identity, host.name);
    own.join(cls, c.pin, c.identity, c.name);
    // The pause gives the server time to register the joins before enforceEntries looks at them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // enforceEntries returns how many publishers it put out, which is none when everyone joined
    // under their entry's identity and name.
    EXPECT_EQ(media->enforceEntries(), 0) << "everyone as their entry says";

    posing.join(cls, a.pin, "p-someone", a.name);
    renamed.join(cls, b.pin, b.identity, "主講老師");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // One joined under another identity and one under another name, so exactly those two are put
    // out and their sessions end.
    EXPECT_EQ(media->enforceEntries(), 2);
    EXPECT_FALSE(posing.alive());
    EXPECT_FALSE(renamed.alive());
    EXPECT_TRUE(honest.alive());
    EXPECT_TRUE(own.alive());
    EXPECT_FALSE(JanusCaller(settings_.httpUrl, a.token).open()) << "the misused entry is taken back";
    EXPECT_TRUE(JanusCaller(settings_.httpUrl, c.token).open());

    // Removal takes the entry back too.
    EXPECT_TRUE(media->remove(cls, c.identity).ok());
    // After removal, c's entry opens no new session.
    EXPECT_FALSE(JanusCaller(settings_.httpUrl, c.token).open());
}

TEST_F(JanusLive, AWrongKeyMakesNoRoomAndIsNotRepeated)
{
    JanusSettings wrong = settings_;
    wrong.adminKey = "not-the-key-0123";
    auto media = makeJanusMediaServer(wrong);
    std::string error;
    // A wrong admin key fails the admission, and the error names the refusal but neither key.
    EXPECT_FALSE(media->admit({freshClass(), "u", "n", false}, error));
    EXPECT_NE(error.find("Unauthorized"), std::string::npos) << error;
    EXPECT_EQ(error.find(wrong.adminKey), std::string::npos);
    EXPECT_EQ(error.find(settings_.adminKey), std::string::npos);
}

} // namespace
} // namespace quorvel::devserver::test
