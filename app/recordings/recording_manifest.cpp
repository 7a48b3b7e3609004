/*
 * Turns the shipped manifest JSON into RecordingEntry values, and builds and checks the keys that
 * name recording files. Parsing goes through the bounded reader, then checks the root and each
 * lessons element, throwing ManifestError with the element's index at the first wrong shape. A
 * missing lessons member gives an empty list. Missing members read as empty text or zero, and
 * sizes are kept finite.
 */
#include "recordings/recording_manifest.h"

#include "platform/bounded_json.h"

#include <nlohmann/json.hpp>

namespace quorvel {

namespace {

using Json = nlohmann::ordered_json;

// Which JSON type requireType demands of a member.
enum class Kind { String, Number };

// An absent member passes; only a present member of the wrong type throws, naming it, as in
// "lessons[2].bytes is not a number".
void requireType(const Json &entry, const char *name, Kind kind, size_t index)
{
    const auto it = entry.find(name);
    if (it == entry.end())
        return;
    const bool fits = kind == Kind::String ? it->is_string() : it->is_number();
    if (!fits)
        throw ManifestError("lessons[" + std::to_string(index) + "]." + name + " is not a "
                            + (kind == Kind::String ? "string" : "number"));
}

QString text(const Json &entry, const char *name)
{
    const auto it = entry.find(name);
    // Reading a string here depends on requireType having checked the type first; an absent member
    // reads as empty.
    return it == entry.end() ? QString() : QString::fromStdString(it->get<std::string>());
}

double number(const Json &entry, const char *name)
{
    const auto it = entry.find(name);
    return it == entry.end() ? 0.0 : it->get<double>();
}

// NaN fails both comparisons and also gives 0, as does 1e20; 5033164.7 truncates to 5033164.
qint64 truncated(double v)
{
    // Sizes beyond what a file can hold are nonsense; keep them finite.
    if (!(v > -9.0e15 && v < 9.0e15))
        return 0;
    return qint64(v);
}

} // namespace

QList<RecordingEntry> parseRecordingManifest(const QByteArray &json)
{
    JsonParseFailure failure{};
    const auto parsed = readBoundedJson<Json>(json, &failure);
    if (!parsed)
        throw ManifestError("not JSON: " + failure.describe());
    const Json &root = *parsed;
    if (!root.is_object())
        throw ManifestError("not an object");
    QList<RecordingEntry> out;
    const auto lessons = root.find("lessons");
    if (lessons == root.end())
        return out;
    if (!lessons->is_array())
        throw ManifestError("lessons is not a list");
    // i counts elements so that each error names the index of the offending one.
    size_t i = 0;
    for (const Json &e : *lessons) {
        if (!e.is_object())
            throw ManifestError("lessons[" + std::to_string(i) + "] is not an object");
        // Types are checked for every listed member, including sid, title, week and seconds, which
        // no field of the entry keeps.
        for (const char *s : {"sid", "key", "title", "url", "deep_url"})
            requireType(e, s, Kind::String, i);
        for (const char *n : {"week", "bytes", "seconds", "deep_bytes", "deep_seconds"})
            requireType(e, n, Kind::Number, i);
        RecordingEntry r;
        r.key = text(e, "key");
        r.url = text(e, "url");
        r.bytes = truncated(number(e, "bytes"));
        r.deepUrl = text(e, "deep_url");
        r.deepBytes = truncated(number(e, "deep_bytes"));
        r.deepSeconds = number(e, "deep_seconds");
        out << r;
        ++i;
    }
    return out;
}

// Zero-padding to a width of two is only a minimum, so weeks of three or more digits are kept
// whole.
QString recordingKey(const QString &sid, int week)
{
    return sid + QStringLiteral("_w") + QStringLiteral("%1").arg(week, 2, 10, QLatin1Char('0'));
}

bool isUsableRecordingKey(const QString &key)
{
    // Empty keys and keys over 64 characters are refused before the character scan.
    if (key.isEmpty() || key.size() > 64)
        return false;
    // Only ASCII letters, digits and "_" pass; accented letters fail, as do "-", "." and "/".
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'))
            return false;
    }
    return true;
}

} // namespace quorvel
