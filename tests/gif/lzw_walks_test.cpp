// The LZW encoder's two walks over the pixels: the inlined one (code output
// and table search in locals) against the plain one (EmitCode, Lookup and
// Insert for every string). Both must write the same bytes for pictures of
// every kind, and stop with the same bytes out at a pixel beyond the table.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <henkan/gif/gif_exception.h>
#include "gif/codec/lzw_encoder.h"

namespace henkan {
namespace {

#if HENKAN_WIDE_PATHS

struct TPicture {
  const char* Name;
  int32_t Width, Height;
  int Bits;
  bool Interlace;
  std::vector<uint8_t> Pixels;
};

// Noise fills the table again and again (clears at 12 bits); smooth runs
// make long strings; a single row and a single column have no runs.
std::vector<TPicture> Pictures() {
  std::mt19937 Rng(14);
  const auto Fill = [&](int32_t Width, int32_t Height, int Bits, int RunLength) {
    std::vector<uint8_t> Pixels(static_cast<size_t>(Width) * Height);
    uint8_t Value = 0;
    for (size_t I = 0; I < Pixels.size(); ++I) {
      if (I % static_cast<size_t>(RunLength) == 0) Value = static_cast<uint8_t>(Rng() % (1u << Bits));
      Pixels[I] = Value;
    }
    return Pixels;
  };
  return {
      {"noise, 8 bits", 640, 480, 8, false, Fill(640, 480, 8, 1)},
      {"noise, 2 bits", 500, 400, 2, false, Fill(500, 400, 2, 1)},
      {"noise, 1 bit, interlaced", 333, 77, 1, true, Fill(333, 77, 1, 1)},
      {"runs, 4 bits", 800, 300, 4, false, Fill(800, 300, 4, 37)},
      {"runs, 8 bits, interlaced", 257, 129, 8, true, Fill(257, 129, 8, 5)},
      {"one colour", 1000, 1000, 8, false, std::vector<uint8_t>(1000000, 9)},
      {"one row", 4099, 1, 8, false, Fill(4099, 1, 8, 1)},
      {"one column, interlaced", 1, 4099, 3, true, Fill(1, 4099, 3, 2)},
  };
}

std::vector<uint8_t> Encode(const TPicture& P, bool PlainWalk, int32_t MaxColor, std::string* Failure = nullptr) {
  TMemoryStream Stream;
  TLZWEncoder Encoder;
  Encoder.SetPlainWalk(PlainWalk);
  try {
    Encoder.Compress(Stream, P.Bits, P.Width, P.Height, P.Interlace, P.Pixels.data(), MaxColor);
  } catch (const GIFException& E) {
    if (Failure == nullptr) throw;
    *Failure = E.what();
  }
  return std::vector<uint8_t>(Stream.Memory(), Stream.Memory() + Stream.Size());
}

TEST(LZWWalks, InlinedWalkWritesThePlainWalksBytes) {
  for (const TPicture& P : Pictures()) {
    SCOPED_TRACE(P.Name);
    // A table of 256 entries takes the walk without colour checks.
    for (int32_t MaxColor : {1 << P.Bits, 256}) {
      const std::vector<uint8_t> Plain = Encode(P, true, MaxColor);
      ASSERT_GT(Plain.size(), 3u);
      ASSERT_EQ(Encode(P, false, MaxColor), Plain) << "max colour " << MaxColor;
    }
  }
}

TEST(LZWWalks, BothStopAtAPixelBeyondTheTableWithTheSameBytesOut) {
  for (TPicture P : Pictures()) {
    SCOPED_TRACE(P.Name);
    const int32_t MaxColor = (1 << P.Bits) - 1;
    for (uint8_t& Pixel : P.Pixels) Pixel = static_cast<uint8_t>(Pixel % MaxColor);
    P.Pixels[P.Pixels.size() * 2 / 3] = static_cast<uint8_t>(MaxColor);
    std::string PlainFailure, InlinedFailure;
    const std::vector<uint8_t> Plain = Encode(P, true, MaxColor, &PlainFailure);
    EXPECT_EQ(Encode(P, false, MaxColor, &InlinedFailure), Plain);
    EXPECT_FALSE(PlainFailure.empty());
    EXPECT_EQ(InlinedFailure, PlainFailure);
  }
}

#endif

}  // namespace
}  // namespace henkan
