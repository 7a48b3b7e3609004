// Downloads of update packages and lesson recordings. Only plain file names
// are served, and only files that really lie in the served folder (a
// symbolic link that leads out of it is refused).

#include "route_util.h"
#include "server.h"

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

Reply serveFrom(const std::filesystem::path &folder, std::string_view name)
{
    namespace fs = std::filesystem;
    const Reply missing = Reply::error(404, "no such file");
    if (!isFileName(name))
        return missing;
    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    if (ec)
        return missing;
    const fs::path file = fs::canonical(root / name, ec);
    if (ec || file.parent_path() != root || !fs::is_regular_file(file, ec))
        return missing;
    const auto size = fs::file_size(file, ec);
    if (ec)
        return missing;
    Reply r;
    r.file = file;
    r.fileSize = size;
    r.contentType = contentTypeOf(file);
    return r;
}
} // namespace

void DevServer::addFileRoutes()
{
    get(std::string(kRecordingsPrefix) + "(.+)", [this](const httplib::Request &req) {
        return serveFrom(options_.recordingsDir, req.matches[1].str());
    });
    get(std::string(kUpdatesPrefix) + "(.+)", [this](const httplib::Request &req) {
        return serveFrom(options_.updatesDir, req.matches[1].str());
    });
}

} // namespace quorvel::devserver
