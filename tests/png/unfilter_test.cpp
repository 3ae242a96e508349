// Reversing the row filters: the plain loops undo what the writer's filters
// do, and the wide twin gives the plain loops' bytes for every filter,
// pixel size and row length.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "png/png_filters.h"
#include "png/png_unfilter.h"

namespace henkan {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t Count, uint32_t Seed) {
  std::mt19937 Random(Seed);
  Bytes Out(Count);
  // Runs of equal bytes make the Paeth ties that random bytes rarely do.
  for (size_t I = 0; I < Count; ++I) Out[I] = I % 7 < 3 ? static_cast<uint8_t>(Random()) : uint8_t(I % 5 * 60);
  return Out;
}

// The filter as the format defines it, byte by byte: what a writer sends.
Bytes Filtered(TFilter Filter, const Bytes& Raw, const Bytes& Prev, uint32_t D) {
  Bytes Out(Raw.size());
  for (size_t I = 0; I < Raw.size(); ++I) {
    const uint8_t A = I >= D ? Raw[I - D] : 0, B = Prev[I], C = I >= D ? Prev[I - D] : 0;
    const uint8_t P = Filter == TFilter::pfSub       ? A
                      : Filter == TFilter::pfUp      ? B
                      : Filter == TFilter::pfAverage ? static_cast<uint8_t>((A + B) / 2)
                      : Filter == TFilter::pfPaeth   ? PredictPaeth(A, B, C)
                                                     : 0;
    Out[I] = static_cast<uint8_t>(Raw[I] - P);
  }
  return Out;
}

TEST(PngUnfilter, EachTwinUndoesEveryFilterForEveryPixelSizeAndLength) {
  for (uint32_t D = 1; D <= 8; ++D)
    for (uint32_t Pixels : {1u, 2u, 3u, 17u, 256u}) {
      const uint32_t N = D * Pixels;
      const Bytes Raw = RandomBytes(N, D * 1000 + Pixels), Prev = RandomBytes(N, D * 7 + Pixels * 3);
      for (uint8_t Type = 0; Type <= 4; ++Type) {
        SCOPED_TRACE(testing::Message() << "filter " << int{Type} << ", " << D << "-byte pixels, " << Pixels);
        const Bytes Sent = Filtered(static_cast<TFilter>(Type), Raw, Prev, D);
        Bytes Plain = Sent, Wide = Sent;
        UnfilterRowPlain(Type, Plain.data(), Prev.data(), N, D);
        UnfilterRow(Type, Wide.data(), Prev.data(), N, D);
        EXPECT_EQ(Plain, Raw);
        EXPECT_EQ(Wide, Raw);
      }
    }
}

}  // namespace
}  // namespace henkan
