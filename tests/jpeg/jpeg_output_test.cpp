// What the compressor writes: the same bytes as libjpeg-turbo's cjpeg for
// the same picture, and pixels that decode to what the bitmap shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "jpeg_test_util.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/test_files.h"

namespace henkan::test {
namespace {

// The steep factors make the channels wrap often: red passes 255 at X = 7 in the first row (259 &
// 255 = 3). The hard edges put detail into every part of the picture.
uint32_t Gradient(int32_t X, int32_t Y) {
  return 0xFF000000u | static_cast<uint32_t>((X * 37 + Y * 11) & 255) << 16 | static_cast<uint32_t>((X * 5 + Y * 29) & 255) << 8 |
         static_cast<uint32_t>((X * Y + 90) & 255);
}

struct TCjpegCase {
  const char* Name;
  int32_t Width, Height;
};

// GoogleTest finds this overload by the argument's type and prints the name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const TCjpegCase& C, std::ostream* Os) { *Os << C.Name; }

// Parameterized tests are registered under the instantiation's prefix, here
// Shapes/CjpegComparison, so the plain tests below can use the same suite name without a clash.
class CjpegComparison : public testing::TestWithParam<TCjpegCase> {};

TEST_P(CjpegComparison, Writes24BitBitmapsByteForByteAsCjpeg) {
  const TCjpegCase& C = GetParam();
  TTempDir Dir;
  const std::string Path = Dir.File("in.bmp");
  WriteFileBytes(Path, BuildBmp(TrueColorLayout(C.Width, C.Height, 24, Gradient)));
  TBitmap Bitmap;
  Bitmap.LoadFromFile(Path);
  // Both sides start from the same file. The bytes include the quantization tables, so the
  // helper's default quality has to match the one cjpeg runs with.
  EXPECT_EQ(CompressToBytes(Bitmap), CjpegOf(Path));
}

// With chroma halved both ways a coding unit is 16 × 16 pixels. 32 × 16 fills two of them exactly,
// while the other shapes end inside one and need their edges padded. A row of 7 pixels takes 21
// bytes and is stored as 24 in a BMP.
INSTANTIATE_TEST_SUITE_P(Shapes, CjpegComparison,
                         testing::Values(TCjpegCase{"Odd", 61, 43}, TCjpegCase{"McuAligned", 32, 16},
                                         TCjpegCase{"OneRow", 33, 1}, TCjpegCase{"OneColumn", 1, 19},
                                         TCjpegCase{"WidthNotMultipleOf4", 7, 16}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(CjpegComparison, TopDownRasterWritesTheSameBytesAsBottomUp) {
  // cjpeg reads no top-down BMP; the same picture stored bottom-up is the
  // reference.
  TBitmap TopDown, BottomUp;
  // The negative height stores the top row first. Gradient gets Y counted from the top in both
  // layouts, so only the order in memory differs.
  LoadBmp(TopDown, BuildBmp(TrueColorLayout(40, -24, 24, Gradient)));
  LoadBmp(BottomUp, BuildBmp(TrueColorLayout(40, 24, 24, Gradient)));
  EXPECT_EQ(CompressToBytes(TopDown), CompressToBytes(BottomUp));
}

TEST(CjpegComparison, WritesTheTestBitmapAsCjpeg) {
  const std::string Path = BinDir() + "/503_24bit.bmp";
  TBitmap Bitmap;
  Bitmap.LoadFromFile(Path);
  EXPECT_EQ(CompressToBytes(Bitmap), CjpegOf(Path));
}

TEST(CjpegComparison, Writes32BitPremultipliedBitmapAsCjpegOfItsColours) {
  // With the window's 32-bit preset the raster holds premultiplied colours;
  // the JPEG is those colours, as if composited over black.
  TBitmap Bitmap;
  // Both formats are set before loading, as they decide how the file's pixels and alpha are taken
  // in.
  Bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  Bitmap.SetAlphaFormat(TAlphaFormat::afDefined);
  Bitmap.LoadFromFile(BinDir() + "/502_32bit.bmp");
  const int32_t W = Bitmap.Width(), H = Bitmap.Height();
  TTempDir Dir;
  const std::string Path = Dir.File("premultiplied.bmp");
  // The reference file is built from the raster's own pixels, already multiplied by alpha. At 24
  // bits the alpha byte has no place and is left out.
  WriteFileBytes(Path, BuildBmp(TrueColorLayout(W, H, 24, [&](int32_t X, int32_t Y) { return PixelAt(Bitmap, X, Y); })));
  EXPECT_EQ(CompressToBytes(Bitmap), CjpegOf(Path));
}

// --- decoded colours --------------------------------------------------------

bool Near(const uint8_t* RGB, int R, int G, int B, int Tolerance = 6) {
  // The bytes are promoted to int before subtracting, so a difference below zero does not wrap.
  // The tolerance is inclusive and applies to each channel, since lossy coding rarely returns the
  // exact colour.
  return std::abs(RGB[0] - R) <= Tolerance && std::abs(RGB[1] - G) <= Tolerance && std::abs(RGB[2] - B) <= Tolerance;
}

std::string Show(const uint8_t* RGB) {
  std::ostringstream Text;
  // Without the conversion to int the stream would print each uint8_t as a character.
  Text << '(' << int{RGB[0]} << ", " << int{RGB[1]} << ", " << int{RGB[2]} << ')';
  return Text.str();
}

// The parameter is the BMP height with its sign: positive for bottom-up, negative for top-down.
class RowOrder : public testing::TestWithParam<int32_t> {};

TEST_P(RowOrder, TopRowComesFirstAndRedStaysRed) {
  // Blue above, pure red below, in 16-pixel blocks so that chroma
  // subsampling mixes nothing across the edge.
  const int32_t Height = GetParam();
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(TrueColorLayout(32, Height, 24, [](int32_t, int32_t Y) {
            return Y < 16 ? 0xFF0000FFu : 0xFFFF0000u;
          })));
  const TDecodedJpeg D = DecodeJpeg(CompressToBytes(Bitmap));
  // The size is asserted first because the lookups below reach row 31. A height of -32 must come
  // out as 32.
  ASSERT_EQ(D.Width, 32);
  ASSERT_EQ(D.Height, 32);
  EXPECT_TRUE(Near(D.At(0, 31), 255, 0, 0)) << "bottom-left " << Show(D.At(0, 31));
  EXPECT_TRUE(Near(D.At(0, 0), 0, 0, 255)) << "top-left " << Show(D.At(0, 0));
}

// Test names may hold letters, digits and underscores, so the minus sign of -32 cannot appear and
// words stand in for the numbers.
INSTANTIATE_TEST_SUITE_P(BottomUpAndTopDown, RowOrder, testing::Values(32, -32),
                         [](const auto& Info) { return std::string(Info.param > 0 ? "BottomUp" : "TopDown"); });

TEST(DecodedColours, PremultipliedAlphaZeroIsBlackAndHalfAlphaHalvesTheColour) {
  TBitmap Bitmap;
  Bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  Bitmap.SetAlphaFormat(TAlphaFormat::afDefined);
  LoadBmp(Bitmap, BuildBmp(TrueColorLayout(32, 16, 32, [](int32_t X, int32_t) {
            return X < 16 ? 0x00FFFFFFu : 0x80C86432u;  // white at alpha 0 | (200, 100, 50) at alpha 128
          })));
  const TDecodedJpeg D = DecodeJpeg(CompressToBytes(Bitmap));
  ASSERT_EQ(D.Width, 32);
  // X = 8 and X = 24 lie in the middle of the two 16-pixel halves, away from the edge between
  // them. White at alpha 0 multiplies to black.
  EXPECT_TRUE(Near(D.At(8, 8), 0, 0, 0)) << Show(D.At(8, 8));
  // At alpha 128 the colour is 200 × 128 / 255 ≈ 100, 100 × 128 / 255 ≈ 50 and 50 × 128 / 255 ≈
  // 25.
  EXPECT_TRUE(Near(D.At(24, 8), 100, 50, 25)) << Show(D.At(24, 8));
}

// --- file structure ---------------------------------------------------------

struct TQuantCase {
  int Quality;
  int FirstLuminanceEntry;  // (16 × scale + 50) div 100, at most 255 for baseline
};

void PrintTo(const TQuantCase& C, std::ostream* Os) { *Os << "quality " << C.Quality; }

class QualityScaling : public testing::TestWithParam<TQuantCase> {};

TEST_P(QualityScaling, ScalesTheAnnexKTables) {
  TBitmap Bitmap;
  // One 8 × 8 block is enough, as the tables depend on the quality and not on the picture.
  LoadBmp(Bitmap, BuildBmp(TrueColorLayout(8, 8, 24, Gradient)));
  const TDecodedJpeg D = DecodeJpeg(CompressToBytes(Bitmap, GetParam().Quality));
  EXPECT_EQ(D.LuminanceQuant0, GetParam().FirstLuminanceEntry);
}

// From 50 up the scale is 200 - 2 × quality, below that 5000 / quality. So 75 gives (16 × 50 + 50)
// / 100 = 8, and 10 gives 80. Quality 1 would give 800 and is capped at 255, while 100 would give
// 0 and is raised to 1. The values 0 and 250 lie outside the range and act like 1 and 100.
INSTANTIATE_TEST_SUITE_P(Qualities, QualityScaling,
                         testing::Values(TQuantCase{75, 8}, TQuantCase{50, 16}, TQuantCase{10, 80}, TQuantCase{1, 255},
                                         TQuantCase{100, 1}, TQuantCase{0, 255}, TQuantCase{250, 1}),
                         [](const auto& Info) { return "Quality" + std::to_string(Info.param.Quality); });

TEST(FileStructure, IsJfifWithAspectRatioOnlyAndThreeComponents) {
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(TrueColorLayout(8, 8, 24, Gradient)));
  const TDecodedJpeg D = DecodeJpeg(CompressToBytes(Bitmap));
  EXPECT_TRUE(D.Jfif);
  // Unit 0 means that the two densities are only a ratio, here 1:1, and state no resolution.
  EXPECT_EQ(D.DensityUnit, 0);
  EXPECT_EQ(D.XDensity, 1);
  EXPECT_EQ(D.YDensity, 1);
  EXPECT_EQ(D.Components, 3);
  EXPECT_FALSE(D.Progressive);
}

TEST(FileStructure, ProgressiveEncodingWritesMultipleScansOfTheSamePicture) {
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(TrueColorLayout(40, 24, 24, Gradient)));
  TJPEGImage Image;
  Image.SetProgressiveEncoding(true);
  Image.Assign(&Bitmap);
  // Setting the quality after Assign still counts, because nothing is compressed until the save on
  // the next line.
  Image.SetCompressionQuality(75);
  const TDecodedJpeg Progressive = DecodeJpeg(SavedBytes(Image));
  const TDecodedJpeg Sequential = DecodeJpeg(CompressToBytes(Bitmap));
  EXPECT_TRUE(Progressive.Progressive);
  // Equal sizes are required first, since the loop uses one index for both buffers.
  ASSERT_EQ(Progressive.RGB.size(), Sequential.RGB.size());
  for (size_t I = 0; I < Progressive.RGB.size(); ++I)
    ASSERT_LE(std::abs(Progressive.RGB[I] - Sequential.RGB[I]), 2) << "byte " << I;
}

TEST(FileStructure, GrayscaleSetBeforeAssignWritesOneComponent) {
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(TrueColorLayout(16, 16, 24, [](int32_t, int32_t) { return 0xFFFF0000u; })));
  TJPEGImage Image;
  // The order matters: changing this option drops a bitmap already assigned, and the save would
  // then have nothing to compress.
  Image.SetGrayscale(true);
  Image.Assign(&Bitmap);
  const TDecodedJpeg D = DecodeJpeg(SavedBytes(Image));
  EXPECT_EQ(D.Components, 1);
  // Red's luminance: 0.299 × 255.
  EXPECT_TRUE(Near(D.At(4, 4), 76, 76, 76)) << Show(D.At(4, 4));
  // The data remembers that it is grey, also for images sharing it.
  TJPEGImage Copy;
  Copy.Assign(&Image);
  // The option was never set on Copy, so the answer must come from the data it shares.
  EXPECT_TRUE(Copy.Grayscale());
}

}  // namespace
}  // namespace henkan::test
