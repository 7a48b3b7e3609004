/*
 * Builds and checks HMAC-signed tokens and keeps the signing secret on disk. Claim JSON is encoded
 * as unpadded base64url, and TokenSigner signs that text with HMAC-SHA-256 keyed by its secret.
 * open checks the shape, signature, type, subject and, when given a time, expiry before the typed
 * verify methods copy claims out. Tokens verify only under the same secret text that signed them.
 * readEntryUnchecked shares the decoding and claim checks but skips the signature.
 */
#include "tokens.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorvel::devserver {

namespace {
// Each index is a 6-bit value, with '-' and '_' standing where standard base64 has '+' and '/', so
// tokens need no escaping in URLs.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// Caps the work done on a token before any decoding or MAC.
constexpr size_t kMaxTokenLength = 4096;
// Number of random bytes in a new secret. The file stores them as hex, so a loaded secret needs at
// least 64 characters.
constexpr size_t kSecretBytes = 32;
} // namespace

std::string toHex(const unsigned char *p, size_t n)
{
    static constexpr char d[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(d[p[i] >> 4]);
        out.push_back(d[p[i] & 15]);
    }
    return out;
}

std::string base64UrlEncode(std::string_view bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    // Each full group of three bytes gives four characters, and no '=' padding is ever written.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One leftover byte gives two characters and two leftover bytes give three, so four input
    // bytes encode to six characters.
    if (i + 1 == bytes.size()) {
        const unsigned v = at(i) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (at(i) << 16) | (at(i + 1) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
    }
    return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text)
{
    // A length of 4k+1 leaves a lone 6-bit character that cannot complete a byte.
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned acc = 0;
    int bits = 0;
    for (char c : text) {
        unsigned v;
        if (c >= 'A' && c <= 'Z')
            v = static_cast<unsigned>(c - 'A');
        else if (c >= 'a' && c <= 'z')
            v = static_cast<unsigned>(c - 'a' + 26);
        else if (c >= '0' && c <= '9')
            v = static_cast<unsigned>(c - '0' + 52);
        else if (c == '-')
            v = 62;
        else if (c == '_')
            v = 63;
        else
            return std::nullopt;
        // Only the pending low bits matter. For "QQ" the 12 bits yield byte 0x41 and leave 4 bits
        // that must be zero.
        acc = (acc << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xff));
        }
    }
    // Leftover bits must be zero, so every token has exactly one spelling.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0)
        return std::nullopt;
    return out;
}

std::string loadOrCreateSecret(const std::filesystem::path &file)
{
    if (std::filesystem::exists(file)) {
        // The secret must stay private to the owner even if a copy loosened it.
        ::chmod(file.c_str(), S_IRUSR | S_IWUSR);
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string secret = ss.str();
        while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r'))
            secret.pop_back();
        // The hex text itself is the HMAC key, used exactly as read, and 32 bytes in hex take 64
        // characters.
        if (!in || secret.size() < kSecretBytes * 2)
            throw std::runtime_error("signing secret in " + file.string() + " is unreadable or too short");
        return secret;
    }
    std::array<unsigned char, kSecretBytes> raw{};
    if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1)
        throw std::runtime_error("no random source for the signing secret");
    const std::string secret = toHex(raw.data(), raw.size());
    // The secret is written to a side file, synced and renamed over the target. As a result the
    // target either does not exist yet or holds a complete secret, never a partial line.
    const std::filesystem::path tmp = file.string() + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        throw std::runtime_error("cannot create " + tmp.string());
    const std::string line = secret + "\n";
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())
                    && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || std::rename(tmp.c_str(), file.c_str()) != 0) {
        std::filesystem::remove(tmp);
        throw std::runtime_error("cannot write " + file.string());
    }
    return secret;
}

TokenSigner::TokenSigner(std::string secret) : secret_(std::move(secret)) {}

// Returns the raw 32-byte HMAC-SHA-256 digest, not text.
std::string TokenSigner::mac(std::string_view data) const
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
         reinterpret_cast<const unsigned char *>(data.data()), data.size(), out, &len);
    return std::string(reinterpret_cast<const char *>(out), len);
}

std::string TokenSigner::sign(const nlohmann::json &claims) const
{
    // The MAC covers the base64url payload exactly as sent, so open can check it before decoding
    // anything. Default json objects keep their keys sorted, so equal claims dump to the same
    // text.
    const std::string payload = base64UrlEncode(claims.dump());
    return payload + "." + base64UrlEncode(mac(payload));
}

std::optional<nlohmann::json> TokenSigner::open(std::string_view token, std::string_view type,
                                                std::optional<std::int64_t> nowSecs) const
{
    if (token.empty() || token.size() > kMaxTokenLength)
        return std::nullopt;
    const size_t dot = token.find('.');
    if (dot == std::string_view::npos || token.find('.', dot + 1) != std::string_view::npos)
        return std::nullopt;
    const std::string_view payload = token.substr(0, dot);
    const auto given = base64UrlDecode(token.substr(dot + 1));
    const std::string expected = mac(payload);
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so the comparison does not
    // reveal how much of a MAC matched.
    if (!given || given->size() != expected.size()
        || CRYPTO_memcmp(given->data(), expected.data(), expected.size()) != 0)
        return std::nullopt;
    const auto text = base64UrlDecode(payload);
    if (!text)
        return std::nullopt;
    // Parsing without exceptions yields a discarded value on bad JSON, which then fails is_object.
    const auto claims = nlohmann::json::parse(*text, nullptr, false);
    if (!claims.is_object() || claims.value("typ", "") != type || !claims.contains("sub")
        || !claims["sub"].is_string())
        return std::nullopt;
    // Expiry is checked only when a time is given, and an exp equal to nowSecs already counts as
    // expired.
    if (nowSecs
        && (!claims.contains("exp") || !claims["exp"].is_number_integer()
            || claims["exp"].get<std::int64_t>() <= *nowSecs))
        return std::nullopt;
    return claims;
}

std::string TokenSigner::issueApi(const ApiClaims &c) const
{
    return sign({{"typ", "api"}, {"sub", c.userId}, {"exp", c.expiresAt}});
}

std::string TokenSigner::issueRoom(const RoomClaims &c) const
{
    return sign({{"typ", "room"},
                 {"sub", c.identity},
                 {"room", c.classId},
                 {"name", c.name},
                 {"role", c.role},
                 {"exp", c.expiresAt}});
}

std::string TokenSigner::issueEntry(const RoomClaims &c) const
{
    // Carries no exp claim, so verifyEntry opens it without a time and it stays valid for as long
    // as the secret is unchanged.
    return sign({{"typ", "entry"}, {"sub", c.identity}, {"room", c.classId}, {"name", c.name}, {"role", c.role}});
}

std::string TokenSigner::publicIdentity(std::string_view userId) const
{
    // The prefix keeps this MAC input apart from token payloads: base64url text never contains a
    // newline, so no signed payload can match an identity input.
    std::string data = "room-identity\n";
    data.append(userId);
    const std::string digest = mac(data);
    // 96 bits: no two users of one service meet on the same identity.
    std::string identity(1, 'p');
    // The first 12 digest bytes give 24 hex digits, so an identity is 'p' followed by 24
    // characters.
    identity += toHex(reinterpret_cast<const unsigned char *>(digest.data()), 12);
    return identity;
}

namespace {
// Callers have already checked that sub is a string. Room and identity must be non-empty, while
// name and role may be empty.
std::optional<RoomClaims> entryClaims(const nlohmann::json &c)
{
    for (const char *key : {"room", "name", "role"})
        if (!c.contains(key) || !c[key].is_string())
            return std::nullopt;
    RoomClaims r;
    r.identity = c["sub"].get<std::string>();
    r.classId = c["room"].get<std::string>();
    r.name = c["name"].get<std::string>();
    r.role = c["role"].get<std::string>();
    if (r.classId.empty() || r.identity.empty())
        return std::nullopt;
    return r;
}
} // namespace

std::optional<RoomClaims> TokenSigner::verifyEntry(std::string_view token) const
{
    const auto c = open(token, "entry", std::nullopt);
    return c ? entryClaims(*c) : std::nullopt;
}

std::optional<RoomClaims> readEntryUnchecked(std::string_view token)
{
    if (token.size() > kMaxTokenLength)
        return std::nullopt;
    // Decodes the text before the first dot, or the whole token when there is no dot, and checks
    // no MAC.
    const auto text = base64UrlDecode(token.substr(0, token.find('.')));
    if (!text)
        return std::nullopt;
    const auto c = nlohmann::json::parse(*text, nullptr, false);
    if (!c.is_object() || c.value("typ", "") != "entry" || !c.contains("sub") || !c["sub"].is_string())
        return std::nullopt;
    return entryClaims(c);
}

std::optional<ApiClaims> TokenSigner::verifyApi(std::string_view token, std::int64_t nowSecs) const
{
    const auto c = open(token, "api", nowSecs);
    if (!c)
        return std::nullopt;
    // open was given a time, so exp is known to be an integer here.
    return ApiClaims{(*c)["sub"].get<std::string>(), (*c)["exp"].get<std::int64_t>()};
}

std::optional<RoomClaims> TokenSigner::verifyRoom(std::string_view token, std::int64_t nowSecs) const
{
    const auto c = open(token, "room", nowSecs);
    if (!c)
        return std::nullopt;
    RoomClaims r;
    r.identity = (*c)["sub"].get<std::string>();
    // open does not require room, name or role, so absent ones become empty strings.
    r.classId = c->value("room", "");
    r.name = c->value("name", "");
    r.role = c->value("role", "");
    r.expiresAt = (*c)["exp"].get<std::int64_t>();
    return r;
}

} // namespace quorvel::devserver
