#pragma once
// The machinery behind Material 3 dynamic colour: every colour role is a tone
// of one of six tonal palettes, picked by a rule and then moved, if needed, to
// keep its contrast against the role it sits on and its distance from a
// partner role. Which palettes and tones a scheme uses is decided elsewhere
// (color_scheme.cpp); this file resolves the roles.

#include "tonal_palette.h"

#include <array>
#include <optional>

namespace quorvel::color {

enum class PaletteId : quint8 { Primary, Secondary, Tertiary, Neutral, NeutralVariant, Error };
inline constexpr int kPaletteCount = 6;

// Every role, in the order schemes list them.
enum class Role : quint8 {
    PrimaryPaletteKeyColor,
    SecondaryPaletteKeyColor,
    TertiaryPaletteKeyColor,
    NeutralPaletteKeyColor,
    NeutralVariantPaletteKeyColor,
    ErrorPaletteKeyColor,
    Background,
    OnBackground,
    Surface,
    SurfaceDim,
    SurfaceBright,
    SurfaceContainerLowest,
    SurfaceContainerLow,
    SurfaceContainer,
    SurfaceContainerHigh,
    SurfaceContainerHighest,
    OnSurface,
    SurfaceVariant,
    OnSurfaceVariant,
    InverseSurface,
    InverseOnSurface,
    Outline,
    OutlineVariant,
    Shadow,
    Scrim,
    SurfaceTint,
    Primary,
    PrimaryDim,
    OnPrimary,
    PrimaryContainer,
    OnPrimaryContainer,
    PrimaryFixed,
    PrimaryFixedDim,
    OnPrimaryFixed,
    OnPrimaryFixedVariant,
    InversePrimary,
    Secondary,
    SecondaryDim,
    OnSecondary,
    SecondaryContainer,
    OnSecondaryContainer,
    SecondaryFixed,
    SecondaryFixedDim,
    OnSecondaryFixed,
    OnSecondaryFixedVariant,
    Tertiary,
    TertiaryDim,
    OnTertiary,
    TertiaryContainer,
    OnTertiaryContainer,
    TertiaryFixed,
    TertiaryFixedDim,
    OnTertiaryFixed,
    OnTertiaryFixedVariant,
    Error,
    ErrorDim,
    OnError,
    ErrorContainer,
    OnErrorContainer,

    Count,
    None,           // no background
    HighestSurface, // surfaceBright in dark schemes, surfaceDim in light ones
};
inline constexpr int kRoleCount = int(Role::Count);

// A value that depends on the contrast level: given at levels -1 (reduced),
// 0 (standard), 0.5 (medium) and 1 (high), linear in between.
struct ContrastCurve {
    double reduced;
    double standard;
    double medium;
    double high;

    double at(double level) const;
};

constexpr ContrastCurve flatCurve(double v)
{
    return {v, v, v, v};
}

// Everything about a scheme that depends only on the seed colour.
struct SchemePalettes {
    Hct source;
    std::array<TonalPalette, kPaletteCount> palettes;
    // Starting tone of the "dim" role of each palette.
    std::array<double, kPaletteCount> dimTone{};

    const TonalPalette &operator[](PaletteId id) const { return palettes[size_t(id)]; }
};

struct SchemeContext {
    const SchemePalettes &palettes;
    bool dark;
    double contrastLevel;
};

// The tone a role asks for before any contrast adjustment.
struct ToneRule {
    ContrastCurve light;
    ContrastCurve dark;
    double (*computed)(const SchemeContext &, PaletteId) = nullptr;

    double at(const SchemeContext &s, PaletteId palette) const;
};

// How two roles that belong together (e.g. primary and primaryContainer) keep
// their tones apart.
enum class Polarity : quint8 { Nearer, Farther, Lighter, Darker };

struct TonePair {
    Role a;
    Role b;
    double delta;      // minimum tone distance
    Polarity polarity; // which of a and b sits nearer to the background
    bool stayTogether; // keep both on one side of the 50..59 band
};

struct DynamicColor {
    Role role;
    const char *name; // lowerCamelCase, as Material names the roles
    PaletteId palette;
    ToneRule tone;
    bool isBackground = false;
    Role background = Role::None;
    Role secondBackground = Role::None;
    std::optional<ContrastCurve> minContrast; // against the background(s)
    std::optional<TonePair> pair;
};

// Resolves the tones of one scheme, each role once.
class SchemeResolver
{
public:
    SchemeResolver(const std::array<DynamicColor, kRoleCount> &roles, const SchemePalettes &palettes, bool dark,
                   double contrastLevel);

    double tone(Role role);
    quint32 argb(Role role);

private:
    const DynamicColor &definition(Role role) const { return m_roles[size_t(role)]; }
    Role backgroundOf(Role ref) const;
    double requestedTone(const DynamicColor &c) const { return c.tone.at(m_context, c.palette); }
    double solveAlone(const DynamicColor &c);
    double solvePaired(const DynamicColor &c);

    const std::array<DynamicColor, kRoleCount> &m_roles;
    SchemeContext m_context;
    std::array<double, kRoleCount> m_tones;
};

} // namespace quorvel::color
