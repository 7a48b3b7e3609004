#pragma once
// HCT: hue and chroma from CAM16, tone from CIE L*. Tone alone decides
// contrast between two colours, which is what makes it the working space of
// the scheme generator.

#include <QtGlobal>

namespace quorvel::color {

class Hct
{
public:
    Hct() = default;

    // The colour exactly as given (alpha is ignored).
    static Hct from(quint32 argb);
    // The sRGB colour closest to the request: same hue and tone, and the
    // requested chroma or, outside the gamut, the most chroma available.
    static Hct from(double hue, double chroma, double tone);

    double hue() const { return m_hue; }       // degrees, [0, 360)
    double chroma() const { return m_chroma; } // CAM16 chroma, 0 for greys
    double tone() const { return m_tone; }     // L*, 0 (black) .. 100 (white)
    quint32 toArgb() const { return m_argb; }

private:
    quint32 m_argb = 0xFF000000u;
    double m_hue = 0;
    double m_chroma = 0;
    double m_tone = 0;
};

// Same as Hct::from(hue, chroma, tone).toArgb() without measuring the result.
quint32 solveHctToArgb(double hue, double chroma, double tone);

} // namespace quorvel::color
