#include "server.h"

#include "connection.h"
#include "printable.h"
#include "route_util.h"
#include "time_util.h"

#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace quorvel::devserver {

namespace fs = std::filesystem;

// The library's own connection loop is replaced (see connection.h): the
// gate holds connections while they are idle and while a request arrives,
// a worker serves one whole request and gives the connection back; every
// request gets one deadline for its headers and body, and a connection
// whose body was refused unread is drained before it is closed.
class DevServer::Http : public httplib::Server {
public:
    explicit Http(const ServerOptions &o)
        : options_(o),
          gate_(gateLimits(o), [this](int fd, std::string bytes, size_t served) {
              handOver(fd, std::move(bytes), served);
          })
    {
        new_task_queue = [this] {
            auto *pool = new WorkerPool(static_cast<size_t>(std::max(1, options_.workerThreads)));
            pool_ = pool;
            return pool;
        };
    }

    // The library listens with a backlog of 5; a burst of connections (the
    // concurrent feedback figure) would then wait for SYN retries. Widening
    // it needs the listening socket, which only a subclass can see.
    void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

    // Before the library's own stop: no connection is handed to the
    // workers once they are gone.
    void stopGate() { gate_.stop(); }
    size_t heldByGate() const { return gate_.held(); }

    std::string serveBytes(std::string_view raw)
    {
        MemoryConnection connection(raw);
        ConnectionControl control;
        CurrentConnectionScope scope(control);
        for (size_t left = kMemoryRequests; left > 0 && !connection.exhausted(); --left) {
            bool closed = false;
            if (!process_request(connection, left == 1, closed, setupRequest) || closed || control.closeAfterReply)
                break;
        }
        return connection.output();
    }

private:
    static constexpr size_t kMemoryRequests = 16;

    static RequestGate::Limits gateLimits(const ServerOptions &o)
    {
        RequestGate::Limits l;
        l.idle = std::chrono::milliseconds(std::max(1, o.idleTimeoutMs));
        l.requestDeadline = std::chrono::milliseconds(std::max(1, o.requestDeadlineMs));
        l.maxBody = o.maxBodyBytes;
        l.maxConnections = static_cast<size_t>(std::max(1, o.maxConnections));
        return l;
    }

    // The file routes answer byte ranges themselves (with 416 where the
    // library would send the whole file); the library must not cut the
    // answer a second time.
    static void setupRequest(httplib::Request &req) { req.ranges.clear(); }

    bool stopping() const { return svr_sock_ == INVALID_SOCKET; }

    // A new connection: the gate waits for its first request.
    bool process_and_close_socket(socket_t sock) override
    {
        gate_.add(sock, {}, 0);
        return true;
    }

    void handOver(int sock, std::string bytes, size_t served)
    {
        WorkerPool *pool = pool_;
        if (!pool) {
            ::close(sock);
            return;
        }
        pool->enqueue([this, sock, bytes = std::move(bytes), served]() mutable { serve(sock, std::move(bytes), served); });
    }

    // One request, already read whole, on a worker.
    void serve(int sock, std::string bytes, size_t served)
    {
        using std::chrono::milliseconds;
        SocketConnection connection(sock, milliseconds(std::max<time_t>(1, write_timeout_sec_) * 1000),
                                    [this] { return stopping(); });
        connection.preload(bytes);
        connection.setReadDeadline(SteadyClock::now() + milliseconds(options_.requestDeadlineMs));
        ConnectionControl control;
        CurrentConnectionScope scope(control);
        const bool last = served + 1 >= keep_alive_max_count_;
        bool closed = false;
        const bool ok = process_request(connection, last, closed, setupRequest);
        if (ok && !closed && !last && !control.closeAfterReply && !stopping()) {
            gate_.add(sock, connection.takeBuffered(), served + 1);
            return;
        }
        if (control.unreadInput && !stopping())
            connection.drainBeforeClose();
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
    }

    const ServerOptions &options_;
    std::atomic<WorkerPool *> pool_{nullptr};
    RequestGate gate_;
};

fs::path databaseFile(const fs::path &dataDir)
{
    return dataDir / "devserver.sqlite3";
}

fs::path secretFile(const fs::path &dataDir)
{
    return dataDir / "signing.key";
}

namespace {
void makePrivateDir(const fs::path &dir)
{
    std::error_code ec;
    if (!fs::exists(dir, ec)) {
        fs::create_directories(dir, ec);
        if (ec)
            throw std::runtime_error("cannot create " + dir.string() + ": " + ec.message());
        ::chmod(dir.c_str(), S_IRWXU);
    }
    if (!fs::is_directory(dir, ec))
        throw std::runtime_error(dir.string() + " is not a folder");
}
} // namespace

ServerOptions resolveOptions(ServerOptions o)
{
    if (o.dataDir.empty())
        throw std::runtime_error("no data folder given");
    makePrivateDir(o.dataDir);
    if (o.recordingsDir.empty())
        o.recordingsDir = o.dataDir / "recordings";
    if (o.updatesDir.empty())
        o.updatesDir = o.dataDir / "updates";
    fs::create_directories(o.recordingsDir);
    fs::create_directories(o.updatesDir);
    if (!o.mediaServer) {
        if (auto janus = JanusSettings::load(mediaSettingsFile(o.dataDir))) {
            if (janus->recordingsDir.empty())
                janus->recordingsDir = o.recordingsDir;
            o.mediaServer = makeJanusMediaServer(std::move(*janus));
        }
    }
    while (!o.publicUrl.empty() && o.publicUrl.back() == '/')
        o.publicUrl.pop_back();
    return o;
}

DevServer::DevServer(ServerOptions options) : options_(resolveOptions(std::move(options)))
{
    store_ = std::make_unique<Store>(databaseFile(options_.dataDir), options_.dbBusyTimeoutMs);
    signer_ = std::make_unique<TokenSigner>(loadOrCreateSecret(secretFile(options_.dataDir)));
    http_ = std::make_unique<Http>(options_);

    // A backstop: the routes read bodies themselves, with the same limit.
    http_->set_payload_max_length(options_.maxBodyBytes);
    http_->set_write_timeout(10, 0);
    http_->set_keep_alive_max_count(100);
    http_->set_tcp_nodelay(true);
    http_->set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        return screen(req, res) ? httplib::Server::HandlerResponse::Handled
                                : httplib::Server::HandlerResponse::Unhandled;
    });
    // A client that asks before sending its body is told "no" for the same
    // reasons, instead of "continue".
    http_->set_expect_100_continue_handler([this](const httplib::Request &req, httplib::Response &res) {
        return screen(req, res) ? res.status : 100;
    });
    http_->set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &res) {
        // Answers of the library itself (a request it cannot parse) in the
        // same JSON form as ours; our own answers already have a body.
        if (res.has_header("Content-Type"))
            return httplib::Server::HandlerResponse::Unhandled;
        const char *what = res.status == 404 ? "no such endpoint"
                           : res.status == 413 ? "body too large"
                                               : "request refused";
        res.set_content(nlohmann::json{{"ok", false}, {"error", what}}.dump(), "application/json; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    }));
    http_->set_logger([this](const httplib::Request &req, const httplib::Response &res) {
        // After an answer like these the rest of the connection's input
        // cannot be trusted to start a request.
        if (auto *connection = currentConnection();
            connection && (res.status == 400 || res.status == 413 || res.status == 414 || res.status == 431))
            connection->closeAfterReply = true;
        // Method, path and status only: never headers, queries or bodies,
        // which carry tokens. The path is percent-decoded outside input.
        if (options_.accessLog)
            std::fprintf(stderr, "%s %s %s %d\n", isoUtc(nowMs()).c_str(), printable(req.method).c_str(),
                         printable(req.path).c_str(), res.status);
    });
    addRoutes();
}

DevServer::~DevServer()
{
    stop();
}

int DevServer::start()
{
    if (thread_.joinable())
        return port_;
    if (options_.port == 0) {
        port_ = http_->bind_to_any_port(options_.bindAddress);
        if (port_ <= 0)
            throw std::runtime_error("cannot bind " + options_.bindAddress);
    } else {
        if (!http_->bind_to_port(options_.bindAddress, options_.port))
            throw std::runtime_error("cannot bind " + options_.bindAddress + ":" + std::to_string(options_.port));
        port_ = options_.port;
    }
    http_->widenBacklog();
    thread_ = std::thread([this] { http_->listen_after_bind(); });
    // stop() is only effective once the accept loop runs.
    while (!http_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

void DevServer::stop()
{
    http_->stopGate();
    if (!thread_.joinable())
        return;
    http_->stop();
    thread_.join();
}

std::string DevServer::baseUrl() const
{
    if (!options_.publicUrl.empty())
        return options_.publicUrl;
    return "http://" + options_.bindAddress + ":" + std::to_string(port_);
}

std::string DevServer::absoluteUrl(const std::string &url) const
{
    return !url.empty() && url.front() == '/' ? baseUrl() + url : url;
}

std::int64_t DevServer::settingInt(const char *key, std::int64_t fallback)
{
    const auto v = store_->setting(key);
    std::int64_t out = 0;
    if (!v || std::from_chars(v->data(), v->data() + v->size(), out).ec != std::errc() || out <= 0)
        return fallback;
    return out;
}

std::string DevServer::roomUrl()
{
    return store_->setting(kSettingRoomUrl).value_or(kDefaultRoomUrl);
}

void DevServer::addRoutes()
{
    addAuthRoutes();
    addLiveRoutes();
    addServiceRoutes();
    addFileRoutes();
    addFallbackRoutes();
}

size_t DevServer::heldConnections() const
{
    return http_->heldByGate();
}

std::string DevServer::serveBytes(std::string_view raw)
{
    return http_->serveBytes(raw);
}

namespace {
// The answer, and the connection closed after it: what follows on the
// connection is the rest of a body nobody read.
void refuse(httplib::Response &res, Reply reply)
{
    reply.headers.emplace_back("Connection", "close");
    writeReply(res, std::move(reply), {});
    if (auto *connection = currentConnection()) {
        connection->closeAfterReply = true;
        connection->unreadInput = true;
    }
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// A Content-Length value: digits only, one header.
std::optional<std::uint64_t> contentLength(const httplib::Request &req)
{
    const std::string text = req.get_header_value("Content-Length");
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()
        || req.get_header_value_count("Content-Length") != 1)
        return std::nullopt;
    return n;
}
} // namespace

bool DevServer::screen(const httplib::Request &req, httplib::Response &res) const
{
    if (req.method != "GET" && req.method != "HEAD" && req.method != "POST") {
        Reply r = Reply::error(405, "method not allowed");
        r.headers.emplace_back("Allow", "GET, HEAD, POST");
        refuse(res, std::move(r));
        return true;
    }
    const bool chunked = req.has_header("Transfer-Encoding");
    std::uint64_t length = 0;
    if (chunked) {
        // Only the plain chunked coding: any other would be read until the
        // connection closes. Both framings at once is a smuggling attempt.
        if (req.get_header_value_count("Transfer-Encoding") != 1
            || !equalsIgnoringCase(req.get_header_value("Transfer-Encoding"), "chunked")) {
            refuse(res, Reply::error(501, "only the chunked transfer coding is accepted"));
            return true;
        }
        if (req.has_header("Content-Length")) {
            refuse(res, Reply::error(400, "Content-Length and Transfer-Encoding together"));
            return true;
        }
    } else if (req.has_header("Content-Length")) {
        const auto n = contentLength(req);
        if (!n) {
            refuse(res, Reply::error(400, "Content-Length must be a number"));
            return true;
        }
        length = *n;
    }
    if (length > options_.maxBodyBytes) {
        refuse(res, Reply::error(413, "body too large"));
        return true;
    }
    if (req.method != "POST" && (chunked || length > 0)) {
        refuse(res, Reply::error(400, "this request takes no body"));
        return true;
    }
    return false;
}

bool DevServer::readBody(const httplib::Request &req, const httplib::ContentReader &reader, std::string &body,
                         httplib::Response &res) const
{
    // Without a framing the library would read until the connection closes.
    if (!req.has_header("Transfer-Encoding") && contentLength(req).value_or(0) == 0)
        return true;
    bool tooLarge = false;
    const bool complete = reader([&](const char *data, size_t n) {
        if (n > options_.maxBodyBytes - body.size()) {
            tooLarge = true;
            return false;   // stops reading: nothing more is taken in
        }
        body.append(data, n);
        return true;
    });
    if (tooLarge) {
        refuse(res, Reply::error(413, "body too large"));
        return false;
    }
    if (!complete) {
        refuse(res, Reply::error(400, "the body could not be read"));
        return false;
    }
    return true;
}

void DevServer::get(const std::string &pattern, Handler h)
{
    http_->Get(pattern, [this, h](const httplib::Request &req, httplib::Response &res) { dispatch(req, res, h); });
}

void DevServer::post(const std::string &pattern, Handler h)
{
    // Every POST route reads its body through the limit; the library's own
    // reading has none for chunked bodies.
    http_->Post(pattern, [this, h](const httplib::Request &req, httplib::Response &res,
                                   const httplib::ContentReader &reader) {
        httplib::Request withBody = req;
        if (readBody(req, reader, withBody.body, res))
            dispatch(withBody, res, h);
    });
}

void DevServer::addFallbackRoutes()
{
    // An unknown POST path: answered without reading its body (the library
    // would read any amount of it first).
    http_->Post(".*", [](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &) {
        if (req.has_header("Transfer-Encoding") || contentLength(req).value_or(0) > 0)
            refuse(res, Reply::error(404, "no such endpoint"));
        else
            writeReply(res, Reply::error(404, "no such endpoint"), {});
    });
}

void DevServer::dispatch(const httplib::Request &req, httplib::Response &res, const Handler &h)
{
    std::optional<FaultRule> fault;
    try {
        fault = store_->takeFault(req.method, req.path);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "fault lookup failed: %s\n", printable(e.what()).c_str());
    }
    if (fault && fault->delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));

    Reply reply;
    if (auto replaced = fault ? faultAnswer(*fault) : std::nullopt) {
        reply = std::move(*replaced);
    } else {
        try {
            reply = h(req);
        } catch (const DbBusy &) {
            // Another process holds the data file's lock past our wait.
            reply = Reply::error(503, "the service is busy, try again shortly");
            reply.headers.emplace_back("Retry-After", "2");
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s %s failed: %s\n", printable(req.method).c_str(), printable(req.path).c_str(),
                         printable(e.what()).c_str());
            reply = Reply::error(500, "internal error");
        }
    }
    Delivery how;
    if (fault) {
        applyMemberFaults(*fault, reply);
        how.cut = fault->cut;
        how.noLength = fault->noLength;
        if (how.cut)
            how.beforeCut = options_.beforeCut;
    }
    writeReply(res, std::move(reply), how);
}

} // namespace quorvel::devserver
