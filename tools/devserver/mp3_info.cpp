/*
 * Reads the whole file into memory, skips a leading ID3v2 tag, then walks MPEG Layer III frames
 * one after another, using each header's computed length to find the next. The walk stops at the
 * first bytes that do not parse as a header, or at a frame that would run past the end. The first
 * frame supplies the sample rate and the samples per frame. If that frame holds a Xing/Info tag
 * with a frame count, the count replaces the frames counted by the walk.
 */
#include "mp3_info.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace quorvel::devserver {

namespace {
struct FrameHeader {
    size_t length = 0;
    int sampleRate = 0;
    int samples = 0;          // per frame
    size_t sideInfo = 0;      // bytes between header and the Xing/Info tag
};

// Layer III only: that is what the recordings are.
std::optional<FrameHeader> parseHeader(const unsigned char *p)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int version = (p[1] >> 3) & 3;   // 0: 2.5, 2: 2, 3: 1
    const int layer = (p[1] >> 1) & 3;     // 1: layer III
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    const int padding = (p[2] >> 1) & 1;
    const bool mono = (p[3] >> 6) == 3;
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;

    static constexpr int kRateV1[] = {44100, 48000, 32000};
    static constexpr int kBitrateV1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int kBitrateV2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    const bool v1 = version == 3;
    FrameHeader h;
    // MPEG-2 halves the MPEG-1 rate and MPEG-2.5 quarters it, e.g. rate index 1 with version 0
    // gives 48000 / 4 = 12000 Hz.
    h.sampleRate = kRateV1[rateIndex] / (version == 3 ? 1 : version == 2 ? 2 : 4);
    const int bitrate = (v1 ? kBitrateV1 : kBitrateV2)[bitrateIndex] * 1000;
    h.samples = v1 ? 1152 : 576;
    // Integer division truncates. For example, MPEG-1 at 128 kbps, 44100 Hz and no padding gives
    // 144 * 128000 / 44100 = 417 bytes.
    h.length = static_cast<size_t>((v1 ? 144 : 72) * bitrate / h.sampleRate + padding);
    h.sideInfo = v1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    return h;
}

std::uint32_t bigEndian32(const unsigned char *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
} // namespace

std::optional<Mp3Info> readMp3Info(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    size_t pos = 0;
    // ID3v2 tag: 10-byte header with a "syncsafe" size of 7 bits per byte.
    if (data.size() >= 10 && std::memcmp(data.data(), "ID3", 3) == 0)
        pos = 10 + ((size_t(data[6] & 0x7F) << 21) | (size_t(data[7] & 0x7F) << 14) | (size_t(data[8] & 0x7F) << 7)
                    | size_t(data[9] & 0x7F));

    Mp3Info info;
    info.bytes = data.size();
    std::optional<std::uint64_t> taggedFrames;
    bool first = true;
    int samplesPerFrame = 0;
    while (pos + 4 <= data.size()) {
        const auto h = parseHeader(&data[pos]);
        // Requiring a length of at least 4 guarantees that pos always advances. A frame cut short
        // at the end of the file is neither counted nor read.
        if (!h || h->length < 4 || pos + h->length > data.size())
            break;
        if (first) {
            info.sampleRate = h->sampleRate;
            samplesPerFrame = h->samples;
            const size_t tag = pos + 4 + h->sideInfo;
            if (tag + 12 <= data.size()
                && (std::memcmp(&data[tag], "Xing", 4) == 0 || std::memcmp(&data[tag], "Info", 4) == 0)) {
                // The flags word follows the tag name, and bit 0 says a frame count comes next.
                if (bigEndian32(&data[tag + 4]) & 1)
                    taggedFrames = bigEndian32(&data[tag + 8]);
                // The tag frame is skipped without incrementing info.frames.
                pos += h->length;   // the tag frame holds no audio
                first = false;
                continue;
            }
            first = false;
        }
        ++info.frames;
        pos += h->length;
    }
    if (taggedFrames)
        info.frames = *taggedFrames;
    if (info.frames == 0 || info.sampleRate == 0)
        return std::nullopt;
    // For example, 1000 frames * 1152 samples / 44100 Hz ≈ 26.12 seconds.
    info.seconds = double(info.frames) * samplesPerFrame / info.sampleRate;
    return info;
}

} // namespace quorvel::devserver
