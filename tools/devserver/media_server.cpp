/*
 * Drives the media server's HTTP API for per-class rooms on two plugins, a video room and a data
 * room. Every plugin request creates its own session, attaches, sends one message and destroys the
 * session. Room secrets, pins and default entry tokens are HMACs of the admin key, so they come
 * out the same on each call. Admission creates the rooms if needed, puts the entry token on both
 * rooms' allowed lists and, with the admin API set, on the server's token gate, then returns an
 * encoded credential. Removal revokes before it kicks. A guard thread periodically checks that
 * participants act under their own entry.
 */
#include "media_server.h"

#include "tokens.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace quorvel::devserver {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr const char *kVideoRoom = "janus.plugin.videoroom";
constexpr const char *kTextRoom = "janus.plugin.textroom";
// How many may send audio or video in one class at a time.
constexpr int kPublishers = 16;
// The room client offers its microphone first, so its audio is media line "0".
constexpr const char *kAudioMid = "0";
// VideoRoom's answer for a participant that publishes nothing (yet).
constexpr int kNoSuchFeed = 428;

// Caps the request at 32 random bytes; throws when the generator fails.
std::string randomHex(size_t bytes)
{
    std::array<unsigned char, 32> raw{};
    bytes = std::min(bytes, raw.size());
    if (RAND_bytes(raw.data(), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("no random bytes");
    return toHex(raw.data(), bytes);
}

// A plugin's answer: its data, or the error it gave.
struct PluginAnswer {
    Json data;
    int code = 0;          // the plugin's error code, 0 when none
    std::string error;     // empty when it answered without error
    // An answer counts as fine only when no error text is set. `code` stays 0 for transport
    // failures, so only plugin refusals carry a code.
    bool ok() const { return error.empty(); }
};

// "http://host:port/path" → origin and path, as the HTTP client takes them.
std::pair<std::string, std::string> splitUrl(const std::string &url, const char *defaultPath)
{
    const auto scheme = url.find("://");
    const auto slash = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
    std::string origin = slash == std::string::npos ? url : url.substr(0, slash);
    std::string path = slash == std::string::npos ? defaultPath : url.substr(slash);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return {origin, path};
}

class JanusMediaServer final : public MediaServer {
public:
    // The guard thread starts only with admin access configured and a positive interval. It starts
    // after the admin origin and path are set, because its passes use them.
    explicit JanusMediaServer(JanusSettings s) : s_(std::move(s))
    {
        std::tie(origin_, path_) = splitUrl(s_.httpUrl, "/janus");
        if (tokenAuth()) {
            std::tie(adminOrigin_, adminPath_) = splitUrl(s_.adminUrl, "/admin");
            if (s_.guardIntervalMs > 0)
                guard_ = std::thread([this] { guardLoop(); });
        }
    }

    // stopping_ is set under guardMutex_ before the notify, so a waiting guard wakes at once. The
    // join waits for a pass already running to finish.
    ~JanusMediaServer() override
    {
        {
            std::lock_guard lock(guardMutex_);
            stopping_ = true;
        }
        guardWake_.notify_all();
        if (guard_.joinable())
            guard_.join();
    }

    std::string address() const override { return s_.wsUrl; }

    // Without a caller-given token, one is derived from class and identity, so the same person
    // gets the same token each time. The gate is passed first, then for each plugin the room is
    // ensured and the token added to its allowed list. The first failure returns none with
    // `error`. The token is recorded in issued_ so remove can revoke it later.
    std::optional<std::string> admit(const RoomEntry &entry, std::string &error) override
    {
        std::lock_guard lock(mutex_);
        const std::string token = entry.token.empty() ? derived("entry", entry.classId, entry.identity) : entry.token;
        if (tokenAuth()) {
            // The server's own gate: without an entry it added, nobody gets a session.
            const auto added = admin({{"janus", "add_token"},
                                      {"token", token},
                                      {"plugins", Json::array({kVideoRoom, kTextRoom})}},
                                     adminPath_, error);
            if (!added)
                return std::nullopt;
        }
        for (const char *plugin : {kVideoRoom, kTextRoom}) {
            if (auto e = ensureRoom(plugin, entry.classId); !e.empty()) {
                error = e;
                return std::nullopt;
            }
            const PluginAnswer a = request(plugin, {{"request", "allowed"},
                                                    {"room", entry.classId},
                                                    {"secret", secretOf(entry.classId)},
                                                    {"action", "add"},
                                                    {"allowed", Json::array({token})}});
            if (!a.ok()) {
                error = a.error;
                return std::nullopt;
            }
        }
        issued_[{entry.classId, entry.identity}].insert(token);
        return encodeCredential({entry.classId, pinOf(entry.classId), token, entry.identity, entry.name});
    }

    // Lists the video room and mutes the audio of every publisher except `except`; an entry whose
    // id is not a string is skipped. The first failure other than kNoSuchFeed stops the loop, and
    // the mutes already made stay.
    MediaOutcome muteAll(const std::string &classId, const std::string &except) override
    {
        std::lock_guard lock(mutex_);
        const PluginAnswer list = request(kVideoRoom, {{"request", "listparticipants"}, {"room", classId}});
        if (!list.ok())
            return MediaOutcome::failed(list.error);
        for (const Json &p : list.data.value("participants", Json::array())) {
            if (!p.is_object() || !p.value("publisher", false))
                continue;
            const Json id = p.value("id", Json());
            if (!id.is_string() || id.get<std::string>() == except)
                continue;
            // One that stopped publishing meanwhile has nothing left to mute.
            const PluginAnswer a = moderate(classId, id.get<std::string>(), true);
            if (!a.ok() && a.code != kNoSuchFeed)
                return MediaOutcome::failed(a.error);
        }
        return {};
    }

    // Allowing speech means unmuting, hence the inverted flag.
    MediaOutcome setSpeaking(const std::string &classId, const std::string &identity, bool allow) override
    {
        std::lock_guard lock(mutex_);
        const PluginAnswer a = moderate(classId, identity, !allow);
        // Nothing published yet: there is nothing to let through or hold back.
        if (!a.ok() && a.code != kNoSuchFeed)
            return MediaOutcome::failed(a.error);
        return {};
    }

    // The tokens to revoke are: those issued_ recorded, the derived default token, and, with admin
    // access, every gate token whose decoded claims name this class and identity. Revocation
    // happens before the kicks, whose results are ignored.
    MediaOutcome remove(const std::string &classId, const std::string &identity) override
    {
        std::lock_guard lock(mutex_);
        // Its entries go first, so a removed participant cannot come back.
        std::set<std::string> tokens = issued_[{classId, identity}];
        tokens.insert(derived("entry", classId, identity));
        if (tokenAuth()) {
            std::string error;
            const auto listed = admin({{"janus", "list_tokens"}}, adminPath_, error);
            if (!listed)
                return MediaOutcome::failed(error);
            for (const Json &t : listed->value("data", Json::object()).value("tokens", Json::array())) {
                const std::string text = t.is_object() ? t.value("token", "") : "";
                const auto claims = readEntryUnchecked(text);
                if (claims && claims->classId == classId && claims->identity == identity)
                    tokens.insert(text);
            }
        }
        if (const MediaOutcome m = revoke(classId, tokens); !m.ok())
            return m;
        issued_.erase({classId, identity});
        // Not in the room right now is fine: the entry is gone already.
        request(kVideoRoom, {{"request", "kick"}, {"room", classId}, {"secret", secretOf(classId)}, {"id", identity}});
        request(kTextRoom,
                {{"request", "kick"}, {"room", classId}, {"secret", secretOf(classId)}, {"username", identity}});
        return {};
    }

    // The room is ensured first, because recording may be switched before anyone was admitted to
    // the class.
    MediaOutcome setRecording(const std::string &classId, bool on) override
    {
        std::lock_guard lock(mutex_);
        if (auto e = ensureRoom(kVideoRoom, classId); !e.empty())
            return MediaOutcome::failed(e);
        const PluginAnswer a = request(
            kVideoRoom,
            {{"request", "enable_recording"}, {"room", classId}, {"secret", secretOf(classId)}, {"record", on}});
        return a.ok() ? MediaOutcome{} : MediaOutcome::failed(a.error);
    }

    int enforceEntries() override
    {
        // Not under the lock: a look at every session takes a while, and the
        // requests it makes stand on their own.
        return tokenAuth() ? enforce() : 0;
    }

private:
    // Admin features need both an admin address and a secret; JanusSettings::load sets these
    // together with the API secret.
    bool tokenAuth() const { return !s_.adminUrl.empty() && !s_.adminSecret.empty(); }

    // Takes `tokens` off both rooms' lists and out of the server's gate.
    MediaOutcome revoke(const std::string &classId, const std::set<std::string> &tokens)
    {
        const Json list = tokens;
        for (const char *plugin : {kVideoRoom, kTextRoom}) {
            const PluginAnswer a = request(plugin, {{"request", "allowed"},
                                                    {"room", classId},
                                                    {"secret", secretOf(classId)},
                                                    {"action", "remove"},
                                                    {"allowed", list}});
            if (!a.ok())
                return MediaOutcome::failed(a.error);
        }
        if (tokenAuth()) {
            for (const std::string &token : tokens) {
                std::string ignored;   // one that was never added is as good as gone
                admin({{"janus", "remove_token"}, {"token", token}}, adminPath_, ignored);
            }
        }
        return {};
    }

    // Waits one interval or until stopped. guardMutex_ is released during a pass so the destructor
    // can set stopping_ meanwhile. An exception from a pass is logged, and the loop carries on.
    void guardLoop()
    {
        std::unique_lock lock(guardMutex_);
        while (!stopping_) {
            guardWake_.wait_for(lock, std::chrono::milliseconds(s_.guardIntervalMs), [this] { return stopping_; });
            if (stopping_)
                break;
            lock.unlock();
            try {
                enforceEntries();
            } catch (const std::exception &e) {
                std::fprintf(stderr, "room check failed: %s\n", e.what());
            }
            lock.lock();
        }
    }

    // One look at every session the server holds. Janus lets a holder of a
    // room's entry join under any participant id and display name; the
    // entry each handle was opened with is known here (the admin API shows
    // it), so whoever publishes under an identity or name other than its
    // entry's, or in another class's room, has its session ended and its
    // entry taken back. The data room does not show which session holds
    // which name: there a name must be that of an entry whose session has a
    // data-room handle open, with that entry's display name; one that is
    // not, two looks in a row, is put out (a session that joined while we
    // looked is accounted for at the next look).
    int enforce()
    {
        std::string error;
        const auto sessions = admin({{"janus", "list_sessions"}}, adminPath_, error);
        if (!sessions)
            return 0;
        // Built only from data-room handles: which (class, identity) pairs hold one, and the name
        // their entry carries.
        std::set<std::pair<std::string, std::string>> inDataRoom;   // (class, identity) with a data handle
        std::map<std::pair<std::string, std::string>, std::string> names;
        std::set<std::string> classes;
        // Any session or handle that could not be read clears this. The data-room check is then
        // skipped for this pass, since a handle left unseen would make an admitted name look
        // unaccounted for.
        bool sawAll = true;
        int refused = 0;
        for (const Json &sid : sessions->value("sessions", Json::array())) {
            if (!sid.is_number_unsigned())
                continue;
            const std::string sessionPath = adminPath_ + "/" + std::to_string(sid.get<unsigned long long>());
            const auto handles = admin({{"janus", "list_handles"}}, sessionPath, error);
            if (!handles) {
                sawAll = false;
                continue;
            }
            // Only the last offending handle of a session is kept; the whole session is ended
            // anyway.
            std::optional<std::pair<RoomClaims, std::string>> offender;
            for (const Json &hid : handles->value("handles", Json::array())) {
                if (!hid.is_number_unsigned())
                    continue;
                const auto info = admin({{"janus", "handle_info"}},
                                        sessionPath + "/" + std::to_string(hid.get<unsigned long long>()), error);
                if (!info) {
                    sawAll = false;
                    continue;
                }
                const Json i = info->value("info", Json::object());
                const Json tokenValue = i.value("token", Json());
                if (!tokenValue.is_string())
                    continue;   // the service's own (API secret)
                const std::string token = tokenValue.get<std::string>();
                const auto claims = readEntryUnchecked(token);
                // Tokens that do not decode as entries are left alone.
                if (!claims)
                    continue;
                classes.insert(claims->classId);
                const std::string plugin = i.value("plugin", "");
                const Json ps = i.value("plugin_specific", Json::object());
                if (plugin == kTextRoom) {
                    inDataRoom.insert({claims->classId, claims->identity});
                    names[{claims->classId, claims->identity}] = claims->name;
                } else if (plugin == kVideoRoom && ps.is_object() && ps.value("type", Json()) == "publisher") {
                    const Json room = ps.value("room", Json()), id = ps.value("id", Json()),
                               display = ps.value("display", Json());
                    // A publisher must sit in its entry's class room under its entry's identity,
                    // and its display, when given, must equal the entry's name. These are JSON
                    // comparisons, so a numeric room or id never matches a string.
                    if (room != Json(claims->classId) || id != Json(claims->identity)
                        || (!display.is_null() && display != Json(claims->name)))
                        offender = {*claims, token};
                }
            }
            if (offender) {
                const auto &[claims, token] = *offender;
                std::fprintf(stderr, "room %s: a participant joined under another identity or name; put out\n",
                             claims.classId.c_str());
                // The session is ended first, then the token is taken off the rooms and the gate,
                // then it is dropped from issued_ under mutex_.
                admin({{"janus", "destroy_session"}}, sessionPath, error);
                revoke(claims.classId, {token});
                std::lock_guard lock(mutex_);
                issued_[{claims.classId, claims.identity}].erase(token);
                ++refused;
            }
        }
        // Names that fail the check in this pass; they become suspects_ for the next pass.
        std::set<std::pair<std::string, std::string>> suspects;
        for (const std::string &classId : classes) {
            if (!sawAll)
                break;
            const PluginAnswer list = request(kTextRoom, {{"request", "listparticipants"}, {"room", classId}});
            if (!list.ok())
                continue;
            for (const Json &p : list.data.value("participants", Json::array())) {
                if (!p.is_object() || !p.value("username", Json()).is_string())
                    continue;
                const std::string username = p["username"].get<std::string>();
                const auto it = names.find({classId, username});
                const Json display = p.value("display", Json());
                // A name passes when its identity holds a data-room handle and its display is
                // absent or equals the entry's name.
                if (inDataRoom.count({classId, username}) && it != names.end()
                    && (display.is_null() || display == Json(it->second)))
                    continue;
                suspects.insert({classId, username});
                {
                    std::lock_guard lock(mutex_);
                    // A name failing for the first time is only recorded. It is kicked only if it
                    // also failed the previous pass, so a client that joined between the session
                    // listing and the participant listing is not put out.
                    if (!suspects_.count({classId, username}))
                        continue;
                }
                std::fprintf(stderr, "room %s: a name in the data room that no entry admits; put out\n",
                             classId.c_str());
                request(kTextRoom,
                        {{"request", "kick"}, {"room", classId}, {"secret", secretOf(classId)}, {"username", username}});
                ++refused;
            }
        }
        // suspects_ is replaced as a whole. A name that passes once is forgotten, and a pass that
        // skipped the data-room check leaves it empty, which restarts the two-look count.
        std::lock_guard lock(mutex_);
        suspects_ = std::move(suspects);
        return refused;
    }

    // One request of the admin API at `path`; its answer, or none with the error's text.
    std::optional<Json> admin(Json body, const std::string &path, std::string &error)
    {
        // Admin requests carry the admin secret and go to the admin origin; the API secret is not
        // added here.
        body["admin_secret"] = s_.adminSecret;
        return postTo(adminOrigin_, path, std::move(body), error);
    }

    // HMAC-SHA256 keyed with the admin key, over purpose, class and user joined by newlines,
    // truncated to its first 16 bytes in hex. The purpose keeps the secret, the pin and the entry
    // token of one class apart.
    std::string derived(std::string_view purpose, const std::string &classId, const std::string &user = {}) const
    {
        const std::string data = std::string(purpose) + '\n' + classId + '\n' + user;
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        HMAC(EVP_sha256(), s_.adminKey.data(), static_cast<int>(s_.adminKey.size()),
             reinterpret_cast<const unsigned char *>(data.data()), data.size(), out, &len);
        return toHex(out, std::min(len, 16u));
    }
    std::string secretOf(const std::string &classId) const { return derived("secret", classId); }
    std::string pinOf(const std::string &classId) const { return derived("pin", classId); }

    // Mutes or unmutes only the participant's audio media line, not its video.
    PluginAnswer moderate(const std::string &classId, const std::string &identity, bool mute)
    {
        return request(kVideoRoom, {{"request", "moderate"},
                                    {"room", classId},
                                    {"secret", secretOf(classId)},
                                    {"id", identity},
                                    {"mid", kAudioMid},
                                    {"mute", mute}});
    }

    // Creates the class's room on `plugin` unless it is there; the error's text otherwise.
    std::string ensureRoom(const char *plugin, const std::string &classId)
    {
        // A failed existence check returns its error.
        const PluginAnswer exists = request(plugin, {{"request", "exists"}, {"room", classId}});
        if (!exists.ok())
            return exists.error;
        if (exists.data.value("exists", false))
            return {};
        // The room is private, not permanent and starts with an empty allowed list, so only tokens
        // added later can join it.
        Json create = {{"request", "create"},
                       {"room", classId},
                       {"admin_key", s_.adminKey},
                       {"secret", secretOf(classId)},
                       {"pin", pinOf(classId)},
                       {"is_private", true},
                       {"permanent", false},
                       {"allowed", Json::array()}};
        // On the video plugin the room also gets the publisher cap, audio-level and joining
        // events, and, when a recordings folder is set, a subfolder per class.
        if (std::string(plugin) == kVideoRoom) {
            create["publishers"] = kPublishers;
            create["audiolevel_event"] = true;
            create["notify_joining"] = true;
            if (!s_.recordingsDir.empty())
                create["rec_dir"] = (s_.recordingsDir / classId).string();
        }
        // A failed create is looked up once more; a room that exists by then counts as success.
        const PluginAnswer a = request(plugin, create);
        if (a.ok())
            return {};
        // Made meanwhile by another request: as good.
        const PluginAnswer again = request(plugin, {{"request", "exists"}, {"room", classId}});
        return again.ok() && again.data.value("exists", false) ? std::string() : a.error;
    }

    // One synchronous plugin request on a session of its own.
    PluginAnswer request(const char *plugin, const Json &body)
    {
        // Create session, attach the plugin, send the message, destroy the session. The destroy is
        // sent whenever the session was created, even if attach or message failed, and its result
        // is ignored. A missing id becomes 0.
        PluginAnswer out;
        std::string error;
        const auto session = post(path_, {{"janus", "create"}}, error);
        if (!session) {
            out.error = error;
            return out;
        }
        const std::string sessionPath = path_ + "/" + std::to_string(session->value("data", Json::object()).value("id", 0ull));
        const auto handle = post(sessionPath, {{"janus", "attach"}, {"plugin", plugin}}, error);
        if (handle) {
            const std::string handlePath =
                sessionPath + "/" + std::to_string(handle->value("data", Json::object()).value("id", 0ull));
            const auto answer = post(handlePath, {{"janus", "message"}, {"body", body}}, error);
            if (answer) {
                const Json data = answer->value("plugindata", Json::object()).value("data", Json::object());
                out.data = data;
                // The plugin reports refusal inside its data; with only an "error" member the code
                // stays 0.
                if (data.contains("error_code") || data.contains("error")) {
                    out.code = data.value("error_code", 0);
                    out.error = "media server: " + data.value("error", std::string("request refused"));
                }
            } else {
                out.error = error;
            }
        } else {
            out.error = error;
        }
        std::string ignored;
        post(sessionPath, {{"janus", "destroy"}}, ignored);
        return out;
    }

    // Posts one request of the server's API; its answer, or none with the
    // error's text. The request itself (it may carry the key) is never
    // part of an error text.
    std::optional<Json> post(const std::string &path, Json body, std::string &error)
    {
        // The API secret is added only when configured.
        if (!s_.apiSecret.empty())
            body["apisecret"] = s_.apiSecret;
        return postTo(origin_, path, std::move(body), error);
    }

    // Each call uses a fresh client and a new random transaction, with a 3 s connect timeout and
    // 10 s read and write timeouts. A failed connection, a non-200 status, a body that is not a
    // JSON object, or a "janus":"error" reply each yield none with a short error text.
    std::optional<Json> postTo(const std::string &origin, const std::string &path, Json body, std::string &error)
    {
        body["transaction"] = randomHex(8);
        httplib::Client client(origin);
        client.set_connection_timeout(3, 0);
        client.set_read_timeout(10, 0);
        client.set_write_timeout(10, 0);
        const auto res = client.Post(path, body.dump(), "application/json");
        if (!res) {
            error = "media server unreachable";
            return std::nullopt;
        }
        if (res->status != 200) {
            error = "media server answered " + std::to_string(res->status);
            return std::nullopt;
        }
        Json answer = Json::parse(res->body, nullptr, false);
        if (!answer.is_object()) {
            error = "media server answered something else than JSON";
            return std::nullopt;
        }
        if (answer.value("janus", "") == "error") {
            error = "media server: " + answer.value("error", Json::object()).value("reason", std::string("error"));
            return std::nullopt;
        }
        return answer;
    }

    JanusSettings s_;
    std::string origin_;
    std::string path_;
    std::string adminOrigin_;
    std::string adminPath_;
    // Serializes the public operations and guards issued_ and suspects_; enforce takes it only for
    // short updates.
    std::mutex mutex_;
    // The entries this service added, by class and identity.
    std::map<std::pair<std::string, std::string>, std::set<std::string>> issued_;
    // Data-room names no entry accounted for at the last look.
    std::set<std::pair<std::string, std::string>> suspects_;

    // Guards only stopping_ and the guard's wait.
    std::mutex guardMutex_;
    std::condition_variable guardWake_;
    bool stopping_ = false;
    std::thread guard_;
};

} // namespace

fs::path mediaSettingsFile(const fs::path &dataDir)
{
    return dataDir / "media-server.json";
}

// An absent file means no media server and gives none. A present file must be a JSON object with
// non-empty ws_url, http_url and admin_key strings, otherwise this throws; an unparseable file
// throws the same way.
std::optional<JanusSettings> JanusSettings::load(const fs::path &file)
{
    std::error_code ec;
    // The error_code overload does not throw; an error while checking counts as absent.
    if (!fs::exists(file, ec))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    const Json j = Json::parse(in, nullptr, false);
    auto text = [&](const char *key) {
        const auto it = j.is_object() ? j.find(key) : j.end();
        if (!j.is_object() || it == j.end() || !it->is_string() || it->get<std::string>().empty())
            throw std::runtime_error(file.string() + ": \"" + key + "\" must be a non-empty string");
        return it->get<std::string>();
    };
    JanusSettings s;
    s.wsUrl = text("ws_url");
    s.httpUrl = text("http_url");
    s.adminKey = text("admin_key");
    if (j.contains("recordings_dir") && j["recordings_dir"].is_string())
        s.recordingsDir = j["recordings_dir"].get<std::string>();
    // Any one of the three admin members makes all three required.
    if (j.contains("admin_url") || j.contains("admin_secret") || j.contains("api_secret")) {
        s.apiSecret = text("api_secret");
        s.adminUrl = text("admin_url");
        s.adminSecret = text("admin_secret");
        if (s.adminUrl.rfind("http://", 0) != 0 && s.adminUrl.rfind("https://", 0) != 0)
            throw std::runtime_error(file.string() + ": \"admin_url\" must be an http(s) address");
    }
    if (s.httpUrl.rfind("http://", 0) != 0 && s.httpUrl.rfind("https://", 0) != 0)
        throw std::runtime_error(file.string() + ": \"http_url\" must be an http(s) address");
    if (s.wsUrl.rfind("ws://", 0) != 0 && s.wsUrl.rfind("wss://", 0) != 0)
        throw std::runtime_error(file.string() + ": \"ws_url\" must be a ws(s) address");
    return s;
}

std::unique_ptr<MediaServer> makeJanusMediaServer(JanusSettings settings)
{
    return std::make_unique<JanusMediaServer>(std::move(settings));
}

std::string encodeCredential(const RoomCredential &c)
{
    const Json j = {{"room", c.room}, {"pin", c.pin}, {"token", c.token}, {"identity", c.identity}, {"name", c.name}};
    return base64UrlEncode(j.dump());
}

// All five members must be present as strings, and extra members are ignored. A bad base64 text, a
// body that is not a JSON object, or a missing field gives none.
std::optional<RoomCredential> decodeCredential(const std::string &text)
{
    const auto bytes = base64UrlDecode(text);
    if (!bytes)
        return std::nullopt;
    const Json j = Json::parse(*bytes, nullptr, false);
    if (!j.is_object())
        return std::nullopt;
    RoomCredential c;
    for (auto [key, field] : {std::pair{"room", &c.room}, {"pin", &c.pin}, {"token", &c.token},
                              {"identity", &c.identity}, {"name", &c.name}}) {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_string())
            return std::nullopt;
        *field = it->get<std::string>();
    }
    return c;
}

} // namespace quorvel::devserver
