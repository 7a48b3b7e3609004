// Fault rules: each failure the program must survive can be called up on
// any endpoint, by the admin command line as well, while the server runs.

#include "admin.h"
#include "devserver_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <vector>

namespace quorvel::devserver::test {
namespace {

using nlohmann::json;

// Filled by rawGet: head and body stay empty when the connection fails, and closed is true only
// when the read loop ended because the server closed the stream (read returned 0), not because of
// a read error.
struct RawAnswer {
    std::string head;   // status line and headers
    std::string body;   // everything after them, as it came over the wire
    bool closed = false;
};

// A plain HTTP/1.1 GET read until the server closes the connection, so the
// test sees exactly what was sent, broken or not.
RawAnswer rawGet(int port, const std::string &path)
{
    RawAnswer out;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return out;
    }
    // Connection: close makes the server end the connection after one answer, which is what lets
    // the read loop below stop at end of stream instead of waiting on a kept-alive connection.
    const std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    (void)!::write(fd, req.data(), req.size());
    std::string all;
    char buf[16384];
    ssize_t n;
    // No Content-Length or chunk decoding happens here, so a chunked body keeps its framing and a
    // cut body is kept exactly as far as it got.
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        all.append(buf, static_cast<size_t>(n));
    out.closed = n == 0;
    ::close(fd);
    // When no blank line arrives, split is npos: head takes the whole text and body is left empty.
    const size_t split = all.find("\r\n\r\n");
    out.head = all.substr(0, split);
    out.body = split == std::string::npos ? "" : all.substr(split + 4);
    return out;
}

// Parses the digits after the first "Content-Length: " with stoul, which stops at the CRLF; for
// example "Content-Length: 300000\r\n" gives 300000. The match is case-sensitive and needs one
// space after the colon, and a chunked answer gives nullopt.
std::optional<size_t> contentLength(const std::string &head)
{
    const size_t at = head.find("Content-Length: ");
    if (at == std::string::npos)
        return std::nullopt;
    return std::stoul(head.substr(at + 16));
}

// Sets only method and path; each test then sets the single effect it checks, such as status,
// body, dropMember, setMember, delayMs, cut, noLength or remaining.
FaultRule rule(std::string method, std::string path)
{
    FaultRule f;
    f.method = std::move(method);
    f.path = std::move(path);
    return f;
}

TEST_F(ServerTest, FaultsChangeTheAnswerAsTheRuleSays)
{
    auto status = rule("GET", "/api/v1/live/rooms");
    status.status = 503;
    store().addFault(status);
    Answer a = call("GET", "/api/v1/live/rooms", studentToken_);
    EXPECT_EQ(a.status, 503);
    EXPECT_EQ(a.json["ok"], false);

    // Clearing first keeps the 503 rule from overriding the rules added below.
    store().clearFaults();
    // A method of "*" matches any method, so the GET below is caught.
    auto html = rule("*", "/api/v1/update/check");
    html.body = "<html>maintenance</html>";
    store().addFault(html);
    a = call("GET", "/api/v1/update/check?platform=android&version=1.0");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "<html>maintenance</html>");
    // is_discarded shows the fixture parsed the body leniently and found the HTML is not JSON,
    // while the status stays 200.
    EXPECT_TRUE(a.json.is_discarded());

    auto drop = rule("POST", "/api/v1/auth/device-login");
    drop.dropMember = "token";
    store().addFault(drop);
    a = post("/api/v1/auth/device-login", std::nullopt, {{"userId", "u-1"}});
    EXPECT_EQ(a.status, 200);
    // An empty object means token was the only member of the device-login answer, and dropMember
    // removed it.
    EXPECT_EQ(a.json, json::object());

    // 200 with "ok" true but the class ended: a pattern for any class.
    auto ended = rule("POST", "/api/v1/live/room/*/token");
    ended.setMember = "status";
    // setValue is JSON text, so the quoted value becomes a JSON string here, while "15" at 113
    // becomes the number checked at 119.
    ended.setValue = R"("ended")";
    store().addFault(ended);
    a = call("POST", "/api/v1/live/room/live-1/token", studentToken_);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.json["ok"], true);
    EXPECT_EQ(a.json["status"], "ended");
    EXPECT_TRUE(a.json["token"].is_string());
    // The pattern stands for one segment only, and the method must agree.
    EXPECT_EQ(call("POST", "/api/v1/live/room/live-1/host-token", hostToken_).json["status"], "live");

    auto nested = rule("GET", "/api/v1/update/check");
    // A dotted member reaches into a nested object: only version inside update is replaced, and
    // url keeps the handler's value.
    nested.setMember = "update.version";
    nested.setValue = "15";
    // Clearing also removes the earlier HTML body rule on this same path, which would otherwise
    // replace the JSON whose member is being set.
    store().clearFaults();
    store().addFault(nested);
    // The package file exists in updatesDir so that the offer's url can be checked unchanged at
    // 120.
    std::ofstream(server_->options().updatesDir / "p.apk", std::ios::binary) << "package";
    store().setUpdateOffer({"android", "1.15.0", "/downloads/updates/p.apk", "", ""});
    a = call("GET", "/api/v1/update/check?platform=android&version=1.0");
    EXPECT_EQ(a.json["update"]["version"], 15);
    EXPECT_EQ(a.json["update"]["url"], "/downloads/updates/p.apk");
}

TEST_F(ServerTest, AFaultWithACountWearsOffAndAReplacedAnswerRunsNoHandler)
{
    auto once = rule("POST", "/api/v1/feedback");
    once.status = 500;
    once.remaining = 2;
    store().addFault(once);
    const json report = {{"kind", "typo"}, {"detail", "妥貼寫錯了"}};
    EXPECT_EQ(post("/api/v1/feedback", std::nullopt, report).status, 500);
    EXPECT_EQ(post("/api/v1/feedback", std::nullopt, report).status, 500);
    EXPECT_EQ(post("/api/v1/feedback", std::nullopt, report).status, 201);
    // A count of 1 shows that the two replaced answers never reached the feedback handler.
    EXPECT_EQ(store().feedbackCount(), 1);   // the refused reports were not stored
    EXPECT_TRUE(store().faults().empty());
}

TEST_F(ServerTest, SlowAnswersWaitBeforeAnswering)
{
    auto slow = rule("POST", "/api/v1/auth/device-login");
    slow.delayMs = 400;
    store().addFault(slow);
    // steady_clock measures the delay without being moved by changes to the wall clock.
    const auto t0 = std::chrono::steady_clock::now();
    const Answer a = post("/api/v1/auth/device-login", std::nullopt, {{"userId", "u-1"}});
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(400));
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(a.json["token"].is_string());
}

TEST_F(ServerTest, BodiesCanBeCutOffOrSentWithoutLength)
{
    // 300000 bytes is far larger than rawGet's 16384-byte buffer, so the body arrives over many
    // reads and a cut can land part way through.
    const std::string package(300000, 'p');
    std::ofstream(server_->options().updatesDir / "quorvel_1.15.0.apk", std::ios::binary) << package;
    const std::string file = "/downloads/updates/quorvel_1.15.0.apk";

    // The baseline with no rule: the full length is declared and the body arrives intact.
    RawAnswer whole = rawGet(port_, file);
    EXPECT_EQ(contentLength(whole.head), package.size());
    EXPECT_EQ(whole.body, package);

    auto cut = rule("GET", file);
    cut.cut = true;
    // remaining 1 limits the cut to the raw request; the same rule is added again at 171 for the
    // httplib client.
    cut.remaining = 1;
    store().addFault(cut);
    RawAnswer broken = rawGet(port_, file);
    EXPECT_NE(broken.head.find(" 200 "), std::string::npos);
    // A cut answer still says 200 with the full length, then closes early, so the body size falls
    // strictly between 0 and 300000.
    EXPECT_EQ(contentLength(broken.head), package.size());
    EXPECT_TRUE(broken.closed);
    EXPECT_GT(broken.body.size(), 0u);
    EXPECT_LT(broken.body.size(), package.size());
    // httplib's own client sees a broken read, as the program will.
    httplib::Client cli("127.0.0.1", port_);
    store().addFault(cut);
    EXPECT_FALSE(cli.Get(file));

    auto unsized = rule("GET", "/api/v1/live/rooms");
    unsized.noLength = true;
    store().addFault(unsized);
    // chunkedFile has no count, so it still applies at 186, where the fixture's client decodes the
    // chunks back into the whole package.
    auto chunkedFile = rule("GET", file);
    chunkedFile.noLength = true;
    store().addFault(chunkedFile);
    RawAnswer chunked = rawGet(port_, file);
    EXPECT_FALSE(contentLength(chunked.head));
    EXPECT_NE(chunked.head.find("Transfer-Encoding: chunked"), std::string::npos);
    const Answer rooms = call("GET", "/api/v1/live/rooms", studentToken_);
    EXPECT_EQ(rooms.status, 200);
    EXPECT_EQ(rooms.json["rooms"].size(), 3u);
    EXPECT_EQ(call("GET", file).body, package);

    auto cutJson = rule("GET", "/api/v1/update/check");
    cutJson.cut = true;
    store().addFault(cutJson);
    RawAnswer half = rawGet(port_, "/api/v1/update/check?platform=android&version=1.0");
    // ASSERT stops the test when the header is missing, so the dereference on the next line always
    // has a value.
    ASSERT_TRUE(contentLength(half.head));
    EXPECT_LT(half.body.size(), *contentLength(half.head));
    EXPECT_TRUE(half.closed);
}

TEST_F(ServerTest, AdminCommandLineSetsFaultsOnTheRunningServer)
{
    // Each run puts the program name and --data dir_ in front, so the command line works on the
    // same data directory as the running server, and its faults show up in store() and in live
    // answers.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"quorvel-devserver", "--data", dir_.string()});
        std::vector<char *> argv;
        // s.data() gives writable pointers into args, which lives until runCommandLine returns, so
        // argv stays valid for the call.
        for (auto &s : args)
            argv.push_back(s.data());
        return runCommandLine(static_cast<int>(argv.size()), argv.data());
    };
    // No --method is given, yet the rule catches the POST below; --times 1 lets only the first
    // call get 410.
    EXPECT_EQ(run({"fault", "add", "--path", "/api/v1/live/room/*/token", "--status", "410", "--times", "1"}), 0);
    Answer a = call("POST", "/api/v1/live/room/live-1/token", studentToken_);
    EXPECT_EQ(a.status, 410);
    EXPECT_EQ(call("POST", "/api/v1/live/room/live-1/token", studentToken_).status, 200);

    // Every malformed command must exit with 2; the failure message names c.args[3], the --path
    // value.
    const struct {
        std::vector<std::string> args;
        int exit;
    } refused[] = {
        {{"fault", "add", "--path", "/x"}, 2},                              // changes nothing
        {{"fault", "add", "--path", "x", "--status", "500"}, 2},            // not a path
        {{"fault", "add", "--path", "/x", "--status", "99"}, 2},
        {{"fault", "add", "--path", "/x", "--set", "status=ended"}, 2},     // not JSON
        {{"fault", "add", "--path", "/x", "--cut", "--no-length"}, 2},
        {{"fault", "add", "--path", "/x", "--method", "PUT", "--status", "500"}, 2},
        {{"fault", "add", "--path", "/x", "--delay", "-5"}, 2},
    };
    for (const auto &c : refused)
        EXPECT_EQ(run(c.args), c.exit) << c.args[3];
    // None of the refused commands left a rule behind.
    EXPECT_TRUE(store().faults().empty());

    EXPECT_EQ(run({"fault", "add", "--path", "/api/v1/live/rooms", "--body", "<html/>"}), 0);
    EXPECT_EQ(call("GET", "/api/v1/live/rooms", studentToken_).body, "<html/>");
    // fault clear removes the body rule, so the rooms answer is JSON again.
    EXPECT_EQ(run({"fault", "clear"}), 0);
    EXPECT_EQ(call("GET", "/api/v1/live/rooms", studentToken_).json["ok"], true);
}

} // namespace
} // namespace quorvel::devserver::test
