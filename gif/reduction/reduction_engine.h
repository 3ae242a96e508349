// The parts the colour reduction is made of, for the reduction itself, its
// tests, benches and fuzz targets: the lookup and the ditherer of a mode,
// and the octree palette of a picture. Not installed.
#pragma once

#include <cstdint>
#include <memory>

#include "color_lookup.h"
#include <henkan/gif/color_reduction.h>
#include "dib_access.h"
#include "ditherers.h"

namespace henkan {

// rmMonochrome, rmGrayScale and rmNetscape get their arithmetic lookups,
// every other mode PaletteLookupClass's lookup for Palette.
std::unique_ptr<TColorLookup> CreateColorLookup(const HPALETTE& Palette, TColorReduction ColorReduction);

// The ditherer of the mode for rows of Width pixels; none for a value
// outside the enumeration.
std::unique_ptr<TDitherEngine> CreateDitherer(TDitherMode DitherMode, int32_t Width, TColorLookup* Lookup);

// The octree palette of the reader's pf24bit picture: at most Colors
// entries (236 with Windows, behind the 20 system colours), exactly the
// colours the quantizer found.
HPALETTE CreateQuantizedPalette(const TDIBReader& DIB, int32_t Colors, int32_t ColorBits, bool Windows);

}  // namespace henkan
