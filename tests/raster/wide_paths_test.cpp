// Premultiplying: the plain loop against the platform's multiply-divide,
// and every wide twin against the plain loop over every colour and alpha,
// at every tail length and alignment, in place and into another block.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <henkan/platform/system.h>
#include "raster/raster_internal.h"

namespace henkan {
namespace {

// 65536 pixels: pixel i holds alpha i / 256 and, in each colour channel, a
// different order of every value 0-255.
std::vector<uint8_t> EveryValueAndAlpha() {
  std::vector<uint8_t> Pixels(4 * 65536);
  for (uint32_t I = 0; I < 65536; ++I) {
    const uint32_t V = I & 0xFF;
    Pixels[4 * I] = static_cast<uint8_t>(V);
    Pixels[4 * I + 1] = static_cast<uint8_t>(255 - V);
    Pixels[4 * I + 2] = static_cast<uint8_t>(V * 97 + 13);  // 97 is odd: every value once
    Pixels[4 * I + 3] = static_cast<uint8_t>(I >> 8);
  }
  return Pixels;
}

std::vector<uint8_t> Plain(const std::vector<uint8_t>& From) {
  std::vector<uint8_t> To(From.size());
  PremultiplyPlain(From.data(), To.data(), From.size() / 4);
  return To;
}

TEST(PremultiplyPlain, IsTheRoundingMultiplyDivideForEveryValueAndAlpha) {
  const std::vector<uint8_t> From = EveryValueAndAlpha();
  const std::vector<uint8_t> To = Plain(From);
  for (size_t I = 0; I < From.size(); ++I) {
    const int32_t Alpha = From[I | 3];
    const int32_t Expected = I % 4 == 3 ? Alpha : MulDiv(From[I], Alpha, 255);
    ASSERT_EQ(To[I], Expected) << "byte " << I << " value " << int(From[I]) << " alpha " << Alpha;
  }
}

#if HENKAN_WIDE_PATHS && defined(__x86_64__)

using TWideTwin = size_t (*)(const uint8_t*, uint8_t*, size_t);

// Into another block, and in place; a count that is no multiple of the
// lanes leaves the last pixels to the caller, untouched.
void ExpectThePlainLoopForEveryValueAndAlpha(TWideTwin Premultiply, size_t Lanes) {
  const std::vector<uint8_t> From = EveryValueAndAlpha();
  const std::vector<uint8_t> Expected = Plain(From);
  for (bool InPlace : {false, true}) {
    SCOPED_TRACE(InPlace ? "in place" : "into another block");
    const size_t Count = From.size() / 4 - 3;
    std::vector<uint8_t> To = InPlace ? From : std::vector<uint8_t>(From.size(), 0xA5);
    const uint8_t* Source = InPlace ? To.data() : From.data();
    const size_t Done = Premultiply(Source, To.data(), Count);
    ASSERT_EQ(Done, Count - Count % Lanes);
    ASSERT_TRUE(std::equal(Expected.begin(), Expected.begin() + 4 * Done, To.begin()));
    for (size_t I = 4 * Done; I < To.size(); ++I)
      ASSERT_EQ(To[I], InPlace ? From[I] : 0xA5) << "byte " << I << " beyond the pixels done";
  }
}

TEST(PremultiplyWide, SSE2IsThePlainLoopForEveryValueAndAlpha) {
  ExpectThePlainLoopForEveryValueAndAlpha(PremultiplySSE2, 4);
}

TEST(PremultiplyWide, AVX2IsThePlainLoopForEveryValueAndAlpha) {
  if (!HasAVX2()) GTEST_SKIP() << "this CPU has no AVX2: the AVX2 twin is never called here";
  ExpectThePlainLoopForEveryValueAndAlpha(PremultiplyAVX2, 8);
}

#endif

// What the raster code calls: the wide twins and the plain tail together,
// for every length up to a few steps of the widest lanes and every byte
// alignment of the block.
TEST(PremultiplyCopy, IsThePlainLoopAtEveryLengthAndAlignment) {
  const std::vector<uint8_t> All = EveryValueAndAlpha();
  for (size_t Offset = 0; Offset < 8; ++Offset)
    for (size_t Count = 0; Count <= 40; ++Count) {
      SCOPED_TRACE(testing::Message() << "offset " << Offset << " count " << Count);
      // Pixels from the middle of the table, where alpha is neither 0 nor 255.
      const std::vector<uint8_t> From(All.begin() + 4 * 40000, All.begin() + 4 * (40000 + Count));
      const std::vector<uint8_t> Expected = Plain(From);
      std::vector<uint8_t> Block(Offset + From.size() + 16, 0xA5);
      PremultiplyCopy(From.data(), Block.data() + Offset, Count);
      ASSERT_TRUE(std::equal(Expected.begin(), Expected.end(), Block.begin() + Offset));
      for (size_t I = Offset + Expected.size(); I < Block.size(); ++I) ASSERT_EQ(Block[I], 0xA5) << "past the end";
      std::copy(From.begin(), From.end(), Block.begin() + Offset);
      PremultiplyBlock(Block.data() + Offset, Count);
      ASSERT_TRUE(std::equal(Expected.begin(), Expected.end(), Block.begin() + Offset)) << "in place";
    }
}

}  // namespace
}  // namespace henkan
