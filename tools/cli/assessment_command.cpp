// quorvel-cli assessment-report: prints the report text of an assessment
// record kept as JSON, so support staff can regenerate a parent's report.

#include "command.h"

#include "assessment/quotient_storage.h"
#include "platform/bounded_json.h"

#include <QFile>

namespace quorvel::cli {

namespace {

// The usage text is shared by the error message and the command's registration.
constexpr const char *kUsage = "assessment-report FILE";

int runAssessmentReport(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // Wrong arguments exit with 2, including a single argument starting with '-', so an option is
    // never read as a file name; every other failure exits with 1 through failed().
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-'))) {
        err << "quorvel-cli assessment-report: expected exactly one record file\n"
            << "usage: quorvel-cli " << kUsage << "\n";
        err.flush();
        return 2;
    }
    const QString path = args.first();
    const auto failed = [&](const QString &message) {
        err << "quorvel-cli assessment-report: " << path << ": " << message << "\n";
        err.flush();
        return 1;
    };

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("cannot read the file: %1").arg(file.errorString()));
    const QByteArray bytes = file.readAll();

    QuotientAssessment record;
    JsonParseFailure failure{};
    // Reading stops with a parse failure in failure instead of a value, and its describe() text
    // goes into the message.
    const auto json = readBoundedJson<nlohmann::ordered_json>(bytes, &failure);
    if (!json)
        return failed(QStringLiteral("not valid JSON: %1").arg(QString::fromStdString(failure.describe())));
    try {
        record = QuotientAssessment::fromJson(*json);
    } catch (const std::exception &e) {
        return failed(QStringLiteral("not an assessment record: %1").arg(QString::fromUtf8(e.what())));
    }
    // A record that parses but does not match the question bank is refused before a report is
    // built from it.
    if (const auto problem = QuotientStorage::mismatchWithBank(record, QuotientQuestions::allQuestions()))
        return failed(QStringLiteral("not an assessment record: %1").arg(*problem));

    try {
        out << QuotientStorage::buildReport(record);
    } catch (const std::exception &e) {
        return failed(QStringLiteral("the report cannot be built: %1").arg(QString::fromUtf8(e.what())));
    }
    out.flush();
    return 0;
}

// Registers the command under its name at static initialisation.
const CliCommand command("assessment-report", kUsage, &runAssessmentReport);

} // namespace

} // namespace quorvel::cli
