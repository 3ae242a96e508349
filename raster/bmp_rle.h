// Decoding of run-length compressed BMP pixels (RLE8 and RLE4).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/dib.h"

namespace henkan {

// Decodes Data as Header describes it into a device-dependent raster.
// Malformed data (a run past the row end, a move past the picture) raises
// EInvalidGraphic; data that ends early leaves the rest of the picture at
// colour 0.
std::unique_ptr<TRaster> DecodeRunLength(const TBitmapInfoHeader& Header, const TRGBQuadArray& Table,
                                         std::span<const uint8_t> Data);

}  // namespace henkan
