// quorvel-cli search: the course search as the program runs it, for editors
// who check a wording across the whole course.

#include "command.h"

#include "content/content.h"
#include "platform/platform.h"
#include "records/course_search.h"

#include <QCoreApplication>
#include <QDir>
#include <nlohmann/json.hpp>

namespace quorvel::cli {
namespace {

std::string jsonString(const QString &s)
{
    // The replace handler turns invalid UTF-8 into U+FFFD instead of throwing. Because
    // ensure_ascii is false, other non-ASCII text stays as it is. The result includes its
    // surrounding quotes.
    return nlohmann::json(s.toStdString()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int runSearch(const QStringList &argsIn, QTextStream &out, QTextStream &err)
{
    QStringList args = argsIn;
    // This is checked before takeOption, which would otherwise fall back silently to the shipped
    // course when "--assets" is the last word.
    if (args.contains(QStringLiteral("--assets")) && args.indexOf(QStringLiteral("--assets")) + 1 >= args.size()) {
        err << "quorvel-cli search: --assets needs a folder\n";
        return 2;
    }
    const QString dir = takeOption(args, QStringLiteral("--assets"), defaultAssets());
    // "--" ends the options, so a query may itself begin with "--".
    QStringList words;
    bool optionsOver = false;
    // Only the first "--" ends the options; any later "--" is kept as a query word. For example,
    // "search -- --x" searches for "--x".
    for (const QString &a : std::as_const(args)) {
        if (!optionsOver && a == QLatin1String("--")) {
            optionsOver = true;
        } else if (!optionsOver && a.startsWith(QLatin1String("--"))) {
            err << "quorvel-cli search: unknown option " << a << "\n";
            return 2;
        } else {
            words << a;
        }
    }
    // Exactly one query is allowed, so a query with spaces must reach the program as a single
    // argument.
    if (words.size() != 1) {
        err << "usage: quorvel-cli search QUERY [--assets DIR]\n";
        return 2;
    }
    const std::optional<Library> loaded = loadCourse(dir, err);
    if (!loaded)
        return 1;
    const Library &lib = *loaded;
    CourseSearch finder;
    QStringList items;
    // Each hit becomes a hand-built JSON object. Season and snippet are quoted by jsonString, and
    // the week goes in as a bare number.
    for (const SearchHit &h : finder.search(lib, words.first())) {
        items << QStringLiteral(R"({"season": %1, "week": %2, "snippet": %3})")
                     .arg(QString::fromStdString(jsonString(h.s)))
                     .arg(h.w)
                     .arg(QString::fromStdString(jsonString(h.snip)));
    }
    // No hits prints "[]".
    out << "[" << items.join(QStringLiteral(", ")) << "]\n";
    return 0;
}

const CliCommand search("search", "search QUERY [--assets DIR]", &runSearch);

} // namespace
} // namespace quorvel::cli
