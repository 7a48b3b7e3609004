// The service under abuse: oversized bodies however they are framed, slow
// and idle connections, text that would act on a log or a terminal, a data
// file locked by another process.

#include "admin.h"
#include "connection.h"
#include "devserver_fixture.h"
#include "printable.h"
#include "seed.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace quorvel::devserver::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A plain TCP connection to the service, for what a well-behaved client
// library will not send.
class RawConnection {
public:
    // Opens a blocking TCP socket to the loopback address on the given port; a failed connect is
    // only recorded in connected_, so callers assert connected() before use.
    explicit RawConnection(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }
    // The socket is owned by this object and closed here, which is why copying is deleted: a copy
    // would close the same descriptor twice.
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool connected() const { return connected_; }

    // False once the service stopped taking bytes.
    bool send(std::string_view bytes)
    {
        // Loops because send may take only part of the bytes; each pass drops what was written,
        // until nothing is left.
        while (!bytes.empty()) {
            // MSG_NOSIGNAL keeps a write to a connection the peer has closed from raising SIGPIPE,
            // so it shows up as a failed send and the loop returns false.
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

    // What arrives within `wait`, until the service closes or `enough` bytes came.
    std::string receive(std::chrono::milliseconds wait, size_t enough = 1 << 20)
    {
        // Stops on whichever comes first: the deadline passes, poll reports nothing within the
        // time left, the peer closes, or at least `enough` bytes are held. It may return more than
        // `enough`, since a read can bring up to 4096 bytes at once.
        std::string out;
        const auto until = std::chrono::steady_clock::now() + wait;
        while (out.size() < enough) {
            // The time left is worked out again on each pass, so several short reads together
            // never wait longer than `wait`.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // A zero or negative recv after poll reported the socket readable is taken as the peer
            // having closed; the flag stays set for the rest of the connection's life.
            if (n <= 0) {
                closedByPeer_ = true;
                break;
            }
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    bool closedByPeer() const { return closedByPeer_; }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closedByPeer_ = false;
};

// Reads the three-digit code from a status line such as "HTTP/1.1 413 Payload Too Large", giving
// 413. It gives 0 when fewer than 12 bytes came or the text does not begin with "HTTP/1.1 ", so a
// silent server never matches an expected status.
int statusOf(const std::string &head)
{
    if (head.rfind("HTTP/1.1 ", 0) != 0 || head.size() < 12)
        return 0;
    return std::stoi(head.substr(9, 3));
}

// Frames data as one HTTP chunk: hex size, CRLF, data, CRLF. For 16 KiB of spaces the size line is
// "4000", and for 70 KiB it is "11800".
std::string chunk(std::string_view data)
{
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + std::string(data) + "\r\n";
}

// Request line and headers for the device login, with no blank line yet, so each case can add its
// own framing headers before ending the head.
const std::string kLoginHead = "POST /api/v1/auth/device-login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "Content-Type: application/json\r\n";

TEST_F(ServerTest, EveryBodyIsHeldToTheLimitHoweverItIsFramed)
{
    // A chunked body far over the limit: refused while it is still coming,
    // the connection closed, the answer readable.
    {
        // The sender thread streams the body while the main thread listens, so the refusal can be
        // seen while the body is still arriving instead of after it ends.
        RawConnection c(port_);
        ASSERT_TRUE(c.connected());
        ASSERT_TRUE(c.send(kLoginHead + "Transfer-Encoding: chunked\r\n\r\n"));
        std::atomic<bool> stop = false;
        std::thread sender([&] {
            const std::string piece = chunk(std::string(16 * 1024, ' '));
            // 64 * 16 = 1024 pieces of 16 KiB each, about 16 MiB. The loop ends early once stop is
            // set or a send fails because the service has closed.
            for (int i = 0; i < 64 * 16 && !stop; ++i)   // up to 16 MB
                if (!c.send(piece))
                    return;
        });
        // The first receive returns as soon as any byte arrives, and the second gathers the rest
        // until the close. stop is only set after both, so the body is still being sent while the
        // answer is read.
        const std::string answer = c.receive(5s, 1);
        const std::string rest = c.receive(5s);
        stop = true;
        sender.join();
        // The two reads are joined before parsing because the status line may be split across
        // them.
        EXPECT_EQ(statusOf(answer + rest), 413) << (answer + rest).substr(0, 200);
        EXPECT_TRUE(c.closedByPeer());
    }
    // Every framing and path a body can take in.
    const std::string big(70 * 1024, 'x');
    const struct {
        const char *what;
        std::string request;
        int status;
    } cases[] = {
        {"small chunked login", kLoginHead + "Transfer-Encoding: chunked\r\n\r\n" + chunk(R"({"userId":)")
                                    + chunk(R"("u-1"})") + "0\r\n\r\n",
         200},
        {"chunked over the limit, sent at once",
         kLoginHead + "Transfer-Encoding: chunked\r\n\r\n" + chunk(big) + "0\r\n\r\n", 413},
        {"declared length over the limit, body never sent", kLoginHead + "Content-Length: 104857600\r\n\r\n", 413},
        {"chunked to an unknown path", "POST /nowhere HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           + chunk(big) + "0\r\n\r\n",
         404},
        {"chunked PUT", "PUT /api/v1/feedback HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk(big),
         405},
        {"chunked GET", "GET /api/v1/live/rooms HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk(big),
         400},
        {"another transfer coding", kLoginHead + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunk(big), 501},
        {"both framings", kLoginHead + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n" + chunk(big), 400},
        {"length that is no number", kLoginHead + "Content-Length: 1e9\r\n\r\n", 400},
        {"asks before sending too much", kLoginHead + "Content-Length: 104857600\r\nExpect: 100-continue\r\n\r\n", 413},
    };
    // Each case gets a fresh connection, so an earlier refusal and close cannot affect the next
    // one.
    for (const auto &c : cases) {
        RawConnection raw(port_);
        ASSERT_TRUE(raw.connected());
        // The result is not checked: the service may answer and close before the whole request has
        // been written.
        raw.send(c.request);
        // Twelve bytes are just enough for statusOf to read "HTTP/1.1 NNN".
        const std::string answer = raw.receive(5s, 12);
        EXPECT_EQ(statusOf(answer), c.status) << c.what << ": " << answer.substr(0, 80);
    }
}

// A server of its own with a few workers and short times, so the tests
// see the limits at work without waiting long.
struct SmallServer {
    // Port 0 lets the system pick a free port, and start() returns the one chosen. The data folder
    // is a fresh temporary one, so each server starts with no data.
    explicit SmallServer(int workers, int requestDeadlineMs = 10000, int dbBusyMs = 4000)
    {
        dir = makeTempDir();
        ServerOptions o;
        o.dataDir = dir;
        o.port = 0;
        o.accessLog = false;
        o.workerThreads = workers;
        o.requestDeadlineMs = requestDeadlineMs;
        o.dbBusyTimeoutMs = dbBusyMs;
        server = std::make_unique<DevServer>(o);
        port = server->start();
    }
    ~SmallServer()
    {
        // The server is destroyed before its data folder is removed, so its files are not deleted
        // while it may still be using them.
        server.reset();
        fs::remove_all(dir);
    }
    // A device login within `timeout`; its status, 0 when none came.
    int login(std::chrono::milliseconds timeout) const
    {
        // The same timeout covers both connecting and reading, so a service that accepts but never
        // answers still gives up after `timeout`.
        httplib::Client cli("127.0.0.1", port);
        cli.set_connection_timeout(timeout);
        cli.set_read_timeout(timeout);
        auto res = cli.Post("/api/v1/auth/device-login", R"({"userId":"u-2"})", "application/json");
        return res ? res->status : 0;
    }
    fs::path dir;
    std::unique_ptr<DevServer> server;
    int port = 0;
};

TEST(ServerConnections, SlowAndIdleClientsDoNotHoldUpTheRest)
{
    // Eight clients that trickle a request a byte at a time, eight that
    // connect and send nothing: a login still gets through at once.
    SmallServer s(ServerOptions{}.workerThreads);
    std::vector<std::unique_ptr<RawConnection>> slow, idle;
    for (int i = 0; i < 8; ++i) {
        slow.push_back(std::make_unique<RawConnection>(s.port));
        // The head is never ended with a blank line, so these connections stay mid-request for as
        // long as the trickle keeps adding bytes.
        slow.back()->send("POST /api/v1/feedback HTTP/1.1\r\nHost: x\r\n");
        idle.push_back(std::make_unique<RawConnection>(s.port));
    }
    std::atomic<bool> stop = false;
    std::thread trickle([&] {
        while (!stop) {
            for (auto &c : slow)
                c->send("X");
            std::this_thread::sleep_for(200ms);
        }
    });
    // The 300 ms pause lets the service accept all sixteen connections and see the first trickled
    // bytes before the login competes with them.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(s.login(2s), 200);
    stop = true;
    trickle.join();
}

TEST(ServerConnections, HundredsOfSlowAndIdleClientsDoNotHoldUpTheRest)
{
    // 150 clients trickling requests and 150 sending nothing, far more than
    // there are workers: a login is still answered while all of them are
    // held, none of them on a worker.
    SmallServer s(4);
    std::vector<std::unique_ptr<RawConnection>> slow, idle;
    for (int i = 0; i < 150; ++i) {
        slow.push_back(std::make_unique<RawConnection>(s.port));
        // The body is declared as 40 bytes and one is sent. A space every 200 ms would need 39
        // more rounds, about 7.8 s, so no slow request completes during the test.
        slow.back()->send("POST /api/v1/feedback HTTP/1.1\r\nHost: x\r\nContent-Length: 40\r\n\r\n{");
        idle.push_back(std::make_unique<RawConnection>(s.port));
    }
    std::atomic<bool> stop = false;
    std::thread trickle([&] {
        while (!stop) {
            for (auto &c : slow)
                c->send(" ");
            std::this_thread::sleep_for(200ms);
        }
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(s.login(3s), 200);
    EXPECT_EQ(s.login(3s), 200);
    // 300 connections were opened, and at least 290 must still be held open by the service after
    // the two logins were answered.
    EXPECT_GE(s.server->heldConnections(), 290u) << "the slow and idle ones are still there, waiting";
    stop = true;
    trickle.join();
}

TEST(RequestGate, KnowsAWholeRequestFromPartOfOne)
{
    // A small body limit and a small head limit, so the "too large" cases below go over them by
    // little. For example, a chunk size of hex 65 is 101 bytes, one more than maxBody.
    const RequestGate::Limits limits{.maxBody = 100, .maxHead = 200};
    const std::string head = "POST /x HTTP/1.1\r\nHost: h\r\n";
    const struct {
        const char *what;
        std::string bytes;
        bool whole;
    } cases[] = {
        {"head not ended", head, false},
        {"no body", "GET / HTTP/1.1\r\nHost: h\r\n\r\n", true},
        {"body on its way", head + "Content-Length: 5\r\n\r\nabc", false},
        {"body complete", head + "content-length:5\r\n\r\nabcde", true},
        {"next request after it", head + "Content-Length: 1\r\n\r\naGET", true},
        {"chunks on their way", head + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", false},
        {"last chunk, trailer unfinished", head + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nX: y\r\n", false},
        {"chunks complete", head + "Transfer-Encoding: chunked\r\n\r\n3;x=1\r\nabc\r\n0\r\n\r\n", true},
        // What the handling refuses at once goes to it without waiting.
        {"head too long", head + std::string(300, 'a'), true},
        {"body too large", head + "Content-Length: 101\r\n\r\n", true},
        {"chunks too large", head + "Transfer-Encoding: chunked\r\n\r\n65\r\n", true},
        {"length no number", head + "Content-Length: 1e9\r\n\r\n", true},
        {"two framings", head + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", true},
        {"other coding", head + "Transfer-Encoding: gzip\r\n\r\n", true},
        {"bad chunk size", head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", true},
    };
    for (const auto &c : cases) {
        std::string bytes = c.bytes;
        std::string reply;
        // examine may change `bytes`, so each case works on its own copy of the test text.
        EXPECT_EQ(RequestGate::examine(bytes, limits, reply) == RequestGate::Completeness::Whole, c.whole) << c.what;
        // None of these cases is meant to produce an interim reply. Only an Expect: 100-continue
        // that fits the limits does, as shown below.
        EXPECT_TRUE(reply.empty()) << c.what;
    }

    // A client that waits for "continue" is told so here, and the request
    // goes on without the expectation (nobody answers it twice).
    std::string asks = head + "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n";
    std::string reply;
    EXPECT_EQ(RequestGate::examine(asks, limits, reply), RequestGate::Completeness::Partial);
    EXPECT_EQ(reply, "HTTP/1.1 100 Continue\r\n\r\n");
    // The Expect header is removed from the buffered request, so what handles the request later
    // does not send a second 100 Continue.
    EXPECT_EQ(asks, head + "Content-Length: 2\r\n\r\n");
    std::string tooMuch = head + "Expect: 100-continue\r\nContent-Length: 200\r\n\r\n";
    reply.clear();
    // A declared 200 bytes is over maxBody 100, so the request is passed on whole to be refused,
    // and the client is not invited to send the body.
    EXPECT_EQ(RequestGate::examine(tooMuch, limits, reply), RequestGate::Completeness::Whole);
    EXPECT_TRUE(reply.empty()) << "refused, not invited";
}

TEST(ServerConnections, ARequestHasOneDeadlineForHeadersAndBody)
{
    // requestDeadlineMs is 800, so the whole request must arrive within 0.8 s from its start.
    SmallServer s(4, 800);
    RawConnection c(s.port);
    ASSERT_TRUE(c.connected());
    c.send("POST /api/v1/feedback HTTP/1.1\r\n");
    // A header byte every 100 ms would pass any time-out per read.
    const auto start = std::chrono::steady_clock::now();
    // Each pass sends a byte and then waits up to 100 ms for the close. With an 800 ms deadline
    // the close should come after about eight passes, well before the 5 s limit on the loop.
    while (!c.closedByPeer() && std::chrono::steady_clock::now() - start < 5s) {
        c.send("X");
        c.receive(100ms);
    }
    EXPECT_TRUE(c.closedByPeer());
}

TEST(ServerConnections, IdleConnectionsMakeWayWhenOthersWait)
{
    // Two workers, both held by kept-alive connections that went quiet
    // after a request: a third client is served long before they would
    // time out.
    SmallServer s(2);
    // Each connection gets its 404 and is left open and silent. It is not closed, so both workers
    // could still be held by it.
    std::vector<std::unique_ptr<RawConnection>> kept;
    for (int i = 0; i < 2; ++i) {
        kept.push_back(std::make_unique<RawConnection>(s.port));
        kept.back()->send("GET /api/v1/nothing HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(statusOf(kept.back()->receive(2s, 12)), 404);
    }
    // 1500 ms is the time allowed; the idle connections must make way within it.
    EXPECT_EQ(s.login(1500ms), 200);
}

TEST(ServerDatabase, ALockHeldElsewhereIsAnswered503WithRetryAfter)
{
    // dbBusyTimeoutMs is 300, so the service waits at most 0.3 s for the lock before answering.
    SmallServer s(8, 10000, 300);
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(databaseFile(s.dir).c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock on this other connection at once and holds it
    // until COMMIT, so every write the service attempts meets a busy database.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    // Several logins at once: each waits its own short while, not one after
    // the other, and none is taken for an internal error.
    std::vector<std::thread> clients;
    // Each thread writes only its own index, and the vectors are read only after every thread has
    // been joined.
    std::vector<int> statuses(4, 0);
    std::vector<std::string> retryAfter(4);
    for (size_t i = 0; i < statuses.size(); ++i)
        clients.emplace_back([&, i] {
            httplib::Client cli("127.0.0.1", s.port);
            // The read timeout is one second. If four waits of 300 ms ran one after another they
            // would take 1.2 s, and the last client would get no answer and keep status 0.
            cli.set_read_timeout(1);
            auto res = cli.Post("/api/v1/auth/device-login", R"({"userId":"u-3"})", "application/json");
            if (res) {
                statuses[i] = res->status;
                retryAfter[i] = res->get_header_value("Retry-After");
            }
        });
    for (auto &t : clients)
        t.join();
    for (size_t i = 0; i < statuses.size(); ++i) {
        EXPECT_EQ(statuses[i], 503) << i;
        EXPECT_FALSE(retryAfter[i].empty()) << i;
    }

    // Releasing the lock should let the next login write normally, showing the 503s came from the
    // lock alone.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(s.login(2s), 200);
}

TEST(ServerDatabase, TheDataFileIsTheOwnersOnly)
{
    // With umask 022 a new file would usually get mode 0644. Expecting 0600 shows the store sets
    // the mode itself.
    const auto oldMask = ::umask(022);
    const fs::path dir = makeTempDir();
    ::chmod(dir.c_str(), 0755);   // an existing folder others may read
    {
        Store store(dir / "data.sqlite3");
        store.setSetting("k", "v");
        // The -wal and -shm files must also exist after the write, and they get the same check as
        // the main file.
        for (const char *name : {"data.sqlite3", "data.sqlite3-wal", "data.sqlite3-shm"}) {
            ASSERT_TRUE(fs::exists(dir / name)) << name;
            EXPECT_EQ(fs::status(dir / name).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write)
                << name;
        }
    }
    ::umask(oldMask);
    fs::remove_all(dir);
}

TEST(Printable, ShowsWhatWouldActOnATerminalAsEscapes)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain 中文 text", "plain 中文 text"},
        {"a\nforged 200", "a\\nforged 200"},
        {"\r\t", "\\r\\t"},
        {"\x1b[2J\x07", "\\x1b[2J\\x07"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xC2\x85 \xC2\x9B", "c1 \\u0085 \\u009b"},
        {"evil\xE2\x80\xAE" "txt.exe", "evil\\u202etxt.exe"},
        {"\xE2\x81\xA6isolate\xE2\x81\xA9", "\\u2066isolate\\u2069"},
        {"zero\xE2\x80\x8Bwidth\xEF\xBB\xBF", "zero\\u200bwidth\\ufeff"},
        {"line\xE2\x80\xA8sep", "line\\u2028sep"},
        {"tag\xF3\xA0\x80\x81", "tag\\U000e0001"},
        {"soft\xC2\xADhyphen", "soft\\u00adhyphen"},
        {"back\\slash", "back\\\\slash"},
        {"bad \xFF\xC0\x80 \xED\xA0\x80", "bad \\xff\\xc0\\x80 \\xed\\xa0\\x80"},
        {"cut \xE4\xB8", "cut \\xe4\\xb8"},
        {std::string("nul\0x", 5), "nul\\x00x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(printable(c.in), c.out) << c.out;
}

TEST_F(ServerTest, TheAccessLogCannotBeForged)
{
    // Replaces the fixture's server with one that writes an access log, using the same data
    // folder.
    ServerOptions o;
    o.dataDir = dir_;
    o.port = 0;
    o.accessLog = true;
    server_ = std::make_unique<DevServer>(o);
    port_ = server_->start();
    ::testing::internal::CaptureStderr();
    {
        RawConnection c(port_);
        // The target percent-encodes a line break followed by text shaped like a log line, plus
        // terminal escape bytes. The test expects all of it, once decoded, to reach the log
        // escaped.
        c.send("GET /x%0a2025-01-01T00:00:00.000Z%20GET%20/admin%20200%1b]0;owned%07%e2%80%ae HTTP/1.1\r\n"
               "Host: x\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(statusOf(c.receive(2s)), 404);
    }
    // The server is destroyed before stderr is read back, so its log line has been written by the
    // time of the checks.
    server_.reset();
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Exactly one newline means the request produced a single log line, with the encoded break
    // kept inside it.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_EQ(log.find("\xE2\x80\xAE"), std::string::npos);
    // The encoded line break shows up as the two characters backslash and n, just before the
    // forged date.
    EXPECT_NE(log.find("\\n2025-01-01"), std::string::npos) << log;
}

int runTool(std::vector<std::string> args)
{
    // Puts the program name first, in argv[0] position, so runCommandLine sees the arguments as a
    // shell would pass them.
    args.insert(args.begin(), "quorvel-devserver");
    std::vector<char *> argv;
    // The pointers point into the strings in args, which live until this function returns, so they
    // stay valid for the whole call.
    for (auto &s : args)
        argv.push_back(s.data());
    return runCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST_F(ServerTest, AdminListingsEscapeStoredText)
{
    // One hostile string is placed in every text field below. It holds a line break that could
    // fake a new entry, a tab, a terminal colour escape, and invisible direction and control code
    // points.
    const std::string hostile = "x\n#99\tforged\x1b[31m\xC2\x9B\xE2\x80\xAE\xE2\x81\xA6";
    FeedbackRecord f;
    f.userId = hostile;
    f.kind = "typo";
    f.detail = hostile;
    f.stageId = hostile;
    f.sectionId = hostile;
    f.quote = hostile;
    f.createdAt = isoUtc(nowMs());
    store().addFeedback(f);
    saveClass({"c-9", hostile, "", "ended", hostile, "/recordings/" + hostile, false});
    store().setUpdateOffer({"android", "9.0", "https://example.test/p.apk", hostile, std::string(64, 'a')});
    FaultRule rule;
    rule.path = "/x";
    rule.body = hostile;
    store().addFault(rule);

    // Each listing runs as its own command against the same data folder, and its stdout is
    // captured on its own.
    for (const std::vector<std::string> &command : std::vector<std::vector<std::string>>{
             {"feedback", "list"}, {"class", "list"}, {"update", "show"}, {"fault", "list"}}) {
        std::vector<std::string> args = {"--data", dir_.string()};
        args.insert(args.end(), command.begin(), command.end());
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(runTool(args), 0);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string what = command[0];
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << what;
        EXPECT_EQ(out.find("\xC2\x9B"), std::string::npos) << what;
        EXPECT_EQ(out.find("\xE2\x80\xAE"), std::string::npos) << what;
        EXPECT_EQ(out.find("\xE2\x81\xA6"), std::string::npos) << what;
        EXPECT_EQ(out.find("\n#99"), std::string::npos) << what << ": " << out;
        // Finding the escaped form proves the hostile text was printed escaped and not just left
        // out.
        EXPECT_NE(out.find("\\u202e"), std::string::npos) << what << ": " << out;
    }
}

TEST(DemoHost, IsRandomKeptAcrossSeedingsAndListed)
{
    const fs::path a = makeTempDir();
    const fs::path b = makeTempDir();
    std::string first;
    {
        Store store(databaseFile(a));
        // A folder seeded when the host had a readable id.
        store.saveClass({"demo-live", "old", "", "live", "demo-teacher", "", false}, isoUtc(nowMs()));
        const SeedReport r = seedDemo(store, {a / "rec", a / "upd", false, nowMs()});
        first = r.hostUser;
        // The host id must be at least 32 characters and contain a digit, so it is not a readable
        // name.
        EXPECT_GE(first.size(), 32u);
        EXPECT_NE(first.find_first_of("0123456789"), std::string::npos);
        for (const auto &c : store.classes())
            EXPECT_EQ(c.hostUser, first) << c.id;
        // Seeding the same folder again keeps the host id that is already stored.
        EXPECT_EQ(seedDemo(store, {a / "rec", a / "upd", false, nowMs()}).hostUser, first);
    }
    {
        Store store(databaseFile(b));
        // A separate folder gets a different host id, so the id is not fixed but made for each
        // store.
        EXPECT_NE(seedDemo(store, {b / "rec", b / "upd", false, nowMs()}).hostUser, first);
    }
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(runTool({"--data", a.string(), "class", "list"}), 0);
    const std::string listed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(listed.find("host=" + first), std::string::npos) << listed;
    // The old readable host must be gone from the listing as well as replaced in the store.
    EXPECT_EQ(listed.find("demo-teacher"), std::string::npos) << listed;

    const fs::path c = makeTempDir();
    ::testing::internal::CaptureStdout();
    // The command's own seeding: the host id it prints must match the one it stored.
    runTool({"--data", c.string(), "seed-demo", "--no-recordings"});
    const std::string printed = ::testing::internal::GetCapturedStdout();
    {
        Store store(databaseFile(c));
        const auto host = store.classById("demo-live")->hostUser;
        EXPECT_NE(printed.find(host), std::string::npos) << printed;
    }
    for (const auto &d : {a, b, c})
        fs::remove_all(d);
}

} // namespace
} // namespace quorvel::devserver::test
