/*
 * Request-body and value checks shared by the route handlers, with no state of their own. jsonBody
 * turns a request into a JSON object or a ready error Reply, using isJsonMediaType to judge the
 * Content-Type. utf16Length, trimmed and isPlainId measure and check the text fields taken from
 * such bodies. parseVersion and compareVersions turn dotted version strings into numbers and order
 * them.
 */
#include "route_util.h"

#include <algorithm>
#include <cctype>

namespace quorvel::devserver {

std::optional<nlohmann::json> jsonBody(const httplib::Request &req, Reply &error, bool required)
{
    // The empty body is judged before the Content-Type, so an optional body may be left out
    // without sending any Content-Type header.
    if (req.body.empty()) {
        if (!required)
            return nlohmann::json::object();
        error = Reply::error(400, "a JSON object body is required");
        return std::nullopt;
    }
    if (!isJsonMediaType(req.get_header_value("Content-Type"))) {
        error = Reply::error(415, "the body must be application/json");
        return std::nullopt;
    }
    // Parsing with exceptions turned off yields a discarded value on broken JSON instead of
    // throwing.
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    // Valid JSON that is an array, string or number is refused like broken JSON.
    if (body.is_discarded() || !body.is_object()) {
        error = Reply::error(400, "the body must be a JSON object");
        return std::nullopt;
    }
    return body;
}

bool isJsonMediaType(std::string_view value)
{
    // The media type is what comes before any parameter ("; charset=utf-8"),
    // without the white space around it, in any case.
    std::string_view type = value.substr(0, value.find(';'));
    auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    while (!type.empty() && isSpace(type.front()))
        type.remove_prefix(1);
    while (!type.empty() && isSpace(type.back()))
        type.remove_suffix(1);
    constexpr std::string_view kJson = "application/json";
    // The four-iterator std::equal also requires equal lengths, so "Application/JSON ;
    // charset=utf-8" matches but "application/json-seq" does not; only the header side is lowered
    // because kJson is already lower case.
    return std::equal(type.begin(), type.end(), kJson.begin(), kJson.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

size_t utf16Length(std::string_view s)
{
    size_t n = 0;
    // Each code point adds 1, and a four-byte one adds 1 more. For a three-byte character with
    // bytes E4 xx xx, only the lead byte counts, giving 1. A four-byte sequence with lead F0 gives
    // 2.
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80)
            ++n;              // a lead byte starts a code point
        if ((c & 0xF8) == 0xF0)
            ++n;              // four-byte sequences need a surrogate pair
    }
    return n;
}

std::string trimmed(std::string_view s)
{
    static constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    // Each pass removes one space from one end and starts again, so mixed runs such as ASCII
    // space, ideographic space, tab are stripped whole; the front is emptied before the back.
    while (true) {
        if (!s.empty() && isSpace(s.front()))
            s.remove_prefix(1);
        else if (s.substr(0, 3) == kIdeographicSpace)
            s.remove_prefix(3);
        else if (!s.empty() && isSpace(s.back()))
            s.remove_suffix(1);
        else if (s.size() >= 3 && s.substr(s.size() - 3) == kIdeographicSpace)
            s.remove_suffix(3);
        else
            return std::string(s);
    }
}

bool isPlainId(std::string_view s, size_t maxLength)
{
    if (s.empty() || s.size() > maxLength)
        return false;
    // The check is byte by byte and the length is in bytes, so any non-ASCII byte fails the id.
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                        || c == '.' || c == '_' || c == ':' || c == '@' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

Reply unauthorized()
{
    Reply r = Reply::error(401, "login required");
    // A 401 answer carries a challenge naming the scheme the client must use.
    r.headers.emplace_back("WWW-Authenticate", "Bearer");
    return r;
}

std::optional<std::vector<long>> parseVersion(std::string_view s)
{
    if (!s.empty() && (s.front() == 'v' || s.front() == 'V'))
        s.remove_prefix(1);
    std::vector<long> parts;
    size_t i = 0;
    // At most 8 parts of at most 9 digits each are read, so a part stays below 10^9 and cannot
    // overflow long.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && parts.size() < 8) {
        long v = 0;
        size_t digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 9) {
            v = v * 10 + (s[i] - '0');
            ++i;
            ++digits;
        }
        parts.push_back(v);
        // A dot is taken only if a digit follows. "1.14.6+27" stops at '+' giving {1,14,6}; "1."
        // gives {1}; "1234567890" gives {123456789}, because the tenth digit ends the part and is
        // not a dot.
        if (i + 1 < s.size() && s[i] == '.' && s[i + 1] >= '0' && s[i + 1] <= '9')
            ++i;
        else
            break;
    }
    if (parts.empty())
        return std::nullopt;
    return parts;
}

int compareVersions(const std::vector<long> &a, const std::vector<long> &b)
{
    // Trace: {1,14,6} against {1,15} differs at index 1, giving -1. {1,15} against {1,15,0} pads
    // the shorter one with 0 and gives 0.
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const long x = i < a.size() ? a[i] : 0;
        const long y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace quorvel::devserver
