// Run-length BMP files (RLE8, RLE4) read as the platform's decoder reads
// them: the layout the common writers produce, runs and moves past the row
// or the picture, data cut short, and the palette such a file keeps.
#include <gtest/gtest.h>

#include <henkan/raster/Graphics.h>
#include "tests/support/bmp_builder.h"

namespace henkan::test {
namespace {

// The picture a writer encodes: runs of four on the left half, differing
// indices (absolute runs when the writer uses them) on the right.
uint8_t WriterIndex(int32_t Width, unsigned Colors, int32_t X, int32_t Y) {
  const int32_t V = X < Width / 2 ? X / 4 + Y : X * 13 + Y * 5 + 1;
  return static_cast<uint8_t>(static_cast<unsigned>(V) % Colors);
}

struct TWriterCase {
  uint16_t BitCount;
  int32_t Width;
  bool Literals;
};

std::string Name(const testing::TestParamInfo<TWriterCase>& Info) {
  const TWriterCase& C = Info.param;
  return "Rle" + std::to_string(C.BitCount) + "Width" + std::to_string(C.Width) + (C.Literals ? "Absolute" : "Runs");
}

class WriterLayout : public testing::TestWithParam<TWriterCase> {};

// Each row is encoded out to a multiple of four pixels (with an index that
// would show if the extra pixels were kept or wrapped into the next row).
TEST_P(WriterLayout, ReadsAsThePaddedRowsSayWithTheFilesPalette) {
  const TWriterCase& C = GetParam();
  const unsigned Colors = 1u << C.BitCount;
  const int32_t Height = 3;
  auto Index = [&](int32_t X, int32_t Y) { return WriterIndex(C.Width, Colors, X, Y); };
  const TBmpLayout S =
      RunLengthLayout(C.Width, Height, C.BitCount, 4, C.Literals, Index, static_cast<uint8_t>(Colors - 1));
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(S));

  ASSERT_EQ(Bitmap.Width(), C.Width);
  ASSERT_EQ(Bitmap.Height(), Height);
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < C.Width; ++X)
      ASSERT_EQ(Bitmap.Canvas()->Pixels(X, Y), RunLengthColor(Index(X, Y))) << "pixel " << X << ", " << Y;
  EXPECT_FALSE(Bitmap.ReadDamage().Any());

  // The palette is the file's colour table.
  EXPECT_TRUE(Bitmap.PaletteModified());
  ASSERT_NE(Bitmap.Palette(), nullptr);
  ASSERT_EQ(PaletteEntryCount(Bitmap.Palette()), Colors);
  std::vector<TPaletteEntry> Entries(Colors);
  GetPaletteEntries(Bitmap.Palette(), 0, Entries);
  for (unsigned I = 0; I < Colors; ++I)
    EXPECT_EQ(RGB(Entries[I].peRed, Entries[I].peGreen, Entries[I].peBlue), RunLengthColor(I)) << "entry " << I;
}

std::vector<TWriterCase> WriterCases() {
  std::vector<TWriterCase> Cases;
  for (uint16_t Bits : {8, 4})
    for (int32_t Width : {1, 3, 5, 97})
      for (bool Literals : {false, true}) Cases.push_back({Bits, Width, Literals});
  return Cases;
}

INSTANTIATE_TEST_SUITE_P(WidthsAndModes, WriterLayout, testing::ValuesIn(WriterCases()), Name);

// The rows a file cut short holds are read; the rest is index 0.
TEST(RunLengthCutShort, KeepsTheRowsItHolds) {
  const int32_t Width = 97, Height = 6;
  auto Index = [&](int32_t X, int32_t Y) { return WriterIndex(Width, 256, X, Y); };
  TBmpLayout S = RunLengthLayout(Width, Height, 8, 4, true, Index);
  // The end-of-line of the third row from the bottom, then one more run.
  size_t Ends = 0, Cut = 0;
  for (size_t At = 0; At + 1 < S.Pixels.size() && Ends < 3; At += 2) {
    if (S.Pixels[At] == 0 && S.Pixels[At + 1] == 0) ++Ends, Cut = At + 2;
    else if (S.Pixels[At] == 0 && S.Pixels[At + 1] > 2) At += ((S.Pixels[At + 1] + 1u) & ~1u);
  }
  ASSERT_EQ(Ends, 3u);
  S.Pixels.resize(Cut + 2);
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(S));
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X) {
      const bool Held = Y >= 3 || (Y == 2 && X < S.Pixels[Cut]);
      ASSERT_EQ(Bitmap.Canvas()->Pixels(X, Y), RunLengthColor(Held ? Index(X, Y) : 0)) << X << ", " << Y;
    }
  EXPECT_TRUE(Bitmap.ReadDamage().RunLengthEndedEarly);
}

// A dormant bitmap rebuilds its picture from the saved file image: that is
// no new load, so neither a budget set since nor the copy's own reading
// changes what the bitmap holds or reports.
TEST(RunLengthDormant, ReloadsPastALaterBudgetAndKeepsItsDamage) {
  TBmpLayout S = RunLengthLayout(5, 3, 8, 4, true, [](int32_t X, int32_t Y) { return static_cast<uint8_t>(X + Y); });
  S.Pixels.resize(S.Pixels.size() - 8);
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(S));
  ASSERT_TRUE(Bitmap.ReadDamage().RunLengthEndedEarly);
  const TColor Corner = Bitmap.Canvas()->Pixels(4, 2);
  Bitmap.SetReadOptions({1});
  Bitmap.Dormant();
  EXPECT_EQ(Bitmap.Canvas()->Pixels(4, 2), Corner);
  EXPECT_TRUE(Bitmap.ReadDamage().RunLengthEndedEarly);
  EXPECT_EQ(Bitmap.ReadOptions().MaxPixels, 1u);
}

// ---------------------------------------------------------------------------
// Codes written by hand, 4 x 2 pixels over a table of four colours.

const std::vector<TRGBQuad> kTable = {{0, 0, 0xFF, 0}, {0, 0xFF, 0, 0}, {0xFF, 0, 0, 0}, {0x40, 0x80, 0xC0, 0}};
// 0x00BBGGRR of kTable, then the black of indices past it.
constexpr TColor kColors[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x4080C0, 0x000000};

struct TCodeCase {
  const char* Name;
  uint16_t BitCount;
  std::vector<uint8_t> Data;  // bottom row first
  uint8_t Expected[2][4];     // kColors indices, top row first
  bool EndedEarly = false;
  uint64_t IndicesBeyondTable = 0;
};

std::ostream& operator<<(std::ostream& Out, const TCodeCase& C) { return Out << C.Name; }

class RunLengthCodes : public testing::TestWithParam<TCodeCase> {};

TEST_P(RunLengthCodes, DecodeAsThePlatformDoes) {
  const TCodeCase& C = GetParam();
  TBmpLayout S;
  S.Width = 4;
  S.Height = 2;
  S.BitCount = C.BitCount;
  S.Compression = C.BitCount == 4 ? BI_RLE4 : BI_RLE8;
  S.Colors = kTable;
  S.ColorsUsed = static_cast<uint32_t>(kTable.size());
  S.Pixels = C.Data;
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(S));
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 4; ++X)
      EXPECT_EQ(Bitmap.Canvas()->Pixels(X, Y), kColors[C.Expected[Y][X]]) << "pixel " << X << ", " << Y;
  EXPECT_EQ(Bitmap.ReadDamage().RunLengthEndedEarly, C.EndedEarly);
  EXPECT_EQ(Bitmap.ReadDamage().IndicesBeyondTable, C.IndicesBeyondTable);
  EXPECT_EQ(Bitmap.ReadDamage().ColorTableSize, 4u);
  EXPECT_EQ(PaletteEntryCount(Bitmap.Palette()), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunLengthCodes,
    testing::Values(
        TCodeCase{"EncodedRunOnePastTheRowEnd", 8, {5, 1, 0, 0, 4, 2, 0, 1}, {{2, 2, 2, 2}, {1, 1, 1, 1}}},
        TCodeCase{"AbsoluteRunOnePastTheRowEnd", 8, {0, 5, 1, 2, 3, 1, 2, 0, 0, 0, 4, 3, 0, 1}, {{3, 3, 3, 3}, {1, 2, 3, 1}}},
        // The platform's decoder drops what follows a full row up to the
        // end-of-line; it does not wrap into the row above.
        TCodeCase{"FullRowGoesOnWithoutEndOfLine", 8, {4, 1, 3, 2, 0, 3, 2, 2, 2, 0, 0, 0, 4, 3, 0, 1},
                  {{3, 3, 3, 3}, {1, 1, 1, 1}}},
        TCodeCase{"DeltaPastTheRowEndStopsAtIt", 8, {2, 1, 0, 2, 9, 0, 2, 2, 0, 0, 4, 3, 0, 1}, {{3, 3, 3, 3}, {1, 1, 0, 0}}},
        TCodeCase{"DeltaPastThePictureDropsTheRest", 8, {4, 1, 0, 2, 0, 5, 4, 2, 0, 1}, {{0, 0, 0, 0}, {1, 1, 1, 1}}},
        TCodeCase{"CodesPastTheLastRowAreDropped", 8, {4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 0, 4, 3, 0, 1},
                  {{2, 2, 2, 2}, {1, 1, 1, 1}}},
        TCodeCase{"NoEndOfBitmapAfterAFullLastRow", 8, {4, 1, 0, 0, 4, 2}, {{2, 2, 2, 2}, {1, 1, 1, 1}}},
        TCodeCase{"EarlyEndOfBitmapLeavesIndexZero", 8, {4, 1, 0, 1}, {{0, 0, 0, 0}, {1, 1, 1, 1}}},
        TCodeCase{"CutInsideACode", 8, {4, 1, 0, 0, 2}, {{0, 0, 0, 0}, {1, 1, 1, 1}}, true},
        TCodeCase{"CutInsideAnAbsoluteRunKeepsItsPixels", 8, {4, 1, 0, 0, 0, 4, 2, 3}, {{2, 3, 0, 0}, {1, 1, 1, 1}}, true},
        TCodeCase{"CutInsideADelta", 8, {4, 1, 0, 0, 1, 3, 0, 2, 1}, {{3, 0, 0, 0}, {1, 1, 1, 1}}, true},
        TCodeCase{"IndicesBeyondTheTable", 8, {3, 9, 0, 0, 0, 3, 1, 7, 2, 0, 0, 1}, {{1, 4, 2, 0}, {4, 4, 4, 0}}, false, 4},
        TCodeCase{"Rle4OddAbsoluteRunPastTheRowEnd", 4, {0, 5, 0x12, 0x31, 0x20, 0, 0, 0, 4, 0x33, 0, 1},
                  {{3, 3, 3, 3}, {1, 2, 3, 1}}},
        TCodeCase{"Rle4EncodedRunPastTheRowEnd", 4, {5, 0x12, 0, 0, 3, 0x30, 0, 1}, {{3, 0, 3, 0}, {1, 2, 1, 2}}},
        TCodeCase{"Rle4IndicesBeyondTheTable", 4, {4, 0x1F, 0, 0, 0, 3, 0xE2, 0x30, 0, 1}, {{4, 2, 3, 0}, {1, 4, 1, 4}}, false,
                  3}),
    [](const testing::TestParamInfo<TCodeCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace henkan::test
