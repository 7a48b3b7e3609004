/*
 * Computes CAM16 hue, chroma and lightness J of an 8-bit ARGB colour under one fixed set of
 * viewing conditions. makeStandard derives every ViewingConditions field, and standard() keeps the
 * result in a function-local static so all callers share one immutable instance. fromArgb
 * linearises the channels, maps them through XYZ into CAT16 cone space, scales each cone by rgbD
 * and fl, compresses it with adaptedResponse, then forms opponent axes from which hue, J and
 * chroma follow. unadaptedResponse inverts adaptedResponse for magnitudes below 400.
 */
#include "cam16.h"

#include <algorithm>
#include <numbers>

namespace quorvel::color {

const Mat3 kCat16FromXyz = {{
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
}};

namespace {

// Zero, and NaN, give 0, so a zero response stays zero after the sign is reapplied.
double signOf(double x)
{
    return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0);
}

ViewingConditions makeStandard()
{
    const Vec3 &white = kWhitePointD65;
    // L* 50 is Y ≈ 18.42, so the adapting luminance is about 63.66 × 0.1842 ≈ 11.73.
    const double adaptingLuminance = (200.0 / std::numbers::pi) * yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0; // "average"

    const Vec3 whiteCone = kCat16FromXyz * white;
    const double f = 0.8 + surround / 10.0;
    const auto lerp = [](double a, double b, double t) { return (1.0 - t) * a + t * b; };
    // Surround 2 gives f = 1.0, so the upper segment runs with t = 1 and c = 0.69.
    const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    // Degree of adaptation, kept in [0, 1]; with a luminance of about 11.73 it is about 0.845.
    const double d = std::clamp(f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);

    ViewingConditions vc{};
    vc.nc = f;
    vc.c = c;
    for (int i = 0; i < 3; ++i)
        vc.rgbD[i] = d * (100.0 / whiteCone[i]) + 1.0 - d;

    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4f = 1.0 - k4;
    vc.fl = k4 * adaptingLuminance + 0.1 * k4f * k4f * std::cbrt(5.0 * adaptingLuminance);
    vc.flRoot = std::pow(vc.fl, 0.25);
    // With Y of white at 100 this is about 0.1842, giving z ≈ 1.909.
    vc.n = yFromLstar(backgroundLstar) / white[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;
    vc.chromaFactor = std::pow(1.64 - std::pow(0.29, vc.n), 0.73);

    Vec3 whiteAdapted{};
    for (int i = 0; i < 3; ++i) {
        const double factor = std::pow((vc.fl * vc.rgbD[i] * whiteCone[i]) / 100.0, 0.42);
        whiteAdapted[i] = (400.0 * factor) / (factor + 27.13);
    }
    // Same weighting as p2 × nbb in fromArgb, so a colour with white's adapted responses gets J =
    // 100.
    vc.aw = (2.0 * whiteAdapted[0] + whiteAdapted[1] + 0.05 * whiteAdapted[2]) * vc.nbb;
    return vc;
}

} // namespace

const ViewingConditions &ViewingConditions::standard()
{
    // Initialised once, on first call; C++ makes that initialisation thread-safe.
    static const ViewingConditions vc = makeStandard();
    return vc;
}

double adaptedResponse(double scaled)
{
    const double p = std::pow(std::abs(scaled), 0.42);
    return signOf(scaled) * 400.0 * p / (p + 27.13);
}

double unadaptedResponse(double adapted)
{
    const double magnitude = std::abs(adapted);
    // A magnitude above 400 makes the quotient negative, which max turns into 0.
    const double base = std::max(0.0, 27.13 * magnitude / (400.0 - magnitude));
    return signOf(adapted) * std::pow(base, 1.0 / 0.42);
}

Cam16 Cam16::fromArgb(quint32 argb)
{
    const ViewingConditions &vc = ViewingConditions::standard();
    const Vec3 linear{linearized(redOf(argb)), linearized(greenOf(argb)), linearized(blueOf(argb))};
    const Vec3 cone = kCat16FromXyz * (kXyzFromLinearRgb * linear);

    Vec3 adapted{};
    for (int i = 0; i < 3; ++i)
        adapted[i] = adaptedResponse(vc.fl * vc.rgbD[i] * cone[i] / 100.0);
    const double rA = adapted[0], gA = adapted[1], bA = adapted[2];

    // Opponent axes: red-green (a) and yellow-blue (b).
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;

    Cam16 out;
    // atan2 of the opponent axes in degrees; a neutral grey has a = b = 0 and gets hue 0.
    out.hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / std::numbers::pi);

    const double achromatic = p2 * vc.nbb;
    out.j = 100.0 * std::pow(achromatic / vc.aw, vc.c * vc.z);

    const double huePrime = out.hue < 20.14 ? out.hue + 360.0 : out.hue;
    const double p1 = (50000.0 / 13.0) * hueEccentricity(huePrime * std::numbers::pi / 180.0) * vc.nc * vc.ncb;
    const double t = (p1 * std::sqrt(a * a + b * b)) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * vc.chromaFactor;
    // J = 0 (black) gives chroma 0 whatever alpha is.
    out.chroma = alpha * std::sqrt(out.j / 100.0);
    return out;
}

} // namespace quorvel::color
