#pragma once
// WCAG contrast expressed through tones: L* maps to relative luminance, so the
// contrast ratio of two colours follows from their tones alone.

namespace quorvel::color::contrast {

// Contrast ratio (1..21) of two tones; tones are clamped to 0..100.
double ratioOfTones(double a, double b);

// Lowest tone at least `ratio` lighter than `tone`, or -1 if none exists.
// Both lean slightly past the exact answer (0.4 of a tone) so that rounding
// to an sRGB colour still meets the ratio.
double lighter(double tone, double ratio);
// Highest tone at least `ratio` darker than `tone`, or -1 if none exists.
double darker(double tone, double ratio);
// As above, but white or black when the ratio cannot be met.
double lighterOrWhite(double tone, double ratio);
double darkerOrBlack(double tone, double ratio);

} // namespace quorvel::color::contrast
