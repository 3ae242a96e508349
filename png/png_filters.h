// The five PNG row filters and the choice between them.
#pragma once

#include <array>
#include <cstdint>

#include <henkan/png/png_types.h>

namespace henkan {

// The Paeth predictor: of left (a), up (b) and upper-left (c), the one
// closest to a + b - c, in that order on ties. Inline: the filters and the
// reader call it once a byte.
inline uint8_t PredictPaeth(uint8_t a, uint8_t b, uint8_t c) {
  const int p = int{a} + int{b} - int{c};
  const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

// The row buffers of the encoder: the previous raw row (and, after the
// choice, the current one: the output of filter None), the Sub, Up, Average
// and Paeth outputs at their filter types, the current raw row. Buffers of
// filters not in the set may be none.
using TEncodeBuffers = std::array<uint8_t*, 6>;
inline constexpr size_t kPreviousRowBuffer = 0;
inline constexpr size_t kRawRowBuffer = 5;
// The output of a filter sits at the filter's type.
constexpr size_t FilterBuffer(TFilter Filter) { return static_cast<size_t>(Filter); }

// Filters the current row with every filter of Filters, moves it into
// buffer 0 and returns the filter type whose output has the most bytes
// equal to one of the two bytes before them (the lower type on ties, None
// when all score 0). A set of exactly one filter returns that filter.
// RowBytes is the row length, Offset the bytes of one complete pixel.
uint8_t ChooseRowFilter(TFilters Filters, uint32_t RowBytes, uint32_t Offset, const TEncodeBuffers& Buffers);

}  // namespace henkan
