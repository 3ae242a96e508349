#include "png_unfilter.h"

#include <algorithm>
#include <cstring>

#include "png_filters.h"

#if HENKAN_WIDE_PATHS && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace henkan {

// One loop per filter, so that each is a plain pass over the row; the
// bytes before the first whole pixel have no left neighbour (0).
void UnfilterRowPlain(uint8_t Type, uint8_t* Row, const uint8_t* Prev, uint32_t N, uint32_t D) {
  const uint32_t Lead = std::min(D, N);
  switch (static_cast<TFilter>(Type)) {
    case TFilter::pfNone:
      break;
    case TFilter::pfSub:
      for (uint32_t I = D; I < N; ++I) Row[I] = static_cast<uint8_t>(Row[I] + Row[I - D]);
      break;
    case TFilter::pfUp:
      for (uint32_t I = 0; I < N; ++I) Row[I] = static_cast<uint8_t>(Row[I] + Prev[I]);
      break;
    case TFilter::pfAverage:
      for (uint32_t I = 0; I < Lead; ++I) Row[I] = static_cast<uint8_t>(Row[I] + (Prev[I] >> 1));
      for (uint32_t I = D; I < N; ++I) Row[I] = static_cast<uint8_t>(Row[I] + ((unsigned{Row[I - D]} + Prev[I]) >> 1));
      break;
    case TFilter::pfPaeth:
      // With no left or upper-left neighbour Paeth predicts the byte above.
      for (uint32_t I = 0; I < Lead; ++I) Row[I] = static_cast<uint8_t>(Row[I] + Prev[I]);
      for (uint32_t I = D; I < N; ++I) Row[I] = static_cast<uint8_t>(Row[I] + PredictPaeth(Row[I - D], Prev[I], Prev[I - D]));
      break;
  }
}

#if HENKAN_WIDE_PATHS && defined(__x86_64__)
namespace {

// One pixel of D bytes widened to 16-bit lanes, and back. D is a constant,
// so that each copy is one or two moves. Inside the row a 3-byte pixel is
// loaded with the next pixel's first byte (one move, its lane unused);
// the last one alone, so that nothing past the row is read.
template <uint32_t D>
__m128i LoadPixel(const uint8_t* P) {
  uint32_t V = 0;
  std::memcpy(&V, P, D);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(V)), _mm_setzero_si128());
}

template <uint32_t D>
__m128i LoadPixel(const uint8_t* P, bool Last) {
  if (D == 4 || Last) return LoadPixel<D>(P);
  uint32_t V;
  std::memcpy(&V, P, 4);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(V)), _mm_setzero_si128());
}

template <uint32_t D>
void StorePixel(uint8_t* P, __m128i Lanes) {
  const uint32_t V = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(Lanes, Lanes)));
  std::memcpy(P, &V, D);
}

__m128i Abs16(__m128i X) { return _mm_max_epi16(X, _mm_sub_epi16(_mm_setzero_si128(), X)); }

// The low byte of each lane: the sum of a byte and its prediction, mod 256.
__m128i Wrap(__m128i X) { return _mm_and_si128(X, _mm_set1_epi16(0xFF)); }

// Each pixel's left neighbour is the one just unfiltered, so the pixels go
// one after the other, but each pixel's bytes go together.
template <uint32_t D>
void AverageSSE2(uint8_t* Row, const uint8_t* Prev, uint32_t N) {
  __m128i A = _mm_setzero_si128();
  for (uint32_t I = 0; I < N; I += D) {
    const bool Last = I + D == N;
    const __m128i B = LoadPixel<D>(Prev + I, Last), X = LoadPixel<D>(Row + I, Last);
    A = Wrap(_mm_add_epi16(X, _mm_srli_epi16(_mm_add_epi16(A, B), 1)));
    StorePixel<D>(Row + I, A);
  }
}

template <uint32_t D>
void PaethSSE2(uint8_t* Row, const uint8_t* Prev, uint32_t N) {
  __m128i A = _mm_setzero_si128(), C = _mm_setzero_si128();
  for (uint32_t I = 0; I < N; I += D) {
    const bool Last = I + D == N;
    const __m128i B = LoadPixel<D>(Prev + I, Last), X = LoadPixel<D>(Row + I, Last);
    // p = a + b - c: |p - a| = |b - c|, |p - b| = |a - c|, |p - c| = |(b - c) + (a - c)|.
    const __m128i BC = _mm_sub_epi16(B, C), AC = _mm_sub_epi16(A, C);
    const __m128i PA = Abs16(BC), PB = Abs16(AC), PC = Abs16(_mm_add_epi16(BC, AC));
    const __m128i Least = _mm_min_epi16(_mm_min_epi16(PA, PB), PC);
    // a on the first tie, then b, then c, as the plain predictor.
    const __m128i TakeA = _mm_cmpeq_epi16(Least, PA), TakeB = _mm_andnot_si128(TakeA, _mm_cmpeq_epi16(Least, PB));
    const __m128i TakeC = _mm_andnot_si128(_mm_or_si128(TakeA, TakeB), _mm_set1_epi16(-1));
    const __m128i Predicted = _mm_or_si128(_mm_or_si128(_mm_and_si128(TakeA, A), _mm_and_si128(TakeB, B)),
                                           _mm_and_si128(TakeC, C));
    A = Wrap(_mm_add_epi16(X, Predicted));
    StorePixel<D>(Row + I, A);
    C = B;
  }
}

}  // namespace

bool UnfilterRowSSE2(uint8_t Type, uint8_t* Row, const uint8_t* Prev, uint32_t N, uint32_t D) {
  const TFilter Filter = static_cast<TFilter>(Type);
  if ((D != 3 && D != 4) || N % D != 0) return false;
  if (Filter == TFilter::pfAverage) {
    D == 3 ? AverageSSE2<3>(Row, Prev, N) : AverageSSE2<4>(Row, Prev, N);
    return true;
  }
  if (Filter == TFilter::pfPaeth) {
    D == 3 ? PaethSSE2<3>(Row, Prev, N) : PaethSSE2<4>(Row, Prev, N);
    return true;
  }
  return false;
}
#endif

}  // namespace henkan
