#pragma once
// A tonal palette: one hue and chroma, any tone. Tone 0 is black, 100 white;
// where the gamut cannot give the chroma at a tone, the colour is as chromatic
// as sRGB allows there.

#include "hct.h"

#include <array>

namespace quorvel::color {

// The most chroma sRGB offers at each integer tone of one hue, measured on
// first use. Palettes of the same hue can share one to find their key colours
// with fewer measurements.
class ToneChromaLimits
{
public:
    explicit ToneChromaLimits(double hue);
    double hue() const { return m_hue; }
    double at(int tone); // tone in 0..100

private:
    double m_hue;
    std::array<double, 101> m_chroma;
};

class TonalPalette
{
public:
    TonalPalette() = default;

    // Palette through the colour's own hue and chroma, with it as key colour.
    static TonalPalette fromArgb(quint32 argb);
    // Palette of the given hue and chroma; the key colour is searched for.
    static TonalPalette fromHueAndChroma(double hue, double chroma);
    static TonalPalette fromHueAndChroma(double chroma, ToneChromaLimits &limitsOfHue);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    // The colour that best stands for the palette: the requested chroma, at
    // the tone nearest to 50 that can carry it (or the most chroma there is).
    const Hct &keyColor() const { return m_key; }

    quint32 tone(double tone) const;
    Hct hctAt(double tone) const { return Hct::from(this->tone(tone)); }

    static bool isYellowHue(double hue) { return hue >= 105.0 && hue < 125.0; }

private:
    double m_hue = 0;
    double m_chroma = 0;
    Hct m_key;
};

} // namespace quorvel::color
