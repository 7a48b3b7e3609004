// fuzz-target-links: quorvel_devserver_core
// Raw bytes through the reference service's request handling, as if they
// came on one connection: the HTTP parsing, the screening of bodies, the
// routes and their answers. The service runs in-process on a data folder of
// its own with a class, an update offer and files to serve, so the routes
// have something to answer.

#include "server.h"
#include "time_util.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace {

using namespace quorvel::devserver;

std::filesystem::path gDir;

void removeDataFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(gDir, ec);
}

DevServer &service()
{
    static DevServer *server = [] {
        char pattern[] = "/tmp/quorvel-fuzz-devserver-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        gDir = pattern;
        std::atexit(removeDataFolder);
        ServerOptions o;
        o.dataDir = gDir;
        o.port = 0;
        o.accessLog = false;
        auto *s = new DevServer(o);
        const std::int64_t now = nowMs();
        s->store().saveClass({"live-1", "Live", isoUtc(now - 600000, false), "live", "host-1", "", false}, isoUtc(now));
        std::ofstream(s->options().recordingsDir / "r.mp3", std::ios::binary) << std::string(4096, 'r');
        std::ofstream(s->options().updatesDir / "p.apk", std::ios::binary) << "package";
        s->store().setUpdateOffer({"android", "1.15.0", "/downloads/updates/p.apk", "notes", ""});
        return s;
    }();
    return *server;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    service().serveBytes(std::string_view(reinterpret_cast<const char *>(data), size));
    return 0;
}
