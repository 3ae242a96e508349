#include "png_filters.h"

#include <cstdlib>
#include <cstring>

namespace henkan {

namespace {

// Each filter runs over the first Offset bytes with no pixel to the left,
// then over the rest with one; the split keeps the inner loops free of
// tests.
void FilterSub(const uint8_t* R, uint8_t* Out, uint32_t N, uint32_t D) {
  const uint32_t Lead = D < N ? D : N;
  std::memcpy(Out, R, Lead);
  for (uint32_t I = Lead; I < N; ++I) Out[I] = static_cast<uint8_t>(R[I] - R[I - D]);
}

void FilterUp(const uint8_t* R, const uint8_t* P, uint8_t* Out, uint32_t N) {
  for (uint32_t I = 0; I < N; ++I) Out[I] = static_cast<uint8_t>(R[I] - P[I]);
}

void FilterAverage(const uint8_t* R, const uint8_t* P, uint8_t* Out, uint32_t N, uint32_t D) {
  const uint32_t Lead = D < N ? D : N;
  for (uint32_t I = 0; I < Lead; ++I) Out[I] = static_cast<uint8_t>(R[I] - (P[I] >> 1));
  for (uint32_t I = Lead; I < N; ++I)
    Out[I] = static_cast<uint8_t>(R[I] - ((unsigned{P[I]} + unsigned{R[I - D]}) >> 1));
}

void FilterPaeth(const uint8_t* R, const uint8_t* P, uint8_t* Out, uint32_t N, uint32_t D) {
  const uint32_t Lead = D < N ? D : N;
  // With no left pixel the predictor of (0, up, 0) is up.
  for (uint32_t I = 0; I < Lead; ++I) Out[I] = static_cast<uint8_t>(R[I] - P[I]);
  for (uint32_t I = Lead; I < N; ++I) Out[I] = static_cast<uint8_t>(R[I] - PredictPaeth(R[I - D], P[I], P[I - D]));
}

// Bytes that repeat one of the two bytes before them: runs and two-byte
// patterns, which deflate takes well.
uint32_t RepeatScore(const uint8_t* B, uint32_t N) {
  uint32_t Score = 0;
  for (uint32_t K = 2; K < N; ++K)
    if (B[K] == B[K - 1] || B[K] == B[K - 2]) ++Score;
  return Score;
}

}  // namespace

uint8_t ChooseRowFilter(TFilters Filters, uint32_t RowBytes, uint32_t Offset, const TEncodeBuffers& Buffers) {
  const uint8_t* R = Buffers[kRawRowBuffer];
  uint8_t* P = Buffers[kPreviousRowBuffer];
  const uint32_t N = RowBytes, D = Offset;
  if (Filters.Contains(TFilter::pfSub)) FilterSub(R, Buffers[FilterBuffer(TFilter::pfSub)], N, D);
  if (Filters.Contains(TFilter::pfUp)) FilterUp(R, P, Buffers[FilterBuffer(TFilter::pfUp)], N);
  if (Filters.Contains(TFilter::pfAverage)) FilterAverage(R, P, Buffers[FilterBuffer(TFilter::pfAverage)], N, D);
  if (Filters.Contains(TFilter::pfPaeth)) FilterPaeth(R, P, Buffers[FilterBuffer(TFilter::pfPaeth)], N, D);
  std::memcpy(P, R, N);

  if (Filters.Empty() || Filters == TFilters{TFilter::pfNone}) return 0;
  uint32_t Best = 0;
  uint8_t Result = 0;
  for (uint8_t F = 0; F <= 4; ++F) {
    const TFilter Filter = static_cast<TFilter>(F);
    if (!Filters.Contains(Filter)) continue;
    if (Filters == TFilters{Filter}) return F;
    const uint32_t Score = RepeatScore(Buffers[FilterBuffer(Filter)], N);
    if (Score > Best) {
      Best = Score;
      Result = F;
    }
  }
  return Result;
}

}  // namespace henkan
