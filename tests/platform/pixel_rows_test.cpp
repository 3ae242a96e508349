// 32 to 24 bits: the shuffling twin against the plain loop, and the two
// together as the conversions use them, at short widths and every byte
// alignment; nothing may be written past a row's last pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include <henkan/platform/pixel_rows.h>

namespace henkan {
namespace {

std::vector<uint8_t> RandomBytes(size_t Count, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  std::vector<uint8_t> Bytes(Count);
  for (uint8_t& B : Bytes) B = static_cast<uint8_t>(Rng());
  return Bytes;
}

std::vector<uint8_t> Plain(const std::vector<uint8_t>& Row, int32_t Width) {
  std::vector<uint8_t> Out(3 * static_cast<size_t>(Width));
  DropFourthBytesPlain(Row.data(), Out.data(), Width);
  return Out;
}

TEST(DropFourthBytesPlain, KeepsBlueGreenRed) {
  const std::vector<uint8_t> Row = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(Plain(Row, 2), (std::vector<uint8_t>{1, 2, 3, 5, 6, 7}));
}

// Widths 0 to 40 and a picture's; the output starts at every offset of a
// 16-byte block.
template <class Convert>
void ExpectPlainBytes(Convert Run) {
  for (int32_t Width : {0, 1, 3, 4, 7, 8, 9, 11, 12, 15, 16, 17, 31, 32, 33, 40, 2560}) {
    const std::vector<uint8_t> Row = RandomBytes(4 * static_cast<size_t>(Width), static_cast<uint32_t>(Width));
    const std::vector<uint8_t> Expected = Plain(Row, Width);
    for (size_t Offset = 0; Offset < 16; ++Offset) {
      SCOPED_TRACE(testing::Message() << "width " << Width << " offset " << Offset);
      std::vector<uint8_t> Out(Offset + Expected.size() + 32, 0xA5);
      const int32_t Done = Run(Row.data(), Out.data() + Offset, Width);
      ASSERT_TRUE(std::equal(Expected.begin(), Expected.begin() + 3 * Done, Out.begin() + Offset));
      for (size_t I = Offset + Expected.size(); I < Out.size(); ++I)
        ASSERT_EQ(Out[I], 0xA5) << "byte " << I - Offset << " past the row's end";
    }
  }
}

#if HENKAN_WIDE_PATHS && defined(__x86_64__)
TEST(DropFourthBytesShuffled, IsThePlainLoopAndStopsFourPixelsShortOfTheEnd) {
  if (!HasSSSE3()) GTEST_SKIP() << "the processor has no SSSE3";
  ExpectPlainBytes([](const uint8_t* S, uint8_t* D, int32_t Width) {
    const int32_t Done = DropFourthBytesShuffled(S, D, Width);
    EXPECT_EQ(Done, Width < 8 ? 0 : (Width - 4) / 4 * 4) << "width " << Width;
    return Done;
  });
}
#endif

TEST(DropFourthBytes, IsThePlainLoopForTheWholeRow) {
  ExpectPlainBytes([](const uint8_t* S, uint8_t* D, int32_t Width) {
    DropFourthBytes(S, D, Width);
    return Width;
  });
}

}  // namespace
}  // namespace henkan
