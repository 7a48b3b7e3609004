// The scheme generator against values computed by the published Material
// colour library (reference_schemes.json, made by gen_reference.mjs). All
// tests share the suite "color" so that `ctest -R color` selects them.

#include "ui/color/color_scheme.h"
#include "ui/color/hct.h"
#include "ui/color/tonal_palette.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

using namespace quorvel::color;
using nlohmann::json;

namespace {

// Parses the file named by QUORVEL_COLOR_REFERENCE on the first call and keeps it in a
// function-local static that every test reads; an unreadable or malformed file makes json::parse
// throw.
const json &reference()
{
    static const json data = [] {
        std::ifstream in(QUORVEL_COLOR_REFERENCE);
        return json::parse(in);
    }();
    return data;
}

// Skips the leading '#' and reads the remaining digits in base 16, so "#FF102030" gives 0xFF102030
// with the alpha byte kept.
quint32 parseHex(const std::string &text) // "#AARRGGBB"
{
    return quint32(std::stoul(text.substr(1), nullptr, 16));
}

std::string hex(quint32 argb)
{
    char buf[16];
    // %08X pads to eight upper-case digits, so 0x00ABCDEF prints as #00ABCDEF; the palette
    // command's output is compared against this same form below.
    std::snprintf(buf, sizeof buf, "#%08X", argb);
    return buf;
}

// Largest difference of any channel, alpha included.
int channelDistance(quint32 a, quint32 b)
{
    int worst = 0;
    // Each step takes one byte, from blue at shift 0 to alpha at shift 24; for 0xFF102030 against
    // 0xFF112031 the byte differences are 1, 0, 1 and 0, so the result is 1.
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

} // namespace

TEST(color, TonalSpotSchemeMatchesReferenceForEveryRole)
{
    const json &ref = reference();
    const auto &roleNames = ref.at("roles");
    // Requiring at least 40 schemes keeps an emptied or cut-short reference file from passing with
    // nothing to compare.
    ASSERT_GE(ref.at("schemes").size(), 40u);

    for (const json &s : ref.at("schemes")) {
        const quint32 seed = parseHex(s.at("seed"));
        const bool dark = s.at("dark");
        const double contrast = s.at("contrast");
        SCOPED_TRACE(s.at("seed").get<std::string>() + (dark ? " dark" : " light") + " contrast "
                     + std::to_string(contrast));

        // Role order is part of the contract: role i of the generated scheme is matched by name
        // and colour against entry i of "roles" and of that scheme's "colors".
        const std::vector<ColorRole> scheme = tonalSpotScheme(seed, dark, contrast);
        ASSERT_EQ(scheme.size(), roleNames.size());
        for (size_t i = 0; i < scheme.size(); ++i) {
            const std::string name = roleNames[i];
            ASSERT_EQ(scheme[i].name, name);
            const quint32 expected = parseHex(s.at("colors")[i]);
            // A tolerance of one per channel allows for rounding differences between the two
            // computations.
            EXPECT_LE(channelDistance(scheme[i].argb, expected), 1)
                << name << ": got " << hex(scheme[i].argb) << ", reference " << hex(expected);
        }
    }
}

TEST(color, HctMeasuresColoursLikeReference)
{
    for (const json &h : reference().at("hct")) {
        SCOPED_TRACE(h.at("argb").get<std::string>());
        const Hct hct = Hct::from(parseHex(h.at("argb")));
        // Hue, chroma and tone must agree to 1e-7, and converting back to ARGB must reproduce the
        // input exactly, with no channel tolerance.
        EXPECT_NEAR(hct.hue(), h.at("hue").get<double>(), 1e-7);
        EXPECT_NEAR(hct.chroma(), h.at("chroma").get<double>(), 1e-7);
        EXPECT_NEAR(hct.tone(), h.at("tone").get<double>(), 1e-7);
        EXPECT_EQ(hct.toArgb(), parseHex(h.at("argb")));
    }
}

TEST(color, HctSolverMatchesReferenceInAndOutOfGamut)
{
    for (const json &r : reference().at("solver")) {
        const double hue = r.at("hue"), chroma = r.at("chroma"), tone = r.at("tone");
        const quint32 expected = parseHex(r.at("argb"));
        // Requested chromas may lie outside what the gamut holds at that hue and tone, so only the
        // solved ARGB is compared, within one per channel.
        const quint32 got = Hct::from(hue, chroma, tone).toArgb();
        EXPECT_LE(channelDistance(got, expected), 1)
            << "HCT(" << hue << ", " << chroma << ", " << tone << "): got " << hex(got) << ", reference "
            << hex(expected);
    }
}

TEST(color, HctOfAColourSolvesBackToIt)
{
    // A lattice through the RGB cube, edges and greys included.
    for (int r = 0; r <= 255; r += 17)
        for (int g = 0; g <= 255; g += 15)
            for (int b = 0; b <= 255; b += 51) {
                // Steps of 17, 15 and 51 each divide 255, so 0 and 255 appear on every axis: 16
                // reds, 18 greens and 6 blues make 1728 opaque colours.
                const quint32 argb = 0xFF000000u | quint32(r) << 16 | quint32(g) << 8 | quint32(b);
                const Hct hct = Hct::from(argb);
                // Solving from the measured hue, chroma and tone must land within one per channel
                // of the colour it started from.
                const quint32 back = Hct::from(hct.hue(), hct.chroma(), hct.tone()).toArgb();
                EXPECT_LE(channelDistance(back, argb), 1) << hex(argb) << " came back as " << hex(back);
            }
}

TEST(color, TonalPaletteKeyColourAndTonesMatchReference)
{
    for (const json &p : reference().at("palettes")) {
        const double hue = p.at("hue"), chroma = p.at("chroma");
        SCOPED_TRACE("palette " + std::to_string(hue) + "/" + std::to_string(chroma));
        // For each entry, the key colour and every listed tone are checked against the reference's
        // "key" and, index by index, its "argb" array.
        const TonalPalette palette = TonalPalette::fromHueAndChroma(hue, chroma);
        EXPECT_LE(channelDistance(palette.keyColor().toArgb(), parseHex(p.at("key"))), 1)
            << "key colour " << hex(palette.keyColor().toArgb());
        for (size_t i = 0; i < p.at("tones").size(); ++i) {
            const double tone = p.at("tones")[i];
            const quint32 got = palette.tone(tone);
            EXPECT_LE(channelDistance(got, parseHex(p.at("argb")[i])), 1) << "tone " << tone << ": " << hex(got);
        }
    }
}

TEST(color, PaletteCommandPrintsJsonAndRejectsBadArguments)
{
    const QString cli = QStringLiteral(QUORVEL_BIN_DIR "/quorvel-cli");
    // Runs the command-line tool with "palette" in front of the given arguments and returns its
    // exit code, standard output and standard error; a run longer than 10 seconds fails the check
    // but still returns whatever was read.
    const auto run = [&](const QStringList &args) {
        QProcess p;
        p.start(cli, QStringList{QStringLiteral("palette")} + args);
        EXPECT_TRUE(p.waitForFinished(10000));
        return std::tuple{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    };

    const auto [code, out, err] = run({"--seed", "0xFFC05F3C", "--brightness", "dark"});
    ASSERT_EQ(code, 0) << err.toStdString();
    // ordered_json keeps the printed key order, so the i-th key can be matched with the i-th role
    // of a dark scheme generated in this process from the same seed.
    const auto printed = nlohmann::ordered_json::parse(out.toStdString());
    const std::vector<ColorRole> scheme = tonalSpotScheme(0xFFC05F3C, true);
    ASSERT_EQ(printed.size(), scheme.size());
    size_t i = 0;
    for (const auto &[name, value] : printed.items()) {
        EXPECT_EQ(name, scheme[i].name);
        EXPECT_EQ(value.get<std::string>(), hex(scheme[i].argb));
        ++i;
    }

    // Each set leaves out a required option or its value, gives a seed without 0x, with seven
    // digits or with non-hex letters, names an unknown brightness, or adds an extra argument; each
    // must end with code 2, nothing on standard output and an error prefixed with the tool's name.
    const std::vector<QStringList> bad = {
        {},
        {"--brightness", "light"},
        {"--seed", "0xFFC05F3C"},
        {"--seed", "C05F3C", "--brightness", "light"},
        {"--seed", "0xFFC05F3", "--brightness", "light"},
        {"--seed", "0xGGC05F3C", "--brightness", "light"},
        {"--seed", "0xFFC05F3C", "--brightness", "dim"},
        {"--seed", "0xFFC05F3C", "--brightness", "light", "--extra"},
        {"--brightness", "light", "--seed"},
    };
    for (const QStringList &args : bad) {
        const auto [badCode, badOut, badErr] = run(args);
        EXPECT_EQ(badCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(badOut.isEmpty()) << args.join(' ').toStdString();
        EXPECT_TRUE(badErr.contains("quorvel-cli palette:")) << args.join(' ').toStdString();
    }
}
