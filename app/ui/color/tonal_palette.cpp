#include "tonal_palette.h"

#include "color_math.h"

#include <cmath>

namespace quorvel::color {

namespace {

// Binary search over integer tones for the key colour. The chroma available
// at a tone rises to one peak and falls again, so when a tone has enough
// chroma the answer lies on the side nearer to tone 50, and when it has not,
// the answer lies towards the peak.
Hct findKeyColor(double chroma, ToneChromaLimits &limits)
{
    constexpr int kPivot = 50;
    constexpr double kSlack = 0.01; // accept a hair under the request

    int lower = 0;
    int upper = 100;
    while (lower < upper) {
        const int mid = (lower + upper) / 2;
        const bool rising = limits.at(mid) < limits.at(mid + 1);
        if (limits.at(mid) >= chroma - kSlack) {
            if (std::abs(lower - kPivot) < std::abs(upper - kPivot)) {
                upper = mid;
            } else {
                if (lower == mid)
                    break;
                lower = mid;
            }
        } else if (rising) {
            lower = mid + 1;
        } else {
            upper = mid; // mid may still be the peak
        }
    }
    return Hct::from(limits.hue(), chroma, lower);
}

quint32 averageOf(quint32 a, quint32 b)
{
    const auto mean = [](int x, int y) { return int(roundHalfUp((x + y) / 2.0)); };
    return argbFromRgb(mean(redOf(a), redOf(b)), mean(greenOf(a), greenOf(b)), mean(blueOf(a), blueOf(b)));
}

} // namespace

ToneChromaLimits::ToneChromaLimits(double hue) : m_hue(hue)
{
    m_chroma.fill(-1.0);
}

double ToneChromaLimits::at(int tone)
{
    double &slot = m_chroma[size_t(tone)];
    if (slot < 0) {
        // Asking for far more chroma than any colour has yields the gamut edge.
        slot = Hct::from(m_hue, 200.0, tone).chroma();
    }
    return slot;
}

TonalPalette TonalPalette::fromArgb(quint32 argb)
{
    TonalPalette p;
    p.m_key = Hct::from(argb);
    p.m_hue = p.m_key.hue();
    p.m_chroma = p.m_key.chroma();
    return p;
}

TonalPalette TonalPalette::fromHueAndChroma(double hue, double chroma)
{
    ToneChromaLimits limits(hue);
    return fromHueAndChroma(chroma, limits);
}

TonalPalette TonalPalette::fromHueAndChroma(double chroma, ToneChromaLimits &limitsOfHue)
{
    TonalPalette p;
    p.m_hue = limitsOfHue.hue();
    p.m_chroma = chroma;
    p.m_key = findKeyColor(chroma, limitsOfHue);
    return p;
}

quint32 TonalPalette::tone(double tone) const
{
    // Material's yellow palettes define tone 99 as the midpoint of tones 98
    // and 100 rather than as a solved colour.
    if (tone == 99.0 && isYellowHue(m_hue))
        return averageOf(solveHctToArgb(m_hue, m_chroma, 98.0), solveHctToArgb(m_hue, m_chroma, 100.0));
    return solveHctToArgb(m_hue, m_chroma, tone);
}

} // namespace quorvel::color
