// Decoding JPEG files other programs wrote, held to their decoders: cjpeg's
// files of every kind to what djpeg makes of them, CMYK and YCCK files from
// libjpeg, ImageMagick and Pillow to what djpeg and Pillow convert them to.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include <henkan/jpeg/jpeg.h>
#include "jpeg/jpeg_messages.h"
#include <henkan/platform/dib.h>
#include <henkan/platform/format.h>
#include <henkan/readback/readback.h>
#include "jpeg_test_util.h"
#include "tests/support/reference_encoders.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kWidth = 37, kHeight = 23;

// Smooth ramps with sharp edges, so that every DCT coefficient is used.
Bytes Pattern(int Channels) {
  Bytes Samples;
  for (int Y = 0; Y < kHeight; ++Y)
    for (int X = 0; X < kWidth; ++X)
      for (int C = 0; C < Channels; ++C)
        Samples.push_back(static_cast<uint8_t>(((X * 7 + C * 60) ^ (Y * 11)) + ((X / 8 + Y / 5) % 2) * 90));
  return Samples;
}

// A PNM file's pixels as red, green, blue (grey widened).
Bytes PnmPixels(const Bytes& File, int& Width, int& Height) {
  std::string Text(File.begin(), File.end());
  std::istringstream In(Text);
  std::string Magic;
  int Max = 0;
  In >> Magic >> Width >> Height >> Max;
  In.get();
  const size_t At = static_cast<size_t>(In.tellg());
  const int Channels = Magic == "P5" ? 1 : 3;
  Bytes Rgb;
  for (size_t I = 0; I < size_t(Width) * size_t(Height); ++I)
    for (int C = 0; C < 3; ++C) Rgb.push_back(File[At + I * Channels + (Channels == 3 ? C : 0)]);
  return Rgb;
}

// The file decoded by TJPEGImage and handed to a bitmap, as red, green, blue.
Bytes OurPixels(const Bytes& File, TJPEGImage& Jpeg) {
  TMemoryStream Stream;
  Stream.WriteBuffer(File.data(), static_cast<int64_t>(File.size()));
  Stream.SetPosition(0);
  Jpeg.LoadFromStream(Stream);
  TBitmap Bitmap;
  Bitmap.SetAlphaFormat(TAlphaFormat::afDefined);
  Bitmap.Assign(&Jpeg);
  EXPECT_EQ(Bitmap.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(Bitmap.AlphaFormat(), TAlphaFormat::afDefined);  // the preset kept, as a 24-bit BMP keeps it
  Bytes Rgb;
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
    for (int32_t X = 0; X < Bitmap.Width(); ++X) {
      const uint8_t* P = Bitmap.RowAddress(Y) + 3 * X;
      Rgb.insert(Rgb.end(), {P[2], P[1], P[0]});
    }
  return Rgb;
}

struct TCjpegCase {
  const char* Name;
  std::vector<std::string> Options;
};

class JpegDecodeCjpegFiles : public testing::TestWithParam<TCjpegCase> {};

TEST_P(JpegDecodeCjpegFiles, DecodeAsDjpegDoes) {
  test::TTempDir Dir;
  const Bytes Samples = Pattern(3);
  Bytes Ppm;
  const std::string Head = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
  Ppm.assign(Head.begin(), Head.end());
  Ppm.insert(Ppm.end(), Samples.begin(), Samples.end());
  test::WriteFileBytes(Dir.File("in.ppm"), Ppm);
  std::vector<std::string> Cjpeg = {"cjpeg", "-quality", "85"};
  Cjpeg.insert(Cjpeg.end(), GetParam().Options.begin(), GetParam().Options.end());
  Cjpeg.insert(Cjpeg.end(), {"-outfile", Dir.File("in.jpg"), Dir.File("in.ppm")});
  ASSERT_EQ(test::RunCommand(Cjpeg), 0);
  ASSERT_EQ(test::RunCommand({"djpeg", "-pnm", "-outfile", Dir.File("djpeg.pnm"), Dir.File("in.jpg")}), 0);
  int Width = 0, Height = 0;
  const Bytes Expected = PnmPixels(test::ReadFileBytes(Dir.File("djpeg.pnm")), Width, Height);
  ASSERT_EQ(Width, kWidth);
  ASSERT_EQ(Height, kHeight);
  TJPEGImage Jpeg;
  EXPECT_EQ(OurPixels(test::ReadFileBytes(Dir.File("in.jpg")), Jpeg), Expected);
  EXPECT_FALSE(Jpeg.DecodeDamage().Any());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, JpegDecodeCjpegFiles,
    testing::Values(TCjpegCase{"Baseline", {}}, TCjpegCase{"Grey", {"-grayscale"}},
                    TCjpegCase{"Progressive", {"-progressive"}}, TCjpegCase{"FourFourFour", {"-sample", "1x1"}},
                    TCjpegCase{"FourTwoTwo", {"-sample", "2x1"}}, TCjpegCase{"RestartEveryRow", {"-restart", "1"}},
                    TCjpegCase{"RestartEveryThreeBlocks", {"-restart", "3B"}},
                    TCjpegCase{"OptimisedProgressive444", {"-optimize", "-progressive", "-sample", "1x1"}}),
    [](const testing::TestParamInfo<TCjpegCase>& I) { return std::string(I.param.Name); });

// Ink: CMYK and YCCK files from libjpeg (every cyan and black pair across
// a row, magenta and yellow varying too; Adobe marker or not), ImageMagick
// and Pillow, held to djpeg (which rounds sample × black / 255) and, where
// the file has the Adobe marker Pillow needs to read the samples as stored,
// to Pillow. ImageMagick 6 truncates instead and is no oracle here.
struct TInkCase {
  const char* Name;
  // Writes the file "$1" (scratch folder "$2"); empty: libjpeg below.
  const char* Maker;
  bool Ycck, Adobe;
};

constexpr int kInkWidth = 64, kInkHeight = 48;

Bytes InkPattern() {
  Bytes Samples;
  for (int Y = 0; Y < kInkHeight; ++Y)
    for (int X = 0; X < kInkWidth; ++X)
      Samples.insert(Samples.end(), {static_cast<uint8_t>(X * 4), static_cast<uint8_t>(Y * 5 + X),
                                     static_cast<uint8_t>(255 - X * 3), static_cast<uint8_t>(Y * 5 + 10)});
  return Samples;
}

class JpegDecodeInk : public testing::TestWithParam<TInkCase> {};

TEST_P(JpegDecodeInk, DecodesAsDjpegAndPillowRoundIt) {
  const TInkCase& Case = GetParam();
  test::TTempDir Dir;
  const std::string In = Dir.File("ink.jpg");
  if (*Case.Maker == '\0') {
    test::WriteFileBytes(In, test::EncodeInkWithLibjpeg(kInkWidth, kInkHeight, InkPattern(), Case.Ycck, Case.Adobe));
  } else {
    ASSERT_EQ(test::RunCommand({"/bin/sh", "-c", Case.Maker, "sh", In, Dir.Path()}), 0);
  }
  const Bytes File = test::ReadFileBytes(In);
  ASSERT_EQ(test::RunCommand({"djpeg", "-pnm", "-outfile", Dir.File("djpeg.pnm"), In}), 0);
  int Width = 0, Height = 0;
  const Bytes Djpeg = PnmPixels(test::ReadFileBytes(Dir.File("djpeg.pnm")), Width, Height);
  ASSERT_EQ(Width, kInkWidth);
  ASSERT_EQ(Height, kInkHeight);
  TJPEGImage Jpeg;
  const Bytes Ours = OurPixels(File, Jpeg);
  EXPECT_EQ(Ours, Djpeg);
  if (!Case.Adobe) return;
  ASSERT_EQ(test::RunCommand({"/usr/bin/python3", "-c",
                              "import sys\nfrom PIL import Image\n"
                              "Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2])",
                              In, Dir.File("pil.ppm")}),
            0);
  EXPECT_EQ(Ours, PnmPixels(test::ReadFileBytes(Dir.File("pil.ppm")), Width, Height));
}

INSTANTIATE_TEST_SUITE_P(
    Writers, JpegDecodeInk,
    testing::Values(TInkCase{"LibjpegAdobeCmyk", "", false, true}, TInkCase{"LibjpegPlainCmyk", "", false, false},
                    TInkCase{"LibjpegYcck", "", true, true},
                    TInkCase{"ImageMagick",
                             "/usr/bin/convert -size 64x48 gradient:orange-navy -swirl 200 \"$2/src.png\" && "
                             "/usr/bin/convert \"$2/src.png\" -colorspace CMYK \"$1\"",
                             false, true},
                    TInkCase{"Pillow",
                             "/usr/bin/python3 - \"$1\" <<'EOF'\n"
                             "import sys\n"
                             "from PIL import Image\n"
                             "im = Image.new('CMYK', (64, 48))\n"
                             "im.putdata([(x * 4, (y * 5 + x) % 256, 255 - x * 3, y * 5 + 10)\n"
                             "            for y in range(48) for x in range(64)])\n"
                             "im.save(sys.argv[1], quality=95)\n"
                             "EOF",
                             false, true}),
    [](const testing::TestParamInfo<TInkCase>& I) { return std::string(I.param.Name); });

TEST(JpegDecodeDamage, DataCutShortDecodesWithAWarningAsDjpegDoes) {
  const Bytes Whole = test::EncodeWithLibjpeg(kWidth, kHeight, 3, Pattern(3));
  const Bytes Cut(Whole.begin(), Whole.begin() + static_cast<std::ptrdiff_t>(Whole.size() * 2 / 3));
  TJPEGImage Jpeg;
  const Bytes Pixels = OurPixels(Cut, Jpeg);
  EXPECT_EQ(Pixels.size(), size_t{kWidth} * kHeight * 3);
  EXPECT_TRUE(Jpeg.DecodeDamage().Any());
  EXPECT_GT(Jpeg.DecodeDamage().FirstCode, 0);
}

// The decoded raster's memory is not cleared before the rows are written:
// after a picture of the same size has been freed (its block is kept for
// the next one), every pixel must still be the decoder's and every padding
// byte 0, nothing of the earlier picture left.
TEST(JpegDecodeMemory, ARecycledBlockIsOverwrittenWholePaddingIncluded) {
  constexpr int W = 1365, H = 1100;  // rows of 4095 bytes and 1 of padding; a block of several MB
  Bytes Samples(size_t{W} * H * 3);
  for (size_t I = 0; I < Samples.size(); ++I) Samples[I] = static_cast<uint8_t>(I * 7 / 3 + I / 4096);
  const Bytes File = test::EncodeWithLibjpeg(W, H, 3, Samples);
  {
    TBitmap Earlier;
    Earlier.SetPixelFormat(TPixelFormat::pf24bit);
    Earlier.SetSize(W, H);
    TRaster& Raster = *Earlier.Image()->FRaster;
    std::memset(Raster.Bits(), 0xA5, Raster.BitsSize());
  }
  TJPEGImage Jpeg;
  EXPECT_EQ(OurPixels(File, Jpeg), test::DecodeJpeg(File).RGB);
  TBitmap Bitmap;
  Bitmap.Assign(&Jpeg);
  const TRaster& Raster = *Bitmap.Image()->FRaster;
  ASSERT_EQ(Raster.Stride(), size_t{W} * 3 + 1);
  int Dirty = 0;
  for (int32_t Y = 0; Y < H; ++Y) Dirty += Raster.Row(Y)[size_t{W} * 3] != 0;
  EXPECT_EQ(Dirty, 0);
}

// The scan limit: a file of exactly kJPEGMaxScans scans decodes as libjpeg
// decodes it; one more stops the decoding with the error naming the scan.
TEST(JpegDecodeScans, DecodeUpToTheLimitAndStopJustAboveIt) {
  const Bytes Samples = Pattern(3);
  for (const int Scans : {kJPEGMaxScans, kJPEGMaxScans + 1}) {
    SCOPED_TRACE(Scans);
    const Bytes File = test::EncodeScansWithLibjpeg(kWidth, kHeight, Samples, Scans);
    TJPEGImage Jpeg;
    if (Scans <= kJPEGMaxScans) {
      EXPECT_EQ(OurPixels(File, Jpeg), test::DecodeJpeg(File).RGB);
      EXPECT_FALSE(Jpeg.DecodeDamage().Any());
      continue;
    }
    try {
      OurPixels(File, Jpeg);
      ADD_FAILURE() << "decoded past the scan limit";
    } catch (const EJPEG& E) {
      EXPECT_EQ(E.Message(), Format(msg::kJPEGTooManyScans, kJPEGMaxScans + 1, kJPEGMaxScans));
    }
  }
}

TEST(JpegDecodeBudget, RefusesAPictureAboveItFromTheHeader) {
  const Bytes File = test::EncodeWithLibjpeg(kWidth, kHeight, 3, Pattern(3));
  TMemoryStream Stream;
  Stream.WriteBuffer(File.data(), static_cast<int64_t>(File.size()));
  for (const uint64_t Budget : {uint64_t{kWidth} * kHeight - 1, uint64_t{kWidth} * kHeight}) {
    Stream.SetPosition(0);
    TJPEGImage Jpeg;
    Jpeg.SetReadOptions({Budget});
    if (Budget < uint64_t{kWidth} * kHeight) {
      try {
        Jpeg.LoadFromStream(Stream);
        ADD_FAILURE() << "loaded above the budget";
      } catch (const EJPEG& E) {
        EXPECT_EQ(E.Message(), Format(msg::kJPEGPixelBudgetExceeded, kWidth, kHeight,
                                      static_cast<unsigned long long>(Budget)));
      }
      EXPECT_TRUE(Jpeg.Empty());
    } else {
      Jpeg.LoadFromStream(Stream);
      EXPECT_EQ(Jpeg.Width(), kWidth);
    }
  }
}

}  // namespace
}  // namespace henkan
