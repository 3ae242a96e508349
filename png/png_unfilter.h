// Reversing the PNG row filters when reading. The plain loops are the
// definition; the wide twin (SSE2, a whole 3- or 4-byte pixel at a time
// for Average and Paeth, whose byte-by-byte chains bound the reader) gives
// the same bytes (tests/png/unfilter_test.cpp holds it to them).
#pragma once

#include <cstdint>

#include <henkan/platform/wide_paths.h>

namespace henkan {

// Reverses filter Type (0 to 4, checked by the caller) of the N bytes of
// Row, given the unfiltered row above (Prev, zeros for the first row) and
// D, the bytes of one complete pixel (at least 1).
void UnfilterRowPlain(uint8_t Type, uint8_t* Row, const uint8_t* Prev, uint32_t N, uint32_t D);

#if HENKAN_WIDE_PATHS && defined(__x86_64__)
// The wide twin for Average and Paeth of 3- and 4-byte pixels; false (the
// row untouched) for any other case.
bool UnfilterRowSSE2(uint8_t Type, uint8_t* Row, const uint8_t* Prev, uint32_t N, uint32_t D);
#endif

// The wide twin where there is one, else the plain loop.
inline void UnfilterRow(uint8_t Type, uint8_t* Row, const uint8_t* Prev, uint32_t N, uint32_t D) {
#if HENKAN_WIDE_PATHS && defined(__x86_64__)
  if (UnfilterRowSSE2(Type, Row, Prev, N, D)) return;
#endif
  UnfilterRowPlain(Type, Row, Prev, N, D);
}

}  // namespace henkan
