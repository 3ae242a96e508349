#include "png_pixel_rows.h"

#include <cstring>

#if HENKAN_WIDE_PATHS && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace henkan {

void RgbToBgrPlain(const uint8_t* From, uint8_t* To, size_t Count) {
  for (size_t I = 0; I < Count; ++I, From += 3, To += 3) {
    const uint8_t Red = From[0];
    To[0] = From[2];
    To[1] = From[1];
    To[2] = Red;
  }
}

void RgbaToBgrAlphaPlain(const uint8_t* From, uint8_t* Bgr, uint8_t* Alpha, size_t Count) {
  for (size_t I = 0; I < Count; ++I, From += 4, Bgr += 3) {
    Bgr[0] = From[2];
    Bgr[1] = From[1];
    Bgr[2] = From[0];
    Alpha[I] = From[3];
  }
}

void BgrAlphaToBgraPlain(const uint8_t* Bgr, const uint8_t* Alpha, uint8_t* To, size_t Count) {
  for (size_t I = 0; I < Count; ++I, Bgr += 3, To += 4) {
    To[0] = Bgr[0];
    To[1] = Bgr[1];
    To[2] = Bgr[2];
    To[3] = Alpha[I];
  }
}

void RgbaToBgraPlain(const uint8_t* From, uint8_t* To, size_t Count) {
  for (size_t I = 0; I < Count; ++I, From += 4, To += 4) {
    const uint8_t Red = From[0];
    To[0] = From[2];
    To[1] = From[1];
    To[2] = Red;
    To[3] = From[3];
  }
}

#if HENKAN_WIDE_PATHS && defined(__x86_64__)
namespace {

// Twelve bytes (four 3-byte pixels) to and from a register; the loops
// below read and write sixteen only where that stays inside the row.
[[gnu::target("ssse3")]] void Store12(uint8_t* To, __m128i V) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(To), V);
  const uint32_t High = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(V, 8)));
  std::memcpy(To + 8, &High, 4);
}

[[gnu::target("ssse3")]] __m128i Load16(const uint8_t* From) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(From));
}

}  // namespace

// Four pixels a step; the 16-byte load reads 12 bytes and the first four
// of the next two pixels, so the last two pixels are left to the caller.
[[gnu::target("ssse3")]] size_t RgbToBgrSSSE3(const uint8_t* From, uint8_t* To, size_t Count) {
  const __m128i Order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, -1, -1, -1, -1);
  size_t I = 0;
  for (; I + 6 <= Count; I += 4) Store12(To + 3 * I, _mm_shuffle_epi8(Load16(From + 3 * I), Order));
  return I;
}

// Four pixels a step: the first twelve bytes of the shuffle are blue,
// green, red, the last four the alphas.
[[gnu::target("ssse3")]] size_t RgbaToBgrAlphaSSSE3(const uint8_t* From, uint8_t* Bgr, uint8_t* Alpha, size_t Count) {
  const __m128i Order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 3, 7, 11, 15);
  size_t I = 0;
  for (; I + 4 <= Count; I += 4) {
    const __m128i V = _mm_shuffle_epi8(Load16(From + 4 * I), Order);
    Store12(Bgr + 3 * I, V);
    const uint32_t Alphas = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(V, 12)));
    std::memcpy(Alpha + I, &Alphas, 4);
  }
  return I;
}

// Four pixels a step, the alphas put in the fourth bytes; as in
// RgbToBgrSSSE3 the last two pixels are left to the caller.
[[gnu::target("ssse3")]] size_t BgrAlphaToBgraSSSE3(const uint8_t* Bgr, const uint8_t* Alpha, uint8_t* To, size_t Count) {
  const __m128i Spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i Alphas = _mm_setr_epi8(-1, -1, -1, 0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3);
  size_t I = 0;
  for (; I + 6 <= Count; I += 4) {
    uint32_t A;
    std::memcpy(&A, Alpha + I, 4);
    const __m128i Colors = _mm_shuffle_epi8(Load16(Bgr + 3 * I), Spread);
    const __m128i Fourth = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(A)), Alphas);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(To + 4 * I), _mm_or_si128(Colors, Fourth));
  }
  return I;
}

// Four pixels a step, red and blue swapped in each.
[[gnu::target("ssse3")]] size_t RgbaToBgraSSSE3(const uint8_t* From, uint8_t* To, size_t Count) {
  const __m128i Order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  size_t I = 0;
  for (; I + 4 <= Count; I += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(To + 4 * I), _mm_shuffle_epi8(Load16(From + 4 * I), Order));
  return I;
}
#endif

void RgbToBgr(const uint8_t* From, uint8_t* To, size_t Count) {
  size_t Done = 0;
#if HENKAN_WIDE_PATHS && defined(__x86_64__)
  if (HasSSSE3()) Done = RgbToBgrSSSE3(From, To, Count);
#endif
  RgbToBgrPlain(From + 3 * Done, To + 3 * Done, Count - Done);
}

void RgbaToBgrAlpha(const uint8_t* From, uint8_t* Bgr, uint8_t* Alpha, size_t Count) {
  size_t Done = 0;
#if HENKAN_WIDE_PATHS && defined(__x86_64__)
  if (HasSSSE3()) Done = RgbaToBgrAlphaSSSE3(From, Bgr, Alpha, Count);
#endif
  RgbaToBgrAlphaPlain(From + 4 * Done, Bgr + 3 * Done, Alpha + Done, Count - Done);
}

void BgrAlphaToBgra(const uint8_t* Bgr, const uint8_t* Alpha, uint8_t* To, size_t Count) {
  size_t Done = 0;
#if HENKAN_WIDE_PATHS && defined(__x86_64__)
  if (HasSSSE3()) Done = BgrAlphaToBgraSSSE3(Bgr, Alpha, To, Count);
#endif
  BgrAlphaToBgraPlain(Bgr + 3 * Done, Alpha + Done, To + 4 * Done, Count - Done);
}

void RgbaToBgra(const uint8_t* From, uint8_t* To, size_t Count) {
  size_t Done = 0;
#if HENKAN_WIDE_PATHS && defined(__x86_64__)
  if (HasSSSE3()) Done = RgbaToBgraSSSE3(From, To, Count);
#endif
  RgbaToBgraPlain(From + 4 * Done, To + 4 * Done, Count - Done);
}

}  // namespace henkan
