#pragma once
// The program's HTTP service, for development, the demo and the tests:
// device login, live classes, feedback, update offers and file downloads.

#include "faults.h"
#include "media_server.h"
#include "store.h"
#include "tokens.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
struct Request;
struct Response;
class ContentReader;
}

namespace quorvel::devserver {

struct ServerOptions {
    std::filesystem::path dataDir;
    std::string bindAddress = "127.0.0.1";
    int port = 8787;                        // 0: any free port
    std::string publicUrl;                  // default http://<bind>:<port>
    std::filesystem::path recordingsDir;    // default <data>/recordings
    std::filesystem::path updatesDir;       // default <data>/updates
    size_t maxBodyBytes = 64 * 1024;          // every request body, however it is framed
    // Workers serve whole requests only: connections wait for theirs (idle
    // or arriving slowly) on one watching thread, not on a worker.
    int workerThreads = 32;
    int requestDeadlineMs = 10000;            // headers and body of one request, all told
    int idleTimeoutMs = 3000;                 // a kept-alive connection between requests
    int maxConnections = 4096;                // held at once; beyond, the longest idle go
    // How long a request waits for a database lock held elsewhere before it
    // is answered 503. The program's device login gives up after 15 s; this
    // leaves room for its retry.
    int dbBusyTimeoutMs = 4000;
    bool accessLog = true;
    // Runs on the serving thread just before a "cut" fault hangs up, after
    // the part of the body it sends: a test waits here until its client has
    // seen those bytes, so what the client holds at the cut does not depend
    // on the machine's speed.
    std::function<void()> beforeCut;

    // The media server of the live classes. When none is given, the one the
    // data folder's media-server.json names; without that file the room
    // token is the service's own signed token for the room.ws_url setting.
    std::shared_ptr<MediaServer> mediaServer;
};

// Settings the admin command line can change (stored in the data file).
inline constexpr const char *kSettingRoomUrl = "room.ws_url";
inline constexpr const char *kSettingTokenTtl = "token.ttl_seconds";
inline constexpr const char *kSettingRoomTokenTtl = "room.token_ttl_seconds";
inline constexpr const char *kDefaultRoomUrl = "ws://127.0.0.1:7880";
inline constexpr std::int64_t kDefaultTokenTtl = 7 * 24 * 3600;
inline constexpr std::int64_t kDefaultRoomTokenTtl = 6 * 3600;

// URL prefixes of the served folders.
inline constexpr const char *kRecordingsPrefix = "/recordings/";
inline constexpr const char *kUpdatesPrefix = "/downloads/updates/";

// Fills the defaults that depend on the data folder and creates the folders.
ServerOptions resolveOptions(ServerOptions options);

// The file the download routes serve for `name` from `folder`: a plain file
// name, a regular file that really lies in the folder; none otherwise.
std::optional<std::filesystem::path> servedFile(const std::filesystem::path &folder, std::string_view name);

// The data folder's SQLite file and signing secret.
std::filesystem::path databaseFile(const std::filesystem::path &dataDir);
std::filesystem::path secretFile(const std::filesystem::path &dataDir);

class DevServer {
public:
    explicit DevServer(ServerOptions options);
    ~DevServer();
    DevServer(const DevServer &) = delete;
    DevServer &operator=(const DevServer &) = delete;

    // Binds and serves on a thread of its own; returns the bound port.
    // Throws when the address cannot be bound.
    int start();
    void stop();

    int port() const { return port_; }
    std::string baseUrl() const;
    Store &store() { return *store_; }
    const TokenSigner &signer() const { return *signer_; }
    const ServerOptions &options() const { return options_; }
    MediaServer *mediaServer() const { return options_.mediaServer.get(); }

    // Reads an "Authorization: Bearer …" header; none when it is missing,
    // forged or expired.
    std::optional<std::string> authenticatedUser(const httplib::Request &req) const;

    // The file an update offer's URL names when it is one of ours
    // (/downloads/updates/<name> and the file is served); none otherwise.
    std::optional<std::filesystem::path> servedUpdatePackage(std::string_view url) const;

    // Handles the requests in `raw` as if they came on one connection and
    // returns the bytes answered; no socket involved.
    std::string serveBytes(std::string_view raw);
    // Connections waiting for (the rest of) a request.
    size_t heldConnections() const;

    using Handler = std::function<Reply(const httplib::Request &)>;

private:
    class Http;

    void addRoutes();
    void addAuthRoutes();
    void addLiveRoutes();
    void addServiceRoutes();
    void addFileRoutes();
    void get(const std::string &pattern, Handler h);
    void post(const std::string &pattern, Handler h);
    void addFallbackRoutes();
    void dispatch(const httplib::Request &req, httplib::Response &res, const Handler &h);
    // Refuses what the routes must not read: other methods, bodies that are
    // too large or framed in a way we do not take. True when it answered.
    bool screen(const httplib::Request &req, httplib::Response &res) const;
    // Reads the body with the size limit; false when it answered instead.
    bool readBody(const httplib::Request &req, const httplib::ContentReader &reader, std::string &body,
                  httplib::Response &res) const;

    std::int64_t settingInt(const char *key, std::int64_t fallback);
    // The SHA-256 of a served package, hashed again only when the file
    // changed (size or time).
    std::optional<std::string> packageSha256(const std::filesystem::path &file);
    std::string roomUrl();
    std::string absoluteUrl(const std::string &url) const;

    ServerOptions options_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<TokenSigner> signer_;
    std::unique_ptr<Http> http_;
    std::thread thread_;
    int port_ = 0;

    struct HashedFile {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified;
        std::string sha256;
    };
    std::mutex hashMutex_;
    std::map<std::filesystem::path, HashedFile> hashes_;
};

} // namespace quorvel::devserver
