// The pixel moves between the file's order, the memory's and 32-bit rows:
// each does what its plain loop does, for every length, and neither twin
// touches a byte beyond its pixels.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "png/png_pixel_rows.h"

namespace henkan {
namespace {

using Bytes = std::vector<uint8_t>;

// A fixed seed gives the same bytes in each run, so a failing length can be reproduced. Each byte
// is the low eight bits of one number.
Bytes RandomBytes(size_t Count, uint32_t Seed) {
  std::mt19937 Random(Seed);
  Bytes Out(Count);
  for (uint8_t& B : Out) B = static_cast<uint8_t>(Random());
  return Out;
}

// The guard is twice as long as a 16-byte vector store, so a store that starts within the pixels
// and runs over their end still lands in bytes the test looks at.
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 32;

// A move of Count pixels from inputs of InBytes bytes a pixel into two
// outputs of OutBytes[0] and OutBytes[1] (0: none) bytes a pixel; the
// inputs are exactly their pixels long, so that AddressSanitizer sees any
// read beyond them; the outputs have guard bytes after them.
using TMove = std::function<size_t(const Bytes& In1, const Bytes& In2, uint8_t* Out1, uint8_t* Out2, size_t Count)>;

// Sizes are in bytes a pixel. For example {4, 0, 3, 1} reads one input of four bytes and writes
// three colour bytes and one alpha byte to separate outputs.
struct TShape {
  size_t In1, In2, Out1, Out2;
};

// Plain gives the expected bytes and Move the ones under test. Whole demands that Move report each
// pixel done; without it Move may stop early, and only the pixels it reports are compared. The
// lengths are 0 to 20 one by one, then 27, 34 and 41, which covers the empty row and many
// remainders after a vector step.
void ExpectSameAsPlain(const TShape& Shape, const TMove& Plain, const TMove& Move, bool Whole) {
  for (size_t Count = 0; Count <= 41; Count += Count < 20 ? 1 : 7) {
    SCOPED_TRACE(testing::Message() << Count << " pixels");
    // The second input has its own seed so that a move that mixed up the two inputs would give
    // different bytes.
    const Bytes In1 = RandomBytes(Shape.In1 * Count, static_cast<uint32_t>(Count)),
                In2 = RandomBytes(Shape.In2 * Count, static_cast<uint32_t>(Count + 100));
    Bytes Want1(Shape.Out1 * Count), Want2(Shape.Out2 * Count);
    Plain(In1, In2, Want1.data(), Want2.data(), Count);
    Bytes Got1(Want1.size() + kGuardBytes, kGuard), Got2(Want2.size() + kGuardBytes, kGuard);
    const size_t Done = Move(In1, In2, Got1.data(), Got2.data(), Count);
    if (Whole) {
      ASSERT_EQ(Done, Count);
    }
    ASSERT_LE(Done, Count);
    ASSERT_TRUE(std::equal(Want1.begin(), Want1.begin() + static_cast<std::ptrdiff_t>(Shape.Out1 * Done), Got1.begin()));
    ASSERT_TRUE(std::equal(Want2.begin(), Want2.begin() + static_cast<std::ptrdiff_t>(Shape.Out2 * Done), Got2.begin()));
    // The check starts behind the pixels reported as done, not behind the whole row. A move that
    // stops early must therefore leave the rest of the row untouched as well as the guard.
    for (size_t I = Shape.Out1 * Done; I < Got1.size(); ++I) ASSERT_EQ(Got1[I], kGuard) << "first output, byte " << I;
    for (size_t I = Shape.Out2 * Done; I < Got2.size(); ++I) ASSERT_EQ(Got2[I], kGuard) << "second output, byte " << I;
  }
}

// The expected bytes are written out by hand, since the other tests take the plain loops as their
// reference and couldn't notice a fault in them.
TEST(PngPixelRows, ThePlainLoopsMovePixelsAsTheirNamesSay) {
  const Bytes Rgba = {1, 2, 3, 4, 5, 6, 7, 8};
  Bytes Bgr(6), Alpha(2), Bgra(8), Back(6);
  RgbaToBgrAlphaPlain(Rgba.data(), Bgr.data(), Alpha.data(), 2);
  EXPECT_EQ(Bgr, (Bytes{3, 2, 1, 7, 6, 5}));
  EXPECT_EQ(Alpha, (Bytes{4, 8}));
  BgrAlphaToBgraPlain(Bgr.data(), Alpha.data(), Bgra.data(), 2);
  EXPECT_EQ(Bgra, (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
  // Swapping the first and third byte undoes itself, so the same function turns the BGR bytes back
  // into the original RGB.
  RgbToBgrPlain(Bgr.data(), Back.data(), 2);
  EXPECT_EQ(Back, (Bytes{1, 2, 3, 5, 6, 7}));
  RgbaToBgraPlain(Rgba.data(), Bgra.data(), 2);
  EXPECT_EQ(Bgra, (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
}

const TShape kRgb = {3, 0, 3, 0}, kRgba = {4, 0, 3, 1}, kBgrAlpha = {3, 1, 4, 0}, kRgbaWhole = {4, 0, 4, 0};

// This and the next three wrap the plain loops in the signature of TMove. They leave unused
// buffers unnamed and return Count, as a plain loop covers the whole row.
size_t PlainRgb(const Bytes& In, const Bytes&, uint8_t* Out, uint8_t*, size_t Count) {
  RgbToBgrPlain(In.data(), Out, Count);
  return Count;
}
size_t PlainRgba(const Bytes& In, const Bytes&, uint8_t* Bgr, uint8_t* Alpha, size_t Count) {
  RgbaToBgrAlphaPlain(In.data(), Bgr, Alpha, Count);
  return Count;
}
size_t PlainRgbaWhole(const Bytes& In, const Bytes&, uint8_t* Out, uint8_t*, size_t Count) {
  RgbaToBgraPlain(In.data(), Out, Count);
  return Count;
}
size_t PlainBgrAlpha(const Bytes& Bgr, const Bytes& Alpha, uint8_t* Out, uint8_t*, size_t Count) {
  BgrAlphaToBgraPlain(Bgr.data(), Alpha.data(), Out, Count);
  return Count;
}

// These are the functions that callers use, so they have to finish the row at each length,
// including the pixels left over after any wide steps.
TEST(PngPixelRows, EachMoveIsItsPlainLoopForTheWholeRow) {
  ExpectSameAsPlain(kRgb, PlainRgb, [](const Bytes& In, const Bytes&, uint8_t* Out, uint8_t*, size_t Count) {
    RgbToBgr(In.data(), Out, Count);
    return Count;
  }, true);
  ExpectSameAsPlain(kRgba, PlainRgba, [](const Bytes& In, const Bytes&, uint8_t* Bgr, uint8_t* Alpha, size_t Count) {
    RgbaToBgrAlpha(In.data(), Bgr, Alpha, Count);
    return Count;
  }, true);
  ExpectSameAsPlain(kBgrAlpha, PlainBgrAlpha, [](const Bytes& Bgr, const Bytes& Alpha, uint8_t* Out, uint8_t*, size_t Count) {
    BgrAlphaToBgra(Bgr.data(), Alpha.data(), Out, Count);
    return Count;
  }, true);
  ExpectSameAsPlain(kRgbaWhole, PlainRgbaWhole, [](const Bytes& In, const Bytes&, uint8_t* Out, uint8_t*, size_t Count) {
    RgbaToBgra(In.data(), Out, Count);
    return Count;
  }, true);
}

#if HENKAN_WIDE_PATHS && defined(__x86_64__)
// Called directly, the shuffles return how many pixels they moved and leave the rest to the
// caller, hence the false. Without SSSE3 the test must skip, because running the instructions
// would end the process.
TEST(PngPixelRows, EachShuffleIsThePlainLoopAsFarAsItGoes) {
  if (!HasSSSE3()) GTEST_SKIP() << "the processor has no SSSE3";
  ExpectSameAsPlain(kRgb, PlainRgb, [](const Bytes& In, const Bytes&, uint8_t* Out, uint8_t*, size_t Count) {
    return RgbToBgrSSSE3(In.data(), Out, Count);
  }, false);
  ExpectSameAsPlain(kRgba, PlainRgba, [](const Bytes& In, const Bytes&, uint8_t* Bgr, uint8_t* Alpha, size_t Count) {
    return RgbaToBgrAlphaSSSE3(In.data(), Bgr, Alpha, Count);
  }, false);
  ExpectSameAsPlain(kBgrAlpha, PlainBgrAlpha, [](const Bytes& Bgr, const Bytes& Alpha, uint8_t* Out, uint8_t*, size_t Count) {
    return BgrAlphaToBgraSSSE3(Bgr.data(), Alpha.data(), Out, Count);
  }, false);
  ExpectSameAsPlain(kRgbaWhole, PlainRgbaWhole, [](const Bytes& In, const Bytes&, uint8_t* Out, uint8_t*, size_t Count) {
    return RgbaToBgraSSSE3(In.data(), Out, Count);
  }, false);
  // They do go wide: all but the pixels a 16-byte step would overrun.
  Bytes In(3 * 40), Out(3 * 40);
  // Forty pixels are 120 bytes. A 16-byte step at pixel 36 would start at byte 108 and end at 124,
  // past the buffer, so 36 is as far as it may go. A function that always returned 0 would pass
  // the checks above but not this one.
  EXPECT_EQ(RgbToBgrSSSE3(In.data(), Out.data(), 40), 36u);
}
#endif

}  // namespace
}  // namespace henkan
