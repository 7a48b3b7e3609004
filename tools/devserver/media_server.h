#pragma once
// The media server the live classes run on, seen from the service: one room
// per class, entry for the users the service lets in, and the host's
// commands carried out on it. The service is the room authority: the media
// server's administration key and every room's own secret stay here and
// are never sent to a client nor written to a log.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quorvel::devserver {

struct MediaOutcome {
    std::string error;   // empty: done
    bool ok() const { return error.empty(); }
    static MediaOutcome failed(std::string why) { return {why.empty() ? "media server failed" : std::move(why)}; }
};

struct RoomEntry {
    std::string classId;
    std::string identity;   // the user's room identity; the participant id in the room
    std::string name;       // display name
    bool host = false;
    // The signed entry the media server is to admit (see TokenSigner::issueEntry);
    // empty: one derived from the room's key.
    std::string token;
};

class MediaServer {
public:
    virtual ~MediaServer() = default;

    // Where clients connect.
    virtual std::string address() const = 0;
    // Makes sure the class's room exists and lets the user in: the
    // credential the client presents to the room (for this user and this
    // room only), or none with `error` set.
    virtual std::optional<std::string> admit(const RoomEntry &entry, std::string &error) = 0;
    // Mutes every participant's microphone but `except`'s.
    virtual MediaOutcome muteAll(const std::string &classId, const std::string &except) = 0;
    // Lets a participant's microphone through, or holds it back.
    virtual MediaOutcome setSpeaking(const std::string &classId, const std::string &identity, bool allow) = 0;
    // Puts a participant out of the room for good.
    virtual MediaOutcome remove(const std::string &classId, const std::string &identity) = 0;
    virtual MediaOutcome setRecording(const std::string &classId, bool on) = 0;
    // Looks at everyone in the rooms once and puts out whoever is there under
    // another identity or name than its entry admits; how many were put out.
    // The server runs this by itself every so often where it can.
    virtual int enforceEntries() { return 0; }
};

// The media server's settings, in the service's own data folder.
struct JanusSettings {
    std::string wsUrl;      // where clients connect (WebSocket API)
    std::string httpUrl;    // the server's HTTP API, for the service only
    std::string adminKey;   // lets the service create rooms
    std::filesystem::path recordingsDir;
    // With these the server admits only holders of an entry the service
    // added (token authentication): the service's own requests carry the
    // API secret, entries are added and taken back over the admin API.
    std::string apiSecret;
    std::string adminUrl;     // the admin API, for the service only
    std::string adminSecret;
    // How often the rooms are checked for participants who took another's
    // identity or name (0: never by itself).
    int guardIntervalMs = 1000;

    // Reads `file` (JSON: ws_url, http_url, admin_key, recordings_dir, and
    // api_secret, admin_url, admin_secret together or not at all); none
    // when the file does not exist. Throws when it exists but cannot be used.
    static std::optional<JanusSettings> load(const std::filesystem::path &file);
};

// The settings file of the data folder ("media-server.json").
std::filesystem::path mediaSettingsFile(const std::filesystem::path &dataDir);

// Janus: the VideoRoom plugin carries audio and video, the TextRoom plugin
// the data messages; both rooms of a class share the class id, a pin and a
// secret derived from the admin key, so nothing needs storing here.
std::unique_ptr<MediaServer> makeJanusMediaServer(JanusSettings settings);

// The credential a client presents, decoded (for tests and the room plugin's
// format): room, pin, token, identity, name.
struct RoomCredential {
    std::string room;
    std::string pin;
    std::string token;
    std::string identity;
    std::string name;
};
std::string encodeCredential(const RoomCredential &c);
std::optional<RoomCredential> decodeCredential(const std::string &text);

} // namespace quorvel::devserver
