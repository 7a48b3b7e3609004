// fuzz-target-links: quorvel_fuzz_content
// The course loader over any bytes. The first byte picks the file the rest
// stands in for: 's' a season file (s1.json, no fallback), 'c' the scene list,
// 'p' the reading-aid table; anything else is tried as all three. A content
// error is an answer; any other exception, a crash or a sanitizer report is
// a finding.
#include "content/content.h"
#include "platform/assets.h"

#include <QHash>
#include <cstdint>
#include <cstdlib>

using namespace quorvel;

namespace {

class FuzzAssets final : public Assets {
public:
    QHash<QString, QByteArray> files;
    std::optional<QByteArray> read(const QString &path) const override
    {
        const auto it = files.constFind(path);
        return it == files.cend() ? std::nullopt : std::optional<QByteArray>(*it);
    }
    QUrl url(const QString &) const override { return {}; }
};

const QByteArray kSeason2 = R"({"id":"s2","name":"n","weeks":[{"week":1,"weekEnd":1}]})";

// What the screens derive from a loaded course, so it runs over odd values too.
void useLibrary(const Library &lib)
{
    for (const Season &s : lib.seasons) {
        for (const Week &w : s.weeks) {
            if (w.a && (w.a->minutes() < 3 || w.a->minutes() > 20))
                std::abort();
            (void)s.weekByStart(w.week);
        }
    }
    for (const SceneItem &item : lib.scenes)
        (void)item.haystack();
}

void season(const QByteArray &bytes)
{
    FuzzAssets assets;
    assets.files[QStringLiteral("assets/data/s1.json")] = bytes;
    assets.files[QStringLiteral("assets/data/s2.json")] = kSeason2;
    try {
        useLibrary(loadLibrary(assets));
    } catch (const ContentError &) {
    }
}

void scenes(const QByteArray &bytes)
{
    try {
        Library lib;
        lib.scenes = parseScenes(bytes);
        useLibrary(lib);
    } catch (const ContentError &) {
    }
}

void phonetics(const QByteArray &bytes)
{
    const Phonetics p = Phonetics::fromJson(bytes);
    if (p.entryCount() < 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0]) {
    case 's':
        season(rest);
        break;
    case 'c':
        scenes(rest);
        break;
    case 'p':
        phonetics(rest);
        break;
    default:
        season(rest);
        scenes(rest);
        phonetics(rest);
    }
    return 0;
}
