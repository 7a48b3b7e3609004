#pragma once
// Material Design 3 colour schemes generated from a seed colour.
//
//   for (const auto &[name, argb] : quorvel::color::tonalSpotScheme(0xFFC05F3C, /*dark=*/false))
//       ...; // "primary" -> 0xFF8F4C34, "onPrimary" -> 0xFFFFFFFF, ...
//
// Hct (hct.h) and TonalPalette (tonal_palette.h) are public as well, for
// screens that need a tone of their own.

#include <QtGlobal>
#include <vector>

namespace quorvel::color {

struct ColorRole {
    const char *name; // lowerCamelCase role name, e.g. "surfaceContainerHigh"
    quint32 argb;     // opaque 0xAARRGGBB
};

// The "tonal spot" scheme (Material's default) for the seed: every role, in a
// fixed order (key colours, surfaces, primary, secondary, tertiary, error).
// contrastLevel runs from -1 (reduced) through 0 (standard) to 1 (high).
// Thread-safe; palettes of recent seeds are cached, so asking for the light
// and the dark scheme of one seed does the palette work once.
std::vector<ColorRole> tonalSpotScheme(quint32 seedArgb, bool dark, double contrastLevel = 0.0);

} // namespace quorvel::color
