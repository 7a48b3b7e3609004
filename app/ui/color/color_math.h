#pragma once
// Small colour-space helpers shared by the HCT code: sRGB transfer curves,
// CIE L* <-> relative luminance, and 3x3 matrix arithmetic.

#include <QtGlobal>
#include <array>
#include <cmath>

namespace quorvel::color {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

inline int redOf(quint32 argb) { return int((argb >> 16) & 0xFF); }
inline int greenOf(quint32 argb) { return int((argb >> 8) & 0xFF); }
inline int blueOf(quint32 argb) { return int(argb & 0xFF); }
quint32 argbFromRgb(int red, int green, int blue);

Vec3 operator*(const Mat3 &m, const Vec3 &v);
Mat3 operator*(const Mat3 &a, const Mat3 &b);
Mat3 inverted(const Mat3 &m);

// Linear sRGB (0..100) to CIE XYZ (D65, Y of white = 100).
extern const Mat3 kXyzFromLinearRgb;
extern const Vec3 kWhitePointD65;

// 8-bit sRGB component -> linear light in 0..100.
double linearized(int component);
// Linear light in 0..100 -> sRGB on the 0..255 scale, unrounded.
double delinearizedExact(double linear);
// Same, rounded and clamped to a valid 8-bit component.
int delinearized(double linear);

double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(quint32 argb);
// The grey of the given L*.
quint32 argbFromLstar(double lstar);
quint32 argbFromLinearRgb(const Vec3 &linear);

// Rounds halves up (towards +infinity), as Material's colour code does;
// std::round would differ on negative halves.
inline double roundHalfUp(double x) { return std::floor(x + 0.5); }

// The same angle in [0, 360).
double sanitizeDegrees(double degrees);

} // namespace quorvel::color
