/*
 * Rewrites the manifest's recording figures from the MP3 files actually served. It parses the
 * whole manifest and walks each object in "lessons". For both url slots of an entry, a path under
 * the prefix names a file in the recordings folder, whose size and rounded duration are stored
 * next to it. It uses ordered_json, which keeps member order, so the rewritten file keeps its
 * layout. The file is only replaced when some figure changed.
 */
#include "manifest_sync.h"

#include "mp3_info.h"

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace quorvel::devserver {

namespace {
using Json = nlohmann::ordered_json;

// Each triple names a url member and the two members holding the figures for the file it points
// at.
struct Slot {
    const char *url;
    const char *bytes;
    const char *seconds;
};
constexpr Slot kSlots[] = {{"url", "bytes", "seconds"}, {"deep_url", "deep_bytes", "deep_seconds"}};

// Rounds to two decimals: 183.456 becomes 183.46.
double roundSeconds(double s)
{
    return std::round(s * 100.0) / 100.0;
}
} // namespace

ManifestSyncReport syncManifest(const std::filesystem::path &manifest,
                                const std::filesystem::path &recordingsDir, const std::string &urlPrefix)
{
    std::ifstream in(manifest, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + manifest.string());
    std::stringstream text;
    text << in.rdbuf();
    // Parsing does not throw. A malformed file yields a discarded value, which is not an object,
    // so it reports as "not a JSON object".
    Json doc = Json::parse(text.str(), nullptr, false);
    if (!doc.is_object())
        throw std::runtime_error(manifest.string() + " is not a JSON object");

    ManifestSyncReport report;
    auto lessons = doc.find("lessons");
    // Without a "lessons" array the report stays empty and the file is not touched.
    if (lessons == doc.end() || !lessons->is_array())
        return report;

    for (Json &entry : *lessons) {
        if (!entry.is_object())
            continue;
        bool changed = false;
        for (const Slot &slot : kSlots) {
            const auto url = entry.find(slot.url);
            if (url == entry.end() || !url->is_string())
                continue;
            std::string path = url->get<std::string>();
            // The leading slash is dropped, so "/recordings/a.mp3" and "recordings/a.mp3" both
            // match the prefix "recordings/".
            if (!path.empty() && path.front() == '/')
                path.erase(0, 1);
            if (path.rfind(urlPrefix, 0) != 0)
                continue;
            const std::string name = path.substr(urlPrefix.size());
            ++report.checked;
            // Only a plain name directly inside the folder is read. A name that is empty, holds a
            // slash or starts with a dot counts as missing, which keeps "../" out of reach.
            const auto info = name.find('/') == std::string::npos && !name.empty() && name.front() != '.'
                                  ? readMp3Info(recordingsDir / name)
                                  : std::nullopt;
            if (!info) {
                report.missing.push_back(path);
                continue;
            }
            const Json bytes = static_cast<std::uint64_t>(info->bytes);
            const Json seconds = roundSeconds(info->seconds);
            // operator[] inserts null for a missing member, and null differs from any figure, so
            // absent figures get written.
            if (entry[slot.bytes] != bytes || entry[slot.seconds] != seconds) {
                entry[slot.bytes] = bytes;
                entry[slot.seconds] = seconds;
                changed = true;
            }
        }
        // Counts entries, not slots: an entry whose url and deep_url both changed adds one.
        report.updated += changed ? 1 : 0;
    }
    if (report.updated == 0)
        return report;

    // Replace the file in one step so a reader never sees half of it.
    const std::filesystem::path tmp = manifest.string() + ".tmp";
    {
        // The stream lives in its own scope so it is closed before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << doc.dump(2) << '\n';
        if (!out.flush())
            throw std::runtime_error("cannot write " + tmp.string());
    }
    // Replaces the manifest in one step; a failing rename throws filesystem_error.
    std::filesystem::rename(tmp, manifest);
    report.written = true;
    return report;
}

} // namespace quorvel::devserver
