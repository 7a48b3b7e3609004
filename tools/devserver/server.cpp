#include "server.h"

#include "route_util.h"
#include "time_util.h"

#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace quorvel::devserver {

namespace fs = std::filesystem;

// The library listens with a backlog of 5; a burst of connections (the
// concurrent feedback figure) would then wait for SYN retries. Widening it
// needs the listening socket, which only a subclass can see.
class DevServer::Http : public httplib::Server {
public:
    void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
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
    while (!o.publicUrl.empty() && o.publicUrl.back() == '/')
        o.publicUrl.pop_back();
    return o;
}

DevServer::DevServer(ServerOptions options) : options_(resolveOptions(std::move(options)))
{
    store_ = std::make_unique<Store>(databaseFile(options_.dataDir));
    signer_ = std::make_unique<TokenSigner>(loadOrCreateSecret(secretFile(options_.dataDir)));
    http_ = std::make_unique<Http>();

    const int threads = options_.workerThreads;
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    http_->set_payload_max_length(options_.maxBodyBytes);
    http_->set_read_timeout(10, 0);
    http_->set_write_timeout(10, 0);
    http_->set_keep_alive_max_count(100);
    // An idle kept-alive connection holds a worker, and stop() waits for it.
    http_->set_keep_alive_timeout(3);
    http_->set_tcp_nodelay(true);
    http_->set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &res) {
        // Answers of the library itself (unknown path, body too large) in
        // the same JSON form as ours; our own answers already have a body.
        if (res.has_header("Content-Type"))
            return httplib::Server::HandlerResponse::Unhandled;
        const char *what = res.status == 404 ? "no such endpoint"
                           : res.status == 413 ? "body too large"
                                               : "request refused";
        res.set_content(nlohmann::json{{"ok", false}, {"error", what}}.dump(), "application/json; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    }));
    if (options_.accessLog) {
        // Method, path and status only: never headers, queries or bodies,
        // which carry tokens.
        http_->set_logger([](const httplib::Request &req, const httplib::Response &res) {
            std::fprintf(stderr, "%s %s %s %d\n", isoUtc(nowMs()).c_str(), req.method.c_str(),
                         req.path.c_str(), res.status);
        });
    }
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
}

void DevServer::get(const std::string &pattern, Handler h)
{
    http_->Get(pattern, [this, h](const httplib::Request &req, httplib::Response &res) { dispatch(req, res, h); });
}

void DevServer::post(const std::string &pattern, Handler h)
{
    http_->Post(pattern, [this, h](const httplib::Request &req, httplib::Response &res) { dispatch(req, res, h); });
}

void DevServer::dispatch(const httplib::Request &req, httplib::Response &res, const Handler &h)
{
    std::optional<FaultRule> fault;
    try {
        fault = store_->takeFault(req.method, req.path);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "fault lookup failed: %s\n", e.what());
    }
    if (fault && fault->delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));

    Reply reply;
    if (auto replaced = fault ? faultAnswer(*fault) : std::nullopt) {
        reply = std::move(*replaced);
    } else {
        try {
            reply = h(req);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s %s failed: %s\n", req.method.c_str(), req.path.c_str(), e.what());
            reply = Reply::error(500, "internal error");
        }
    }
    Delivery how;
    if (fault) {
        applyMemberFaults(*fault, reply);
        how.cut = fault->cut;
        how.noLength = fault->noLength;
    }
    writeReply(res, std::move(reply), how);
}

} // namespace quorvel::devserver
