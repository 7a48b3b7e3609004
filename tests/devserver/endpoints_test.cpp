// The service's endpoints: status codes, login checks, ended classes,
// host-only commands, chat, feedback, update offers and downloads.

#include "admin.h"
#include "devserver_fixture.h"

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

namespace quorvel::devserver::test {
namespace {

using nlohmann::json;

TEST_F(ServerTest, DeviceLoginIssuesASignedExpiringTokenAndChecksItsBody)
{
    const Answer ok = post("/api/v1/auth/device-login", std::nullopt, {{"userId", "1b4e28ba-2fa1-41d2-883f-0016d3cca427"}});
    ASSERT_EQ(ok.status, 200);
    ASSERT_TRUE(ok.json["token"].is_string());
    // The token is checked through the signer directly. Verifying at its own expiresAt second
    // fails, so a token counts as expired from that second on.
    const auto claims = server_->signer().verifyApi(ok.json["token"].get<std::string>(), nowMs() / 1000);
    ASSERT_TRUE(claims);
    EXPECT_EQ(claims->userId, "1b4e28ba-2fa1-41d2-883f-0016d3cca427");
    EXPECT_GT(claims->expiresAt, nowMs() / 1000 + 3600);
    EXPECT_FALSE(server_->signer().verifyApi(ok.json["token"].get<std::string>(), claims->expiresAt));

    // Only a JSON object with a nonempty, space-free string userId passes; a 129-character id is
    // refused. The media type is matched without regard to case or parameters, and near-miss types
    // get 415. A 70000-character body gets 413.
    const struct {
        std::string body;
        std::string type;
        int status;
    } cases[] = {
        {R"({})", "application/json", 400},
        {R"({"userId": 42})", "application/json", 400},
        {R"({"userId": ""})", "application/json", 400},
        {R"({"userId": "a b"})", "application/json", 400},
        {R"({"userId": ")" + std::string(129, 'a') + R"("})", "application/json", 400},
        {R"(["userId"])", "application/json", 400},
        {"userId=abc", "application/json", 400},
        {R"({"userId": "abc"})", "text/plain", 415},
        {R"({"userId": "abc"})", "application/jsonx", 415},
        {R"({"userId": "abc"})", "application/json-seq", 415},
        {R"({"userId": "abc"})", "application/json5", 415},
        {R"({"userId": "abc"})", "text/application/json", 415},
        {R"({"userId": "abc"})", "application/json; charset=utf-8", 200},
        {R"({"userId": "abc"})", "Application/JSON;charset=UTF-8", 200},
        {"", "application/json", 400},
        {R"({"userId": ")" + std::string(70000, 'a') + R"("})", "application/json", 413},
    };
    for (const auto &c : cases) {
        const Answer a = call("POST", "/api/v1/auth/device-login", std::nullopt, c.body, c.type);
        EXPECT_EQ(a.status, c.status) << c.body.substr(0, 40) << " as " << c.type;
        if (c.status != 200) {
            // Every refusal still answers with a JSON object whose ok is false.
            EXPECT_TRUE(a.json.is_object() && a.json["ok"] == false) << a.body;
        }
    }
}

TEST_F(ServerTest, SigningSecretIsGeneratedPrivateAndKeptAcrossRestarts)
{
    const auto file = secretFile(dir_);
    ASSERT_TRUE(std::filesystem::exists(file));
    const auto perms = std::filesystem::status(file).permissions();
    // Masking with perms::all keeps only the permission bits, so the secret file must be exactly
    // owner read and write.
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A second server on the same data accepts the first one's tokens.
    server_.reset();
    ServerOptions o;
    o.dataDir = dir_;
    o.port = 0;
    o.accessLog = false;
    // The new server reads the secret already saved in the same folder, so studentToken_, issued
    // before the restart, still verifies.
    server_ = std::make_unique<DevServer>(o);
    port_ = server_->start();
    EXPECT_EQ(call("GET", "/api/v1/live/rooms", studentToken_).status, 200);

    // A server with another secret does not.
    const auto other = makeTempDir();
    // A fresh folder has no secret yet, so this server generates its own.
    o.dataDir = other;
    // The stranger is never started; only its signer is used.
    DevServer stranger(o);
    EXPECT_FALSE(stranger.signer().verifyApi(studentToken_, nowMs() / 1000));
    std::filesystem::remove_all(other);
}

TEST_F(ServerTest, AuthenticatedEndpointsRefuseMissingForgedAndExpiredTokens)
{
    // Token claims use Unix seconds, hence the division by 1000.
    const std::int64_t now = nowMs() / 1000;
    std::string forged = studentToken_;
    // Changing the last character alters the signature part and leaves the payload as it was.
    forged.back() = forged.back() == 'A' ? 'B' : 'A';
    // A signer with a different secret issues a well-formed host token, which this server must
    // reject.
    const std::string swapped = TokenSigner("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef")
                                    .issueApi({kHost, now + 3600});
    // Another user's claims under this user's signature.
    const std::string otherUser = swapped.substr(0, swapped.find('.')) + studentToken_.substr(studentToken_.find('.'));

    // Each entry is one way a token can be wrong: absent, empty, tampered, spliced, foreign,
    // expired one second ago, a room token used as an API token, or not a token at all.
    const struct {
        const char *what;
        std::optional<std::string> token;
    } bad[] = {
        {"no header", std::nullopt},
        {"empty bearer", std::string()},
        {"forged signature", forged},
        {"payload of another user", otherUser},
        {"signed with another secret", swapped},
        {"expired", server_->signer().issueApi({kStudent, now - 1})},
        {"room token", server_->signer().issueRoom({"live-1", kStudent, "x", "student", now + 3600})},
        {"garbage", std::string("not.a.token")},
    };
    // Every authenticated endpoint is listed. None of these requests carries a body, so a 401 here
    // comes from the token check alone.
    const struct {
        const char *method;
        const char *path;
    } endpoints[] = {
        {"GET", "/api/v1/live/rooms"},
        {"POST", "/api/v1/live/room/live-1/token"},
        {"POST", "/api/v1/live/room/live-1/host-token"},
        {"POST", "/api/v1/live/room/live-1/start"},
        {"POST", "/api/v1/live/room/live-1/end"},
        {"POST", "/api/v1/live/room/live-1/record/start"},
        {"POST", "/api/v1/live/room/live-1/record/stop"},
        {"POST", "/api/v1/live/room/live-1/mute-all"},
        {"POST", "/api/v1/live/room/live-1/grant"},
        {"POST", "/api/v1/live/room/live-1/revoke"},
        {"POST", "/api/v1/live/room/live-1/remove"},
        {"POST", "/api/v1/live/room/live-1/chat"},
        {"GET", "/api/v1/live/room/live-1/chat?limit=50"},
        {"POST", "/api/v1/live/room/live-1/leave"},
    };
    // 14 endpoints times 8 bad tokens gives 112 requests, each of which must get 401.
    for (const auto &e : endpoints) {
        for (const auto &b : bad) {
            const Answer a = call(e.method, e.path, b.token);
            EXPECT_EQ(a.status, 401) << e.method << " " << e.path << " with " << b.what;
        }
    }
    // The valid token still works after all the refusals.
    EXPECT_EQ(call("GET", "/api/v1/live/rooms", studentToken_).status, 200);
    // Nothing the refused requests asked for happened.
    EXPECT_EQ(store().classById("live-1")->status, "live");
}

TEST_F(ServerTest, RoomListCarriesTheRoomMembersForTheCaller)
{
    // A class with no scheduled time and an empty host, so nobody is its host.
    saveClass({"tbd-1", "No time yet", "", "scheduled", "", "", false});
    const Answer a = call("GET", "/api/v1/live/rooms", hostToken_);
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.json["ok"], true);
    const json rooms = a.json["rooms"];
    // The three seeded classes plus tbd-1 make four.
    ASSERT_EQ(rooms.size(), 4u);
    // Running first, then upcoming by time (an unset time last), then ended.
    EXPECT_EQ(rooms[0]["class_id"], "live-1");
    EXPECT_EQ(rooms[1]["class_id"], "next-1");
    EXPECT_EQ(rooms[2]["class_id"], "tbd-1");
    EXPECT_EQ(rooms[3]["class_id"], "done-1");
    EXPECT_EQ(rooms[0]["is_host"], true);
    // tbd-1 has an empty host, so even the teacher's token shows is_host false for it.
    EXPECT_EQ(rooms[2]["is_host"], false);
    EXPECT_FALSE(rooms[2].contains("scheduled_at"));
    EXPECT_TRUE(parseIso8601(rooms[1]["scheduled_at"].get<std::string>()));
    EXPECT_EQ(rooms[3]["status"], "ended");
    // A stored recording path is relative and comes back joined to the server's base URL.
    EXPECT_EQ(rooms[3]["recording_url"], server_->baseUrl() + "/recordings/r.mp3");
    EXPECT_FALSE(rooms[0].contains("recording_url"));

    const Answer student = call("GET", "/api/v1/live/rooms", studentToken_);
    // The student hosts none of the classes.
    for (const json &r : student.json["rooms"])
        EXPECT_EQ(r["is_host"], false);
}

TEST_F(ServerTest, RoomTokensGoToTheRightPeopleAndNotIntoEndedClasses)
{
    // The room server URL is a stored setting, and each granted token answer echoes it as wsUrl.
    store().setSetting(kSettingRoomUrl, "wss://rooms.example.test:7443");
    const struct {
        const char *path;
        std::string token;
        int status;
        const char *role;   // granted role, or nullptr
    } cases[] = {
        {"/api/v1/live/room/live-1/token", studentToken_, 200, "student"},
        {"/api/v1/live/room/next-1/token", studentToken_, 200, "student"},
        {"/api/v1/live/room/live-1/host-token", hostToken_, 200, "host"},
        {"/api/v1/live/room/live-1/host-token", studentToken_, 403, nullptr},
        {"/api/v1/live/room/done-1/token", studentToken_, 410, nullptr},
        {"/api/v1/live/room/done-1/host-token", hostToken_, 410, nullptr},
        {"/api/v1/live/room/nope-1/token", studentToken_, 404, nullptr},
        {"/api/v1/live/room/bad%20id/token", studentToken_, 404, nullptr},
    };
    for (const auto &c : cases) {
        const Answer a = call("POST", c.path, c.token);
        EXPECT_EQ(a.status, c.status) << c.path << " " << a.body;
        ASSERT_TRUE(a.json.is_object()) << c.path;
        if (c.status == 410) {
            EXPECT_EQ(a.json["status"], "ended");
        }
        if (!c.role) {
            EXPECT_EQ(a.json["ok"], false);
            continue;
        }
        EXPECT_EQ(a.json["ok"], true);
        EXPECT_EQ(a.json["wsUrl"], "wss://rooms.example.test:7443");
        // The room token is checked with the same signer, and it must carry the role the endpoint
        // grants.
        const auto room = server_->signer().verifyRoom(a.json["token"].get<std::string>(), nowMs() / 1000);
        ASSERT_TRUE(room) << c.path;
        EXPECT_EQ(room->role, c.role);
        // The identity in a room token is the signer's public identity for the user, not the raw
        // user id.
        EXPECT_EQ(room->identity, idOf(std::string(c.role) == "host" ? kHost : kStudent));
        EXPECT_EQ(a.json["status"], store().classById(room->classId)->status);
    }
}

TEST_F(ServerTest, ClassControlIsForTheHostOnly)
{
    // Both students join first so that participant rows exist; student-2 is the target of grant,
    // revoke and remove.
    call("POST", "/api/v1/live/room/live-1/token", studentToken_);
    const std::string other = login("student-2");
    call("POST", "/api/v1/live/room/live-1/token", other);
    const json someone = {{"identity", idOf("student-2")}};
    const struct {
        const char *suffix;
        std::optional<json> body;
    } commands[] = {{"/start", {}},     {"/end", {}},           {"/record/start", {}}, {"/record/stop", {}},
                    {"/mute-all", {}},  {"/grant", someone},    {"/revoke", someone},  {"/remove", someone}};
    // The student sends each command, with a valid body where one is needed, and each must get
    // 403.
    for (const auto &c : commands) {
        const std::string path = std::string("/api/v1/live/room/live-1") + c.suffix;
        const Answer a = call("POST", path, studentToken_, c.body ? c.body->dump() : "");
        EXPECT_EQ(a.status, 403) << c.suffix;
        EXPECT_EQ(a.json["ok"], false) << c.suffix;
    }
    // None of the refused commands changed the class or the participant.
    const auto cls = store().classById("live-1");
    EXPECT_EQ(cls->status, "live");
    EXPECT_FALSE(cls->recording);
    EXPECT_FALSE(store().participant("live-1", "student-2")->removed);
    EXPECT_FALSE(store().participant("live-1", "student-2")->canSpeak);
}

TEST_F(ServerTest, HostRunsAClassFromStartToEnd)
{
    const std::string room = "/api/v1/live/room/next-1";
    // Sends a host command to next-1, with an empty body when none is given.
    auto host = [&](const std::string &suffix, std::optional<json> body = {}) {
        return call("POST", room + suffix, hostToken_, body ? body->dump() : "");
    };
    EXPECT_EQ(host("/record/start").status, 409);   // not running yet
    // Starting answers exactly {"ok": true} and nothing more.
    EXPECT_EQ(host("/start").json, json({{"ok", true}}));
    EXPECT_EQ(store().classById("next-1")->status, "live");

    // Starting a recording twice is allowed: the first start reports already false, and the repeat
    // reports true.
    const Answer first = host("/record/start");
    EXPECT_EQ(first.json["already"], false);
    EXPECT_EQ(host("/record/start").json["already"], true);
    EXPECT_TRUE(store().classById("next-1")->recording);
    EXPECT_EQ(host("/record/stop").status, 200);
    EXPECT_FALSE(store().classById("next-1")->recording);
    EXPECT_EQ(host("/mute-all").status, 200);

    const json student = {{"identity", idOf(kStudent)}};
    EXPECT_EQ(host("/grant", student).status, 404);   // has not joined
    ASSERT_EQ(call("POST", room + "/token", studentToken_).status, 200);
    // A missing body, a non-string identity and the host's own identity are each refused with 400.
    EXPECT_EQ(host("/grant").status, 400);
    EXPECT_EQ(host("/grant", json{{"identity", 7}}).status, 400);
    EXPECT_EQ(host("/grant", json{{"identity", idOf(kHost)}}).status, 400);
    // The room knows nobody by user id.
    EXPECT_EQ(host("/grant", json{{"identity", kStudent}}).status, 404);
    EXPECT_EQ(host("/grant", student).status, 200);
    EXPECT_TRUE(store().participant("next-1", kStudent)->canSpeak);
    EXPECT_EQ(host("/revoke", student).status, 200);
    EXPECT_FALSE(store().participant("next-1", kStudent)->canSpeak);
    // Removal bars the student from new room tokens and from chat, both with 403.
    EXPECT_EQ(host("/remove", student).status, 200);
    EXPECT_EQ(call("POST", room + "/token", studentToken_).status, 403);
    EXPECT_EQ(post(room + "/chat", studentToken_, {{"text", "hello"}}).status, 403);

    // The recording is started again so that /end must stop it, which the next checks confirm.
    EXPECT_EQ(host("/record/start").json["already"], false);
    EXPECT_EQ(host("/end").status, 200);
    EXPECT_EQ(store().classById("next-1")->status, "ended");
    EXPECT_FALSE(store().classById("next-1")->recording);
    // After the end, every host control and the host token are refused with 410 and a status of
    // ended.
    for (const char *suffix : {"/end", "/record/start", "/record/stop", "/mute-all", "/host-token"}) {
        const Answer a = host(suffix);
        EXPECT_EQ(a.status, 410) << suffix;
        EXPECT_EQ(a.json["status"], "ended") << suffix;
    }
    // An ended class can be started again from the pre-join view.
    EXPECT_EQ(host("/start").status, 200);
    EXPECT_EQ(host("/host-token").status, 200);
}

TEST_F(ServerTest, ConcurrentRecordStartsStartOneRecording)
{
    // Twelve threads post at once. Each call builds its own client, and each thread writes only
    // its own slot of answers.
    std::vector<std::thread> threads;
    std::vector<Answer> answers(12);
    for (size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&, i] { answers[i] = call("POST", "/api/v1/live/room/live-1/record/start", hostToken_); });
    for (auto &t : threads)
        t.join();
    int started = 0;
    for (const Answer &a : answers) {
        EXPECT_EQ(a.status, 200);
        // The comparison adds 1 for each answer that reports already as false.
        started += a.json["already"] == false;
    }
    EXPECT_EQ(started, 1);
}

TEST_F(ServerTest, ChatRelayAndHistory)
{
    const std::string room = "/api/v1/live/room/live-1/chat";
    // 55 student messages padded with spaces are sent, then one host message, 56 in all. The
    // newest 50 drop messages 1 to 6, so the page starts at message 7 with its spaces trimmed.
    for (int i = 1; i <= 55; ++i)
        ASSERT_EQ(post(room, studentToken_, {{"text", "  訊息 " + std::to_string(i) + " "}}).status, 200);
    ASSERT_EQ(post(room, hostToken_, {{"text", "老師的話"}}).status, 200);

    const Answer page = call("GET", room + "?limit=50", studentToken_);
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.json["ok"], true);
    const json messages = page.json["messages"];
    ASSERT_EQ(messages.size(), 50u);
    EXPECT_EQ(messages[0]["text"], "訊息 7");   // the newest 50, oldest first
    EXPECT_EQ(messages[49]["text"], "老師的話");
    // The host gets a fixed sender name; a student's name is built from the four characters after
    // the first one of their room identity.
    EXPECT_EQ(messages[49]["sender_name"], "主講老師");
    EXPECT_EQ(messages[0]["sender_name"], "學員 " + idOf(kStudent).substr(1, 4));
    EXPECT_TRUE(parseIso8601(messages[0]["created_at"].get<std::string>()));
    EXPECT_EQ(call("GET", room + "?limit=3", studentToken_).json["messages"].size(), 3u);
    // Without a limit, the history page holds 50 messages.
    EXPECT_EQ(call("GET", room, studentToken_).json["messages"].size(), 50u);

    // Text that is blank after trimming, not a string, missing or 501 characters long is refused.
    const struct {
        std::string body;
        int status;
    } refused[] = {{R"({"text": "   "})", 400},
                   {R"({"text": 5})", 400},
                   {R"({})", 400},
                   {json{{"text", std::string(501, 'x')}}.dump(), 400}};
    for (const auto &c : refused)
        EXPECT_EQ(call("POST", room, studentToken_, c.body).status, c.status) << c.body;
    // The limit must be a whole number from 1 to 50 with nothing after it.
    for (const char *q : {"?limit=0", "?limit=51", "?limit=abc", "?limit=5x"})
        EXPECT_EQ(call("GET", room + q, studentToken_).status, 400) << q;

    // An ended class refuses new chat with 410 but still serves its history; an unknown class
    // gives 404.
    EXPECT_EQ(post("/api/v1/live/room/done-1/chat", studentToken_, {{"text", "late"}}).status, 410);
    EXPECT_EQ(call("GET", "/api/v1/live/room/done-1/chat?limit=50", studentToken_).status, 200);
    EXPECT_EQ(call("GET", "/api/v1/live/room/nope-1/chat?limit=50", studentToken_).status, 404);
}

TEST_F(ServerTest, LeaveReportsAcceptRepeats)
{
    call("POST", "/api/v1/live/room/live-1/token", studentToken_);
    // Leaving twice with the same identity, or with a null identity, succeeds each time.
    for (const json &body : {json{{"identity", kStudent}}, json{{"identity", kStudent}}, json{{"identity", nullptr}}})
        EXPECT_EQ(post("/api/v1/live/room/live-1/leave", studentToken_, body).status, 200);
    EXPECT_EQ(post("/api/v1/live/room/done-1/leave", studentToken_, {{"identity", kStudent}}).status, 200);
    // A non-string identity is refused, and so is an unknown room, even though ended rooms accept
    // the report.
    EXPECT_EQ(post("/api/v1/live/room/live-1/leave", studentToken_, {{"identity", 3}}).status, 400);
    EXPECT_EQ(post("/api/v1/live/room/nope-1/leave", studentToken_, {{"identity", kStudent}}).status, 404);
}

TEST_F(ServerTest, FeedbackIsValidatedAndStoredWithTimeAndUser)
{
    // The token expired ten seconds ago.
    const std::string expired = server_->signer().issueApi({kStudent, nowMs() / 1000 - 10});
    const json good = {{"kind", "pronunciation"}, {"detail", "  「重了」讀成了 chóng  "},
                       {"stageId", "s1"},         {"sectionId", "w3"},
                       {"quote", ""}};
    // Copies the good body with one member replaced, or removed when the value is the discarded
    // marker.
    auto with = [&](const char *member, json value) {
        json b = good;
        if (value.is_discarded())
            b.erase(member);
        else
            b[member] = std::move(value);
        return b;
    };
    // A discarded JSON value serves as the marker that tells with to erase the member.
    const json drop = json(json::value_t::discarded);
    const struct {
        const char *what;
        std::optional<std::string> token;
        json body;
        int status;
    } cases[] = {
        {"with login", studentToken_, good, 201},
        {"without login (lesson audio bar)", std::nullopt, good, 201},
        {"stale login", expired, good, 401},
        {"empty bearer", std::string(), good, 401},
        {"unknown kind", std::nullopt, with("kind", "bug"), 400},
        {"kind missing", std::nullopt, with("kind", drop), 400},
        {"detail missing", std::nullopt, with("detail", drop), 400},
        {"detail not text", std::nullopt, with("detail", 1234), 400},
        {"three characters and spaces", std::nullopt, with("detail", " 錯字了 \u3000"), 400},
        {"four characters", std::nullopt, with("detail", "錯字了！"), 201},
        {"501 characters", std::nullopt, with("detail", std::string(501, 'x')), 400},
        {"500 characters", std::nullopt, with("detail", std::string(500, 'x')), 201},
        {"stageId not text", std::nullopt, with("stageId", 1), 400},
        {"only kind and detail", std::nullopt, json{{"kind", "other"}, {"detail", "多一些練習題"}}, 201},
    };
    int stored = 0;
    for (const auto &c : cases) {
        const Answer a = call("POST", "/api/v1/feedback", c.token, c.body.dump());
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body;
        EXPECT_TRUE(a.json.is_object()) << c.what;
        // Five cases expect 201, so exactly five rows must be stored.
        stored += c.status == 201;
    }
    EXPECT_EQ(store().feedbackCount(), stored);

    const auto rows = store().feedback(100);
    // Rows come newest first, so the last one is the first stored: the logged-in case, with its
    // detail trimmed.
    const FeedbackRecord &first = rows.back();   // newest first
    EXPECT_EQ(first.userId, std::optional<std::string>(kStudent));
    EXPECT_EQ(first.kind, "pronunciation");
    EXPECT_EQ(first.detail, "「重了」讀成了 chóng");
    EXPECT_EQ(first.stageId, "s1");
    EXPECT_EQ(first.sectionId, "w3");
    // The stored time must be within a minute of now.
    EXPECT_LE(std::abs(*parseIso8601(first.createdAt) - nowMs()), 60000);
    // The second row stored came from the case without a login, so it has no user id.
    EXPECT_FALSE(rows[rows.size() - 2].userId);
}

// SHA-256 of the bytes "package" and "package v2".
constexpr const char *kPackageSha256 = "bc4a71180870f7945155fbb02f4b0a2e3faa2a62d6d31b7039013055ed19869a";
constexpr const char *kPackageV2Sha256 = "94a7b5f92976fe13ad658937ca33ef5726124d06dc43c2d845cbad3f7c1a77ee";

TEST_F(ServerTest, UpdateCheckOffersOnlyANewerVersion)
{
    const std::string check = "/api/v1/update/check?platform=android&version=";
    // %2B is an encoded plus sign, so the version sent is 1.14.6+27. With no offer stored, update
    // is null.
    EXPECT_EQ(call("GET", check + "1.14.6%2B27").json, json({{"ok", true}, {"update", nullptr}}));

    // The package file is written into the updates folder so the server can hash it.
    std::ofstream(server_->options().updatesDir / "quorvel_1.15.0.apk", std::ios::binary) << "package";
    store().setUpdateOffer({"android", "1.15.0", "/downloads/updates/quorvel_1.15.0.apk", "新功能", ""});
    const struct {
        std::string query;
        int status;
        bool offered;
    } cases[] = {
        {check + "1.14.6%2B27", 200, true},
        {check + "1.14.6", 200, true},
        {check + "v1.9", 200, true},
        {check + "1.15.0", 200, false},
        {check + "1.15", 200, false},
        {check + "1.16.0", 200, false},
        {"/api/v1/update/check?platform=ios&version=1.0", 200, false},
        {"/api/v1/update/check?version=1.0", 400, false},
        {"/api/v1/update/check?platform=android", 400, false},
        {check + "abc", 400, false},
    };
    for (const auto &c : cases) {
        const Answer a = call("GET", c.query);
        EXPECT_EQ(a.status, c.status) << c.query;
        if (c.status != 200)
            continue;
        EXPECT_EQ(a.json["ok"], true);
        if (c.offered) {
            // The offer carries the hash of the package bytes.
            EXPECT_EQ(a.json["update"],
                      json({{"version", "1.15.0"},
                            {"url", "/downloads/updates/quorvel_1.15.0.apk"},
                            {"notes", "新功能"},
                            {"sha256", kPackageSha256}}))
                << c.query;
        } else {
            EXPECT_TRUE(a.json["update"].is_null()) << c.query;
        }
    }
}

TEST_F(ServerTest, TheOfferedHashIsThatOfThePackageAsServedNow)
{
    const std::string check = "/api/v1/update/check?platform=android&version=1.0";
    const auto package = server_->options().updatesDir / "quorvel_1.15.0.apk";
    // A stale hash in the data file: the served file decides.
    store().setUpdateOffer({"android", "1.15.0", "/downloads/updates/quorvel_1.15.0.apk", "", std::string(64, '0')});
    std::ofstream(package, std::ios::binary) << "package";
    EXPECT_EQ(call("GET", check).json["update"]["sha256"], kPackageSha256);
    {
        // The block closes the stream, so the new bytes are on disk before the next request.
        std::ofstream(package, std::ios::binary | std::ios::trunc) << "package v2";
    }
    // The modification time moves two seconds ahead as well, and the next check must report the
    // new hash.
    std::filesystem::last_write_time(package, std::filesystem::last_write_time(package) + std::chrono::seconds(2));
    EXPECT_EQ(call("GET", check).json["update"]["sha256"], kPackageV2Sha256);

    // No package to hash, no offer: the program could not check it.
    std::filesystem::remove(package);
    EXPECT_TRUE(call("GET", check).json["update"].is_null());

    // A package served elsewhere goes out with the hash it was set with.
    store().setUpdateOffer({"android", "1.15.0", "https://cdn.example.test/q.apk", "", kPackageSha256});
    EXPECT_EQ(call("GET", check).json["update"]["sha256"], kPackageSha256);
    // A package at another address with no hash stored is not offered.
    store().setUpdateOffer({"android", "1.15.0", "https://cdn.example.test/q.apk", "", ""});
    EXPECT_TRUE(call("GET", check).json["update"].is_null());
}

TEST_F(ServerTest, AdminUpdateSetHashesThePackage)
{
    // Prepends a fixed update set command line for version 1.15.0; argv points into args, which
    // outlives the call.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"quorvel-devserver", "--data", dir_.string(), "update", "set", "--version", "1.15.0"});
        std::vector<char *> argv;
        for (auto &s : args)
            argv.push_back(s.data());
        return runCommandLine(static_cast<int>(argv.size()), argv.data());
    };
    std::ofstream(server_->options().updatesDir / "q.apk", std::ios::binary) << "package";
    // Exit code 2 covers a missing local file, a path leaving the updates folder, a remote URL
    // without a hash or with a malformed one, and a hash that disagrees with the local file.
    EXPECT_EQ(run({"--url", "/downloads/updates/missing.apk"}), 2);
    EXPECT_EQ(run({"--url", "/downloads/updates/../signing.key"}), 2);
    EXPECT_EQ(run({"--url", "https://cdn.example.test/q.apk"}), 2);
    EXPECT_EQ(run({"--url", "https://cdn.example.test/q.apk", "--sha256", "abc"}), 2);
    EXPECT_EQ(run({"--url", "/downloads/updates/q.apk", "--sha256", kPackageV2Sha256}), 2);
    // Without --sha256, a local package is hashed, and its hash is what the store keeps.
    EXPECT_EQ(run({"--url", "/downloads/updates/q.apk"}), 0);
    EXPECT_EQ(store().updateOffer("android")->sha256, kPackageSha256);
    // A remote URL keeps the hash given on the command line.
    EXPECT_EQ(run({"--url", "https://cdn.example.test/q.apk", "--sha256", kPackageV2Sha256}), 0);
    EXPECT_EQ(store().updateOffer("android")->sha256, kPackageV2Sha256);
}

TEST_F(ServerTest, DownloadsAnswerByteRanges)
{
    // 1000 bytes cycling through a to z, so nearby slices have different contents.
    std::string content;
    for (int i = 0; i < 1000; ++i)
        content += static_cast<char>('a' + i % 26);
    std::ofstream(server_->options().recordingsDir / "r.mp3", std::ios::binary) << content;
    std::ofstream(server_->options().updatesDir / "p.apk", std::ios::binary) << content;

    const struct {
        const char *range;   // nullptr: no Range header
        int status;
        size_t first;
        size_t length;
    } cases[] = {
        {nullptr, 200, 0, 1000},
        {"bytes=0-9", 206, 0, 10},
        {"bytes=990-", 206, 990, 10},
        {"bytes=995-2000", 206, 995, 5},
        {"bytes=-10", 206, 990, 10},
        {"bytes=-5000", 206, 0, 1000},
        {"bytes=999-999", 206, 999, 1},
        {"bytes=1000-", 416, 0, 0},
        {"bytes=5000-6000", 416, 0, 0},
        {"bytes=-0", 416, 0, 0},
        {"bytes=0-1,5-6", 200, 0, 1000},   // several ranges: the whole file
    };
    for (const char *path : {"/recordings/r.mp3", "/downloads/updates/p.apk"}) {
        for (const auto &c : cases) {
            httplib::Client cli("127.0.0.1", port_);
            httplib::Headers headers;
            if (c.range)
                headers.emplace("Range", c.range);
            auto res = cli.Get(path, headers);
            const std::string what = std::string(path) + " " + (c.range ? c.range : "(none)");
            ASSERT_TRUE(res) << what;
            EXPECT_EQ(res->status, c.status) << what;
            if (c.status == 416) {
                // A 416 answer names the full size in its Content-Range.
                EXPECT_EQ(res->get_header_value("Content-Range"), "bytes */1000") << what;
                continue;
            }
            EXPECT_EQ(res->body, content.substr(c.first, c.length)) << what;
            EXPECT_EQ(res->get_header_value("Accept-Ranges"), "bytes") << what;
            // The last byte is first plus length minus 1: 995 and 5 give "bytes 995-999/1000".
            if (c.status == 206)
                EXPECT_EQ(res->get_header_value("Content-Range"),
                          "bytes " + std::to_string(c.first) + "-" + std::to_string(c.first + c.length - 1) + "/1000")
                    << what;
            else
                EXPECT_FALSE(res->has_header("Content-Range")) << what;
        }
    }
}

TEST_F(ServerTest, RequestsCanBeServedFromBytes)
{
    const std::string login = R"({"userId":"u-7"})";
    // Two requests are sent back to back in one buffer, and both answers come back in order.
    const std::string out = server_->serveBytes(
        "POST /api/v1/auth/device-login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
        "Content-Length: " + std::to_string(login.size()) + "\r\n\r\n" + login +
        "GET /api/v1/nothing HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(out.rfind("HTTP/1.1 200", 0), 0u) << out;
    EXPECT_NE(out.find("\"token\""), std::string::npos) << out;
    EXPECT_NE(out.find("HTTP/1.1 404"), std::string::npos) << out;
    // These inputs are malformed or cut short; the test only needs serveBytes to return.
    for (const std::string &garbage : {std::string(3, '\0'), std::string("GET"), std::string("POST / HTTP/1.1\r\n\r\n"),
                                      std::string("GET /recordings/../x HTTP/1.1\r\nRange: bytes=9-1\r\n\r\n")})
        server_->serveBytes(garbage);   // answers or not, but returns
}

TEST_F(ServerTest, DownloadsServeOnlyFilesInsideTheirFolders)
{
    const auto &o = server_->options();
    const std::string content(100000, 'r');
    std::ofstream(o.recordingsDir / "s1_w01.mp3", std::ios::binary) << content;
    std::ofstream(o.updatesDir / "quorvel_1.15.0.apk", std::ios::binary) << "package";
    // A hidden file, a file in a subfolder and a symlink to the signing secret all sit inside the
    // recordings folder.
    std::ofstream(o.recordingsDir / ".hidden", std::ios::binary) << "secret";
    std::filesystem::create_directories(o.recordingsDir / "sub");
    std::ofstream(o.recordingsDir / "sub" / "x.mp3", std::ios::binary) << "nested";
    std::filesystem::create_symlink(secretFile(dir_), o.recordingsDir / "key.mp3");

    const Answer rec = call("GET", "/recordings/s1_w01.mp3");
    EXPECT_EQ(rec.status, 200);
    EXPECT_EQ(rec.body, content);
    ASSERT_TRUE(rec.headers.count("Content-Type"));
    EXPECT_EQ(rec.headers.find("Content-Type")->second, "audio/mpeg");
    EXPECT_EQ(call("GET", "/downloads/updates/quorvel_1.15.0.apk").body, "package");

    // Encoded and plain parent references, hidden files, subfolders, symlinks, missing files and
    // files in the other folder all get 404, and no answer may contain the hidden file's text.
    for (const char *path : {"/recordings/..%2Fsigning.key", "/recordings/%2e%2e/signing.key",
                             "/recordings/../signing.key", "/recordings/.hidden", "/recordings/sub/x.mp3",
                             "/recordings/key.mp3", "/recordings/missing.mp3", "/recordings/%2Fetc%2Fpasswd",
                             "/downloads/updates/../devserver.sqlite3", "/downloads/updates/s1_w01.mp3"}) {
        const Answer a = call("GET", path);
        EXPECT_EQ(a.status, 404) << path;
        EXPECT_EQ(a.body.find("secret"), std::string::npos) << path;
    }
}

TEST_F(ServerTest, UnknownPathsAndLibraryRefusalsAnswerJson)
{
    // An unknown path gets a JSON 404 with ok false rather than a bare library error page.
    const Answer a = call("GET", "/api/v1/nothing");
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.json["ok"], false);
}

} // namespace
} // namespace quorvel::devserver::test
