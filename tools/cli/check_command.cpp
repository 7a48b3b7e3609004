// quorvel-cli check: loads the course exactly as the program does and
// summarises it, so authors see a broken file before a learner does.

#include "command.h"

#include "content/content.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <nlohmann/json.hpp>

namespace quorvel::cli {
namespace {

int runCheck(const QStringList &argsIn, QTextStream &out, QTextStream &err)
{
    QStringList args = argsIn;
    const QString dir = takeOption(args, QStringLiteral("--assets"), defaultAssets());
    const bool json = takeFlag(args, QStringLiteral("--json"));
    if (!args.isEmpty()) {
        err << "quorvel-cli check: unexpected argument " << args.first() << "\n";
        return 2;
    }
    // Stricter than the program, which does without a broken scene list or
    // annotation table and drops a fraction: an author hears of each.
    const std::optional<Library> loaded = loadCourse(dir, err, true);
    if (!loaded)
        return 1;
    const Library &lib = *loaded;
    QString problem;
    const Phonetics phonetics = Phonetics::load(*makeDirAssets(dir), &problem, true);
    if (!problem.isEmpty()) {
        err << "數據加載失敗：" << problem << "\n";
        return 1;
    }

    nlohmann::ordered_json seasons = nlohmann::ordered_json::array();
    for (const Season &s : lib.seasons) {
        int usable = 0, adapted = 0, slides = 0;
        for (const Week &w : s.weeks) {
            usable += w.missing ? 0 : 1;
            adapted += w.a ? 1 : 0;
            slides += int(w.slides.size());
        }
        seasons.push_back({{"id", s.id.toStdString()},
                           {"weeks", s.weeks.size()},
                           {"usable", usable},
                           {"adapted", adapted},
                           {"slides", slides}});
    }
    if (json) {
        // Written out by hand for the documented spacing: {"key": value, ...}.
        QStringList parts;
        for (const auto &s : seasons) {
            parts << QStringLiteral(R"({"id": %1, "weeks": %2, "usable": %3, "adapted": %4, "slides": %5})")
                         .arg(QString::fromStdString(s["id"].dump()))
                         .arg(int(s["weeks"]))
                         .arg(int(s["usable"]))
                         .arg(int(s["adapted"]))
                         .arg(int(s["slides"]));
        }
        out << QStringLiteral(R"({"seasons": [%1], "scenes": %2, "annotatedCharacters": %3})")
                   .arg(parts.join(QStringLiteral(", ")))
                   .arg(lib.scenes.size())
                   .arg(phonetics.entryCount())
            << "\n";
        return 0;
    }
    for (size_t i = 0; i < lib.seasons.size(); ++i) {
        const auto &s = seasons[i];
        out << lib.seasons[i].id << " " << lib.seasons[i].name << ": "
            << int(s["weeks"]) << " lessons, " << int(s["usable"]) << " usable, " << int(s["adapted"])
            << " adapted, " << int(s["slides"]) << " slides, " << lib.seasons[i].phases.size() << " phases\n";
    }
    out << "scene bank: " << lib.scenes.size() << " scenes\n";
    out << "reading aids: " << phonetics.entryCount() << " annotated characters\n";
    return 0;
}

const CliCommand check("check", "check [--assets DIR] [--json]", &runCheck);

} // namespace
} // namespace quorvel::cli
