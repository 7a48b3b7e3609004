#pragma once
// CAM16 colour appearance model under the standard viewing conditions that
// HCT is defined with: a D65 white, an adapting field of L* 50 (about 11.7
// cd/m²), an average surround and no illuminant discounting.

#include "color_math.h"

namespace quorvel::color {

struct ViewingConditions {
    double n;            // background luminance relative to white
    double aw;           // achromatic response of white
    double nbb;          // background induction
    double ncb;          // chromatic induction
    double c;            // surround exponent
    double nc;           // surround chromatic factor
    double fl;           // luminance adaptation factor
    double flRoot;       // fl^0.25
    double z;            // base exponent of J
    Vec3 rgbD;           // per-cone degree-of-adaptation gains
    double chromaFactor; // (1.64 - 0.29^n)^0.73, the background term of chroma

    static const ViewingConditions &standard();
};

// Matrix from XYZ to the CAT16 cone space.
extern const Mat3 kCat16FromXyz;

struct Cam16 {
    double hue = 0;    // degrees in [0, 360)
    double chroma = 0; // CAM16 C
    double j = 0;      // lightness J

    static Cam16 fromArgb(quint32 argb);
};

// Eccentricity factor of the CAM16 hue model (hue in radians).
inline double hueEccentricity(double hueRadians)
{
    return 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
}

// Compresses a scaled cone response (CAM16's post-adaptation nonlinearity)
// and its inverse.
double adaptedResponse(double scaled);
double unadaptedResponse(double adapted);

} // namespace quorvel::color
