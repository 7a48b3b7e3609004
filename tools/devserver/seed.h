#pragma once
// The demo: a few classes (one live, one an hour ahead, one ended with a
// replay), an update offer with its package, and spoken recordings of a
// handful of lessons. Running it again only adds what is missing (and moves
// the upcoming class ahead again once its time has passed).

#include "store.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::devserver {

struct SeedOptions {
    std::filesystem::path recordingsDir;
    std::filesystem::path updatesDir;
    bool recordings = true;
    std::int64_t nowMs = 0;
};

struct SeedReport {
    std::string hostUser;   // the demo classes' host: log in with this device id to host them
    int classesAdded = 0;
    bool offerAdded = false;
    std::vector<std::string> recordingsMade;
    std::vector<std::string> warnings;
};

SeedReport seedDemo(Store &store, const SeedOptions &options);

// The recording keys the demo speaks (files <key>.mp3 in the recordings folder).
std::vector<std::string> demoRecordingKeys();

// Speaks Mandarin `text` with espeak-ng and encodes it as MP3 with lame.
// Returns an error text, empty on success.
std::string synthesizeMp3(const std::string &text, const std::filesystem::path &out);

} // namespace quorvel::devserver
