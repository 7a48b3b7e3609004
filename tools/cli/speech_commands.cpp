// Read-aloud commands of the authoring tool: let course editors hear-check
// their writing as the program will speak it.

#include "command.h"

#include "content/content.h"
#include "platform/platform.h"
#include "read_aloud/reading_plan.h"
#include "read_aloud/speech_text.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <cstdio>
#include <exception>
#include <optional>

namespace quorvel::cli {

namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString &s)
{
    return s.toStdString();
}

QString printable(const Json &j)
{
    return QString::fromStdString(j.dump(2, ' ', false, Json::error_handler_t::replace));
}

QString compact(const QList<int> &list)
{
    return QString::fromStdString(Json(std::vector<int>(list.begin(), list.end())).dump(-1));
}

// The text of FILE, or of standard input without one; nullopt once the
// problem has been reported on err.
std::optional<QString> readText(const QStringList &args, QTextStream &err)
{
    if (args.size() > 1) {
        err << "quorvel-cli: expected at most one FILE\n";
        return std::nullopt;
    }
    const bool useStdin = args.isEmpty() || args.first() == QLatin1String("-");
    const QString name = useStdin ? QStringLiteral("standard input") : args.first();
    QFile file;
    const bool opened = useStdin ? file.open(stdin, QIODevice::ReadOnly)
                                 : (file.setFileName(args.first()), file.open(QIODevice::ReadOnly));
    if (!opened) {
        err << "quorvel-cli: cannot read " << name << ": " << file.errorString() << "\n";
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // Stateless: a sequence cut off at the end is an error too, not pending input.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        err << "quorvel-cli: " << name << " is not valid UTF-8 text\n";
        return std::nullopt;
    }
    return text;
}

int runSpeechText(const QStringList &args, QTextStream &out, QTextStream &err)
{
    try {
        const auto text = readText(args, err);
        if (!text)
            return 1;
        const QString spoken = buildSpeechText(*text);
        if (!spoken.isEmpty())
            out << spoken << "\n";
        return 0;
    } catch (const std::exception &e) {
        err << "quorvel-cli: " << e.what() << "\n";
        return 1;
    }
}

// A JSON array of strings as printable() writes it (two-space indent, UTF-8
// left as it is, control characters escaped), written straight as bytes: a
// whole course text makes hundreds of thousands of chunks, and a JSON tree of
// them, its dump and two re-encodings cost several times the preparation.
QByteArray jsonStringArray(const QStringList &items)
{
    if (items.isEmpty())
        return QByteArrayLiteral("[]");
    static constexpr char hex[] = "0123456789abcdef";
    qsizetype units = 0;
    for (const QString &item : items)
        units += item.size();
    QByteArray out;
    out.reserve(units * 3 + items.size() * 6 + 4);  // UTF-8 of a BMP unit is at most 3 bytes
    out += '[';
    for (qsizetype i = 0; i < items.size(); ++i) {
        out += i ? ",\n  \"" : "\n  \"";
        const QByteArray u = items.at(i).toUtf8();
        qsizetype done = 0;
        for (qsizetype k = 0; k < u.size(); ++k) {
            const unsigned char c = static_cast<unsigned char>(u[k]);
            if (c >= 0x20 && c != '"' && c != '\\')
                continue;
            out.append(u.constData() + done, k - done);
            done = k + 1;
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            }
        }
        out.append(u.constData() + done, u.size() - done);
        out += '"';
    }
    out += "\n]";
    return out;
}

int runSpeechChunks(const QStringList &args, QTextStream &out, QTextStream &err)
{
    try {
        const auto text = readText(args, err);
        if (!text)
            return 1;
        QByteArray json = jsonStringArray(planChunks(*text));
        json += '\n';
        if (QIODevice *device = out.device()) {
            out.flush();
            device->write(json);
        } else {
            out << QString::fromUtf8(json);
        }
        return 0;
    } catch (const std::exception &e) {
        err << "quorvel-cli: " << e.what() << "\n";
        return 1;
    }
}

int runLessonPlan(const QStringList &argsIn, QTextStream &out, QTextStream &err)
{
    QStringList args = argsIn;
    const QString assets = takeOption(args, QStringLiteral("--assets"), defaultAssets());
    bool weekOk = false;
    const int weekNo = args.size() == 2 ? args.at(1).toInt(&weekOk) : 0;
    if (args.size() != 2 || !weekOk) {
        err << "usage: quorvel-cli lesson-plan SEASON WEEK [--assets DIR]\n";
        return 2;
    }
    try {
        const Library library = loadLibrary(*makeDirAssets(assets));
        const Season *season = library.season(args.at(0));
        if (!season) {
            err << "quorvel-cli: no season " << args.at(0) << " in " << assets << "\n";
            return 1;
        }
        const Week *week = season->weekByStart(weekNo);
        if (!week || week->missing) {
            // The lesson screen shows no sections, so there is no plan.
            err << "quorvel-cli: " << args.at(0) << " week " << weekNo
                << (week ? " has no content yet\n" : " does not exist\n");
            return 1;
        }
        const SpeechPlan plan = buildSpeechPlan(toSpeechBlocks(lessonSpeechSections(*week)), splitForSpeech);
        // One chunk per line; the index lists stay on one line each.
        QString text = QStringLiteral("{\n  \"chunks\": [");
        for (qsizetype i = 0; i < plan.chunks.size(); ++i)
            text += (i ? QStringLiteral(",\n    ") : QStringLiteral("\n    ")) + printable(utf8(plan.chunks.at(i)));
        text += plan.chunks.isEmpty() ? QStringLiteral("],\n") : QStringLiteral("\n  ],\n");
        text += QStringLiteral("  \"blockOf\": ") + compact(plan.blockOf) + QStringLiteral(",\n");
        text += QStringLiteral("  \"lineOf\": ") + compact(plan.lineOf) + QStringLiteral("\n}\n");
        out << text;
        return 0;
    } catch (const std::exception &e) {
        err << "quorvel-cli: cannot load the course from " << assets << ": " << e.what() << "\n";
        return 1;
    }
}

const CliCommand speechText("speech-text", "speech-text [FILE]        print the text as it will be spoken (stdin without FILE)",
                            &runSpeechText);
const CliCommand speechChunks("speech-chunks", "speech-chunks [FILE]      print the spoken chunks as a JSON array",
                              &runSpeechChunks);
const CliCommand lessonPlan("lesson-plan", "lesson-plan SEASON WEEK [--assets DIR]  print a lesson's speech plan as JSON",
                            &runLessonPlan);

} // namespace

} // namespace quorvel::cli
