// How the rows reach the compressor: 24- and 32-bit rasters are read where
// they lie (the caller's raster, shared, neither copied nor changed), every
// other format a strip at a time. Each way must write the bytes the plain
// way writes: the picture converted to a 24-bit bitmap first.
#include <gtest/gtest.h>

#include "jpeg_test_util.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/test_files.h"

namespace henkan::test {
namespace {

// Colour and alpha both vary, alpha through 0, 255 and the values between.
uint32_t ColourAndAlpha(int32_t X, int32_t Y) {
  const uint32_t Alpha = static_cast<uint32_t>((X * 13 + Y * 7) % 300);
  return (Alpha > 255 ? 255u : Alpha) << 24 | static_cast<uint32_t>((X * 37 + Y * 11) & 255) << 16 |
         static_cast<uint32_t>((X * 5 + Y * 29) & 255) << 8 | static_cast<uint32_t>((X * Y + 90) & 255);
}

std::vector<uint8_t> Compressed(const TBitmap& Bitmap, bool Grayscale = false, bool Progressive = false) {
  TJPEGImage Image;
  Image.SetGrayscale(Grayscale);
  Image.SetProgressiveEncoding(Progressive);
  Image.Assign(&Bitmap);
  Image.SetCompressionQuality(75);
  return SavedBytes(Image);
}

// The plain way: a copy of the picture as a 24-bit bitmap, compressed.
std::vector<uint8_t> ThroughA24BitCopy(const TBitmap& Bitmap, bool Grayscale = false, bool Progressive = false) {
  TBitmap Copy;
  Copy.Assign(&Bitmap);
  Copy.SetPixelFormat(TPixelFormat::pf24bit);
  return Compressed(Copy, Grayscale, Progressive);
}

struct TShape {
  const char* Name;
  int32_t Width, Height;  // negative height: top-down
};

void PrintTo(const TShape& S, std::ostream* Os) { *Os << S.Name; }

class ThirtyTwoBitRows : public testing::TestWithParam<TShape> {};

TEST_P(ThirtyTwoBitRows, WriteWhatCjpegWritesForTheirPremultipliedColours) {
  const TShape& S = GetParam();
  TBitmap Bitmap;
  Bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  Bitmap.SetAlphaFormat(TAlphaFormat::afDefined);
  LoadBmp(Bitmap, BuildBmp(TrueColorLayout(S.Width, S.Height, 32, ColourAndAlpha)));
  const std::vector<uint8_t> Ours = Compressed(Bitmap);

  TBitmap Reader;
  Reader.Assign(&Bitmap);
  const int32_t Height = Bitmap.Height();
  TTempDir Dir;
  const std::string Path = Dir.File("colours.bmp");
  WriteFileBytes(Path, BuildBmp(TrueColorLayout(S.Width, Height, 24, [&](int32_t X, int32_t Y) {
                   return PixelAt(Reader, X, Y);
                 })));
  EXPECT_EQ(Ours, CjpegOf(Path));
  EXPECT_EQ(Compressed(Bitmap, true), ThroughA24BitCopy(Bitmap, true)) << "grey";
  EXPECT_EQ(Compressed(Bitmap, false, true), ThroughA24BitCopy(Bitmap, false, true)) << "progressive";
}

INSTANTIATE_TEST_SUITE_P(Shapes, ThirtyTwoBitRows,
                         testing::Values(TShape{"Odd", 61, 43}, TShape{"OneRow", 33, 1}, TShape{"OneColumn", 1, 19},
                                         TShape{"TopDown", 40, -37}, TShape{"Wide", 700, 18}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ThirtyTwoBitRows, TheTestBitmapWritesWhatItsTwentyFourBitCopyWrites) {
  TBitmap Bitmap;
  Bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  Bitmap.SetAlphaFormat(TAlphaFormat::afDefined);
  Bitmap.LoadFromFile(BinDir() + "/502_32bit.bmp");
  EXPECT_EQ(Compressed(Bitmap), ThroughA24BitCopy(Bitmap));
}

// Formats the library cannot read as they lie, converted a strip of rows
// at a time; heights cross the strip boundaries.
struct TFormatCase {
  const char* Name;
  TPixelFormat Format;
  int32_t Height;
};

void PrintTo(const TFormatCase& C, std::ostream* Os) { *Os << C.Name; }

class StripRows : public testing::TestWithParam<TFormatCase> {};

TEST_P(StripRows, WriteWhatTheTwentyFourBitCopyWrites) {
  const TFormatCase& C = GetParam();
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(TrueColorLayout(45, C.Height, 24, ColourAndAlpha)));
  if (C.Format == TPixelFormat::pfDevice) Bitmap.SetHandleType(TBitmapHandleType::bmDDB);
  else Bitmap.SetPixelFormat(C.Format);
  ASSERT_EQ(Bitmap.PixelFormat(), C.Format);
  EXPECT_EQ(Compressed(Bitmap), ThroughA24BitCopy(Bitmap));
}

INSTANTIATE_TEST_SUITE_P(Formats, StripRows,
                         testing::Values(TFormatCase{"OneBit", TPixelFormat::pf1bit, 33},
                                         TFormatCase{"FourBit", TPixelFormat::pf4bit, 16},
                                         TFormatCase{"EightBit", TPixelFormat::pf8bit, 37},
                                         TFormatCase{"FifteenBit", TPixelFormat::pf15bit, 1},
                                         TFormatCase{"SixteenBit", TPixelFormat::pf16bit, 17},
                                         TFormatCase{"Device", TPixelFormat::pfDevice, 40}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(StripRows, CustomMasksAreReadThroughTheirMasks) {
  TBmpLayout Layout = TrueColorLayout(30, 21, 32, ColourAndAlpha);
  Layout.Compression = BI_BITFIELDS;
  Layout.Masks = {0x0000FF00, 0x00FF0000, 0xFF000000};  // red, green, blue one byte up
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(Layout));
  ASSERT_EQ(Bitmap.PixelFormat(), TPixelFormat::pfCustom);
  EXPECT_EQ(Compressed(Bitmap), ThroughA24BitCopy(Bitmap));
}

class SharedRaster : public testing::TestWithParam<uint16_t> {};

TEST_P(SharedRaster, IsReadWhereItLiesAndLeftAsItWas) {
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(TrueColorLayout(64, 40, GetParam(), ColourAndAlpha)));
  const TBitmapImage* Record = Bitmap.Image();
  const TRaster* Raster = Record->FRaster.get();
  const std::vector<uint8_t> Before(Raster->Bits(), Raster->Bits() + Raster->BitsSize());
  TJPEGImage Image;
  Image.Assign(&Bitmap);
  TMemoryStream Stream;
  Image.SaveToStream(Stream);
  EXPECT_GT(Stream.Size(), 0);
  // Still the one record, shared by the image's bitmap, with its pixels.
  EXPECT_EQ(Bitmap.Image(), Record);
  EXPECT_EQ(Record->FRaster.get(), Raster);
  EXPECT_EQ(Record->RefCount(), 2);
  EXPECT_EQ(std::vector<uint8_t>(Raster->Bits(), Raster->Bits() + Raster->BitsSize()), Before);
}

TEST(SharedRaster, OutlivesAListenerThatDropsTheImagesBitmap) {
  TJPEGImage Image;
  {
    TBitmap Bitmap;
    LoadBmp(Bitmap, BuildBmp(TrueColorLayout(64, 40, 32, ColourAndAlpha)));
    Image.Assign(&Bitmap);
  }
  // Only the image's bitmap holds the raster when the listener frees it.
  Image.SetOnProgress([&](TObject*, TProgressStage Stage, uint8_t, bool, const TRect&, const std::string&) {
    if (Stage == TProgressStage::psStarting) Image.SetGrayscale(true);
  });
  TMemoryStream Stream;
  Image.SaveToStream(Stream);
  const TDecodedJpeg D = DecodeJpeg(std::vector<uint8_t>(Stream.Memory(), Stream.Memory() + Stream.Size()));
  EXPECT_EQ(D.Width, 64);
  EXPECT_EQ(D.Height, 40);
}

INSTANTIATE_TEST_SUITE_P(Depths, SharedRaster, testing::Values(uint16_t{24}, uint16_t{32}),
                         [](const auto& Info) { return std::to_string(Info.param) + "Bit"; });

}  // namespace
}  // namespace henkan::test
