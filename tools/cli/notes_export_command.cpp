// quorvel-cli notes-export: the learner's export text for a set of records,
// exactly as "我的記錄" writes it, for authors checking titles and prompts
// and for support reading a learner's records.

#include "command.h"

#include "platform/bounded_json.h"
#include "content/content.h"
#include "personal/local_backup.h"

#include <QDateTime>
#include <QFile>
#include <nlohmann/json.hpp>

namespace quorvel::cli {
namespace {

using Json = nlohmann::ordered_json;

// This is appended after each argument error so the caller sees the expected form.
constexpr auto kUsage = "usage: quorvel-cli notes-export RECORDS.json [--assets DIR] [--now YYYY-MM-DDTHH:MM]\n";

QString qs(const std::string &s)
{
    // The explicit length converts the whole string, including any embedded NUL bytes.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The notes and check-ins of a records file, or why it cannot be read.
bool readRecords(const QString &path, OrderedMap<QString> &notes, PunchRecords &punches, QString &why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        why = f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    Json root;
    // parseBoundedJson reports a failure as an engaged optional. Its detail text becomes the
    // reason shown to the user.
    if (const auto failure = parseBoundedJson(bytes.begin(), bytes.end(), root)) {
        why = qs(failure->detail);
        return false;
    }
    if (!root.is_object()) {
        why = QStringLiteral("an object with \"notes\" and \"punches\" expected");
        return false;
    }
    // "notes" and "punches" are each optional, so an empty object reads as no records. A badly
    // typed member returns false after earlier entries have already been set. The caller then
    // stops at once, so those partial entries are never used.
    if (const auto it = root.find("notes"); it != root.end()) {
        if (!it->is_object()) {
            why = QStringLiteral("notes: an object expected");
            return false;
        }
        for (const auto &[key, text] : it->items()) {
            if (!text.is_string()) {
                why = QStringLiteral("notes.%1: text expected").arg(qs(key));
                return false;
            }
            // Notes are taken in the file's member order, since ordered_json keeps insertion
            // order.
            notes.set(qs(key), qs(text.get<std::string>()));
        }
    }
    if (const auto it = root.find("punches"); it != root.end()) {
        if (!it->is_object()) {
            why = QStringLiteral("punches: an object expected");
            return false;
        }
        for (const auto &[key, list] : it->items()) {
            if (!list.is_array()) {
                why = QStringLiteral("punches.%1: a list expected").arg(qs(key));
                return false;
            }
            // Each check-in list is copied as raw JSON values; its items are not checked here.
            punches.set(qs(key), std::vector<Json>(list.begin(), list.end()));
        }
    }
    return true;
}

int runNotesExport(const QStringList &argsIn, QTextStream &out, QTextStream &err)
{
    QStringList args = argsIn;
    // This check must run before takeOption, which silently returns the default for an option
    // given last. Without it, a trailing "--now" would fall back to the current time and a
    // trailing "--assets" to the shipped course.
    for (const char *option : {"--assets", "--now"}) {
        const qsizetype i = args.indexOf(QLatin1String(option));
        if (i >= 0 && i + 1 >= args.size()) {
            err << "quorvel-cli notes-export: " << option << " needs a value\n" << kUsage;
            return 2;
        }
    }
    const QString dir = takeOption(args, QStringLiteral("--assets"), defaultAssets());
    const QString nowText = takeOption(args, QStringLiteral("--now"));
    // Once the known options are gone, any word left that starts with "--" is rejected. This
    // includes a records path that begins that way.
    for (const QString &a : std::as_const(args)) {
        if (a.startsWith(QLatin1String("--"))) {
            err << "quorvel-cli notes-export: unknown option " << a << "\n" << kUsage;
            return 2;
        }
    }
    // Exactly one records file is required; zero or two paths both print the usage.
    if (args.size() != 1) {
        err << kUsage;
        return 2;
    }
    // Giving --now fixes the timestamp in the output, so two runs over the same records print the
    // same text.
    QDateTime now = QDateTime::currentDateTime();
    if (!nowText.isEmpty()) {
        // Text that does not match the format gives an invalid QDateTime, reported as a usage
        // error.
        now = QDateTime::fromString(nowText, QStringLiteral("yyyy-MM-ddTHH:mm"));
        if (!now.isValid()) {
            err << "quorvel-cli notes-export: --now " << nowText << ": YYYY-MM-DDTHH:MM expected\n";
            return 2;
        }
    }
    OrderedMap<QString> notes;
    PunchRecords punches;
    QString why;
    // The records are read before the course loads, so a bad records file is reported with exit 2
    // without touching the course. A course that fails to load exits 1.
    if (!readRecords(args.first(), notes, punches, why)) {
        err << "quorvel-cli notes-export: " << args.first() << ": " << why << "\n";
        return 2;
    }
    const std::optional<Library> loaded = loadCourse(dir, err);
    if (!loaded)
        return 1;
    const Library &lib = *loaded;
    // The lookups capture lib by reference. lib lives until this function returns, which is after
    // the call completes.
    out << buildBackupText(
        notes, now, [&lib](const QString &k) { return lessonPromptsOf(lib, k); }, punches,
        [&lib](const QString &k) { return lessonTitleOf(lib, k); });
    return 0;
}

const CliCommand notesExport("notes-export", "notes-export RECORDS.json [--assets DIR] [--now YYYY-MM-DDTHH:MM]",
                             &runNotesExport);

} // namespace
} // namespace quorvel::cli
