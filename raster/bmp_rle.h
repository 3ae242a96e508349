// Decoding of run-length compressed BMP pixels (RLE8 and RLE4).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include <henkan/platform/dib.h>

namespace henkan {

// A decoded run-length picture and what its codes lacked.
struct TRunLengthPicture {
  std::unique_ptr<TRaster> Raster;  // device-dependent, in the screen's format
  // The codes ran out before the end-of-bitmap code and before the last row
  // was complete.
  bool EndedEarly = false;
  // Pixels whose index lies at or beyond Colors (the colour table's length).
  uint64_t IndicesBeyondTable = 0;
};

// Decodes Data as Header describes it, as the platform's decoder reads such
// files: pixels of a run that pass the row's end are dropped up to the next
// end-of-line (a row never wraps), a move is held at the row's end, codes
// that move or run beyond the last row are dropped, and data that ends
// early keeps what it holds. Pixels no code reaches keep index 0. Indices
// at or beyond the header's biClrUsed are counted.
TRunLengthPicture DecodeRunLength(const TBitmapInfoHeader& Header, const TRGBQuadArray& Table,
                                  std::span<const uint8_t> Data);

}  // namespace henkan
