// Premultiplying 32-bit pixels by their alpha: every load of the 32-bit
// test bitmap runs this over the whole raster. The plain loop is the
// definition; the wide twins give the same bytes for every colour and
// alpha (tests/raster/wide_paths_test.cpp holds them to it).
#include <henkan/platform/wide_paths.h>
#include "raster_internal.h"

#if HENKAN_WIDE_PATHS && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace henkan {

void PremultiplyPlain(const uint8_t* From, uint8_t* To, size_t Count) {
  for (size_t I = 0; I < 4 * Count; I += 4) {
    const uint32_t A = From[I + 3];
    To[I] = PremultiplyChannel(From[I], A);
    To[I + 1] = PremultiplyChannel(From[I + 1], A);
    To[I + 2] = PremultiplyChannel(From[I + 2], A);
    To[I + 3] = static_cast<uint8_t>(A);
  }
}

#if HENKAN_WIDE_PATHS && defined(__x86_64__)
// PremultiplyChannel on four pixels at a time in 16-bit lanes: each channel
// times its pixel's alpha (the alpha lane times 255, which leaves it as it
// is). With x = V * A + 128 (at most 65153), (x + x / 256) / 256 is the high
// half of x * 257 for every such x: one multiply instead of two shifts and
// an add.
size_t PremultiplySSE2(const uint8_t* From, uint8_t* To, size_t Count) {
  const __m128i Zero = _mm_setzero_si128(), Half = _mm_set1_epi16(128), Spread = _mm_set1_epi16(257);
  const __m128i KeepAlpha = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
  size_t I = 0;
  for (; I + 4 <= Count; I += 4) {
    const __m128i P = _mm_loadu_si128(reinterpret_cast<const __m128i*>(From + 4 * I));
    __m128i Lo = _mm_unpacklo_epi8(P, Zero), Hi = _mm_unpackhi_epi8(P, Zero);
    const __m128i ALo = _mm_or_si128(_mm_shufflehi_epi16(_mm_shufflelo_epi16(Lo, 0xFF), 0xFF), KeepAlpha);
    const __m128i AHi = _mm_or_si128(_mm_shufflehi_epi16(_mm_shufflelo_epi16(Hi, 0xFF), 0xFF), KeepAlpha);
    Lo = _mm_add_epi16(_mm_mullo_epi16(Lo, ALo), Half);
    Hi = _mm_add_epi16(_mm_mullo_epi16(Hi, AHi), Half);
    Lo = _mm_mulhi_epu16(Lo, Spread);
    Hi = _mm_mulhi_epu16(Hi, Spread);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(To + 4 * I), _mm_packus_epi16(Lo, Hi));
  }
  return I;
}

// The same steps on eight pixels at a time, each pixel's alpha spread over
// its lanes by one byte shuffle (the alpha lanes' own 255 or'ed in).
[[gnu::target("avx2")]] size_t PremultiplyAVX2(const uint8_t* From, uint8_t* To, size_t Count) {
  const __m256i Zero = _mm256_setzero_si256(), Half = _mm256_set1_epi16(128), Spread = _mm256_set1_epi16(257);
  const __m256i KeepAlpha = _mm256_set_epi16(255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0);
  // Per 128-bit half: the alphas of its pixels 0 and 1 (for the low
  // unpack) or 2 and 3 (the high one) into three 16-bit lanes each, zero
  // into the alpha lanes and the high bytes.
  const __m256i AlphaLo = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, -1, -1, 7, -1, 7, -1, 7, -1, -1, -1,
                                           3, -1, 3, -1, 3, -1, -1, -1, 7, -1, 7, -1, 7, -1, -1, -1);
  const __m256i AlphaHi = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, -1, -1, 15, -1, 15, -1, 15, -1, -1, -1,
                                           11, -1, 11, -1, 11, -1, -1, -1, 15, -1, 15, -1, 15, -1, -1, -1);
  size_t I = 0;
  for (; I + 8 <= Count; I += 8) {
    const __m256i P = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(From + 4 * I));
    __m256i Lo = _mm256_unpacklo_epi8(P, Zero), Hi = _mm256_unpackhi_epi8(P, Zero);
    const __m256i ALo = _mm256_or_si256(_mm256_shuffle_epi8(P, AlphaLo), KeepAlpha);
    const __m256i AHi = _mm256_or_si256(_mm256_shuffle_epi8(P, AlphaHi), KeepAlpha);
    Lo = _mm256_add_epi16(_mm256_mullo_epi16(Lo, ALo), Half);
    Hi = _mm256_add_epi16(_mm256_mullo_epi16(Hi, AHi), Half);
    Lo = _mm256_mulhi_epu16(Lo, Spread);
    Hi = _mm256_mulhi_epu16(Hi, Spread);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(To + 4 * I), _mm256_packus_epi16(Lo, Hi));
  }
  return I;
}
#endif

void PremultiplyCopy(const uint8_t* From, uint8_t* To, size_t Count) {
  size_t Done = 0;
#if HENKAN_WIDE_PATHS && defined(__x86_64__)
  if (HasAVX2()) Done = PremultiplyAVX2(From, To, Count);
  Done += PremultiplySSE2(From + 4 * Done, To + 4 * Done, Count - Done);
#endif
  PremultiplyPlain(From + 4 * Done, To + 4 * Done, Count - Done);
}

void PremultiplyBlock(uint8_t* Pixels, size_t Count) { PremultiplyCopy(Pixels, Pixels, Count); }

}  // namespace henkan
