// Feedback intake and the update check.

#include "file_hash.h"
#include "printable.h"
#include "route_util.h"
#include "server.h"
#include "time_util.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace quorvel::devserver {

namespace {
constexpr std::array<std::string_view, 4> kKinds = {"typo", "pronunciation", "content", "other"};
// Both detail bounds are in UTF-16 units and apply after trimming, so "  ab  " counts as 2 and is
// refused.
constexpr size_t kMinDetail = 4;     // the sheet's own minimum
constexpr size_t kMaxDetail = 500;   // the sheet's field limit

bool isPlatform(std::string_view s)
{
    // Only 1 to 32 characters of lower-case letters, digits, '_' and '-' are accepted. A missing
    // parameter arrives as "" and fails.
    if (s.empty() || s.size() > 32)
        return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}
} // namespace

std::optional<std::string> DevServer::packageSha256(const std::filesystem::path &file)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // A cached hash is reused only while both the size and the write time still match the file on
    // disk.
    const auto modified = std::filesystem::last_write_time(file, ec);
    if (ec)
        return std::nullopt;
    {
        // The lock guards only the cache look-up and store. Hashing runs outside it, so a long
        // hash does not block other requests, and two requests may hash the same file at once; the
        // later store wins.
        std::lock_guard lock(hashMutex_);
        const auto it = hashes_.find(file);
        if (it != hashes_.end() && it->second.size == size && it->second.modified == modified)
            return it->second.sha256;
    }
    auto sha256 = sha256OfFile(file);
    if (sha256) {
        std::lock_guard lock(hashMutex_);
        hashes_[file] = {size, modified, *sha256};
    }
    return sha256;
}

void DevServer::addServiceRoutes()
{
    using Req = const httplib::Request &;

    // Reports from the lesson audio bar come without a login; a login that
    // is sent must be valid, so a stale one is answered 401.
    post("/api/v1/feedback", [this](Req req) {
        std::optional<std::string> user;
        // A missing Authorization header means an anonymous report, but a header that is sent and
        // fails gives 401.
        if (req.has_header("Authorization")) {
            user = authenticatedUser(req);
            if (!user)
                return unauthorized();
        }
        Reply error;
        const auto body = jsonBody(req, error, true);
        if (!body)
            return error;

        FeedbackRecord f;
        const auto kind = body->find("kind");
        // kind must be exactly one of the four names in kKinds; any other string, or a non-string,
        // gets 400.
        if (kind == body->end() || !kind->is_string()
            || std::find(kKinds.begin(), kKinds.end(), kind->get<std::string>()) == kKinds.end())
            return Reply::error(400, "kind must be typo, pronunciation, content or other");
        f.kind = kind->get<std::string>();

        const auto detail = body->find("detail");
        if (detail == body->end() || !detail->is_string())
            return Reply::error(400, "detail must be a string");
        f.detail = trimmed(detail->get<std::string>());
        const size_t length = utf16Length(f.detail);
        if (length < kMinDetail || length > kMaxDetail)
            return Reply::error(400, "detail must be 4 to 500 characters");

        struct Optional {
            const char *member;
            std::string *target;
            size_t max;
        };
        // Optional members that are missing or null are skipped. They are not trimmed, and their
        // limits are in UTF-16 units.
        for (const Optional &o : {Optional{"stageId", &f.stageId, 64}, Optional{"sectionId", &f.sectionId, 64},
                                  Optional{"quote", &f.quote, 1000}}) {
            const auto it = body->find(o.member);
            if (it == body->end() || it->is_null())
                continue;
            if (!it->is_string() || utf16Length(it->get<std::string>()) > o.max)
                return Reply::error(400, std::string(o.member) + " must be a string of at most "
                                             + std::to_string(o.max) + " characters");
            *o.target = it->get<std::string>();
        }
        f.userId = user;
        f.createdAt = isoUtc(nowMs());
        store_->addFeedback(f);
        return Reply::ok({{"ok", true}}, 201);
    });

    get("/api/v1/update/check", [this](Req req) {
        const std::string platform = req.get_param_value("platform");
        const std::string version = req.get_param_value("version");
        if (!isPlatform(platform))
            return Reply::error(400, "platform must be given");
        // The 64-character cap is checked before parsing. A leading "v" is accepted, so "v1.15" is
        // read as {1,15}.
        const auto running = version.size() <= 64 ? parseVersion(version) : std::nullopt;
        if (!running)
            return Reply::error(400, "version must be a version number");

        const auto offer = store_->updateOffer(platform);
        const auto offered = offer ? parseVersion(offer->version) : std::nullopt;
        // Only a strictly newer offer is sent. For example, running 1.15.0 against an offered 1.15
        // compares as 0, so no update is offered.
        if (!offered || compareVersions(*offered, *running) <= 0)
            return Reply::ok({{"ok", true}, {"update", nullptr}});
        // The program installs only a package whose hash matches; a package
        // we serve is hashed as it is on disk now, so a replaced file
        // cannot go out with the old hash.
        std::optional<std::string> sha256;
        // A package served from the updates folder is hashed from disk. An outside URL uses the
        // stored hash if it is well-formed hex. A URL under the updates prefix whose file is
        // missing gets no hash at all.
        if (const auto file = servedUpdatePackage(offer->url))
            sha256 = packageSha256(*file);
        else if (offer->url.rfind(kUpdatesPrefix, 0) != 0 && isSha256Hex(offer->sha256))
            sha256 = offer->sha256;
        if (!sha256) {
            std::fprintf(stderr, "update offer %s withheld: its package cannot be hashed\n",
                         printable(offer->version).c_str());
            return Reply::ok({{"ok", true}, {"update", nullptr}});
        }
        return Reply::ok({{"ok", true},
                          {"update",
                           {{"version", offer->version}, {"url", offer->url}, {"notes", offer->notes},
                            {"sha256", *sha256}}}});
    });
}

} // namespace quorvel::devserver
