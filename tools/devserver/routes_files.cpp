// Downloads of update packages and lesson recordings. Only plain file names
// are served, and only files that really lie in the served folder (a
// symbolic link that leads out of it is refused).

#include "route_util.h"
#include "server.h"

#include <charconv>
#include <cstdint>

namespace quorvel::devserver {

namespace {
bool isFileName(std::string_view name)
{
    if (name.empty() || name.size() > 128 || name.front() == '.')
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
              || c == '_' || c == '-'))
            return false;
    return true;
}

std::string contentTypeOf(const std::filesystem::path &file)
{
    const std::string ext = file.extension().string();
    if (ext == ".mp3")
        return "audio/mpeg";
    if (ext == ".apk")
        return "application/vnd.android.package-archive";
    if (ext == ".json")
        return "application/json";
    return "application/octet-stream";
}

struct ByteRange {
    std::uintmax_t first = 0;
    std::uintmax_t last = 0;   // inclusive
};

std::optional<std::uintmax_t> digits(std::string_view text)
{
    std::uintmax_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return n;
}

// What a Range header asks of a file of `size` bytes. The whole file (none)
// when there is no header or one we do not serve (another unit, several
// ranges, a form we cannot read): a server may always answer with the whole.
// Unsatisfiable: a range with first byte > `size` - 1 (or an empty suffix).
struct RangeRequest {
    std::optional<ByteRange> range;
    bool unsatisfiable = false;
};

RangeRequest rangeOf(const httplib::Request &req, std::uintmax_t size)
{
    // A conditional range (If-Range) we cannot check: the whole file is
    // the answer that is always right.
    if (!req.has_header("Range") || req.has_header("If-Range") || req.get_header_value_count("Range") != 1)
        return {};
    const std::string header = req.get_header_value("Range");
    std::string_view asked = header;
    constexpr std::string_view kUnit = "bytes=";
    if (asked.size() < kUnit.size() || asked.substr(0, kUnit.size()) != kUnit)
        return {};
    asked.remove_prefix(kUnit.size());
    const size_t dash = asked.find('-');
    if (dash == std::string_view::npos || asked.find(',') != std::string_view::npos)
        return {};
    const std::string_view from = asked.substr(0, dash);
    const std::string_view to = asked.substr(dash + 1);
    if (from.empty()) {   // the last n bytes
        const auto n = digits(to);
        if (!n)
            return {};
        if (*n == 0 || size == 0)
            return {std::nullopt, true};
        return {ByteRange{size - std::min(*n, size), size - 1}, false};
    }
    const auto first = digits(from);
    const auto last = to.empty() ? std::optional<std::uintmax_t>(UINTMAX_MAX) : digits(to);
    if (!first || !last || *last < *first)
        return {};
    if (*first >= size)
        return {std::nullopt, true};
    return {ByteRange{*first, std::min(*last, size - 1)}, false};
}

Reply serveFrom(const std::filesystem::path &folder, std::string_view name, const httplib::Request &req)
{
    namespace fs = std::filesystem;
    const Reply missing = Reply::error(404, "no such file");
    const auto file = servedFile(folder, name);
    if (!file)
        return missing;
    std::error_code ec;
    const auto size = fs::file_size(*file, ec);
    if (ec)
        return missing;
    const RangeRequest asked = rangeOf(req, size);
    if (asked.unsatisfiable) {
        Reply r = Reply::error(416, "the range lies outside the file");
        r.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        return r;
    }
    Reply r;
    r.file = *file;
    r.fileSize = size;
    r.contentType = contentTypeOf(*file);
    r.headers.emplace_back("Accept-Ranges", "bytes");
    if (asked.range) {
        // A download that broke off goes on from where it stopped.
        r.status = 206;
        r.fileOffset = asked.range->first;
        r.fileSize = asked.range->last - asked.range->first + 1;
        r.headers.emplace_back("Content-Range", "bytes " + std::to_string(asked.range->first) + "-"
                                                    + std::to_string(asked.range->last) + "/" + std::to_string(size));
    }
    return r;
}
} // namespace

std::optional<std::filesystem::path> servedFile(const std::filesystem::path &folder, std::string_view name)
{
    namespace fs = std::filesystem;
    if (!isFileName(name))
        return std::nullopt;
    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    if (ec)
        return std::nullopt;
    const fs::path file = fs::canonical(root / name, ec);
    if (ec || file.parent_path() != root || !fs::is_regular_file(file, ec))
        return std::nullopt;
    return file;
}

std::optional<std::filesystem::path> DevServer::servedUpdatePackage(std::string_view url) const
{
    const std::string_view prefix = kUpdatesPrefix;
    if (url.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    return servedFile(options_.updatesDir, url.substr(prefix.size()));
}

void DevServer::addFileRoutes()
{
    get(std::string(kRecordingsPrefix) + "(.+)", [this](const httplib::Request &req) {
        return serveFrom(options_.recordingsDir, req.matches[1].str(), req);
    });
    get(std::string(kUpdatesPrefix) + "(.+)", [this](const httplib::Request &req) {
        return serveFrom(options_.updatesDir, req.matches[1].str(), req);
    });
}

} // namespace quorvel::devserver
