#pragma once
// Keeps the shipped recording manifest true to the recordings this service
// serves: for every entry whose "url" (or "deep_url") names a file of the
// recordings folder, "bytes"/"seconds" (or "deep_bytes"/"deep_seconds") are
// set from that file. Other entries and members are left as they are.

#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::devserver {

struct ManifestSyncReport {
    int checked = 0;    // recordings the manifest names under the served prefix
    int updated = 0;    // of those, entries whose figures changed
    std::vector<std::string> missing;   // named but not served (or not MP3)
    bool written = false;
};

// `urlPrefix` is how the manifest's paths name the served folder
// ("recordings/"). Throws when the manifest cannot be read or written.
ManifestSyncReport syncManifest(const std::filesystem::path &manifest,
                                const std::filesystem::path &recordingsDir,
                                const std::string &urlPrefix);

} // namespace quorvel::devserver
