// BMP files cut short at every byte, loaded from disk: a cut inside the
// headers, masks or colour table is a read error that leaves the bitmap as
// it was; a cut inside the pixels loads what is there and zeroes the rest.
#include <gtest/gtest.h>

#include <algorithm>

#include <henkan/platform/platform_messages.h>
#include "tests/support/bmp_builder.h"
#include "tests/support/expect_failure.h"
#include "tests/support/test_files.h"

namespace henkan::test {
namespace {

struct TCutCase {
  const char* Name;
  TBmpLayout Layout;
};

std::ostream& operator<<(std::ostream& Out, const TCutCase& C) { return Out << C.Name; }

TBmpLayout WithPattern(TBmpLayout S) {
  const int32_t Rows = S.Height < 0 ? -S.Height : S.Height;
  S.Pixels.resize(BmpStride(S.Width, S.BitCount) * static_cast<size_t>(Rows));
  for (size_t I = 0; I < S.Pixels.size(); ++I) S.Pixels[I] = static_cast<uint8_t>(I * 7 + 1);
  if (S.BitCount <= 8 && S.Colors.empty())
    for (unsigned I = 0; I < (1u << S.BitCount); ++I)
      S.Colors.push_back({static_cast<uint8_t>(I), static_cast<uint8_t>(I * 3), static_cast<uint8_t>(I * 5), 0});
  return S;
}

TBmpLayout Layout(uint32_t HeaderSize, int32_t Width, int32_t Height, uint16_t BitCount, uint32_t Compression = BI_RGB,
              std::vector<uint32_t> Masks = {}) {
  TBmpLayout S;
  S.HeaderSize = HeaderSize;
  S.Width = Width;
  S.Height = Height;
  S.BitCount = BitCount;
  S.Compression = Compression;
  S.Masks = std::move(Masks);
  return WithPattern(S);
}

// Where the pixels start: file header, info header, masks after a 40-byte
// header, colour table.
size_t PixelStart(const TBmpLayout& S) {
  const size_t Masks = S.HeaderSize == 40 && S.Compression == BI_BITFIELDS ? 12 : 0;
  return 14 + S.HeaderSize + Masks + S.Colors.size() * (S.HeaderSize == 12 ? 3 : 4);
}

class TruncatedBmp : public testing::TestWithParam<TCutCase> {};

TEST_P(TruncatedBmp, FailsInsideTheHeadersAndLoadsWhatThePixelsHold) {
  const TBmpLayout& S = GetParam().Layout;
  const std::vector<uint8_t> Full = BuildBmp(S);
  const size_t Start = PixelStart(S);
  ASSERT_EQ(Full.size(), Start + S.Pixels.size());
  TTempDir Dir;
  const std::string Path = Dir.File("cut.bmp");

  // 32-bit files also as the window's 32-bit action loads them: the bytes
  // read are premultiplied, a pixel cut short by its (missing, so zero)
  // alpha too.
  const bool Alpha = S.BitCount == 32;
  for (size_t Cut = 1; Cut < Full.size() * (Alpha ? 2 : 1); ++Cut) {
    const bool Preset = Cut >= Full.size();
    const size_t Length = Preset ? Cut - Full.size() + 1 : Cut;
    if (Preset && Length < Start) continue;
    SCOPED_TRACE("cut at byte " + std::to_string(Length) + (Preset ? " with the 32-bit preset" : ""));
    WriteFileBytes(Path, std::vector<uint8_t>(Full.begin(), Full.begin() + static_cast<ptrdiff_t>(Length)));
    TBitmap Bitmap;
    LoadBmp(Bitmap, BuildBmp(TrueColorLayout(1, 1, 24, [](int, int) { return 0xABCDEFu; })));
    if (Preset) Bitmap.SetAlphaFormat(TAlphaFormat::afDefined);
    const TBitmapImage* Before = Bitmap.Image();

    const std::string Error = FailureOf([&] { Bitmap.LoadFromFile(Path); });
    if (Length < Start) {
      ASSERT_EQ(Error, Failure("EReadError", msg::kReadError));
      ASSERT_EQ(Bitmap.Image(), Before);
      ASSERT_EQ(PixelAt(Bitmap, 0, 0), 0xABCDEFu);
      continue;
    }
    ASSERT_EQ(Error, "");
    ASSERT_EQ(Bitmap.Width(), S.Width);
    ASSERT_EQ(Bitmap.Height(), S.Height < 0 ? -S.Height : S.Height);
    // Every cut is reported as damage; the last row's padding is no pixel.
    if (S.Compression == BI_RLE8 || S.Compression == BI_RLE4) {
      ASSERT_EQ(Bitmap.ReadDamage().RunLengthEndedEarly, Length < Full.size());
      continue;
    }
    const int32_t Rows = S.Height < 0 ? -S.Height : S.Height;
    const size_t Stride = S.Pixels.size() / static_cast<size_t>(Rows);
    const size_t PixelData = S.Pixels.size() - (Stride - (static_cast<size_t>(S.Width) * S.BitCount + 7) / 8);
    ASSERT_EQ(Bitmap.ReadDamage().MissingPixelBytes, PixelData - std::min(PixelData, Length - Start));
    // The pixel memory in file order: what the cut file holds, then zeros.
    Bitmap.RowAddress(0);
    const auto* Bits = static_cast<const uint8_t*>(Bitmap.Description().dsBm.bmBits);
    std::vector<uint8_t> Expected(S.Pixels.size(), 0);
    std::copy_n(S.Pixels.begin(), Length - Start, Expected.begin());
    if (Preset) {
      for (size_t I = 0; I < Expected.size(); I += 4)
        for (size_t C = 0; C < 3; ++C)
          Expected[I + C] = static_cast<uint8_t>((Expected[I + C] * Expected[I + 3] + 127) / 255);
    }
    for (size_t I = 0; I < Expected.size(); ++I) ASSERT_EQ(Bits[I], Expected[I]) << "pixel byte " << I;
  }
}

// A stream whose reads fail from byte N on while its size still counts
// every byte, as a file whose disk fails under it.
class TFailingReads : public TMemoryStream {
 public:
  explicit TFailingReads(int64_t Limit) : FLimit(Limit) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    return TMemoryStream::Read(Buffer, std::min(Count, std::max<int64_t>(0, FLimit - Position())));
  }

 private:
  int64_t FLimit;
};

// Unlike a short file, a read that fails is an error wherever it happens,
// in the pixels too, and the bitmap keeps its raster.
TEST_P(TruncatedBmp, AReadFailingAtAnyByteIsAReadErrorThatKeepsThePreviousRaster) {
  const std::vector<uint8_t> Full = BuildBmp(GetParam().Layout);
  for (size_t N = 0; N < Full.size(); ++N) {
    SCOPED_TRACE("reads failing from byte " + std::to_string(N));
    TFailingReads Stream(static_cast<int64_t>(N));
    Stream.WriteBuffer(Full.data(), static_cast<int64_t>(Full.size()));
    Stream.SetPosition(0);
    TBitmap Bitmap;
    LoadBmp(Bitmap, BuildBmp(TrueColorLayout(1, 1, 24, [](int, int) { return 0x13579Bu; })));
    const TBitmapImage* Before = Bitmap.Image();
    ASSERT_EQ(FailureOf([&] { Bitmap.LoadFromStream(Stream); }), Failure("EReadError", msg::kReadError));
    ASSERT_EQ(Bitmap.Image(), Before);
    ASSERT_EQ(PixelAt(Bitmap, 0, 0), 0x13579Bu);
  }
}

TCutCase RunLength() {
  TBmpLayout S = Layout(40, 5, 3, 8, BI_RLE8);
  S.Pixels = {5, 1, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 3, 9, 0, 1};
  return {"RunLength8", S};
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TruncatedBmp,
    testing::Values(TCutCase{"Core8Bit", Layout(12, 5, 3, 8)}, TCutCase{"Core24Bit", Layout(12, 3, 2, 24)},
                    TCutCase{"Info40FourBit", Layout(40, 7, 3, 4)}, TCutCase{"Info40OneBitTopDown", Layout(40, 9, -2, 1)},
                    TCutCase{"Info40Masks16", Layout(40, 3, 3, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F})},
                    TCutCase{"Info108Masks32", Layout(108, 2, 2, 32, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF, 0xFF000000})},
                    TCutCase{"Info40ThirtyTwoBit", Layout(40, 5, 3, 32)},
                    TCutCase{"Info124TopDown24", Layout(124, 3, -3, 24)}, RunLength()),
    [](const testing::TestParamInfo<TCutCase>& Info) { return std::string(Info.param.Name); });

// An empty file is an empty bitmap, not an error.
TEST(TruncatedBmpEdge, AnEmptyFileGivesAnEmptyBitmap) {
  TTempDir Dir;
  WriteFileBytes(Dir.File("empty.bmp"), {});
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(TrueColorLayout(1, 1, 24, [](int, int) { return 1u; })));
  Bitmap.LoadFromFile(Dir.File("empty.bmp"));
  EXPECT_TRUE(Bitmap.Empty());
  EXPECT_EQ(Bitmap.Width(), 0);
}

}  // namespace
}  // namespace henkan::test
