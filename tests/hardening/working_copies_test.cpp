// What the encoders copy: none of them holds a second whole picture just to
// read it, and none changes the bitmap it is given. The JPEG compressor
// reads the caller's raster where it lies, the GIF reduction reads a
// 32-bit raster as 24 bits row by row, and the PNG assignment reads a
// shared raster without un-sharing it. Seen through the largest block asked for while encoding, a figure
// that is exact where a timing or resident size would be noisy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "allocation_probe.h"
#include "encoders.h"
#include "tests/support/bmp_builder.h"

namespace henkan::test {
namespace {

// Large enough that the pixel memory is mapped, as a photo's is.
constexpr int32_t kWidth = 1500, kHeight = 1000;
constexpr size_t kPixels = size_t{kWidth} * kHeight;

uint32_t Photo(int32_t X, int32_t Y) {
  return 0xC0000000u | static_cast<uint32_t>((X * 7 + Y) & 255) << 16 | static_cast<uint32_t>((X ^ Y) & 255) << 8 |
         static_cast<uint32_t>((X * Y) & 255);
}

std::unique_ptr<TBitmap> Loaded(uint16_t Bits) {
  auto Bitmap = std::make_unique<TBitmap>();
  if (Bits == 32) {
    Bitmap->SetPixelFormat(TPixelFormat::pf32bit);
    Bitmap->SetAlphaFormat(TAlphaFormat::afDefined);
  }
  LoadBmp(*Bitmap, BuildBmp(TrueColorLayout(kWidth, kHeight, Bits, Photo)));
  return Bitmap;
}

const TEncoder& EncoderNamed(const std::string& Name) {
  for (const TEncoder& E : Encoders())
    if (Name == E.Name) return E;
  throw std::logic_error("no encoder " + Name);
}

// Takes the output and keeps only its length, so that the output's own
// memory is not counted against the encoder.
class TCountingStream final : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t Count) override {
    FPosition += Count;
    FSize = std::max(FSize, FPosition);
    return Count;
  }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    const int64_t Base = Origin == TSeekOrigin::soBeginning ? 0 : Origin == TSeekOrigin::soCurrent ? FPosition : FSize;
    FPosition = std::max<int64_t>(0, Base + Offset);
    return FPosition;
  }
  int64_t Size() override { return FSize; }

 private:
  int64_t FPosition = 0, FSize = 0;
};

// The largest block asked for while Encoder saves Bitmap.
size_t LargestBlockSaving(const std::string& Encoder, TBitmap& Bitmap) {
  TCountingStream Out;
  ResetLargestAllocation();
  EncoderNamed(Encoder).Save(Bitmap, Out);
  const size_t Largest = LargestAllocation();
  EXPECT_GT(Out.Size(), 0);
  return Largest;
}

struct TCopyCase {
  const char* Name;
  const char* Encoder;
  uint16_t Bits;
  bool Shared;             // a second bitmap holds the raster, as the preview does
  double MostBytesPerPixel; // the largest block allowed, per pixel
};

void PrintTo(const TCopyCase& C, std::ostream* Os) { *Os << C.Name; }

class WorkingCopies : public testing::TestWithParam<TCopyCase> {};

TEST_P(WorkingCopies, NoBlockOfAWholeConvertedPicture) {
  if (!LargeAllocationsCounted()) GTEST_SKIP() << "the heap is the sanitizer's; requests are not seen";
  const TCopyCase& C = GetParam();
  auto Bitmap = Loaded(C.Bits);
  TBitmap Preview;
  if (C.Shared) Preview.Assign(Bitmap.get());
  const size_t Largest = LargestBlockSaving(C.Encoder, *Bitmap);
  EXPECT_LT(static_cast<double>(Largest), C.MostBytesPerPixel * kPixels)
      << Largest << " bytes for " << kPixels << " pixels";
}

// JPEG needs no picture-sized block at all; GIF its 8-bit result and frame
// (1 byte per pixel each) and its colour lookup's tables (a few megabytes
// whatever the size), never a 24-bit working copy (3 bytes per pixel); PNG
// its own 24-bit memory (3), never a copy of the 32-bit source (4).
INSTANTIATE_TEST_SUITE_P(
    Encoders, WorkingCopies,
    testing::Values(TCopyCase{"Jpeg24Shared", "jpeg", 24, true, 1.0}, TCopyCase{"Jpeg32Shared", "jpeg", 32, true, 1.0},
                    TCopyCase{"Jpeg32", "jpeg", 32, false, 1.0}, TCopyCase{"Gif32", "gif", 32, false, 3.0},
                    TCopyCase{"Gif24Shared", "gif", 24, true, 3.0}, TCopyCase{"Png32Shared", "png", 32, true, 3.5}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(WorkingCopies, PngReadsASharedRasterWithoutUnsharingIt) {
  for (uint16_t Bits : {uint16_t{24}, uint16_t{32}}) {
    auto Bitmap = Loaded(Bits);
    TBitmap Preview;
    Preview.Assign(Bitmap.get());
    const TBitmapImage* Record = Bitmap->Image();
    TMemoryStream Out;
    EncoderNamed("png").Save(*Bitmap, Out);
    EXPECT_EQ(Bitmap->Image(), Record) << Bits << "-bit";
    EXPECT_EQ(Preview.Image(), Record) << Bits << "-bit";
  }
}

// The 32-bit rows read as 24 bits give the GIF of the bitmap converted to
// 24 bits beforehand.
TEST(WorkingCopies, GifOfA32BitSourceIsThatOfIts24BitConversion) {
  auto Source = Loaded(32);
  TBitmap Converted;
  Converted.Assign(Source.get());
  Converted.SetPixelFormat(TPixelFormat::pf24bit);
  TMemoryStream FromSource, FromConverted;
  EncoderNamed("gif").Save(*Source, FromSource);
  EncoderNamed("gif").Save(Converted, FromConverted);
  ASSERT_EQ(FromSource.Size(), FromConverted.Size());
  EXPECT_EQ(std::memcmp(FromSource.Memory(), FromConverted.Memory(), static_cast<size_t>(FromSource.Size())), 0);
}

std::vector<uint8_t> RowsOf(const TBitmap& Bitmap) {
  std::vector<uint8_t> Bytes;
  const size_t RowBytes = static_cast<size_t>(Bitmap.Width()) * (Bitmap.PixelFormat() == TPixelFormat::pf32bit ? 4 : 3);
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
    const uint8_t* Row = Bitmap.ReadOnlyRowAddress(Y);
    Bytes.insert(Bytes.end(), Row, Row + RowBytes);
  }
  return Bytes;
}

// What the caller hands an encoder is the caller's: its format, alpha
// format and pixels are the same afterwards, whether it shares its raster
// or not.
TEST(WorkingCopies, EachEncoderLeavesItsSourceAsItWas) {
  for (const TEncoder& Encoder : Encoders())
    for (uint16_t Bits : {uint16_t{24}, uint16_t{32}})
      for (bool Shared : {false, true}) {
        SCOPED_TRACE(testing::Message() << Encoder.Name << ", " << Bits << "-bit" << (Shared ? ", shared" : ""));
        TBitmap Source;
        if (Bits == 32) {
          Source.SetPixelFormat(TPixelFormat::pf32bit);
          Source.SetAlphaFormat(TAlphaFormat::afDefined);
        }
        LoadBmp(Source, BuildBmp(TrueColorLayout(37, 23, Bits, Photo)));
        TBitmap Other;
        if (Shared) Other.Assign(&Source);
        const TPixelFormat Format = Source.PixelFormat();
        const TAlphaFormat Alpha = Source.AlphaFormat();
        const std::vector<uint8_t> Pixels = RowsOf(Source);
        TMemoryStream Out;
        Encoder.Save(Source, Out);
        EXPECT_GT(Out.Size(), 0);
        EXPECT_EQ(Source.PixelFormat(), Format);
        EXPECT_EQ(Source.AlphaFormat(), Alpha);
        EXPECT_EQ(RowsOf(Source), Pixels);
      }
}

}  // namespace
}  // namespace henkan::test
