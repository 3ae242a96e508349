#include <henkan/platform/pixel_rows.h>

#include <cstddef>

#if HENKAN_WIDE_PATHS && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace henkan {

void DropFourthBytesPlain(const uint8_t* S, uint8_t* D, int32_t Width) {
  for (int32_t X = 0; X < Width; ++X, S += 4, D += 3) {
    D[0] = S[0];
    D[1] = S[1];
    D[2] = S[2];
  }
}

#if HENKAN_WIDE_PATHS && defined(__x86_64__)
// One byte shuffle moves four pixels (bench/wide_paths_bench measures it
// against the plain loop). Four pixels made into three words by shifts
// were slower than the plain loop, which the compiler already makes wide.
[[gnu::target("ssse3")]] int32_t DropFourthBytesShuffled(const uint8_t* S, uint8_t* D, int32_t Width) {
  const __m128i Order = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int32_t X = 0;
  // Each store writes 16 bytes of which 12 are pixels; the last four pixels
  // of the row are left to the caller so that no store passes its end.
  for (; X + 8 <= Width; X += 4, S += 16, D += 12)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(D),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S)), Order));
  return X;
}
#endif

void DropFourthBytes(const uint8_t* S, uint8_t* D, int32_t Width) {
  int32_t Done = 0;
#if HENKAN_WIDE_PATHS && defined(__x86_64__)
  if (HasSSSE3()) Done = DropFourthBytesShuffled(S, D, Width);
#endif
  DropFourthBytesPlain(S + 4 * static_cast<size_t>(Done), D + 3 * static_cast<size_t>(Done), Width - Done);
}

}  // namespace henkan
