// Faults the BMP fuzz target found, each with the input shape that showed it.
#include <gtest/gtest.h>

#include "tests/support/bmp_builder.h"

namespace henkan::test {
namespace {

const std::vector<TRGBQuad> kTable = {{0, 0, 0xFF, 0}, {0, 0xFF, 0, 0}, {0xFF, 0, 0, 0}, {0x40, 0x80, 0xC0, 0}};
constexpr TColor kColors[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x4080C0};  // 0x00BBGGRR of kTable

struct TRleCase {
  const char* Name;
  uint16_t BitCount;
  uint32_t Compression;
  std::vector<uint8_t> Data;  // 4 x 2 pixels, bottom row first
  uint8_t Expected[2][4];     // table indices, top row first
};

std::ostream& operator<<(std::ostream& Out, const TRleCase& C) { return Out << C.Name; }

TBmpLayout RleSpec(const TRleCase& C) {
  TBmpLayout S;
  S.Width = 4;
  S.Height = 2;
  S.BitCount = C.BitCount;
  S.Compression = C.Compression;
  S.Colors = kTable;
  S.ColorsUsed = static_cast<uint32_t>(kTable.size());
  S.Pixels = C.Data;
  return S;
}

void ExpectPicture(TBitmap& Bitmap, const TRleCase& C) {
  ASSERT_EQ(Bitmap.Width(), 4);
  ASSERT_EQ(Bitmap.Height(), 2);
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 4; ++X)
      EXPECT_EQ(Bitmap.Canvas()->Pixels(X, Y), kColors[C.Expected[Y][X]]) << "pixel " << X << ", " << Y;
}

class RunLengthFile : public testing::TestWithParam<TRleCase> {};

// Found as "the preset changed pixels": a run-length file loaded with the
// 32-bit action's preset (pf32bit, afDefined) came out entirely black. The
// decoded raster is in the screen's format, whose fourth byte is no alpha,
// and the loader premultiplied every colour by that zero byte.
TEST_P(RunLengthFile, KeepsItsColoursUnderThe32BitPreset) {
  TBitmap Plain;
  LoadBmp(Plain, BuildBmp(RleSpec(GetParam())));
  ExpectPicture(Plain, GetParam());

  TBitmap Preset;
  Preset.SetPixelFormat(TPixelFormat::pf32bit);
  Preset.SetAlphaFormat(TAlphaFormat::afDefined);
  LoadBmp(Preset, BuildBmp(RleSpec(GetParam())));
  EXPECT_EQ(Preset.AlphaFormat(), TAlphaFormat::afDefined);
  ExpectPicture(Preset, GetParam());
}

// The saved file image of a run-length bitmap rebuilds its raster after
// Dormant. A file with a gap before its pixels kept its pixel offset in that
// image, which holds no gap: the reload skipped into the run-length codes.
TEST_P(RunLengthFile, ReloadsFromItsSavedImageAfterAGap) {
  TBmpLayout S = RleSpec(GetParam());
  S.Gap = 2;
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(S));
  ExpectPicture(Bitmap, GetParam());
  Bitmap.Dormant();
  ExpectPicture(Bitmap, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, RunLengthFile,
    testing::Values(TRleCase{"Rle8",
                             8,
                             BI_RLE8,
                             {2, 1, 2, 2, 0, 0, 0, 4, 3, 0, 1, 2, 0, 1},
                             {{3, 0, 1, 2}, {1, 1, 2, 2}}},
                    TRleCase{"Rle4",
                             4,
                             BI_RLE4,
                             {4, 0x12, 0, 0, 0, 4, 0x30, 0x12, 0, 1},
                             {{3, 0, 1, 2}, {1, 2, 1, 2}}}),
    [](const testing::TestParamInfo<TRleCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace henkan::test
