// EXIF orientation: how the stored rows are to be turned to show the
// picture upright, as browsers show it (CSS image-orientation: from-image).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <henkan/platform/dib.h>
#include <henkan/raster/raster_export.h>

namespace henkan {

// The values of the EXIF/TIFF orientation tag, named by where the stored
// first row and first column are shown: eoTopLeft is upright, eoRightTop
// a picture stored turned a quarter anticlockwise (a phone held upright).
enum class TExifOrientation : uint8_t {
  eoTopLeft = 1,
  eoTopRight = 2,     // mirrored left to right
  eoBottomRight = 3,  // turned half round
  eoBottomLeft = 4,   // mirrored top to bottom
  eoLeftTop = 5,      // mirrored along the main diagonal
  eoRightTop = 6,     // to be turned a quarter clockwise
  eoRightBottom = 7,  // mirrored along the other diagonal
  eoLeftBottom = 8,   // to be turned a quarter anticlockwise
};

// The orientation tag (0x0112, one SHORT) of the first image directory of
// a TIFF structure (an EXIF block without its "Exif\0\0" prefix, a PNG
// eXIf chunk's data); eoTopLeft when there is none or it holds another
// value, as browsers read it. Every offset is checked against Size.
HENKAN_RASTER_API TExifOrientation ExifOrientationOfTiff(const uint8_t* Data, size_t Size);

// Whether the orientation swaps width and height.
constexpr bool SwapsAxes(TExifOrientation Orientation) {
  return static_cast<uint8_t>(Orientation) >= static_cast<uint8_t>(TExifOrientation::eoLeftTop);
}

// A 24- or 32-bit raster turned as Orientation says: Stored itself for
// eoTopLeft, else a new raster of the same kind (width and height swapped
// for the last four). Other bit counts are returned as they are.
HENKAN_RASTER_API std::unique_ptr<TRaster> TurnRaster(std::unique_ptr<TRaster> Stored, TExifOrientation Orientation);

}  // namespace henkan
