// Device login and the bearer check of every authenticated request.

#include "route_util.h"
#include "server.h"
#include "time_util.h"

namespace quorvel::devserver {

std::optional<std::string> DevServer::authenticatedUser(const httplib::Request &req) const
{
    const std::string header = req.get_header_value("Authorization");
    constexpr std::string_view kScheme = "Bearer ";
    // The scheme is matched case-sensitively and must be followed by at least one character of
    // token.
    if (header.size() <= kScheme.size() || header.compare(0, kScheme.size(), kScheme) != 0)
        return std::nullopt;
    // Any failed check gives nullopt, the same as a missing header. These include the signature
    // and the expiry, which is checked against the current time in seconds.
    const auto claims = signer_->verifyApi(std::string_view(header).substr(kScheme.size()),
                                           nowMs() / 1000);
    if (!claims)
        return std::nullopt;
    return claims->userId;
}

void DevServer::addAuthRoutes()
{
    post("/api/v1/auth/device-login", [this](const httplib::Request &req) {
        Reply error;
        const auto body = jsonBody(req, error, true);
        if (!body)
            return error;
        const auto it = body->find("userId");
        if (it == body->end() || !it->is_string())
            return Reply::error(400, "userId must be a string");
        const std::string userId = it->get<std::string>();
        // Any userId that passes this check is given a token; the body asks for nothing else.
        if (!isPlainId(userId, 128))
            return Reply::error(400, "userId must be 1 to 128 characters of A-Z a-z 0-9 . _ : @ -");

        const std::int64_t now = nowMs();
        // The token expiry is in epoch seconds: now in ms / 1000 plus the TTL setting. For
        // example, 1 700 000 000 000 ms with a TTL of 3600 gives 1 700 003 600.
        const std::int64_t ttl = settingInt(kSettingTokenTtl, kDefaultTokenTtl);
        store_->recordLogin(userId, isoUtc(now));
        return Reply::ok({{"token", signer_->issueApi({userId, now / 1000 + ttl})}});
    });
}

} // namespace quorvel::devserver
