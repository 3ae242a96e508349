// The reduction dispatcher: every mode and dither mode on a real picture,
// the fixed palettes, the quantized palette and the edge cases.
#include "gif/reduction/reduction_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <typeindex>

#include <henkan/gif/gif_exception.h>
#include "tests/support/bmp_builder.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

// Runs the colour reduction on two photographs from disk and on small one-colour pictures, then
// judges each result by its pixel indices, its colour table and its distance from the source in
// decibels. The helpers chain up: a loader or Uniform makes a fresh source, ReduceColorDepth turns
// it into an 8-bit bitmap, and Shown maps an index back to a colour for the two PSNR measures. The
// later tests skip the pictures and check the parts directly: palettes, choice of lookup, choice
// of ditherer. The one piece of shared state is the global PaletteLookupClass, which a test
// replaces and puts back.
constexpr TColorReduction kAllReductions[] = {
    TColorReduction::rmNone,        TColorReduction::rmWindows20,       TColorReduction::rmWindows256,
    TColorReduction::rmWindowsGray, TColorReduction::rmMonochrome,      TColorReduction::rmGrayScale,
    TColorReduction::rmNetscape,    TColorReduction::rmQuantize,        TColorReduction::rmQuantizeWindows,
    TColorReduction::rmPalette};
// Kept by hand, since C++ cannot walk an enumeration: a mode left out here is skipped by both
// tests that loop over the list.
constexpr TDitherMode kAllDitherModes[] = {TDitherMode::dmNearest,  TDitherMode::dmFloydSteinberg,
                                           TDitherMode::dmStucki,   TDitherMode::dmSierra,
                                           TDitherMode::dmJaJuNI,   TDitherMode::dmSteveArche,
                                           TDitherMode::dmBurkes};

std::unique_ptr<TBitmap> LoadTestPicture(const std::string& Name) {
  auto Bitmap = std::make_unique<TBitmap>();
  Bitmap->LoadFromFile(test::BinDir() + "/" + Name);
  return Bitmap;
}

// Rgb holds red in bits 16 to 23, green in 8 to 15 and blue in the low byte, so 0x3C7FE1 is red
// 0x3C, green 0x7F, blue 0xE1. With 32 bits the top byte goes into the file too.
std::unique_ptr<TBitmap> Uniform(int32_t W, int32_t H, uint32_t Rgb, uint16_t Bits = 24) {
  auto Bitmap = std::make_unique<TBitmap>();
  test::LoadBmp(*Bitmap, test::BuildBmp(test::TrueColorLayout(W, H, Bits, [&](int32_t, int32_t) { return Rgb; })));
  return Bitmap;
}

// A null handle gives an empty list, so a palette that was not created shows up as a wrong size
// instead of a crash.
std::vector<TPaletteEntry> Entries(const HPALETTE& Palette) {
  return Palette ? Palette->Entries : std::vector<TPaletteEntry>{};
}

// The colour an index of an 8-bit result shows.
TRGBQuad Shown(TBitmap& Result, int32_t X, int32_t Y) {
  // Reads one byte per pixel, so the result must be pf8bit; callers check or know the format
  // first.
  return Result.Handle()->ColorTable()[Result.RowAddress(Y)[X]];
}

// Mean squared error over all three channels, set against the peak of 255. An error of 10 in every
// channel gives 65025 / 100 = 650.25, about 28.1 dB. Identical pictures divide by zero and give
// infinity, which passes any lower bound.
double Psnr(TBitmap& Source24, TBitmap& Result8) {
  double Sum = 0;
  for (int32_t Y = 0; Y < Source24.Height(); ++Y)
    for (int32_t X = 0; X < Source24.Width(); ++X) {
      const uint32_t P = test::PixelAt(Source24, X, Y);
      const TRGBQuad Q = Shown(Result8, X, Y);
      // The casts matter: P is unsigned, and 3 - 5 would wrap round instead of giving -2. The
      // order is blue, green, red on both sides, and a fourth byte in P is ignored.
      const int D[3] = {int(P & 0xFF) - Q.rgbBlue, int((P >> 8) & 0xFF) - Q.rgbGreen, int((P >> 16) & 0xFF) - Q.rgbRed};
      for (int V : D) Sum += V * V;
    }
  const double Mse = Sum / (3.0 * Source24.Width() * Source24.Height());
  return 10 * std::log10(255.0 * 255.0 / Mse);
}

// The palette's entry count as the assembled bitmap records it (the raster
// forgets it once its pixels are touched).
unsigned ImportantColors(const TBitmap& Result) { return Result.Description().dsBmih.biClrImportant; }

// The entry count the result's colour table holds for the mode.
unsigned ExpectedColors(TColorReduction Mode, TBitmap& Result) {
  // The fixed modes have counts known beforehand; 16 is the size of the palette the caller passes
  // for rmPalette. A quantized count depends on the picture, so it is taken from the result, and
  // for those modes the real checks are the range 1 to 256 and every index lying below the count.
  switch (Mode) {
    case TColorReduction::rmWindows20: return 20;
    case TColorReduction::rmWindows256: return 256;
    case TColorReduction::rmWindowsGray: return 4;
    case TColorReduction::rmMonochrome: return 2;
    case TColorReduction::rmGrayScale: return 256;
    case TColorReduction::rmNetscape: return 216;
    case TColorReduction::rmPalette: return 16;
    default: return ImportantColors(Result);
  }
}

// What a palette of the mode gives at least on the colourful test picture
// (measured: 2 grays 7 dB, 4 and 256 grays 13.6, 16 colours 14.3, 20
// colours 14.8, the cube 19.7, halftone 22.5, the octree palettes 35).
double MinimumPsnr(TColorReduction Mode) {
  // Each floor sits 0.8 to 2 dB under the measured value and serves all dither modes alike,
  // nearest included.
  switch (Mode) {
    case TColorReduction::rmMonochrome: return 6.0;
    case TColorReduction::rmWindowsGray:
    case TColorReduction::rmGrayScale: return 12.5;
    case TColorReduction::rmPalette: return 13.0;
    case TColorReduction::rmWindows20: return 14.0;
    case TColorReduction::rmNetscape: return 18.0;
    case TColorReduction::rmWindows256: return 21.0;
    default: return 33.0;
  }
}

// PSNR of the pictures seen from afar: both blurred over 3 x 3 pixels, as
// the eye averages a dithered pattern.
double BlurredPsnr(TBitmap& Source24, TBitmap& Result8) {
  const int32_t W = Source24.Width(), H = Source24.Height();
  double Sum = 0;
  // The outermost pixels have no full 3 x 3 neighbourhood and are left out, hence the divisor (W -
  // 2) * (H - 2) below. The pictures must be at least 3 pixels each way.
  for (int32_t Y = 1; Y + 1 < H; ++Y)
    for (int32_t X = 1; X + 1 < W; ++X) {
      int S[3] = {0, 0, 0}, R[3] = {0, 0, 0};
      for (int32_t DY = -1; DY <= 1; ++DY)
        for (int32_t DX = -1; DX <= 1; ++DX) {
          const uint32_t P = test::PixelAt(Source24, X + DX, Y + DY);
          const TRGBQuad Q = Shown(Result8, X + DX, Y + DY);
          S[0] += P & 0xFF, S[1] += (P >> 8) & 0xFF, S[2] += (P >> 16) & 0xFF;
          R[0] += Q.rgbBlue, R[1] += Q.rgbGreen, R[2] += Q.rgbRed;
        }
      // The sums of nine are subtracted first and divided once, so no rounding creeps in. Grey 128
      // dithered as five white and four black pixels gives 1152 - 1275 = -123, an error of 13.7,
      // where each single pixel is off by 127 or 128.
      for (int C = 0; C < 3; ++C) Sum += (S[C] - R[C]) / 9.0 * ((S[C] - R[C]) / 9.0);
    }
  const double Mse = Sum / (3.0 * (W - 2) * (H - 2));
  return 10 * std::log10(255.0 * 255.0 / Mse);
}

TEST(ReduceColorDepth, EveryModeAndDitherModeGivesAValidPicture) {
  const HPALETTE Vga = CreateSystemPalette16();
  for (TColorReduction Mode : kAllReductions) {
    for (TDitherMode Dither : kAllDitherModes) {
      SCOPED_TRACE(testing::Message() << "mode " << int(Mode) << " dither " << int(Dither));
      // Loaded anew for each of the 70 combinations, so no run can depend on what an earlier one
      // did to its source.
      const auto Source = LoadTestPicture("503_24bit.bmp");
      const auto Result = ReduceColorDepth(*Source, Mode, Dither, 8, Vga);
      ASSERT_EQ(Result->Width(), Source->Width());
      ASSERT_EQ(Result->Height(), Source->Height());
      // This mode yields true colour: there are no indices or palette to check.
      if (Mode == TColorReduction::rmNone) {
        EXPECT_EQ(Result->PixelFormat(), TPixelFormat::pf24bit);
        continue;
      }
      ASSERT_EQ(Result->PixelFormat(), TPixelFormat::pf8bit);
      const unsigned Colors = ExpectedColors(Mode, *Result);
      ASSERT_GT(Colors, 0u);
      ASSERT_LE(Colors, 256u);
      EXPECT_EQ(ImportantColors(*Result), Colors);
      std::vector<bool> Used(256);
      for (int32_t Y = 0; Y < Result->Height(); ++Y)
        for (int32_t X = 0; X < Result->Width(); ++X) {
          const uint8_t Index = Result->RowAddress(Y)[X];
          // The PSNR alone might not notice an index past the palette, since the table could still
          // show some colour there.
          ASSERT_LT(Index, Colors) << X << "," << Y;
          Used[Index] = true;
        }
      // At least two different indices, which rules out a picture filled with one colour.
      EXPECT_GT(std::count(Used.begin(), Used.end(), true), 1);
      // A dithered picture stays recognisable: even 2 colours keep 8 dB.
      const double Quality = Psnr(*Source, *Result);
      EXPECT_GT(Quality, MinimumPsnr(Mode));
    }
  }
}

TEST(ReduceColorDepth, DefaultPathIsAFaithfulReduction) {
  for (const char* Name : {"503_24bit.bmp", "502_32bit.bmp"}) {
    SCOPED_TRACE(Name);
    const auto Source = LoadTestPicture(Name);
    const auto Result =
        ReduceColorDepth(*Source, TColorReduction::rmQuantize, TDitherMode::dmFloydSteinberg, 8, nullptr);
    // Name[4] is the first digit after the underscore: '3' in "502_32bit.bmp", '2' in
    // "503_24bit.bmp".
    ASSERT_EQ(Source->PixelFormat(), Name[4] == '3' ? TPixelFormat::pf32bit : TPixelFormat::pf24bit)
        << "the source keeps its format";
    const double Dithered = Psnr(*Source, *Result);
    // Starts from the same bitmap as the first reduction, so the two figures are comparable only
    // because a reduction leaves its source alone.
    const auto Plain = ReduceColorDepth(*Source, TColorReduction::rmQuantize, TDitherMode::dmNearest, 8, nullptr);
    const double Nearest = Psnr(*Source, *Plain);
    std::printf("%s: PSNR Floyd-Steinberg %.2f dB, nearest %.2f dB\n", Name, Dithered, Nearest);
    EXPECT_GT(Dithered, 32.0);
    EXPECT_GT(Nearest, 32.0);
  }
}

// Error diffusion is there to keep the local average colour: seen from
// afar a dithered picture must be clearly closer to the source than the
// nearest colours alone. A diffusion of the wrong sign or to the wrong
// pixels fails this.
TEST(ReduceColorDepth, DiffusionBeatsNearestColoursFromAfar) {
  const HPALETTE Vga = CreateSystemPalette16();
  const auto Source = LoadTestPicture("503_24bit.bmp");
  const auto Nearest = ReduceColorDepth(*Source, TColorReduction::rmPalette, TDitherMode::dmNearest, 8, Vga);
  const double Plain = BlurredPsnr(*Source, *Nearest);
  for (TDitherMode Dither : kAllDitherModes) {
    if (Dither == TDitherMode::dmNearest) continue;
    const auto Result = ReduceColorDepth(*Source, TColorReduction::rmPalette, Dither, 8, Vga);
    const double Diffused = BlurredPsnr(*Source, *Result);
    std::printf("dither %d: %.2f dB from afar, nearest %.2f dB\n", int(Dither), Diffused, Plain);
    // 1.5 dB means a mean squared error about 1.41 times smaller than that of the nearest colours,
    // well beyond rounding differences.
    EXPECT_GT(Diffused, Plain + 1.5) << int(Dither);
  }
}

TEST(ReduceColorDepth, IsDeterministic) {
  const auto A = LoadTestPicture("503_24bit.bmp");
  const auto B = LoadTestPicture("503_24bit.bmp");
  const auto RA = ReduceColorDepth(*A, TColorReduction::rmQuantize, TDitherMode::dmFloydSteinberg, 8, nullptr);
  const auto RB = ReduceColorDepth(*B, TColorReduction::rmQuantize, TDitherMode::dmFloydSteinberg, 8, nullptr);
  const TRaster& XA = *RA->Handle();
  const TRaster& XB = *RB->Handle();
  // Must stop the test on a mismatch: std::equal below gets only the start of the second buffer
  // and reads as many bytes as the first one has.
  ASSERT_EQ(XA.BitsSize(), XB.BitsSize());
  EXPECT_TRUE(std::equal(XA.Bits(), XA.Bits() + XA.BitsSize(), XB.Bits()));
  EXPECT_TRUE(std::equal(XA.ColorTable().begin(), XA.ColorTable().end(), XB.ColorTable().begin()));
}

TEST(ReduceColorDepth, NoneGivesATwentyFourBitCopyAndLeavesTheSourceAlone) {
  // The top byte 0x80 must vanish in the 24-bit result. The pixel checked, (2, 1), is the last
  // one, so a wrong row length would show as well.
  const auto Source = Uniform(3, 2, 0x80112233u, 32);
  const auto Result = ReduceColorDepth(*Source, TColorReduction::rmNone, TDitherMode::dmFloydSteinberg, 8, nullptr);
  EXPECT_EQ(Source->PixelFormat(), TPixelFormat::pf32bit);
  ASSERT_EQ(Result->PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(test::PixelAt(*Result, 2, 1), 0x112233u);
}

TEST(ReduceColorDepth, OneColourPictureGetsThatColourExactly) {
  const auto Source = Uniform(2, 2, 0x3C7FE1u);
  const auto Result =
      ReduceColorDepth(*Source, TColorReduction::rmQuantize, TDitherMode::dmFloydSteinberg, 8, nullptr);
  ASSERT_EQ(Result->PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(ImportantColors(*Result), 1u);  // only the colours found
  const uint8_t Index = Result->RowAddress(0)[0];
  // The palette holds the source colour exactly, so there is no error to diffuse and every pixel
  // must get the same index. Which index that is stays open.
  for (int32_t Y = 0; Y < 2; ++Y)
    for (int32_t X = 0; X < 2; ++X) EXPECT_EQ(Result->RowAddress(Y)[X], Index);
  EXPECT_EQ(Shown(*Result, 1, 1), (TRGBQuad{0xE1, 0x7F, 0x3C, 0}));
}

TEST(ReduceColorDepth, NetscapeRedIsEntry180) {
  // Full red is level 5 of the cube's first channel: 5 x 36 = 180. TRGBQuad lists blue first, so
  // red is its third value.
  const auto Source = Uniform(4, 3, 0xFF0000u);
  const auto Result = ReduceColorDepth(*Source, TColorReduction::rmNetscape, TDitherMode::dmNearest, 8, nullptr);
  EXPECT_EQ(Result->RowAddress(2)[3], 180);
  EXPECT_EQ(Shown(*Result, 3, 2), (TRGBQuad{0, 0, 255, 0}));
}

TEST(ReduceColorDepth, QuantizeWindowsPutsTheSystemColoursFirst) {
  for (int32_t Bits : {8, 4}) {
    SCOPED_TRACE(Bits);
    const auto Source = LoadTestPicture("503_24bit.bmp");
    const auto Result =
        ReduceColorDepth(*Source, TColorReduction::rmQuantizeWindows, TDitherMode::dmFloydSteinberg, Bits, nullptr);
    const uint32_t Colors = ImportantColors(*Result);
    // With 8 bits the octree gets the 256 - 20 places left, with 4 bits its own 2^4. Folding a
    // full octree node turns eight leaves into one, so a tree one leaf over the limit can drop
    // from 237 to 230; that is the slack of 6 below.
    const uint32_t Octree = Bits == 8 ? 236 : 16;
    EXPECT_LE(Colors, 20 + Octree);
    EXPECT_GE(Colors, 20 + Octree - 6);
    const auto Table = Result->Handle()->ColorTable();
    const auto System = DefaultPalette20();
    // The colour table runs blue, green, red and the palette red, green, blue, so the fields are
    // crossed over.
    for (size_t I = 0; I < 20; ++I)
      EXPECT_EQ(Table[I], (TRGBQuad{System[I].peBlue, System[I].peGreen, System[I].peRed, 0})) << I;
  }
}

TEST(ReduceColorDepth, PaletteModeWithoutAPaletteFailsAndLeavesTheSourceAsItWas) {
  const auto Source = Uniform(2, 2, 0x01020304u, 32);
  // Caught by hand because the message is compared as well, byte for byte, and because the source
  // must still be examined after the failure.
  try {
    ReduceColorDepth(*Source, TColorReduction::rmPalette, TDitherMode::dmFloydSteinberg, 8, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const GIFException& E) {
    EXPECT_STREQ(E.what(), "パレットがないか、無効か、空です。");
  }
  EXPECT_EQ(Source->PixelFormat(), TPixelFormat::pf32bit);
}

TEST(ReduceColorDepth, PaletteModeUsesACopyOfTheCallersPalette) {
  // Entry 0 is blue and entry 1 red. For 0xF01010 the squared distance to red is 15² + 16² + 16² =
  // 737, against 114977 to blue, so index 1 must win.
  const TPaletteEntry Two[] = {{0, 0, 255, 0}, {255, 0, 0, 0}};
  const HPALETTE Palette = CreatePalette(Two);
  const auto Source = Uniform(3, 3, 0xF01010u);
  const auto Result = ReduceColorDepth(*Source, TColorReduction::rmPalette, TDitherMode::dmNearest, 8, Palette);
  EXPECT_EQ(ImportantColors(*Result), 2u);
  EXPECT_EQ(Result->RowAddress(1)[1], 1);
  EXPECT_EQ(Palette->Entries.size(), 2u);
}

TEST(ReduceColorDepth, NoColoursOrNoDithererGiveAnEmptyResult) {
  const auto Source = Uniform(800, 700, 0x808080u);  // above the large-bitmap threshold
  // A palette object without entries is no error, unlike a null handle: the result is an empty
  // bitmap.
  const auto NoColours =
      ReduceColorDepth(*Source, TColorReduction::rmPalette, TDitherMode::dmNearest, 8, CreatePalette({}));
  EXPECT_TRUE(NoColours->Empty());
  EXPECT_EQ(NoColours->PixelFormat(), TPixelFormat::pf1bit);
  const auto NoDitherer =
      ReduceColorDepth(*Source, TColorReduction::rmWindows20, static_cast<TDitherMode>(99), 8, nullptr);
  EXPECT_TRUE(NoDitherer->Empty());
  // The same source again, this time with valid arguments: the two empty results before it did not
  // spoil it.
  const auto Large = ReduceColorDepth(*Source, TColorReduction::rmWindows20, TDitherMode::dmNearest, 8, nullptr);
  ASSERT_EQ(Large->PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(Large->Width(), 800);
}

TEST(ReduceColorDepth, EmptySourceIsABadImageSize) {
  TBitmap Empty;
  try {
    // This mode needs no palette from the caller, so the missing size is the one thing that can
    // fail.
    ReduceColorDepth(Empty, TColorReduction::rmWindows20, TDitherMode::dmNearest, 8, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const GIFException& E) {
    EXPECT_STREQ(E.what(), "画像サイズが正しくありません");
  }
}

// ---------------------------------------------------------------------------

TEST(FixedPalettes, HoldTheirEntriesAndFlags) {
  const std::vector<TPaletteEntry> Gray4 = Entries(CreateSystemGrayPalette());
  ASSERT_EQ(Gray4.size(), 4u);
  const uint8_t Levels[] = {0, 128, 192, 255};
  for (size_t I = 0; I < 4; ++I) EXPECT_EQ(Gray4[I], (TPaletteEntry{Levels[I], Levels[I], Levels[I], PC_NOCOLLAPSE}));
  EXPECT_EQ(Entries(CreateBlackWhitePalette()),
            (std::vector<TPaletteEntry>{{0, 0, 0, PC_NOCOLLAPSE}, {255, 255, 255, PC_NOCOLLAPSE}}));
  const std::vector<TPaletteEntry> Ramp = Entries(CreateGrayRampPalette());
  ASSERT_EQ(Ramp.size(), 256u);
  // Entry N is grey N. The grey lookup computes its index without reading a palette, so this order
  // has to match its arithmetic.
  EXPECT_EQ(Ramp[77], (TPaletteEntry{77, 77, 77, PC_NOCOLLAPSE}));
  const std::vector<TPaletteEntry> Cube = Entries(CreateNetscapePalette());
  ASSERT_EQ(Cube.size(), 216u);
  // Red counts 36, green 6 and blue 1, in steps of 51: levels 1, 4, 2 are entry 62 with 51, 204,
  // 102. TNetscapeColorLookup computes the same index, so both must change together.
  EXPECT_EQ(Cube[36 * 1 + 6 * 4 + 2], (TPaletteEntry{51, 204, 102, 0}));
  EXPECT_EQ(Cube[215], (TPaletteEntry{255, 255, 255, 0}));
  EXPECT_EQ(Entries(CreateSystemHalftonePalette()).size(), 256u);
}

TEST(FixedPalettes, ReductionPaletteOfEachMode) {
  // Compares handles, not contents: this mode hands out the shared stock palette itself, while
  // rmPalette below must give a new object with equal entries.
  EXPECT_EQ(CreateReductionPalette(TColorReduction::rmWindows20, nullptr), GetStockDefaultPalette());
  EXPECT_EQ(PaletteEntryCount(CreateReductionPalette(TColorReduction::rmWindows256, nullptr)), 256u);
  EXPECT_EQ(PaletteEntryCount(CreateReductionPalette(TColorReduction::rmWindowsGray, nullptr)), 4u);
  EXPECT_EQ(PaletteEntryCount(CreateReductionPalette(TColorReduction::rmMonochrome, nullptr)), 2u);
  EXPECT_EQ(PaletteEntryCount(CreateReductionPalette(TColorReduction::rmGrayScale, nullptr)), 256u);
  EXPECT_EQ(PaletteEntryCount(CreateReductionPalette(TColorReduction::rmNetscape, nullptr)), 216u);
  // These modes have no fixed palette: one keeps true colour, the other two derive theirs from the
  // picture.
  for (TColorReduction None : {TColorReduction::rmNone, TColorReduction::rmQuantize, TColorReduction::rmQuantizeWindows})
    EXPECT_EQ(CreateReductionPalette(None, nullptr), nullptr);
  const HPALETTE Mine = CreateSystemPalette16();
  const HPALETTE Copy = CreateReductionPalette(TColorReduction::rmPalette, Mine);
  EXPECT_NE(Copy, Mine);
  EXPECT_EQ(Entries(Copy), Entries(Mine));
}

TEST(PaletteFromColorTable, PlacesTheTableAfterTheSystemColours) {
  TRGBQuadArray Table{};
  for (size_t I = 0; I < Table.size(); ++I)
    Table[I] = {static_cast<uint8_t>(I), static_cast<uint8_t>(I / 2), static_cast<uint8_t>(255 - I), 3};
  const std::vector<TPaletteEntry> Plain = Entries(PaletteFromColorTable(Table, 5, false));
  ASSERT_EQ(Plain.size(), 5u);
  // Table[4] is blue 4, green 2, red 251; the colours swap order and the fourth byte is carried
  // over as the entry's flags.
  EXPECT_EQ(Plain[4], (TPaletteEntry{251, 2, 4, 3}));
  const std::vector<TPaletteEntry> Windows = Entries(PaletteFromColorTable(Table, 300, true));
  ASSERT_EQ(Windows.size(), 256u);  // capped at 236 behind the 20
  EXPECT_EQ(Windows[19], DefaultPalette20()[19]);
  // The first table entry follows directly behind the 20 system colours.
  EXPECT_EQ(Windows[20], (TPaletteEntry{255, 0, 0, 3}));
  EXPECT_EQ(Entries(PaletteFromColorTable(Table, 300, false)).size(), 256u);
}

TEST(CreateColorLookup, PicksTheLookupOfTheMode) {
  // One 16-colour palette for all modes: the mode alone decides the class, even where the palette
  // does not fit it.
  const HPALETTE Palette = CreateSystemPalette16();
  EXPECT_NE(dynamic_cast<TMonochromeLookup*>(CreateColorLookup(Palette, TColorReduction::rmMonochrome).get()), nullptr);
  EXPECT_NE(dynamic_cast<TGrayScaleLookup*>(CreateColorLookup(Palette, TColorReduction::rmGrayScale).get()), nullptr);
  EXPECT_NE(dynamic_cast<TNetscapeColorLookup*>(CreateColorLookup(Palette, TColorReduction::rmNetscape).get()),
            nullptr);
  for (TColorReduction Mode : {TColorReduction::rmWindows20, TColorReduction::rmQuantize, TColorReduction::rmPalette})
    EXPECT_NE(dynamic_cast<TSlowColorLookup*>(CreateColorLookup(Palette, Mode).get()), nullptr);

  // Another nearest-colour lookup put in PaletteLookupClass's place is used.
  static bool Called;
  // Set here and not only at its definition, because a static keeps its value when the test is
  // repeated in one process.
  Called = false;
  const TColorLookupClass Saved = PaletteLookupClass;
  PaletteLookupClass = [](const HPALETTE& P) -> std::unique_ptr<TColorLookup> {
    Called = true;
    return std::make_unique<TSlowColorLookup>(P);
  };
  CreateColorLookup(Palette, TColorReduction::rmWindows256);
  // Put back before the check, so that later tests get the usual lookup whatever the outcome.
  PaletteLookupClass = Saved;
  EXPECT_TRUE(Called);
}

TEST(CreateDitherer, PicksTheClassOfTheMode) {
  TNetscapeColorLookup Lookup(nullptr);
  const auto ClassOf = [&](TDitherMode Mode) -> std::type_index {
    const auto Ditherer = CreateDitherer(Mode, 4, &Lookup);
    // typeid on a reference to the base gives the object's real class. A dynamic_cast could not
    // tell the plain TDitherEngine from the classes derived from it. The ditherer must not be null
    // here, so the unknown mode at the end calls CreateDitherer directly.
    const TDitherEngine& Engine = *Ditherer;
    return typeid(Engine);
  };
  EXPECT_EQ(ClassOf(TDitherMode::dmNearest), typeid(TDitherEngine));
  EXPECT_EQ(ClassOf(TDitherMode::dmFloydSteinberg), typeid(TFloydSteinbergDitherer));
  EXPECT_EQ(ClassOf(TDitherMode::dmStucki), typeid(TStuckiDitherer));
  EXPECT_EQ(ClassOf(TDitherMode::dmSierra), typeid(TSierraDitherer));
  EXPECT_EQ(ClassOf(TDitherMode::dmJaJuNI), typeid(TJaJuNiDitherer));
  EXPECT_EQ(ClassOf(TDitherMode::dmSteveArche), typeid(TSteveArcheDitherer));
  EXPECT_EQ(ClassOf(TDitherMode::dmBurkes), typeid(TBurkesDitherer));
  EXPECT_EQ(CreateDitherer(static_cast<TDitherMode>(7), 4, &Lookup), nullptr);
}

}  // namespace
}  // namespace henkan
