/*
 * Implements the shared colour helpers: the sRGB transfer curve in both directions on 8-bit
 * components, CIE L* to and from relative luminance Y on a 0..100 scale, ARGB packing and 3x3
 * matrix arithmetic. linearized and delinearized bracket the linear domain the matrices act on,
 * and lstarFromArgb chains linearisation, the Y row of kXyzFromLinearRgb and the L* curve. The
 * only state is the linearisation table built on first use.
 */
#include "color_math.h"

#include <algorithm>

namespace quorvel::color {

// The middle row sums to 1, so linear white (100, 100, 100) gives Y = 100.
const Mat3 kXyzFromLinearRgb = {{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};

const Vec3 kWhitePointD65 = {95.047, 100.0, 108.883};

namespace {

// CIE L* companding: a cube root above the knee, linear below it.
constexpr double kEpsilon = 216.0 / 24389.0;
// Both branches of labF meet at the knee: at t = kEpsilon the cube root and (8 + 16) / 116 are
// both 6/29.
constexpr double kKappa = 24389.0 / 27.0;

double labF(double t)
{
    return t > kEpsilon ? std::pow(t, 1.0 / 3.0) : (kKappa * t + 16.0) / 116.0;
}

double labInverseF(double ft)
{
    const double cubed = ft * ft * ft;
    // Tests the cube against the same knee so the two branches invert labF's.
    return cubed > kEpsilon ? cubed : (116.0 * ft - 16.0) / kKappa;
}

} // namespace

quint32 argbFromRgb(int red, int green, int blue)
{
    // Components are masked, not clamped: 256 wraps to 0. Alpha is always opaque.
    return 0xFF000000u | (quint32(red & 0xFF) << 16) | (quint32(green & 0xFF) << 8) | quint32(blue & 0xFF);
}

Vec3 operator*(const Mat3 &m, const Vec3 &v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

Mat3 operator*(const Mat3 &a, const Mat3 &b)
{
    // Row-by-column product; applied to a vector, b acts first.
    Mat3 out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    return out;
}

Mat3 inverted(const Mat3 &m)
{
    // Adjugate over determinant; the matrices here are well conditioned.
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    const double k = 1.0 / det;
    return {{
        {c00 * k, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k, (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k},
        {c01 * k, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k, (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k},
        {c02 * k, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k, (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k},
    }};
}

double linearized(int component)
{
    // Only 256 inputs exist, and colour measurement converts three per colour.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double v = i / 255.0;
            // Scaled to 0..100 like the XYZ matrix expects: component 255 gives 100, 0 gives 0.
            t[size_t(i)] = (v <= 0.040449936 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4)) * 100.0;
        }
        return t;
    }();
    // Out-of-range components are clamped, so -3 reads as 0 and 300 as 255.
    return table[size_t(std::clamp(component, 0, 255))];
}

double delinearizedExact(double linear)
{
    const double v = linear / 100.0;
    const double encoded = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return encoded * 255.0;
}

int delinearized(double linear)
{
    // Rounds halves up, then clamps; an exact value of 127.5 gives 128, a negative one 0.
    return std::clamp(static_cast<int>(roundHalfUp(delinearizedExact(linear))), 0, 255);
}

double yFromLstar(double lstar)
{
    return 100.0 * labInverseF((lstar + 16.0) / 116.0);
}

double lstarFromY(double y)
{
    return labF(y / 100.0) * 116.0 - 16.0;
}

double lstarFromArgb(quint32 argb)
{
    const Vec3 linear{linearized(redOf(argb)), linearized(greenOf(argb)), linearized(blueOf(argb))};
    const double y = (kXyzFromLinearRgb * linear)[1];
    return 116.0 * labF(y / 100.0) - 16.0;
}

quint32 argbFromLstar(double lstar)
{
    // L* 50 gives Y ≈ 18.42, which encodes to about 118.9 and rounds to grey 119.
    const int grey = delinearized(yFromLstar(lstar));
    return argbFromRgb(grey, grey, grey);
}

quint32 argbFromLinearRgb(const Vec3 &linear)
{
    return argbFromRgb(delinearized(linear[0]), delinearized(linear[1]), delinearized(linear[2]));
}

double sanitizeDegrees(double degrees)
{
    // fmod keeps the input's sign, so -30 stays -30 and becomes 330; 720 gives 0.
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

} // namespace quorvel::color
