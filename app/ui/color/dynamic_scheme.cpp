#include "dynamic_scheme.h"

#include "color_math.h"
#include "contrast.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel::color {

namespace {

double lerp(double a, double b, double t)
{
    return (1.0 - t) * a + t * b;
}

// Tones below 60 read as dark, so text on them should be light.
bool prefersLightForeground(double tone)
{
    return roundHalfUp(tone) < 60.0;
}

// The tone for a foreground on `background` that reaches `ratio`: light or
// dark depending on the background, falling back to whichever side gets
// closer when neither can reach it.
double foregroundTone(double background, double ratio)
{
    const double light = contrast::lighterOrWhite(background, ratio);
    const double dark = contrast::darkerOrBlack(background, ratio);
    const double lightRatio = contrast::ratioOfTones(light, background);
    const double darkRatio = contrast::ratioOfTones(dark, background);
    if (prefersLightForeground(background)) {
        // When both sides fall short by about the same, stay light rather
        // than flip to black on a small change of contrast level.
        const bool bothShortAlike = std::abs(lightRatio - darkRatio) < 0.1 && lightRatio < ratio && darkRatio < ratio;
        return lightRatio >= ratio || lightRatio >= darkRatio || bothShortAlike ? light : dark;
    }
    return darkRatio >= ratio || darkRatio >= lightRatio ? dark : light;
}

// Tones 50..59 sit between light and dark and suit neither text colour;
// containers and other surfaces avoid them.
bool inAwkwardBand(double tone)
{
    return tone >= 50.0 && tone < 60.0;
}

} // namespace

double ContrastCurve::at(double level) const
{
    if (level <= -1.0)
        return reduced;
    if (level < 0.0)
        return lerp(reduced, standard, level + 1.0);
    if (level < 0.5)
        return lerp(standard, medium, level / 0.5);
    if (level < 1.0)
        return lerp(medium, high, (level - 0.5) / 0.5);
    return high;
}

double ToneRule::at(const SchemeContext &s, PaletteId palette) const
{
    if (computed)
        return computed(s, palette);
    return (s.dark ? dark : light).at(s.contrastLevel);
}

SchemeResolver::SchemeResolver(const std::array<DynamicColor, kRoleCount> &roles, const SchemePalettes &palettes,
                               bool dark, double contrastLevel)
    : m_roles(roles), m_context{palettes, dark, contrastLevel}
{
    m_tones.fill(std::numeric_limits<double>::quiet_NaN());
}

Role SchemeResolver::backgroundOf(Role ref) const
{
    if (ref == Role::HighestSurface)
        return m_context.dark ? Role::SurfaceBright : Role::SurfaceDim;
    return ref;
}

double SchemeResolver::tone(Role role)
{
    double &slot = m_tones[size_t(role)];
    if (std::isnan(slot)) {
        const DynamicColor &c = definition(role);
        slot = c.pair ? solvePaired(c) : solveAlone(c);
    }
    return slot;
}

quint32 SchemeResolver::argb(Role role)
{
    return m_context.palettes[definition(role).palette].tone(tone(role));
}

double SchemeResolver::solveAlone(const DynamicColor &c)
{
    double answer = requestedTone(c);
    const Role bgRole = backgroundOf(c.background);
    if (bgRole == Role::None || !c.minContrast)
        return answer;

    const double bg = tone(bgRole);
    const double ratio = c.minContrast->at(m_context.contrastLevel);
    // A tone that already contrasts enough is kept; below the standard
    // contrast level every role sits at exactly the ratio it needs.
    if (contrast::ratioOfTones(bg, answer) < ratio || m_context.contrastLevel < 0)
        answer = foregroundTone(bg, ratio);

    if (c.isBackground && inAwkwardBand(answer))
        answer = contrast::ratioOfTones(49.0, bg) >= ratio ? 49.0 : 60.0;

    const Role secondRole = backgroundOf(c.secondBackground);
    if (secondRole == Role::None)
        return answer;

    // Text that may sit on either of two backgrounds must contrast with both.
    const double bg1 = bg;
    const double bg2 = tone(secondRole);
    const double upper = std::max(bg1, bg2);
    const double lower = std::min(bg1, bg2);
    if (contrast::ratioOfTones(upper, answer) >= ratio && contrast::ratioOfTones(lower, answer) >= ratio)
        return answer;

    const double lightOption = contrast::lighter(upper, ratio); // -1 when unreachable
    const double darkOption = contrast::darker(lower, ratio);
    if (prefersLightForeground(bg1) || prefersLightForeground(bg2))
        return lightOption < 0 ? 100.0 : lightOption;
    if ((lightOption >= 0) != (darkOption >= 0))
        return lightOption >= 0 ? lightOption : darkOption;
    return darkOption < 0 ? 0.0 : darkOption;
}

double SchemeResolver::solvePaired(const DynamicColor &c)
{
    const TonePair &p = *c.pair;
    const bool dark = m_context.dark;
    const bool aIsNearer = p.polarity == Polarity::Nearer || (p.polarity == Polarity::Lighter && !dark)
        || (p.polarity == Polarity::Darker && dark);
    const DynamicColor &nearer = definition(aIsNearer ? p.a : p.b);
    const DynamicColor &farther = definition(aIsNearer ? p.b : p.a);
    // Away from the background: lighter in dark schemes, darker in light ones.
    const double away = dark ? 1.0 : -1.0;

    double nTone = requestedTone(nearer);
    double fTone = requestedTone(farther);

    // First each role on its own reaches its contrast with the background.
    const Role bgRole = backgroundOf(c.background);
    if (bgRole != Role::None && nearer.minContrast && farther.minContrast) {
        const double bg = tone(bgRole);
        const double level = m_context.contrastLevel;
        const double nRatio = nearer.minContrast->at(level);
        const double fRatio = farther.minContrast->at(level);
        if (contrast::ratioOfTones(bg, nTone) < nRatio || level < 0)
            nTone = foregroundTone(bg, nRatio);
        if (contrast::ratioOfTones(bg, fTone) < fRatio || level < 0)
            fTone = foregroundTone(bg, fRatio);
    }

    // Then the farther role moves away until the pair is delta apart; if it
    // hits black or white, the nearer one gives way instead.
    if ((fTone - nTone) * away < p.delta) {
        fTone = std::clamp(nTone + p.delta * away, 0.0, 100.0);
        if ((fTone - nTone) * away < p.delta)
            nTone = std::clamp(fTone - p.delta * away, 0.0, 100.0);
    }

    // Finally keep out of the 50..59 band, moving both when they must stay
    // on the same side of it.
    const auto leaveBand = [&] {
        if (away > 0) {
            nTone = 60.0;
            fTone = std::max(fTone, nTone + p.delta * away);
        } else {
            nTone = 49.0;
            fTone = std::min(fTone, nTone + p.delta * away);
        }
    };
    if (inAwkwardBand(nTone)) {
        leaveBand();
    } else if (inAwkwardBand(fTone)) {
        if (p.stayTogether)
            leaveBand();
        else
            fTone = away > 0 ? 60.0 : 49.0;
    }

    return c.role == nearer.role ? nTone : fTone;
}

} // namespace quorvel::color
