#pragma once
// The program's HTTP service, for development, the demo and the tests:
// device login, live classes, feedback, update offers and file downloads.

#include "faults.h"
#include "store.h"
#include "tokens.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace httplib {
struct Request;
}

namespace quorvel::devserver {

struct ServerOptions {
    std::filesystem::path dataDir;
    std::string bindAddress = "127.0.0.1";
    int port = 8787;                        // 0: any free port
    std::string publicUrl;                  // default http://<bind>:<port>
    std::filesystem::path recordingsDir;    // default <data>/recordings
    std::filesystem::path updatesDir;       // default <data>/updates
    size_t maxBodyBytes = 64 * 1024;
    int workerThreads = 8;
    bool accessLog = true;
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

    // Reads an "Authorization: Bearer …" header; none when it is missing,
    // forged or expired.
    std::optional<std::string> authenticatedUser(const httplib::Request &req) const;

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
    void dispatch(const httplib::Request &req, httplib::Response &res, const Handler &h);

    std::int64_t settingInt(const char *key, std::int64_t fallback);
    std::string roomUrl();
    std::string absoluteUrl(const std::string &url) const;

    ServerOptions options_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<TokenSigner> signer_;
    std::unique_ptr<Http> http_;
    std::thread thread_;
    int port_ = 0;
};

} // namespace quorvel::devserver
