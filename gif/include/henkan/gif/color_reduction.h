// Colour reduction: turns a bitmap of more than 8 bits per pixel into a new
// 8-bit palette bitmap. The target palette and its lookup follow the
// reduction mode, the ditherer the dither mode; the source is walked row by
// row through the ditherer. Also the fixed palettes of the modes.
#pragma once

#include <cstdint>
#include <memory>

#include <henkan/gif/gif_export.h>
#include <henkan/gif/reduction_types.h>
#include <henkan/platform/dib.h>
#include <henkan/platform/palette.h>
#include <henkan/raster/Graphics.h>

namespace henkan {

// A new result bitmap of more than this many pixels is switched to pf1bit
// while still empty, so that no large raster of the default format is
// made before the real one arrives.
inline constexpr int32_t LargeBitmapThreshold = 500000;
// Entries taken from the default palette for rmQuantizeWindows.
inline constexpr int32_t SystemColorCount = 20;
// The largest octree palette placed behind the 20 system colours.
inline constexpr int32_t WindowsColorCap = 236;
// The depth of the octree used for reduction.
inline constexpr int32_t OctreeColorBits = 6;

// A new bitmap owned by the caller: for rmNone a 24-bit copy; otherwise a
// pf8bit bitmap of the source's size whose colour table is the target
// palette (then zeros up to 256 entries) and whose pixels are the dithered
// indices. Palette is read only for rmPalette. ReductionBits (3 to 8 from
// the image) sets 2^bits octree colours and is kept within 1 to 8. The
// source is only read: it keeps its format and pixels. A lookup
// without colours or a dither mode without a ditherer gives an empty
// result. Errors free everything made and pass on.
HENKAN_GIF_API std::unique_ptr<TBitmap> ReduceColorDepth(const TBitmap& Bitmap, TColorReduction ColorReduction,
                                                         TDitherMode DitherMode, int32_t ReductionBits,
                                                         const HPALETTE& Palette);

// The palette of a fixed-palette mode: the shared default palette for
// rmWindows20, a new one otherwise; none for rmNone, rmQuantize and
// rmQuantizeWindows. rmPalette copies Palette and raises GIFException
// "パレットがないか、無効か、空です。" when there is none to copy.
HENKAN_GIF_API HPALETTE CreateReductionPalette(TColorReduction ColorReduction, const HPALETTE& Palette);

// A palette of Count table entries (blue, green, red, reserved ->
// red, green, blue, flags = reserved); with Windows Count is capped at 236
// and the 20 system colours come first.
HENKAN_GIF_API HPALETTE PaletteFromColorTable(const TRGBQuadArray& Table, int32_t Count, bool Windows);

// The fixed palettes.
HENKAN_GIF_API HPALETTE CreateSystemHalftonePalette();  // the screen's halftone palette, 256 entries
HENKAN_GIF_API HPALETTE CreateSystemGrayPalette();      // 0, 128, 192, 255
HENKAN_GIF_API HPALETTE CreateBlackWhitePalette();      // black, white
HENKAN_GIF_API HPALETTE CreateGrayRampPalette();        // entry i = (i, i, i)
HENKAN_GIF_API HPALETTE CreateNetscapePalette();        // entry 36 r + 6 g + b = (51 r, 51 g, 51 b)

}  // namespace henkan
