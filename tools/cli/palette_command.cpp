// quorvel-cli palette: prints the colour scheme generated from a seed, for
// checking a theme by eye or feeding it to other tools.

#include "command.h"

#include "ui/color/color_scheme.h"

#include <nlohmann/json.hpp>

namespace quorvel::cli {

namespace {

// Accepts 0xAARRGGBB or 0xRRGGBB (taken as opaque).
bool parseSeed(const QString &text, quint32 &seed)
{
    // The 0x or 0X prefix is required, so "FF3366CC" on its own is rejected.
    if (!(text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))))
        return false;
    const QString digits = text.mid(2);
    // Only 6 or 8 hex digits are accepted; 7 digits or 9 are refused before any conversion.
    if (digits.size() != 6 && digits.size() != 8)
        return false;
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok)
        return false;
    // Worked example: "0x3366CC" has 6 digits, so seed becomes 0xFF000000 | 0x3366CC = 0xFF3366CC
    // (opaque). "0x803366CC" is kept as given.
    seed = digits.size() == 6 ? (0xFF000000u | value) : value;
    return true;
}

QString hexArgb(quint32 argb)
{
    // The value is zero-padded to 8 hex digits and upper-cased. 0xFF3366CC prints "#FF3366CC" and
    // 0x00000001 prints "#00000001".
    return QStringLiteral("#%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper();
}

int runPalette(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QStringList args = arguments;
    // Both options are removed first, so any word left over is unexpected. A trailing "--seed"
    // with no value stays in args and is reported that way.
    const QString seedText = takeOption(args, QStringLiteral("--seed"));
    const QString brightness = takeOption(args, QStringLiteral("--brightness"));
    const auto fail = [&err](const QString &message) {
        err << "quorvel-cli palette: " << message << "\n"
            << "usage: quorvel-cli palette --seed 0xAARRGGBB --brightness light|dark\n";
        // err is flushed here so the message appears before the command returns its exit code.
        err.flush();
        return 2;
    };

    if (!args.isEmpty())
        return fail(QStringLiteral("unexpected argument \"%1\"").arg(args.first()));
    if (seedText.isEmpty())
        return fail(QStringLiteral("--seed is required"));
    quint32 seed = 0;
    if (!parseSeed(seedText, seed))
        return fail(QStringLiteral("--seed \"%1\" is not a colour of the form 0xAARRGGBB").arg(seedText));
    if (brightness.isEmpty())
        return fail(QStringLiteral("--brightness is required"));
    if (brightness != QLatin1String("light") && brightness != QLatin1String("dark"))
        return fail(QStringLiteral("--brightness must be light or dark, not \"%1\"").arg(brightness));

    nlohmann::ordered_json scheme = nlohmann::ordered_json::object();
    // ordered_json keeps the names in the order tonalSpotScheme yields them. A name repeated would
    // keep only its last colour.
    for (const auto &[name, argb] : color::tonalSpotScheme(seed, brightness == QLatin1String("dark")))
        scheme[name] = hexArgb(argb).toStdString();
    out << QString::fromStdString(scheme.dump(2)) << "\n";
    out.flush();
    return 0;
}

const CliCommand command("palette", "palette --seed 0xAARRGGBB --brightness light|dark", &runPalette);

} // namespace

} // namespace quorvel::cli
