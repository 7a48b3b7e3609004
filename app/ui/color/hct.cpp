#include "hct.h"

#include "cam16.h"

#include <numbers>
#include <optional>
#include <utility>

namespace quorvel::color {

namespace {

constexpr double kPi = std::numbers::pi;
// Luminance weights of the linear sRGB primaries.
constexpr Vec3 kYFromLinear = {0.2126, 0.7152, 0.0722};

struct SolverTables {
    // Linear sRGB (0..100) straight to adapted-and-scaled cone responses, so a
    // hue can be measured with one matrix product, and the way back.
    Mat3 scaledFromLinear;
    Mat3 linearFromScaled;
    // Linear values half-way between neighbouring 8-bit sRGB steps: the
    // places where a rounded component changes.
    std::array<double, 255> criticalPlanes;
};

const SolverTables &tables()
{
    static const SolverTables t = [] {
        const ViewingConditions &vc = ViewingConditions::standard();
        Mat3 discount{};
        for (int i = 0; i < 3; ++i)
            discount[i][i] = vc.rgbD[i] * vc.fl / 100.0;
        SolverTables s{};
        s.scaledFromLinear = discount * (kCat16FromXyz * kXyzFromLinearRgb);
        s.linearFromScaled = inverted(s.scaledFromLinear);
        for (int i = 0; i < 255; ++i) {
            const double v = (i + 0.5) / 255.0;
            s.criticalPlanes[i] = (v <= 0.040449936 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4)) * 100.0;
        }
        return s;
    }();
    return t;
}

// CAM16 hue angle (radians, (-pi, pi]) of a linear sRGB colour.
double hueOfLinear(const Vec3 &linear)
{
    const Vec3 scaled = tables().scaledFromLinear * linear;
    const double rA = adaptedResponse(scaled[0]);
    const double gA = adaptedResponse(scaled[1]);
    const double bA = adaptedResponse(scaled[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

double wrapRadians(double angle)
{
    return std::fmod(angle + kPi * 8, kPi * 2);
}

// True when going counter-clockwise from a, b comes before c.
bool inCyclicOrder(double a, double b, double c)
{
    return wrapRadians(b - a) < wrapRadians(c - a);
}

Vec3 lerp(const Vec3 &from, double t, const Vec3 &to)
{
    return {from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t, from[2] + (to[2] - from[2]) * t};
}

// The point of segment from..to whose coordinate on `axis` is `value`.
Vec3 pointAtCoordinate(const Vec3 &from, double value, const Vec3 &to, int axis)
{
    return lerp(from, (value - from[axis]) / (to[axis] - from[axis]), to);
}

// Where the plane of luminance y cuts edge n (0..11) of the RGB cube, if it
// does. Each group of four edges runs along one axis, the other two
// coordinates sitting at 0 or 100.
std::optional<Vec3> cubeEdgeAt(double y, int n)
{
    const double first = n % 4 <= 1 ? 0.0 : 100.0;
    const double second = n % 2 == 0 ? 0.0 : 100.0;
    const auto [kR, kG, kB] = kYFromLinear;
    Vec3 p{};
    if (n < 4)
        p = {(y - first * kG - second * kB) / kR, first, second};
    else if (n < 8)
        p = {second, (y - second * kR - first * kB) / kG, first};
    else
        p = {first, second, (y - first * kR - second * kG) / kB};
    const double free = n < 4 ? p[0] : (n < 8 ? p[1] : p[2]);
    if (free < 0.0 || free > 100.0)
        return std::nullopt;
    return p;
}

// Two corners of the constant-luminance polygon whose hues enclose the target.
std::pair<Vec3, Vec3> enclosingEdgePoints(double y, double targetHue)
{
    Vec3 left{-1, -1, -1};
    Vec3 right = left;
    double leftHue = 0;
    double rightHue = 0;
    bool haveAny = false;
    bool narrowed = false;
    for (int n = 0; n < 12; ++n) {
        const std::optional<Vec3> p = cubeEdgeAt(y, n);
        if (!p)
            continue;
        const double hue = hueOfLinear(*p);
        if (!haveAny) {
            left = right = *p;
            leftHue = rightHue = hue;
            haveAny = true;
            continue;
        }
        if (!narrowed || inCyclicOrder(leftHue, hue, rightHue)) {
            narrowed = true;
            if (inCyclicOrder(leftHue, targetHue, hue)) {
                right = *p;
                rightHue = hue;
            } else {
                left = *p;
                leftHue = hue;
            }
        }
    }
    return {left, right};
}

// The most chromatic in-gamut colour of the given luminance and hue: walks the
// polygon edge between the two enclosing corners, one critical plane at a time
// per axis, until the step is below one 8-bit sRGB unit.
Vec3 gamutBoundary(double y, double targetHue)
{
    const SolverTables &t = tables();
    auto [left, right] = enclosingEdgePoints(y, targetHue);
    double leftHue = hueOfLinear(left);
    for (int axis = 0; axis < 3; ++axis) {
        if (left[axis] == right[axis])
            continue;
        const double l = delinearizedExact(left[axis]);
        const double r = delinearizedExact(right[axis]);
        int lPlane = 0;
        int rPlane = 0;
        if (left[axis] < right[axis]) {
            lPlane = int(std::floor(l - 0.5));
            rPlane = int(std::ceil(r - 0.5));
        } else {
            lPlane = int(std::ceil(l - 0.5));
            rPlane = int(std::floor(r - 0.5));
        }
        for (int step = 0; step < 8 && std::abs(rPlane - lPlane) > 1; ++step) {
            const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
            const Vec3 mid = pointAtCoordinate(left, t.criticalPlanes[size_t(mPlane)], right, axis);
            const double midHue = hueOfLinear(mid);
            if (inCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return {(left[0] + right[0]) / 2, (left[1] + right[1]) / 2, (left[2] + right[2]) / 2};
}

// Newton iteration on CAM16 J for the colour of this hue and chroma whose
// luminance is y. Empty when that colour falls outside sRGB.
std::optional<quint32> solveInGamut(double hueRadians, double chroma, double y)
{
    const ViewingConditions &vc = ViewingConditions::standard();
    const SolverTables &t = tables();
    const double tCoefficient = 1 / vc.chromaFactor;
    const double p1 = hueEccentricity(hueRadians) * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    const double jExponent = 1.0 / vc.c / vc.z;

    double j = std::sqrt(y) * 11.0; // a good first guess over the whole range
    for (int round = 0; round < 5; ++round) {
        const double jn = j / 100.0;
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jn);
        const double tt = std::pow(alpha * tCoefficient, 1.0 / 0.9);
        const double p2 = vc.aw * std::pow(jn, jExponent) / vc.nbb;
        const double gamma = 23.0 * (p2 + 0.305) * tt / (23.0 * p1 + 11 * tt * hCos + 108.0 * tt * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        const Vec3 adapted{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                           (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                           (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
        const Vec3 scaled{unadaptedResponse(adapted[0]), unadaptedResponse(adapted[1]),
                          unadaptedResponse(adapted[2])};
        const Vec3 linear = t.linearFromScaled * scaled;
        if (linear[0] < 0 || linear[1] < 0 || linear[2] < 0)
            return std::nullopt;
        const double fj = kYFromLinear[0] * linear[0] + kYFromLinear[1] * linear[1] + kYFromLinear[2] * linear[2];
        if (fj <= 0)
            return std::nullopt;
        if (round == 4 || std::abs(fj - y) < 0.002) {
            if (linear[0] > 100.01 || linear[1] > 100.01 || linear[2] > 100.01)
                return std::nullopt;
            return argbFromLinearRgb(linear);
        }
        // Luminance grows roughly with J squared, so 2 f(j) / j stands in for
        // the derivative.
        j = j - (fj - y) * j / (2 * fj);
    }
    return std::nullopt;
}

} // namespace

quint32 solveHctToArgb(double hue, double chroma, double tone)
{
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return argbFromLstar(tone);
    const double hueRadians = sanitizeDegrees(hue) / 180 * kPi;
    const double y = yFromLstar(tone);
    if (const std::optional<quint32> exact = solveInGamut(hueRadians, chroma, y))
        return *exact;
    return argbFromLinearRgb(gamutBoundary(y, hueRadians));
}

Hct Hct::from(quint32 argb)
{
    const Cam16 cam = Cam16::fromArgb(argb);
    Hct h;
    h.m_argb = argb;
    h.m_hue = cam.hue;
    h.m_chroma = cam.chroma;
    h.m_tone = lstarFromArgb(argb);
    return h;
}

Hct Hct::from(double hue, double chroma, double tone)
{
    return from(solveHctToArgb(hue, chroma, tone));
}

} // namespace quorvel::color
