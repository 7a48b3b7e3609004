#pragma once
// Size and playing time of an MP3 file, read from its frame headers (and
// its Xing/Info frame count when the encoder wrote one).

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quorvel::devserver {

struct Mp3Info {
    std::uintmax_t bytes = 0;
    std::uint64_t frames = 0;     // audio frames, without the Xing/Info frame
    int sampleRate = 0;
    double seconds = 0;
};

// None when the file cannot be read or holds no MPEG audio layer III frame.
std::optional<Mp3Info> readMp3Info(const std::filesystem::path &file);

} // namespace quorvel::devserver
