/*
 * Converts between tones and WCAG contrast through luminance: the ratio is (lighter Y + 5) /
 * (darker Y + 5) with Y on 0..100. lighter and darker solve that equation for the other Y, check
 * the result, then turn it back into L* with a small margin. The OrWhite and OrBlack variants
 * replace the -1 sentinel with tone 100 or 0.
 */
#include "contrast.h"

#include "color_math.h"

#include <algorithm>

namespace quorvel::color::contrast {

namespace {

double ratioOfLuminances(double y1, double y2)
{
    const double light = std::max(y1, y2);
    const double dark = std::min(y1, y2);
    // Y 100 against Y 0 gives 105 / 5 = 21, the largest ratio.
    return (light + 5.0) / (dark + 5.0);
}

// Accepts a computed ratio that misses the request by floating-point noise.
constexpr double kRatioSlack = 0.04;
constexpr double kToneMargin = 0.4;

} // namespace

double ratioOfTones(double a, double b)
{
    return ratioOfLuminances(yFromLstar(std::clamp(a, 0.0, 100.0)), yFromLstar(std::clamp(b, 0.0, 100.0)));
}

double lighter(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double darkY = yFromLstar(tone);
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double achieved = ratioOfLuminances(lightY, darkY);
    // Fails only when short of the ratio by more than the slack.
    if (achieved < ratio && std::abs(achieved - ratio) > kRatioSlack)
        return -1.0;
    const double result = lstarFromY(lightY) + kToneMargin;
    // Tone 50 (Y ≈ 18.42) at ratio 4.5 needs Y ≈ 100.39, which is L* ≈ 100.55 with the margin, so
    // -1.
    return result < 0.0 || result > 100.0 ? -1.0 : result;
}

double darker(double tone, double ratio)
{
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double lightY = yFromLstar(tone);
    // Tone 100 at ratio 4.5 gives Y = 105 / 4.5 - 5 ≈ 18.33.
    const double darkY = (lightY + 5.0) / ratio - 5.0;
    const double achieved = ratioOfLuminances(lightY, darkY);
    if (achieved < ratio && std::abs(achieved - ratio) > kRatioSlack)
        return -1.0;
    const double result = lstarFromY(darkY) - kToneMargin;
    return result < 0.0 || result > 100.0 ? -1.0 : result;
}

double lighterOrWhite(double tone, double ratio)
{
    const double t = lighter(tone, ratio);
    return t < 0.0 ? 100.0 : t;
}

double darkerOrBlack(double tone, double ratio)
{
    const double t = darker(tone, ratio);
    return t < 0.0 ? 0.0 : t;
}

} // namespace quorvel::color::contrast
