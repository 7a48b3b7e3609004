/*
 * Builds the tonal-spot scheme from a compile-time table of DynamicColor entries, one per Role and
 * stored at that role's index, plus palettes derived from the seed. tonalSpotScheme fetches
 * palettes through a small locked cache, hands table and palettes to a SchemeResolver, and reads
 * each role's ARGB back in table order. Each entry names a palette and a tone rule (a tone per
 * light and dark, contrast-level curves, or a computed function), and may add a background, a
 * minimum-contrast curve and a pairing with another role. The error palette and its dim tone are
 * built once and shared by every seed.
 */
#include "color_scheme.h"

#include "color_math.h"
#include "dynamic_scheme.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace quorvel::color {

namespace {

using P = PaletteId;
using R = Role;

constexpr ToneRule tones(double light, double dark)
{
    return {flatCurve(light), flatCurve(dark)};
}

constexpr ToneRule toneCurves(ContrastCurve light, ContrastCurve dark)
{
    return {light, dark};
}

// ToneRule::at calls a computed function whenever one is set, so the flat zero curves in kKeyTone
// and kDimTone are never read and these tones ignore dark mode and contrast level.
double keyColorTone(const SchemeContext &s, PaletteId id)
{
    return s.palettes[id].keyColor().tone();
}

double dimTone(const SchemeContext &s, PaletteId id)
{
    // Reads the tone stored by buildPalettes for this palette.
    return s.palettes.dimTone[size_t(id)];
}

constexpr ToneRule kKeyTone{flatCurve(0), flatCurve(0), &keyColorTone};
constexpr ToneRule kDimTone{flatCurve(0), flatCurve(0), &dimTone};

// Minimum contrast ratios against the background, by contrast level.
constexpr ContrastCurve kTextContrast{4.5, 7, 11, 21};
// ContrastCurve::at returns the first value at level -1 or below, the second at 0, the third at
// 0.5 and the last at 1 and above, interpolating between; at level 0.25 kTextContrast gives 5.75.
constexpr ContrastCurve kAccentContrast{3, 4.5, 7, 7};
constexpr ContrastCurve kSecondaryTextContrast{3, 4.5, 7, 11};
constexpr ContrastCurve kContainerContrast{1, 1, 3, 4.5};
constexpr ContrastCurve kDimContrast{4.5, 4.5, 7, 11};

constexpr DynamicColor keyColor(Role role, const char *name, PaletteId palette)
{
    // No background or contrast curve is set, so solveAlone returns the key colour's tone
    // unchanged.
    return {.role = role, .name = name, .palette = palette, .tone = kKeyTone};
}

constexpr DynamicColor surface(Role role, const char *name, PaletteId palette, ToneRule tone)
{
    // Surfaces set no contrast curve, so solveAlone keeps their requested tone.
    return {.role = role, .name = name, .palette = palette, .tone = tone, .isBackground = true};
}

constexpr DynamicColor onColor(Role role, const char *name, PaletteId palette, ToneRule tone, Role background,
                               ContrastCurve minContrast)
{
    // solveAlone keeps the requested tone when it already meets the curve's ratio against the
    // background at a level of 0 or more, otherwise it takes foregroundTone's answer.
    return {.role = role, .name = name, .palette = palette, .tone = tone, .background = background,
            .minContrast = minContrast};
}

// An accent family: the accent, its dim and container variants, text on each,
// and the fixed (same in light and dark) variants with their text.
struct AccentRoles {
    // names must follow the order of these fields; accentFamily reads names[0] for accent through
    // names[8] for onFixedVariant.
    Role accent, dim, onAccent, container, onContainer, fixed, fixedDim, onFixed, onFixedVariant;
    const char *names[9];
};

constexpr std::array<DynamicColor, 9> accentFamily(PaletteId palette, const AccentRoles &r)
{
    // Each TonePair makes solvePaired resolve its two roles together and keep them at least the
    // pair's delta apart (10, 5 and 10 here); the container pair uses Polarity::Nearer, the dim
    // pair Darker and the fixed pair Lighter.
    const TonePair accentPair{r.container, r.accent, 10, Polarity::Nearer, false};
    const TonePair dimPair{r.dim, r.accent, 5, Polarity::Darker, true};
    const TonePair fixedPair{r.fixed, r.fixedDim, 10, Polarity::Lighter, true};
    return {{
        {.role = r.accent, .name = r.names[0], .palette = palette, .tone = tones(40, 80), .isBackground = true,
         .background = R::HighestSurface, .minContrast = kAccentContrast, .pair = accentPair},
        {.role = r.dim, .name = r.names[1], .palette = palette, .tone = kDimTone, .isBackground = true,
         .background = R::SurfaceContainerHigh, .minContrast = kDimContrast, .pair = dimPair},
        onColor(r.onAccent, r.names[2], palette, tones(100, 20), r.accent, kTextContrast),
        {.role = r.container, .name = r.names[3], .palette = palette, .tone = tones(90, 30), .isBackground = true,
         .background = R::HighestSurface, .minContrast = kContainerContrast, .pair = accentPair},
        onColor(r.onContainer, r.names[4], palette, tones(30, 90), r.container, kSecondaryTextContrast),
        {.role = r.fixed, .name = r.names[5], .palette = palette, .tone = tones(90, 90), .isBackground = true,
         .background = R::HighestSurface, .minContrast = kContainerContrast, .pair = fixedPair},
        {.role = r.fixedDim, .name = r.names[6], .palette = palette, .tone = tones(80, 80), .isBackground = true,
         .background = R::HighestSurface, .minContrast = kContainerContrast, .pair = fixedPair},
        {.role = r.onFixed, .name = r.names[7], .palette = palette, .tone = tones(10, 10), .background = r.fixedDim,
         .secondBackground = r.fixed, .minContrast = kTextContrast},
        {.role = r.onFixedVariant, .name = r.names[8], .palette = palette, .tone = tones(30, 30),
         .background = r.fixedDim, .secondBackground = r.fixed, .minContrast = kSecondaryTextContrast},
    }};
}

constexpr std::array<DynamicColor, kRoleCount> buildRoles()
{
    // put stores each entry at its role's index, so call order does not matter and a later put for
    // the same role replaces the earlier one.
    std::array<DynamicColor, kRoleCount> t{};
    const auto put = [&t](const DynamicColor &c) { t[size_t(c.role)] = c; };

    put(keyColor(R::PrimaryPaletteKeyColor, "primaryPaletteKeyColor", P::Primary));
    put(keyColor(R::SecondaryPaletteKeyColor, "secondaryPaletteKeyColor", P::Secondary));
    put(keyColor(R::TertiaryPaletteKeyColor, "tertiaryPaletteKeyColor", P::Tertiary));
    put(keyColor(R::NeutralPaletteKeyColor, "neutralPaletteKeyColor", P::Neutral));
    put(keyColor(R::NeutralVariantPaletteKeyColor, "neutralVariantPaletteKeyColor", P::NeutralVariant));
    put(keyColor(R::ErrorPaletteKeyColor, "errorPaletteKeyColor", P::Error));

    put(surface(R::Background, "background", P::Neutral, tones(98, 6)));
    put(onColor(R::OnBackground, "onBackground", P::Neutral, tones(10, 90), R::Background, {3, 3, 4.5, 7}));
    put(surface(R::Surface, "surface", P::Neutral, tones(98, 6)));
    // Only the light tone varies with contrast level here; dark stays at 6.
    put(surface(R::SurfaceDim, "surfaceDim", P::Neutral, toneCurves({87, 87, 80, 75}, flatCurve(6))));
    put(surface(R::SurfaceBright, "surfaceBright", P::Neutral, toneCurves(flatCurve(98), {24, 24, 29, 34})));
    put(surface(R::SurfaceContainerLowest, "surfaceContainerLowest", P::Neutral,
                toneCurves(flatCurve(100), {4, 4, 2, 0})));
    put(surface(R::SurfaceContainerLow, "surfaceContainerLow", P::Neutral,
                toneCurves({96, 96, 96, 95}, {10, 10, 11, 12})));
    put(surface(R::SurfaceContainer, "surfaceContainer", P::Neutral,
                toneCurves({94, 94, 92, 90}, {12, 12, 16, 20})));
    put(surface(R::SurfaceContainerHigh, "surfaceContainerHigh", P::Neutral,
                toneCurves({92, 92, 88, 85}, {17, 17, 21, 25})));
    put(surface(R::SurfaceContainerHighest, "surfaceContainerHighest", P::Neutral,
                toneCurves({90, 90, 84, 80}, {22, 22, 26, 30})));
    // HighestSurface resolves to SurfaceDim in light schemes and SurfaceBright in dark ones.
    put(onColor(R::OnSurface, "onSurface", P::Neutral, tones(10, 90), R::HighestSurface, kTextContrast));
    put(surface(R::SurfaceVariant, "surfaceVariant", P::NeutralVariant, tones(90, 30)));
    put(onColor(R::OnSurfaceVariant, "onSurfaceVariant", P::NeutralVariant, tones(30, 80), R::HighestSurface,
                kSecondaryTextContrast));
    put(surface(R::InverseSurface, "inverseSurface", P::Neutral, tones(20, 90)));
    put(onColor(R::InverseOnSurface, "inverseOnSurface", P::Neutral, tones(95, 20), R::InverseSurface,
                kTextContrast));
    put(onColor(R::Outline, "outline", P::NeutralVariant, tones(50, 60), R::HighestSurface, {1.5, 3, 4.5, 7}));
    put(onColor(R::OutlineVariant, "outlineVariant", P::NeutralVariant, tones(80, 30), R::HighestSurface,
                kContainerContrast));
    // Black in both modes, with no background and no contrast check.
    put({.role = R::Shadow, .name = "shadow", .palette = P::Neutral, .tone = tones(0, 0)});
    put({.role = R::Scrim, .name = "scrim", .palette = P::Neutral, .tone = tones(0, 0)});
    put(surface(R::SurfaceTint, "surfaceTint", P::Primary, tones(40, 80)));

    // Primary, secondary and tertiary get identical tone rules; only the palette differs.
    for (const DynamicColor &c : accentFamily(P::Primary,
                                              {R::Primary, R::PrimaryDim, R::OnPrimary, R::PrimaryContainer,
                                               R::OnPrimaryContainer, R::PrimaryFixed, R::PrimaryFixedDim,
                                               R::OnPrimaryFixed, R::OnPrimaryFixedVariant,
                                               {"primary", "primaryDim", "onPrimary", "primaryContainer",
                                                "onPrimaryContainer", "primaryFixed", "primaryFixedDim",
                                                "onPrimaryFixed", "onPrimaryFixedVariant"}}))
        put(c);
    put(onColor(R::InversePrimary, "inversePrimary", P::Primary, tones(80, 40), R::InverseSurface,
                kAccentContrast));
    for (const DynamicColor &c : accentFamily(P::Secondary,
                                              {R::Secondary, R::SecondaryDim, R::OnSecondary, R::SecondaryContainer,
                                               R::OnSecondaryContainer, R::SecondaryFixed, R::SecondaryFixedDim,
                                               R::OnSecondaryFixed, R::OnSecondaryFixedVariant,
                                               {"secondary", "secondaryDim", "onSecondary", "secondaryContainer",
                                                "onSecondaryContainer", "secondaryFixed", "secondaryFixedDim",
                                                "onSecondaryFixed", "onSecondaryFixedVariant"}}))
        put(c);
    for (const DynamicColor &c : accentFamily(P::Tertiary,
                                              {R::Tertiary, R::TertiaryDim, R::OnTertiary, R::TertiaryContainer,
                                               R::OnTertiaryContainer, R::TertiaryFixed, R::TertiaryFixedDim,
                                               R::OnTertiaryFixed, R::OnTertiaryFixedVariant,
                                               {"tertiary", "tertiaryDim", "onTertiary", "tertiaryContainer",
                                                "onTertiaryContainer", "tertiaryFixed", "tertiaryFixedDim",
                                                "onTertiaryFixed", "onTertiaryFixedVariant"}}))
        put(c);

    // Error has no fixed variants.
    const std::array<DynamicColor, 9> error = accentFamily(
        P::Error, {R::Error, R::ErrorDim, R::OnError, R::ErrorContainer, R::OnErrorContainer, R::None, R::None,
                   R::None, R::None, {"error", "errorDim", "onError", "errorContainer", "onErrorContainer"}});
    // Only the accent, dim, on-accent, container and on-container entries are stored.
    for (size_t i = 0; i < 5; ++i)
        put(error[i]);
    return t;
}

// Evaluated at compile time, so a malformed table fails the build rather than running.
constexpr std::array<DynamicColor, kRoleCount> kRoles = buildRoles();

constexpr bool everyRoleDefined()
{
    // Fails if any index holds an entry whose role differs from that index or whose name is null.
    for (size_t i = 0; i < kRoles.size(); ++i)
        if (size_t(kRoles[i].role) != i || kRoles[i].name == nullptr)
            return false;
    return true;
}
static_assert(everyRoleDefined(), "each role needs exactly one table entry");

// First tone, walking from `start` one step at a time towards black (or
// white), where the palette's chroma is reached; failing that, the most
// chromatic tone on the way.
double firstToneWithChroma(const TonalPalette &palette, double start, bool downwards)
{
    const double wanted = palette.chroma();
    double best = start;
    double bestChroma = Hct::from(palette.hue(), wanted, start).chroma();
    // The range test runs before the step, so the last probe can land one step outside, at -1 or
    // 101, and be returned; callers clamp the result.
    for (double t = start; bestChroma < wanted && t >= 0.0 && t <= 100.0;) {
        t += downwards ? -1.0 : 1.0;
        const double c = Hct::from(palette.hue(), wanted, t).chroma();
        if (c > bestChroma) {
            bestChroma = c;
            best = t;
        }
    }
    return best;
}

// The error palette and its dim tone do not depend on the seed.
struct ErrorPalette {
    TonalPalette palette = TonalPalette::fromHueAndChroma(25.0, 84.0);
    // Walks upwards from black, probing tone 1 first.
    double dimTone = std::clamp(firstToneWithChroma(palette, 0.0, false), 0.0, 100.0);
};

std::shared_ptr<const SchemePalettes> buildPalettes(quint32 seed)
{
    // Built on the first call; C++ makes this static's initialisation thread-safe.
    static const ErrorPalette error;

    auto s = std::make_shared<SchemePalettes>();
    s->source = Hct::from(seed);
    const double hue = s->source.hue();
    // Tonal spot: a calm primary at the seed's hue, quieter secondary, a
    // tertiary turned 60° away, near-grey neutrals and the standard red error.
    ToneChromaLimits seedHue(hue);
    // A seed hue of 330 gives a tertiary hue of 30.
    ToneChromaLimits tertiaryHue(sanitizeDegrees(hue + 60.0));
    s->palettes = {
        TonalPalette::fromHueAndChroma(36.0, seedHue),
        TonalPalette::fromHueAndChroma(16.0, seedHue),
        TonalPalette::fromHueAndChroma(24.0, tertiaryHue),
        TonalPalette::fromHueAndChroma(6.0, seedHue),
        TonalPalette::fromHueAndChroma(8.0, seedHue),
        error.palette,
    };
    // Dim accents start at their palette's most chromatic light tone, capped
    // at 90; the dim error at its most chromatic dark one.
    for (PaletteId id : {P::Primary, P::Secondary, P::Tertiary})
        s->dimTone[size_t(id)] = std::clamp(firstToneWithChroma((*s)[id], 100.0, true), 0.0, 90.0);
    s->dimTone[size_t(P::Error)] = error.dimTone;
    return s;
}

// The palettes of the last few seeds: a program shows one seed in light and
// dark, so a handful of entries covers it.
std::shared_ptr<const SchemePalettes> palettesFor(quint32 seed)
{
    constexpr size_t kEntries = 4;
    static std::mutex mutex;
    static std::array<std::pair<quint32, std::shared_ptr<const SchemePalettes>>, kEntries> cache;
    static size_t next = 0;

    // 0x00C05F3C and 0xFFC05F3C share one cache entry.
    seed |= 0xFF000000u; // alpha plays no part
    {
        // The lookup alone holds the lock; building runs unlocked, so two threads missing on the
        // same seed each build and each store an entry.
        std::lock_guard lock(mutex);
        for (const auto &[key, value] : cache)
            if (value && key == seed)
                return value;
    }
    auto built = buildPalettes(seed);
    std::lock_guard lock(mutex);
    // Slots are overwritten round-robin, oldest first; a caller still holding an evicted
    // shared_ptr keeps its palettes alive.
    cache[next] = {seed, built};
    next = (next + 1) % kEntries;
    return built;
}

} // namespace

std::vector<ColorRole> tonalSpotScheme(quint32 seedArgb, bool dark, double contrastLevel)
{
    // Held for the whole call, so the palettes outlive resolution even if evicted meanwhile.
    const auto palettes = palettesFor(seedArgb);
    // Levels outside -1..1 are clamped: 3 is treated as 1.
    SchemeResolver resolver(kRoles, *palettes, dark, std::clamp(contrastLevel, -1.0, 1.0));
    std::vector<ColorRole> out;
    out.reserve(kRoles.size());
    // The resolver caches each tone, so a background shared by many roles is solved once.
    for (const DynamicColor &c : kRoles)
        out.push_back({c.name, resolver.argb(c.role)});
    return out;
}

} // namespace quorvel::color
