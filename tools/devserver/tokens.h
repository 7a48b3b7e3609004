#pragma once
// Signed, expiring tokens: base64url(JSON claims) "." base64url(HMAC-SHA-256).
// The claims carry a type, so a room token is never accepted as a login
// token and the other way round.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::devserver {

std::string base64UrlEncode(std::string_view bytes);
// Lower-case hexadecimal digits of the bytes.
std::string toHex(const unsigned char *bytes, size_t n);
std::optional<std::string> base64UrlDecode(std::string_view text);

// Reads the signing secret from `file`, or creates it with fresh random bytes
// (mode 0600) when it does not exist. Throws when it cannot.
std::string loadOrCreateSecret(const std::filesystem::path &file);

struct ApiClaims {
    std::string userId;
    std::int64_t expiresAt = 0;   // seconds since the epoch
};

struct RoomClaims {
    std::string classId;
    std::string identity;
    std::string name;
    std::string role;             // "host" or "student"
    std::int64_t expiresAt = 0;
};

class TokenSigner {
public:
    explicit TokenSigner(std::string secret);

    std::string issueApi(const ApiClaims &claims) const;
    std::string issueRoom(const RoomClaims &claims) const;
    // A participant's entry to a class's rooms at the media server: signed,
    // naming the class, the room identity, its display name and its role.
    // It does not expire (the media server holds it until the service takes
    // it back), so one participant's entry is always the same text.
    std::string issueEntry(const RoomClaims &claims) const;

    // The identity a user has in rooms: a keyed hash of the user id, so the
    // room shows something stable per user that never serves as a login.
    std::string publicIdentity(std::string_view userId) const;

    // None when the token is malformed, forged, of another type or expired at `nowSecs`.
    std::optional<ApiClaims> verifyApi(std::string_view token, std::int64_t nowSecs) const;
    std::optional<RoomClaims> verifyRoom(std::string_view token, std::int64_t nowSecs) const;
    std::optional<RoomClaims> verifyEntry(std::string_view token) const;

private:
    std::string sign(const nlohmann::json &claims) const;
    // `nowSecs` none: the claims carry no expiry.
    std::optional<nlohmann::json> open(std::string_view token, std::string_view type,
                                       std::optional<std::int64_t> nowSecs) const;
    std::string mac(std::string_view data) const;

    std::string secret_;
};

// The claims of an entry without checking its signature: only for entries
// read back from the media server, whose list of entries only the service
// can write. None when it is not an entry.
std::optional<RoomClaims> readEntryUnchecked(std::string_view token);

} // namespace quorvel::devserver
