/*
 * Loads BMP files, mostly built in memory, into a TBitmap and checks the pixels, formats, damage
 * counts and errors that result. A TBmpLayout describes a file, BuildBmp turns it into bytes and
 * LoadBmp feeds them to the bitmap; pixels are then compared with values computed from their
 * coordinates, so a shifted or flipped row shows up. Ordinary tests cover accepted layouts, and
 * three parameterised suites cover large pictures, damage that still loads, and rejected files.
 * Cases in the last two carry a callable that builds the file when the test runs. Several tests
 * reuse one bitmap for successive loads, so the order of those loads matters.
 */
#include <gtest/gtest.h>

#include <functional>

#include <henkan/platform/system.h>
#include <henkan/raster/Graphics.h>
#include "tests/support/bmp_builder.h"
#include "tests/support/expect_failure.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

using test::BmpStride;
using test::BuildBmp;
using test::LoadBmp;
using test::PixelAt;
using test::TBmpLayout;
using test::TrueColorLayout;

// Packs blue, green and red from the low byte up, with the top byte 0: (2, 1) gives 83, 35 and 3,
// or 0x032353. X must stay at 6 or below and Y at 8 or below, or a channel spills into the next.
// No result is 0, so a pixel that was not read can be told apart.
uint32_t Position(int32_t X, int32_t Y) { return static_cast<uint32_t>((X * 40 + 3) | ((Y * 30 + 5) << 8) | ((X + Y) << 16)); }

// An even ramp from black to white. With 256 entries the grey equals the index; with 16 each step
// is 17, with 4 it is 85. A single entry divides by 1 instead of 0 and comes out black.
std::vector<TRGBQuad> Grey(size_t Count) {
  std::vector<TRGBQuad> Table(Count);
  for (size_t I = 0; I < Count; ++I) {
    const auto V = static_cast<uint8_t>(I * 255 / (Count > 1 ? Count - 1 : 1));
    Table[I] = {V, V, V, 0};
  }
  return Table;
}

// An 8-bit 3 x 2 picture with index = 10 * y + x (y from the top).
TBmpLayout Indexed8(int32_t Height = 2) {
  TBmpLayout S;
  S.Width = 3;
  S.Height = Height;
  S.BitCount = 8;
  S.Colors = Grey(256);
  // Three 8-bit pixels are padded to a stride of 4, so two rows take 8 bytes and the last byte of
  // each stays 0.
  S.Pixels.assign(8, 0);
  // A positive height stores the bottom row first, so the top row goes to offset 4 and the bottom
  // row to 0; a negative height stores them in reading order.
  for (int32_t Y = 0; Y < 2; ++Y)
    for (int32_t X = 0; X < 3; ++X) S.Pixels[4 * (Height < 0 ? Y : 1 - Y) + X] = static_cast<uint8_t>(10 * Y + X);
  return S;
}

// Matches the entry of the same index in Grey(256) only. For a smaller table the caller scales
// first: index 5 of 16 is GreyColour(5 * 17).
TColor GreyColour(int Index) {
  const auto V = static_cast<uint8_t>(Index);
  return RGB(V, V, V);
}

// ---------------------------------------------------------------------------
// Files that load, and what they load as.

TEST(BmpReader, LoadsTheTwoTestBitmapsAsTheWindowDoes) {
  const std::string Dir = test::BinDir();
  TBitmap Plain;
  Plain.LoadFromFile(Dir + "/503_24bit.bmp");
  EXPECT_EQ(Plain.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(Plain.AlphaFormat(), TAlphaFormat::afIgnored);
  EXPECT_EQ(Plain.HandleType(), TBitmapHandleType::bmDIB);

  // The same file is loaded twice: Raw gives the stored channels with their alpha, and Preset must
  // hold those channels multiplied by that alpha.
  TBitmap Raw, Preset;
  Raw.LoadFromFile(Dir + "/502_32bit.bmp");
  Preset.SetPixelFormat(TPixelFormat::pf32bit);
  Preset.SetAlphaFormat(TAlphaFormat::afDefined);
  Preset.LoadFromFile(Dir + "/502_32bit.bmp");
  EXPECT_EQ(Preset.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_EQ(Preset.AlphaFormat(), TAlphaFormat::afDefined);
  // The file must contain all three kinds of alpha. In a wholly opaque picture multiplying changes
  // nothing, and the comparison below would prove little.
  bool SawTransparent = false, SawOpaque = false, SawPartial = false;
  for (int32_t Y = 0; Y < Raw.Height(); ++Y)
    for (int32_t X = 0; X < Raw.Width(); ++X) {
      const uint32_t R = PixelAt(Raw, X, Y), P = PixelAt(Preset, X, Y), A = R >> 24;
      SawTransparent |= A == 0;
      SawOpaque |= A == 255;
      SawPartial |= A > 0 && A < 255;
      // Compares the three colour channels, not alpha. Adding 127 before the division rounds to
      // nearest: 200 at alpha 127 is 25400 / 255 = 99.6, and 25527 / 255 gives 100.
      for (int Shift = 0; Shift < 24; Shift += 8)
        ASSERT_EQ((P >> Shift) & 0xFF, (((R >> Shift) & 0xFF) * A + 127) / 255);
    }
  EXPECT_TRUE(SawTransparent && SawOpaque && SawPartial);
}

TEST(BmpReader, TheTestPictureHasThousandsOfColours) {
  TBitmap Bitmap;
  Bitmap.LoadFromFile(test::BinDir() + "/503_24bit.bmp");
  // One flag for each 24-bit value, indexed by the pixel itself, so PixelAt has to return a clear
  // top byte for this format.
  std::vector<bool> Seen(1 << 24);
  int Distinct = 0;
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
    for (int32_t X = 0; X < Bitmap.Width(); ++X)
      if (!Seen[PixelAt(Bitmap, X, Y)]) {
        Seen[PixelAt(Bitmap, X, Y)] = true;
        ++Distinct;
      }
  EXPECT_GT(Distinct, 3000);
}

TEST(BmpReader, IndexedFilesKeepTheirIndicesAndTable) {
  // Both storage orders must give the same picture: row 1 counts from the top in either, and its
  // third pixel has index 10 * 1 + 2 = 12. Only the sign of the stored height differs.
  for (int32_t Height : {2, -2}) {
    TBitmap Bitmap;
    LoadBmp(Bitmap, BuildBmp(Indexed8(Height)));
    EXPECT_EQ(Bitmap.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(Bitmap.Description().dsBmih.biHeight < 0, Height < 0);
    EXPECT_EQ(Bitmap.RowAddress(1)[2], 12);
    EXPECT_EQ(Bitmap.Canvas()->Pixels(2, 1), GreyColour(12));
    ASSERT_NE(Bitmap.Palette(), nullptr);
    EXPECT_EQ(PaletteEntryCount(Bitmap.Palette()), 256u);
  }
}

TEST(BmpReader, CoreHeaderReadsThreeByteEntriesBottomUp) {
  TBmpLayout S = Indexed8();
  // A size of 12 selects the core header, whose table entries have three bytes and no reserved
  // one. Reading them as four would shift each colour after the first, which the checks on indices
  // 1 and 12 would catch.
  S.HeaderSize = 12;
  S.Colors = Grey(256);
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(S));
  EXPECT_EQ(Bitmap.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_TRUE(Bitmap.Image()->FOS2Format);
  EXPECT_EQ(Bitmap.Canvas()->Pixels(1, 0), GreyColour(1));
  EXPECT_EQ(Bitmap.Canvas()->Pixels(2, 1), GreyColour(12));
}

TEST(BmpReader, ColoursUsedZeroMeansAFullTableForIndexedOnly) {
  TBmpLayout Four;
  Four.Width = 4;
  Four.Height = 1;
  Four.BitCount = 4;
  Four.Colors = Grey(16);
  // The high nibble is the left pixel, so the row holds indices 1, 2, 3 and 15; the last is 15 *
  // 17 = 255 in the grey table. Two zero bytes pad the row to 4.
  Four.Pixels = {0x12, 0x3F, 0, 0};
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(Four));
  EXPECT_EQ(Bitmap.PixelFormat(), TPixelFormat::pf4bit);
  EXPECT_EQ(Bitmap.Canvas()->Pixels(3, 0), GreyColour(255));

  // A short table: the rest of the entries are black.
  Four.ColorsUsed = 2;
  // Entries are in blue, green, red order, so entry 0 is red and entry 1 green. Pixel 0 has index
  // 1 and is green; pixel 1 has index 2, past the two entries, and is black.
  Four.Colors = {{0, 0, 255, 0}, {0, 255, 0, 0}};
  LoadBmp(Bitmap, BuildBmp(Four));
  EXPECT_EQ(Bitmap.Canvas()->Pixels(0, 0), RGB(0, 255, 0));
  EXPECT_EQ(Bitmap.Canvas()->Pixels(1, 0), 0);
}

TEST(BmpReader, ColourMasksComeAfterA40ByteHeaderOrInsideALongerOne) {
  for (uint32_t HeaderSize : {40u, 108u, 124u}) {
    TBmpLayout S = TrueColorLayout(2, 1, 32, [](int32_t X, int32_t) { return X == 0 ? 0x11223344u : 0xAABBCCDDu; });
    S.Compression = BI_BITFIELDS;
    S.HeaderSize = HeaderSize;
    // With these masks 0x11223344 reads as red 0x33, green 0x22 and blue 0x11, while the low byte
    // 0x44 belongs to no channel. The layout matches no standard format, hence pfCustom.
    S.Masks = {0x0000FF00, 0x00FF0000, 0xFF000000};  // red, green, blue in the upper bytes
    TBitmap Bitmap;
    LoadBmp(Bitmap, BuildBmp(S));
    EXPECT_EQ(Bitmap.PixelFormat(), TPixelFormat::pfCustom) << HeaderSize;
    EXPECT_EQ(Bitmap.Canvas()->Pixels(0, 0), RGB(0x33, 0x22, 0x11)) << HeaderSize;
    EXPECT_EQ(Bitmap.Canvas()->Pixels(1, 0), RGB(0xCC, 0xBB, 0xAA)) << HeaderSize;
  }
}

TEST(BmpReader, SixteenBitFilesReadAsFifteenOrSixteenBits) {
  TBmpLayout S;
  S.Width = 1;
  S.Height = 1;
  S.BitCount = 16;
  S.Pixels = {0x00, 0x7C, 0, 0};  // 5-5-5 red
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(S));
  EXPECT_EQ(Bitmap.PixelFormat(), TPixelFormat::pf15bit);
  EXPECT_EQ(Bitmap.Canvas()->Pixels(0, 0), RGB(255, 0, 0));
  S.Compression = BI_BITFIELDS;
  // The six green bits are what make this pf16bit; the load above, without masks, was taken as
  // 5-5-5. The pixel 0x07E0 sets all six, which must widen to a full 255.
  S.Masks = {0xF800, 0x07E0, 0x001F};
  S.Pixels = {0xE0, 0x07, 0, 0};  // 5-6-5 green
  LoadBmp(Bitmap, BuildBmp(S));
  EXPECT_EQ(Bitmap.PixelFormat(), TPixelFormat::pf16bit);
  EXPECT_EQ(Bitmap.Canvas()->Pixels(0, 0), RGB(0, 255, 0));
}

TEST(BmpReader, PixelOffsetPastTheTableSkipsTheGapAndOtherOffsetsAreIgnored) {
  struct TCase {
    uint32_t Gap;
    int64_t Offset;  // -1: the true offset
  };
  // 54 = 14 + 40 lies at the end of the headers; 20 points into them.
  for (TCase C : {TCase{16, -1}, TCase{0, 0}, TCase{0, 20}, TCase{0, 54}}) {
    TBmpLayout S = TrueColorLayout(3, 2, 24, Position);
    S.Gap = C.Gap;
    S.PixelOffset = C.Offset;
    TBitmap Bitmap;
    LoadBmp(Bitmap, BuildBmp(S));
    for (int32_t Y = 0; Y < 2; ++Y)
      for (int32_t X = 0; X < 3; ++X) EXPECT_EQ(PixelAt(Bitmap, X, Y), Position(X, Y)) << C.Gap << " " << C.Offset;
  }
  // An offset beyond the end of the file is ignored too.
  TBmpLayout Far = TrueColorLayout(3, 2, 24, Position);
  // The whole file is only 14 + 40 + 2 * 12 = 78 bytes, so this offset lies far outside it and the
  // pixels are taken from right after the headers.
  Far.PixelOffset = 1 << 20;
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(Far));
  EXPECT_EQ(PixelAt(Bitmap, 2, 1), Position(2, 1));
}

TEST(BmpReader, TruncatedPixelsReadWhatIsThereAndExtraBytesAreIgnored) {
  std::vector<uint8_t> File = BuildBmp(TrueColorLayout(3, 4, 24, Position));
  std::vector<uint8_t> Longer = File;
  Longer.insert(Longer.end(), 100, 0x55);
  TBitmap Bitmap;
  LoadBmp(Bitmap, Longer);
  EXPECT_EQ(PixelAt(Bitmap, 2, 0), Position(2, 0));

  // Keep the bottom row (stored first) and half of the next.
  File.resize(54 + 12 + 6);
  // The six extra bytes hold pixels 0 and 1 of row 2. The bitmap still held the full picture from
  // the previous load, so the zeros expected below also show that no old pixels remain.
  LoadBmp(Bitmap, File);
  EXPECT_EQ(PixelAt(Bitmap, 2, 3), Position(2, 3));
  EXPECT_EQ(PixelAt(Bitmap, 1, 2), Position(1, 2));
  EXPECT_EQ(PixelAt(Bitmap, 2, 2), 0u);
  EXPECT_EQ(PixelAt(Bitmap, 0, 0), 0u);
}

TEST(BmpReader, RunLengthFilesDecode) {
  TBmpLayout S;
  S.Width = 5;
  S.Height = 2;
  S.BitCount = 8;
  S.Compression = BI_RLE8;
  S.Colors = Grey(256);
  // Bottom row: 2 x index 7, then three literal 9s (padded); end of line;
  // top row: a move one right, 2 x index 5; end of bitmap.
  S.Pixels = {2, 7, 0, 3, 9, 9, 9, 0, 0, 0, 0, 2, 1, 0, 2, 5, 0, 1};
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(S));
  EXPECT_EQ(Bitmap.HandleType(), TBitmapHandleType::bmDDB);
  EXPECT_EQ(Bitmap.Canvas()->Pixels(0, 1), GreyColour(7));
  EXPECT_EQ(Bitmap.Canvas()->Pixels(4, 1), GreyColour(9));
  EXPECT_EQ(Bitmap.Canvas()->Pixels(0, 0), GreyColour(0));
  EXPECT_EQ(Bitmap.Canvas()->Pixels(2, 0), GreyColour(5));
  // The run-length picture is held as a bmDDB; converting it to 24 bits lets PixelAt read plain
  // colour values, and index 9 becomes 0x090909.
  Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  EXPECT_EQ(PixelAt(Bitmap, 4, 1), 0x090909u);

  TBmpLayout Four = S;
  Four.BitCount = 4;
  Four.Compression = BI_RLE4;
  Four.Colors = Grey(16);
  // The run of 4 alternates the nibbles of 0x1F, giving 1, 15, 1, 15 on the bottom row. After the
  // end of line, 0, 4 starts four literal pixels 2, 3, 4, 5; their two bytes need no padding.
  Four.Pixels = {4, 0x1F, 0, 0, 0, 4, 0x23, 0x45, 0, 1};
  LoadBmp(Bitmap, BuildBmp(Four));
  EXPECT_EQ(Bitmap.Canvas()->Pixels(1, 1), GreyColour(255));
  EXPECT_EQ(Bitmap.Canvas()->Pixels(2, 1), GreyColour(17));
  EXPECT_EQ(Bitmap.Canvas()->Pixels(3, 0), GreyColour(5 * 17));
}

TEST(BmpReader, PresetDoesNotChangeTheFormatLoaded) {
  TBitmap Bitmap;
  Bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  Bitmap.SetAlphaFormat(TAlphaFormat::afDefined);
  // The file decides the pixel format, so pf32bit gives way to pf24bit, while the alpha format set
  // beforehand stays.
  LoadBmp(Bitmap, BuildBmp(TrueColorLayout(2, 2, 24, Position)));
  EXPECT_EQ(Bitmap.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(Bitmap.AlphaFormat(), TAlphaFormat::afDefined);
  EXPECT_EQ(PixelAt(Bitmap, 1, 1), Position(1, 1));

  TBitmap Premultiplied;
  Premultiplied.SetPixelFormat(TPixelFormat::pf32bit);
  Premultiplied.SetAlphaFormat(TAlphaFormat::afPremultiplied);
  // With afPremultiplied the stored values are kept as they are. A multiplication would show: red
  // 0xC8 at alpha 0x80 would drop to 0x64.
  LoadBmp(Premultiplied, BuildBmp(TrueColorLayout(1, 1, 32, [](int32_t, int32_t) { return 0x80C86432u; })));
  EXPECT_EQ(PixelAt(Premultiplied, 0, 0), 0x80C86432u);
}

// Pictures large enough to be read in many blocks into memory of their own
// (above 4 MB), whole and cut off inside a pixel of a late block: every
// byte the file holds arrives, premultiplied when loaded with alpha
// defined, and the bytes it lacks are 0 (so a cut pixel, which lacks its
// alpha, is black once premultiplied).
struct TLargeLoad {
  const char* Name;
  uint16_t BitCount;
  // Sets pf32bit and afDefined before the load, which asks for premultiplied pixels when the file
  // has 32 bits.
  bool Preset;
  size_t CutAt;  // pixel bytes the file keeps; SIZE_MAX: all of them
};

std::ostream& operator<<(std::ostream& Out, const TLargeLoad& C) { return Out << C.Name; }

class BmpLargeLoad : public ::testing::TestWithParam<TLargeLoad> {};

// The bytes of a pixel stored at At that a file of CutAt pixel bytes keeps.
uint32_t KeptBytes(uint32_t Pixel, size_t At, size_t Bytes, size_t CutAt) {
  uint32_t Kept = 0;
  // Works byte by byte from the lowest: a 4-byte pixel at 4 in a file cut at 6 keeps 0x0000FFFF of
  // its bits. With Bytes at 3 the top byte is dropped too, as a 24-bit file does not store it.
  for (size_t B = 0; B < Bytes; ++B)
    if (At + B < CutAt) Kept |= Pixel & (0xFFu << (8 * B));
  return Kept;
}

// Mixes both coordinates over the whole 32-bit value, alpha included, so that a block landing in
// the wrong place is noticed. The arithmetic is unsigned because the products wrap.
uint32_t Scrambled(int32_t X, int32_t Y) {
  const auto V = static_cast<uint32_t>(X) * 2654435761u ^ static_cast<uint32_t>(Y) * 40503u;
  return V ^ (V >> 13);
}

TEST_P(BmpLargeLoad, EveryPixelTheFileHoldsArrives) {
  const TLargeLoad& Case = GetParam();
  // At 32 bits the rows take 4804 bytes and the picture 5,284,400. The odd width also forces
  // padding at 24 bits: 3603 bytes of pixels in a stride of 3604.
  constexpr int32_t Width = 1201, Height = 1100;
  const TBmpLayout Layout = TrueColorLayout(Width, Height, Case.BitCount, Scrambled);
  std::vector<uint8_t> File = BuildBmp(Layout);
  // Pixels come last in the file, so what precedes them is the total less their size. CutAt counts
  // from here, not from the start of the file.
  const size_t PixelStart = File.size() - Layout.Pixels.size();
  if (Case.CutAt != SIZE_MAX) File.resize(PixelStart + Case.CutAt);
  TBitmap Bitmap;
  if (Case.Preset) {
    Bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    Bitmap.SetAlphaFormat(TAlphaFormat::afDefined);
  }
  LoadBmp(Bitmap, File);
  const size_t Bytes = Case.BitCount / 8u, Stride = BmpStride(Width, Case.BitCount);
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X) {
      // Offset of the pixel within the stored data, bottom row first: at 32 bits (0, 1099) is at 0
      // and (0, 1098) at 4804.
      const size_t At = Stride * static_cast<size_t>(Height - 1 - Y) + Bytes * static_cast<size_t>(X);
      uint32_t Want = KeptBytes(Scrambled(X, Y), At, Bytes, Case.CutAt);
      // Multiplying must follow the cut: a pixel without its alpha byte has A = 0 and so becomes
      // black, even if its blue and green arrived. 24-bit files have no alpha and are left alone
      // despite the preset.
      if (Case.Preset && Bytes == 4) {
        const int A = static_cast<int>(Want >> 24);
        uint32_t Premultiplied = static_cast<uint32_t>(A) << 24;
        for (int C = 0; C < 3; ++C)
          Premultiplied |= static_cast<uint32_t>(MulDiv(static_cast<int>((Want >> (8 * C)) & 0xFF), A, 255)) << (8 * C);
        Want = Premultiplied;
      }
      ASSERT_EQ(PixelAt(Bitmap, X, Y), Want) << X << ", " << Y;
    }
}

// The cuts fall inside a pixel. For example, 3 * 1024 * 1024 + 6 leaves two bytes of a 4-byte
// pixel: blue and green arrive, red and alpha do not.
INSTANTIATE_TEST_SUITE_P(
    Blocks, BmpLargeLoad,
    ::testing::Values(TLargeLoad{"Bits32WithAlpha", 32, true, SIZE_MAX},
                      TLargeLoad{"Bits32WithAlphaCutInAPixel", 32, true, 3 * 1024 * 1024 + 64 * 1024 + 6},
                      TLargeLoad{"Bits32Straight", 32, false, SIZE_MAX},
                      TLargeLoad{"Bits32StraightCutInAPixel", 32, false, 3 * 1024 * 1024 + 6},
                      TLargeLoad{"Bits24", 24, false, SIZE_MAX},
                      TLargeLoad{"Bits24Cut", 24, true, 2 * 1024 * 1024 + 65 * 1024 + 1}),
    [](const ::testing::TestParamInfo<TLargeLoad>& Info) { return std::string(Info.param.Name); });

TEST(BmpReader, EmptyStreamGivesAnEmptyBitmapWithoutNotification) {
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(TrueColorLayout(2, 2, 24, Position)));
  int Changes = 0;
  // Attached after the first load, so the count starts with the empty one, which drops the picture
  // without a call. The normal load after it must notify exactly once.
  Bitmap.SetOnChange([&](TObject*) { ++Changes; });
  LoadBmp(Bitmap, {});
  EXPECT_TRUE(Bitmap.Empty());
  EXPECT_EQ(Changes, 0);
  LoadBmp(Bitmap, BuildBmp(TrueColorLayout(2, 2, 24, Position)));
  EXPECT_EQ(Changes, 1);
}

// ---------------------------------------------------------------------------
// Damage a file that still loads is reported with: pixel data missing, and
// indices beyond the colour table (counted only over the pixels read).

struct TDamageCase {
  const char* Name;
  std::function<std::vector<uint8_t>()> Make;
  // Measured against PixelDataBytes: cutting 14 of 24 stored bytes leaves 10, so 21 - 10 = 11 are
  // missing. Cutting 3 removes only the final padding and counts as 0.
  uint64_t MissingPixelBytes;
  // Full strides for all rows but the last, which counts without its padding: 12 + 9 = 21 at 24
  // bits, 4 + 3 = 7 at 8, 4 + 2 = 6 at 4 and 4 + 1 = 5 at 1.
  uint64_t PixelDataBytes;
  // Counts pixels, not distinct indices. The row 1, 7, 4, 9 over four colours has two beyond the
  // table, 7 and 4, as 9 is padding; two such rows make 4. At 1 bit, 0xBF starts 1, 0, 1, which
  // over one colour is again two a row.
  uint64_t IndicesBeyondTable;
};

std::ostream& operator<<(std::ostream& Out, const TDamageCase& C) { return Out << C.Name; }

// A 3 x 2 file of BitCount bits whose two stored rows are Row, and whose
// table lists Colours entries.
std::vector<uint8_t> TwoRows(uint16_t BitCount, uint32_t Colours, std::vector<uint8_t> Row) {
  TBmpLayout S;
  S.Width = 3;
  S.BitCount = BitCount;
  S.ColorsUsed = Colours;
  S.Colors = Grey(Colours);
  // Three pixels of 8, 4 or 1 bits all fit a 4-byte stride. Both rows are the same, so a count
  // over the whole picture is twice that of one row.
  Row.resize(4, 0);
  S.Pixels = Row;
  S.Pixels.insert(S.Pixels.end(), Row.begin(), Row.end());
  return BuildBmp(S);
}

// Less must not exceed the file's size, since the unsigned subtraction would wrap.
std::vector<uint8_t> Cut(std::vector<uint8_t> File, size_t Less) {
  File.resize(File.size() - Less);
  return File;
}

class BmpDamage : public ::testing::TestWithParam<TDamageCase> {};

TEST_P(BmpDamage, IsReportedAndThePictureStillLoads) {
  TBitmap Bitmap;
  LoadBmp(Bitmap, GetParam().Make());
  EXPECT_EQ(Bitmap.Width(), 3);
  const TBmpReadDamage& D = Bitmap.ReadDamage();
  EXPECT_EQ(D.MissingPixelBytes, GetParam().MissingPixelBytes);
  EXPECT_EQ(D.PixelDataBytes, GetParam().PixelDataBytes);
  EXPECT_EQ(D.IndicesBeyondTable, GetParam().IndicesBeyondTable);
  EXPECT_FALSE(D.RunLengthEndedEarly);
  // PixelDataBytes is only the expected size and does not count as damage, so Any stays false for
  // a whole file.
  EXPECT_EQ(D.Any(), GetParam().MissingPixelBytes != 0 || GetParam().IndicesBeyondTable != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BmpDamage,
    ::testing::Values(
        TDamageCase{"Whole", [] { return BuildBmp(TrueColorLayout(3, 2, 24, Position)); }, 0, 21, 0},
        TDamageCase{"CutShort", [] { return Cut(BuildBmp(TrueColorLayout(3, 2, 24, Position)), 14); }, 11, 21, 0},
        TDamageCase{"LastRowPaddingLeftOut", [] { return Cut(BuildBmp(TrueColorLayout(3, 2, 24, Position)), 3); }, 0, 21, 0},
        TDamageCase{"EightBitsOverFourColours", [] { return TwoRows(8, 4, {1, 7, 4, 9}); }, 0, 7, 4},
        // the nibble and the bits past the width are padding, not pixels
        TDamageCase{"FourBitsOverTwoColours", [] { return TwoRows(4, 2, {0x13, 0x2F}); }, 0, 6, 4},
        TDamageCase{"OneBitOverOneColour", [] { return TwoRows(1, 1, {0xBF}); }, 0, 5, 4},
        TDamageCase{"CutShortCountsOnlyTheRowRead", [] { return Cut(TwoRows(8, 4, {1, 7, 4, 9}), 4); }, 3, 7, 2}),
    [](const ::testing::TestParamInfo<TDamageCase>& Info) { return std::string(Info.param.Name); });

TEST(BmpDamage, AnEmptyLoadClearsItAndAFailedOneKeepsIt) {
  TBitmap Bitmap;
  LoadBmp(Bitmap, TwoRows(8, 4, {1, 7, 4, 9}));
  EXPECT_EQ(Bitmap.ReadDamage().IndicesBeyondTable, 4u);
  // Three bytes cannot fill the 14-byte file header. The failed load leaves the old picture in
  // place, and the damage reported must go on describing that picture.
  EXPECT_THROW(LoadBmp(Bitmap, {'B', 'M', 0}), EReadError);
  EXPECT_EQ(Bitmap.ReadDamage().IndicesBeyondTable, 4u);
  LoadBmp(Bitmap, {});
  EXPECT_FALSE(Bitmap.ReadDamage().Any());
}

// ---------------------------------------------------------------------------
// Files that are rejected, each with its message, the bitmap untouched.

struct TBadFile {
  const char* Name;
  std::function<std::vector<uint8_t>()> Make;
  const char* Message;
  // When true, the failure must also begin with the class name EOutOfResources, not just end with
  // the message.
  bool OutOfResources = false;
};

// At is an offset in the file, so header fields start at 14: the header size, then width at 18,
// height at 22, planes at 26, bit count at 28, compression at 30 and colours used at 46. Values
// are little-endian. Bytes overwrite without growing the file, so they must fit inside it.
std::vector<uint8_t> Patched(TBmpLayout S, size_t At, std::vector<uint8_t> Bytes) {
  std::vector<uint8_t> File = BuildBmp(S);
  std::copy(Bytes.begin(), Bytes.end(), File.begin() + static_cast<ptrdiff_t>(At));
  return File;
}

// In order: the bitmap image is invalid, a read error from the stream, not enough system
// resources. The test compares the texts exactly.
constexpr const char kInvalid[] = "ビットマップイメージが不正です";
constexpr const char kRead[] = "ストリームからの読み取りエラー";
constexpr const char kResources[] = "システムリソースが足りません";

class BmpRejection : public ::testing::TestWithParam<TBadFile> {};

TEST_P(BmpRejection, RaisesItsMessageAndKeepsThePreviousRaster) {
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(TrueColorLayout(2, 2, 24, Position)));
  // Comparing the pointer shows that the very same image object survives the failed load, not an
  // equal copy; the pixel check then shows that its contents were not overwritten.
  const TBitmapImage* Before = Bitmap.Image();
  const std::string Failure = test::FailureOf([&] { LoadBmp(Bitmap, GetParam().Make()); });
  EXPECT_TRUE(Failure.ends_with(std::string(": ") + GetParam().Message)) << Failure;
  if (GetParam().OutOfResources) {
    EXPECT_TRUE(Failure.starts_with("EOutOfResources: ")) << Failure;
  }
  EXPECT_EQ(Bitmap.Image(), Before);
  EXPECT_EQ(PixelAt(Bitmap, 1, 1), Position(1, 1));
}

const TBmpLayout kSmall = TrueColorLayout(2, 2, 24, Position);

// Each case spoils one thing in a file that would otherwise load. Cuts end inside a structure: 16
// bytes leave half of the header size field, 30 leave 16 of 40 header bytes. TooManyColours writes
// 1, 1, which is 257, one more than 8 bits can index.
INSTANTIATE_TEST_SUITE_P(
    Malformed, BmpRejection,
    ::testing::Values(
        TBadFile{"ShorterThanTheFileHeader", [] { return std::vector<uint8_t>{'B', 'M', 0, 0}; }, kRead},
        TBadFile{"WrongMagic", [] { return Patched(kSmall, 0, {'M', 'B'}); }, kInvalid},
        TBadFile{"NoHeaderSize", [] { auto F = BuildBmp(kSmall); F.resize(16); return F; }, kRead},
        TBadFile{"HeaderCutShort", [] { auto F = BuildBmp(kSmall); F.resize(30); return F; }, kRead},
        TBadFile{"HeaderSize16", [] { return Patched(kSmall, 14, {16, 0, 0, 0}); }, kInvalid},
        TBadFile{"HeaderSizeHuge", [] { return Patched(kSmall, 14, {0, 0, 0, 0x40}); }, kInvalid},
        TBadFile{"TwoPlanes", [] { return Patched(kSmall, 26, {2, 0}); }, kInvalid},
        TBadFile{"BitCount2", [] { return Patched(kSmall, 28, {2, 0}); }, kInvalid},
        TBadFile{"UnknownCompression", [] { return Patched(kSmall, 30, {9, 0, 0, 0}); }, kInvalid},
        TBadFile{"MasksOn24Bits", [] { return Patched(kSmall, 30, {3, 0, 0, 0}); }, kInvalid},
        TBadFile{"ZeroWidth", [] { return Patched(kSmall, 18, {0, 0, 0, 0}); }, kInvalid},
        TBadFile{"NegativeWidth", [] { return Patched(kSmall, 18, {0xFF, 0xFF, 0xFF, 0xFF}); }, kInvalid},
        TBadFile{"ZeroHeight", [] { return Patched(kSmall, 22, {0, 0, 0, 0}); }, kInvalid},
        TBadFile{"TooManyColours", [] { return Patched(kSmall, 46, {1, 1, 0, 0}); }, kInvalid},
        TBadFile{"TableCutShort",
                 [] {
                   TBmpLayout S = Indexed8();
                   auto F = BuildBmp(S);
                   // Leaves 100 of the table's 1024 bytes, or 25 of 256 entries.
                   F.resize(54 + 100);
                   return F;
                 },
                 kRead},
        TBadFile{"MasksCutShort",
                 [] {
                   TBmpLayout S = TrueColorLayout(1, 1, 32, Position);
                   S.Compression = BI_BITFIELDS;
                   S.Masks = {0xFF0000, 0xFF00, 0xFF};
                   auto F = BuildBmp(S);
                   // Leaves 6 of the 12 mask bytes, so the second mask is cut in half.
                   F.resize(54 + 6);
                   return F;
                 },
                 kRead},
        TBadFile{"PixelMemoryBeyond32Bits", [] { return Patched(kSmall, 18, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F}); },
                 kResources, true},
        TBadFile{"PixelMemoryBeyondTheRasterLimit", [] { return Patched(kSmall, 18, {0, 0, 1, 0, 0, 0, 1, 0}); },
                 kResources, true},
        TBadFile{"RunLength8At4Bits",
                 [] {
                   TBmpLayout S = Indexed8();
                   S.BitCount = 4;
                   S.Colors.resize(16);
                   S.Compression = BI_RLE8;
                   // A lone end-of-bitmap code is valid run-length data, so the rejection comes
                   // from the compression not fitting the bit count.
                   S.Pixels = {0, 1};
                   return BuildBmp(S);
                 },
                 kInvalid},
        TBadFile{"RunLength4At8Bits",
                 [] {
                   TBmpLayout S = Indexed8();
                   S.Compression = BI_RLE4;
                   S.Pixels = {0, 1};
                   return BuildBmp(S);
                 },
                 kInvalid},
        TBadFile{"TopDownRunLength",
                 [] {
                   // The negative height means top-down rows, which run-length data does not
                   // allow; bit count and compression do agree here.
                   TBmpLayout S = Indexed8(-2);
                   S.Compression = BI_RLE8;
                   S.Pixels = {0, 1};
                   return BuildBmp(S);
                 },
                 kInvalid}),
    [](const ::testing::TestParamInfo<TBadFile>& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace henkan
