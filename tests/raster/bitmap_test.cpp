/*
 * Exercises the bitmap class from an empty object to drawing and files: recorded formats, shared
 * rasters, row order, conversion, resizing, transparency, notifications and stretching. Most tests
 * load a small picture whose pixels encode their own position, so a moved, swapped or mixed-up
 * pixel shows at once. Raw pixel values are 0xAARRGGBB while canvas colours have red in the low
 * byte, so expected values appear in both orders. The last test covers the pixel budget
 * arithmetic, which needs no bitmap.
 */
#include <gtest/gtest.h>

#include <henkan/raster/Graphics.h>
#include "tests/support/bmp_builder.h"
#include "tests/support/expect_failure.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

using test::BuildBmp;
using test::LoadBmp;
using test::PixelAt;
using test::TrueColorLayout;

// A picture whose every pixel differs: 0x00RRGGBB from its position.
uint32_t Position(int32_t X, int32_t Y) { return static_cast<uint32_t>((X * 40 + 3) | ((Y * 30 + 5) << 8) | ((X + Y) << 16)); }

// A negative height makes a top-down file of the same picture. The top byte 0x80 survives only at
// 32 bits, where it shows whether a step kept the fourth byte; at 24 bits it is dropped.
std::unique_ptr<TBitmap> Loaded(int32_t Width, int32_t Height, uint16_t Bits) {
  auto Bitmap = std::make_unique<TBitmap>();
  LoadBmp(*Bitmap, BuildBmp(TrueColorLayout(Width, Height, Bits, [](int32_t X, int32_t Y) {
    return Position(X, Y) | 0x80000000u;
  })));
  return Bitmap;
}

TEST(BitmapStates, NewThenFormatRecordedThenLoaded) {
  TBitmap Bitmap;
  EXPECT_EQ(Bitmap.PixelFormat(), TPixelFormat::pfDevice);
  EXPECT_EQ(Bitmap.HandleType(), TBitmapHandleType::bmDDB);
  EXPECT_TRUE(Bitmap.Empty());

  // With no size yet there are no pixels to convert, so the format is only remembered.
  Bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  EXPECT_EQ(Bitmap.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_EQ(Bitmap.Width(), 0);
  EXPECT_EQ(Bitmap.Height(), 0);
  EXPECT_TRUE(Bitmap.Empty());

  // A later size creates pixels in the recorded format.
  Bitmap.SetSize(3, 2);
  EXPECT_EQ(Bitmap.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_EQ(Bitmap.HandleType(), TBitmapHandleType::bmDIB);
  EXPECT_FALSE(Bitmap.Empty());

  // pfCustom names no layout to convert to, so asking for it raises.
  EXPECT_THROW(Bitmap.SetPixelFormat(TPixelFormat::pfCustom), EInvalidGraphic);
}

TEST(BitmapSharing, AssignSharesAndTheFirstWriteUnshares) {
  auto Source = Loaded(4, 3, 24);
  TBitmap Copy;
  Copy.Assign(Source.get());
  EXPECT_EQ(Copy.Image(), Source->Image());
  EXPECT_EQ(Source->Image()->RefCount(), 2);

  // Reading a pixel through the canvas does not un-share.
  EXPECT_EQ(Copy.Canvas()->Pixels(0, 0), static_cast<TColor>(RGB(0, 5, 3)));
  EXPECT_EQ(Copy.Image(), Source->Image());

  // Asking for a row address gives write access, so the copy has to get its own raster before the
  // pointer is handed out. The byte written is the blue of pixel (0, 1).
  Copy.RowAddress(1)[0] = 0xAB;
  EXPECT_NE(Copy.Image(), Source->Image());
  EXPECT_EQ(Source->Image()->RefCount(), 1);
  EXPECT_EQ(PixelAt(*Source, 0, 1), Position(0, 1));
  EXPECT_EQ(PixelAt(Copy, 0, 1) & 0xFF, 0xABu);
  // Un-sharing copies the whole raster, so pixels that were not written still hold the source's
  // colours.
  EXPECT_EQ(PixelAt(Copy, 1, 1), Position(1, 1));
}

TEST(BitmapSharing, AssignCopiesTransparencyAndAlphaFormatButNoPixels) {
  auto Source = Loaded(2, 2, 32);
  Source->SetTransparent(true);
  Source->SetTransparentColor(RGB(1, 2, 3));
  TBitmap Copy;
  // Given a format that differs from the source's, so the check below shows that Assign replaces
  // it.
  Copy.SetAlphaFormat(TAlphaFormat::afPremultiplied);
  Copy.Assign(Source.get());
  EXPECT_TRUE(Copy.Transparent());
  // The transparent colour carries 0x02 in its top byte; below it RGB(1, 2, 3) reads as blue 03,
  // green 02, red 01.
  EXPECT_EQ(Copy.TransparentColor(), 0x02030201);
  EXPECT_EQ(Copy.TransparentMode(), TTransparentMode::tmFixed);
  EXPECT_EQ(Copy.AlphaFormat(), TAlphaFormat::afIgnored);
  // The fourth byte is intact and the colours are not multiplied by it.
  EXPECT_EQ(PixelAt(Copy, 1, 1), Position(1, 1) | 0x80000000u);

  // Assigning null empties this bitmap only; the source's pixels stay.
  Copy.Assign(nullptr);
  EXPECT_TRUE(Copy.Empty());
  EXPECT_EQ(PixelAt(*Source, 1, 1), Position(1, 1) | 0x80000000u);
}

TEST(BitmapRows, AddressesCountFromTheTopInBothOrientations) {
  for (int32_t Height : {3, -3}) {
    auto Bitmap = Loaded(5, Height, 24);
    const ptrdiff_t Stride = static_cast<ptrdiff_t>(test::BmpStride(5, 24));
    // In a bottom-up raster the top row is last in memory, so going down one row steps back by a
    // stride. Five 24-bit pixels take 15 bytes, padded to 16.
    EXPECT_EQ(Bitmap->RowAddress(1) - Bitmap->RowAddress(0), Height > 0 ? -Stride : Stride);
    for (int32_t Y = 0; Y < 3; ++Y) EXPECT_EQ(PixelAt(*Bitmap, 4, Y), Position(4, Y)) << Height;
    // The rows just outside the valid 0 to 2. Height -3 must give the same limits as 3.
    for (int32_t Row : {-1, 3}) {
      EXPECT_EQ(test::FailureOf([&] { Bitmap->RowAddress(Row); }),
                test::Failure("EInvalidGraphicOperation", "スキャンラインのインデックスが範囲を超えました"));
    }
  }
}

TEST(BitmapConversion, ThirtyTwoToTwentyFourKeepsColoursAndComesOutBottomUp) {
  for (int32_t Height : {4, -4}) {
    auto Bitmap = Loaded(3, Height, 32);
    Bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_EQ(Bitmap->PixelFormat(), TPixelFormat::pf24bit);
    // A positive height means bottom-up, also when the source was top-down (-4). Code that caches
    // row order or addresses cannot rely on them across a format change.
    EXPECT_GT(Bitmap->Description().dsBmih.biHeight, 0);
    for (int32_t Y = 0; Y < 4; ++Y)
      for (int32_t X = 0; X < 3; ++X) EXPECT_EQ(PixelAt(*Bitmap, X, Y), Position(X, Y));
  }
}

TEST(BitmapConversion, DirectConversionsBetweenFormats) {
  auto Bitmap = Loaded(3, 2, 24);
  Bitmap->SetPixelFormat(TPixelFormat::pf32bit);
  EXPECT_EQ(PixelAt(*Bitmap, 2, 1), Position(2, 1));  // fourth byte 0

  // To 8 bits: nearest halftone entries; back to 24 bits through the table.
  TBitmap Indexed;
  Indexed.Assign(Bitmap.get());
  Indexed.SetPixelFormat(TPixelFormat::pf8bit);
  EXPECT_EQ(Indexed.PixelFormat(), TPixelFormat::pf8bit);
  ASSERT_NE(Indexed.Palette(), nullptr);
  // The index of the top-left pixel, whose colour is RGB(0, 5, 3).
  const uint8_t Index = Indexed.RowAddress(0)[0];
  // A copy, not a reference, because the bitmap leaves its indexed format before the entry is
  // compared.
  const TPaletteEntry Entry = Indexed.Palette()->Entries[Index];
  EXPECT_EQ(Index, GetNearestPaletteIndex(Indexed.Palette(), RGB(0, 5, 3)));
  Indexed.SetPixelFormat(TPixelFormat::pf24bit);
  EXPECT_EQ(PixelAt(Indexed, 0, 0), static_cast<uint32_t>(Entry.peBlue | (Entry.peGreen << 8) | (Entry.peRed << 16)));

  // A chain on one bitmap: 16 bits, 15 bits, device and back to 24. The loss at 15 bits is what
  // the tolerance at the end allows for, as 5-bit steps are about 8 apart.
  Bitmap->SetPixelFormat(TPixelFormat::pf16bit);
  EXPECT_EQ(Bitmap->PixelFormat(), TPixelFormat::pf16bit);
  Bitmap->SetPixelFormat(TPixelFormat::pf15bit);
  EXPECT_EQ(Bitmap->PixelFormat(), TPixelFormat::pf15bit);
  Bitmap->SetPixelFormat(TPixelFormat::pfDevice);
  EXPECT_EQ(Bitmap->HandleType(), TBitmapHandleType::bmDDB);
  Bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  // 5 bits per channel: within 4 of the original.
  const uint32_t P = PixelAt(*Bitmap, 1, 1), Q = Position(1, 1);
  for (int Shift = 0; Shift < 24; Shift += 8)
    EXPECT_NEAR(static_cast<int>((P >> Shift) & 0xFF), static_cast<int>((Q >> Shift) & 0xFF), 4);
}

TEST(BitmapSize, EachSideSetAloneIsKeptUntilTheOtherMakesTheRaster) {
  TBitmap Bitmap;
  Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  // One side alone makes no raster, yet the height must be remembered, or the width set next would
  // have nothing to combine with.
  Bitmap.SetHeight(3);
  EXPECT_EQ(Bitmap.Height(), 3);
  EXPECT_TRUE(Bitmap.Empty());
  Bitmap.SetWidth(2);
  EXPECT_EQ(Bitmap.Width(), 2);
  EXPECT_EQ(Bitmap.Height(), 3);
  EXPECT_FALSE(Bitmap.Empty());
  EXPECT_EQ(Bitmap.PixelFormat(), TPixelFormat::pf24bit);
  // The last pixel of the new raster: fresh pixels start white.
  EXPECT_EQ(PixelAt(Bitmap, 1, 2), 0xFFFFFFu);
}

TEST(BitmapSize, GrowingKeepsTheTopLeftAndFillsWhiteOrTheBrush) {
  auto Bitmap = Loaded(2, 2, 24);
  Bitmap->SetSize(3, 3);
  EXPECT_EQ(PixelAt(*Bitmap, 1, 1), Position(1, 1));
  // No brush colour has been set so far, so the added area is white. The next resize fills with
  // the brush set in between.
  EXPECT_EQ(PixelAt(*Bitmap, 2, 2), 0xFFFFFFu);
  Bitmap->Canvas()->Brush().Color = RGB(10, 20, 30);
  Bitmap->SetWidth(4);
  EXPECT_EQ(Bitmap->Canvas()->Pixels(3, 0), RGB(10, 20, 30));
  EXPECT_EQ(Bitmap->Canvas()->Pixels(0, 0), static_cast<TColor>(RGB(0, 5, 3)));
  // Reading outside the 4 x 3 raster gives 0xFFFFFFFF instead of raising. White is 0x00FFFFFF, so
  // the two can be told apart.
  EXPECT_EQ(Bitmap->Canvas()->Pixels(4, 0), static_cast<TColor>(0xFFFFFFFF));
  EXPECT_EQ(Bitmap->Canvas()->Pixels(0, -1), static_cast<TColor>(0xFFFFFFFF));
}

TEST(BitmapTransparency, AutomaticColourIsTheBottomLeftPixel) {
  auto Bitmap = Loaded(3, 2, 24);
  EXPECT_EQ(Bitmap->TransparentMode(), TTransparentMode::tmAuto);
  // The bottom-left pixel is (0, 1): blue 0 x 40 + 3 = 3, green 1 x 30 + 5 = 35, red 0 + 1 = 1.
  EXPECT_EQ(Bitmap->TransparentColor(), 0x02000000 | RGB(1, 35, 3));
  // Setting a colour also switches the mode to fixed, so tmAuto has to be set again to get the
  // pixel's colour back.
  Bitmap->SetTransparentColor(clBtnFace);
  EXPECT_EQ(Bitmap->TransparentColor(), 0x02000000 | ColorToRGB(clBtnFace));
  Bitmap->SetTransparentMode(TTransparentMode::tmAuto);
  EXPECT_EQ(Bitmap->TransparentColor(), 0x02000000 | RGB(1, 35, 3));

  Bitmap->SetMonochrome(true);
  EXPECT_TRUE(Bitmap->Monochrome());
  // A monochrome bitmap answers white, although its bottom-left pixel was the dark RGB(1, 35, 3).
  EXPECT_EQ(Bitmap->TransparentColor(), 0x02FFFFFF);
}

TEST(BitmapNotification, ChangesReachOnChange) {
  auto Bitmap = Loaded(2, 2, 24);
  int Changes = 0;
  Bitmap->SetOnChange([&](TObject*) { ++Changes; });
  Bitmap->Canvas()->SetPixels(0, 0, RGB(1, 1, 1));
  Bitmap->SetTransparent(true);
  // Setting the value it already has is no change: one pixel write and one real switch make the 2
  // notifications.
  Bitmap->SetTransparent(true);
  EXPECT_EQ(Changes, 2);
  EXPECT_TRUE(Bitmap->Modified());
  EXPECT_EQ(PixelAt(*Bitmap, 0, 0), 0x010101u);
}

TEST(BitmapAssign, FromAnUnsupportedClassNamesBothClasses) {
  TBitmap Bitmap;
  TPicture Picture;
  // The message names the source's class first, then the target's.
  EXPECT_EQ(test::FailureOf([&] { Bitmap.Assign(&Picture); }),
            test::Failure("EConvertError", "TPicture を TBitmap に代入することはできません"));
}

TEST(BitmapFiles, SaveToAnUnwritableFolderRaisesTheCreateMessage) {
  test::TTempDir Dir;
  // A plain file stands where the path needs a folder, so creation fails whatever rights the test
  // runs with.
  test::WriteFileBytes(Dir.File("plain"), {0});
  auto Bitmap = Loaded(2, 2, 24);
  EXPECT_THROW(Bitmap->SaveToFile(Dir.File("plain") + "/x.bmp"), EFCreateError);
}

TEST(BitmapFiles, SaveAndLoadRoundTripsEveryFormat) {
  test::TTempDir Dir;
  for (TPixelFormat Format : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit,
                              TPixelFormat::pf15bit, TPixelFormat::pf16bit, TPixelFormat::pf24bit,
                              TPixelFormat::pf32bit}) {
    // A fresh 24-bit picture for each format, so losses at one depth do not carry into the next.
    // The width of 7 leaves the last byte of a 1-bit or 4-bit row partly used.
    auto Bitmap = Loaded(7, 5, 24);
    Bitmap->SetPixelFormat(Format);
    Bitmap->SaveToFile(Dir.File("x.bmp"));
    TBitmap Back;
    Back.LoadFromFile(Dir.File("x.bmp"));
    // The 15-bit and 16-bit formats both take 16 bits a pixel, so the file has to tell them apart
    // in some other way than by depth.
    EXPECT_EQ(Back.PixelFormat(), Format);
    for (int32_t Y = 0; Y < 5; ++Y)
      for (int32_t X = 0; X < 7; ++X)
        EXPECT_EQ(Back.Canvas()->Pixels(X, Y), Bitmap->Canvas()->Pixels(X, Y)) << PixelFormatName(Format);
  }
}

TEST(BitmapDrawing, PremultipliedPixelsBlendOverTheTarget) {
  TBitmap Target;
  Target.SetPixelFormat(TPixelFormat::pf24bit);
  Target.SetSize(2, 1);
  Target.Canvas()->Brush().Color = RGB(200, 200, 200);
  Target.Canvas()->FillRect({0, 0, 2, 1});

  TBitmap Source;
  Source.SetPixelFormat(TPixelFormat::pf32bit);
  // Set before loading, yet the pixels must be premultiplied by the time they are drawn:
  // transparent white left as 255 would brighten the gray.
  Source.SetAlphaFormat(TAlphaFormat::afDefined);
  LoadBmp(Source, BuildBmp(TrueColorLayout(2, 1, 32, [](int32_t X, int32_t) {
    return X == 0 ? 0x00FFFFFFu : 0x80FF0000u;  // transparent white; half red
  })));
  Target.Canvas()->Draw(0, 0, &Source);
  EXPECT_EQ(Target.Canvas()->Pixels(0, 0), RGB(200, 200, 200));
  // Red 255 at alpha 128 premultiplies to 128; the gray adds 200 x 127 / 255 = 99.6, rounded to
  // 100, in each channel.
  EXPECT_EQ(Target.Canvas()->Pixels(1, 0), RGB(128 + 100, 100, 100));
}

// Nearest-pixel stretching clipped to the target: a 2 x 2 picture drawn
// into (-2, -1)-(4, 3) of a 3 x 3 target covers target columns 0, 1, 2 with
// source columns 0, 1, 1 ((X + 2) x 2 div 6) and rows likewise
// ((Y + 1) x 2 div 4). A transparent bitmap leaves its key's pixels alone.
TEST(BitmapDrawing, StretchesByNearestPixelClippedToTheTarget) {
  // Columns: 2 x 2 div 6 = 0, 3 x 2 div 6 = 1, 4 x 2 div 6 = 1. Rows: 1 x 2 div 4 = 0, 2 x 2 div 4
  // = 1, 3 x 2 div 4 = 1.
  const int32_t SourceColumn[3] = {0, 1, 1}, SourceRow[3] = {0, 1, 1};
  const TColor Gray = RGB(200, 200, 200);
  for (const bool Keyed : {false, true}) {
    SCOPED_TRACE(Keyed);
    auto Source = Loaded(2, 2, 24);
    // Source pixel (1, 0) lands on target pixels (1, 0) and (2, 0), which stay gray in the keyed
    // run.
    const TColor Key = Source->Canvas()->Pixels(1, 0);
    if (Keyed) {
      Source->SetTransparentColor(Key);
      Source->SetTransparent(true);
    }
    TBitmap Target;
    Target.SetPixelFormat(TPixelFormat::pf24bit);
    Target.SetSize(3, 3);
    Target.Canvas()->Brush().Color = Gray;
    Target.Canvas()->FillRect({0, 0, 3, 3});
    Target.Canvas()->StretchDraw({-2, -1, 4, 3}, Source.get());
    for (int32_t Y = 0; Y < 3; ++Y)
      for (int32_t X = 0; X < 3; ++X) {
        const TColor Shown = Source->Canvas()->Pixels(SourceColumn[X], SourceRow[Y]);
        EXPECT_EQ(Target.Canvas()->Pixels(X, Y), Keyed && Shown == Key ? Gray : Shown) << X << "," << Y;
      }
  }
}

// Reloading a dormant bitmap is no change: no notification, and Modified
// reads as it did before.
TEST(BitmapStates, ADormantReloadLeavesModifiedAsItWas) {
  for (const bool Modified : {false, true}) {
    SCOPED_TRACE(Modified);
    auto Bitmap = Loaded(4, 3, 24);
    // Set before the handler is attached, so that only notifications from the reload are counted.
    Bitmap->SetModified(Modified);
    int Notifications = 0;
    Bitmap->SetOnChange([&](TObject*) { ++Notifications; });
    Bitmap->Dormant();
    // Reading a pixel is what brings the dormant raster back; its colour shows that the reload
    // kept the picture.
    EXPECT_EQ(Bitmap->Canvas()->Pixels(2, 1), static_cast<TColor>(RGB((2 + 1), 1 * 30 + 5, 2 * 40 + 3)));
    EXPECT_EQ(Bitmap->Modified(), Modified);
    EXPECT_EQ(Notifications, 0);
  }
}

// A device-dependent monochrome raster keeps 2-byte rows; saved as a BMP
// and turned device-independent again, its pixels stay where they were.
TEST(BitmapStates, AMonochromeDeviceRasterSavesAndConvertsWithItsPixels) {
  test::TBmpLayout Layout;
  Layout.Width = 9;
  Layout.Height = 3;
  Layout.BitCount = 1;
  Layout.Colors = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  // Nine 1-bit pixels need a second byte, of which only the top bit is used; two zero bytes then
  // pad each row to the 4 that BMP requires.
  Layout.Pixels = {0xA5, 0x80, 0, 0, 0x0F, 0x00, 0, 0, 0xFF, 0x80, 0, 0};
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(Layout));
  auto Colours = [](TBitmap& B) {
    std::vector<TColor> List;
    for (int32_t Y = 0; Y < 3; ++Y)
      for (int32_t X = 0; X < 9; ++X) List.push_back(B.Canvas()->Pixels(X, Y));
    return List;
  };
  const std::vector<TColor> Original = Colours(Bitmap);
  Bitmap.SetHandleType(TBitmapHandleType::bmDDB);
  // The stride drops from 4 to 2. Copying the raster as one block would misplace the pixels of
  // every row after the first, so rows must be copied one at a time.
  EXPECT_EQ(Bitmap.Handle()->Stride(), 2u);
  EXPECT_EQ(Colours(Bitmap), Original);

  TMemoryStream Saved;
  Bitmap.SaveToStream(Saved);
  // Saving leaves the position at the end, so loading needs it back at the start.
  Saved.SetPosition(0);
  TBitmap Reloaded;
  Reloaded.LoadFromStream(Saved);
  EXPECT_EQ(Colours(Reloaded), Original);

  Bitmap.SetHandleType(TBitmapHandleType::bmDIB);
  EXPECT_EQ(Bitmap.Handle()->Stride(), 4u);
  EXPECT_EQ(Colours(Bitmap), Original);
}

}  // namespace
// The one budget check of every reader: saturating, so that no size or
// number of budgets makes it wrap into a small number.
TEST(PixelBudget, SaturatesInsteadOfWrapping) {
  constexpr uint64_t kMax = UINT64_MAX;
  struct TCase {
    // A size fits when Width x Height is at most MaxPixels x Budgets; a MaxPixels of 0 lifts the
    // limit. With 100 and 4, 40 x 10 = 400 fits and 41 x 10 = 410 does not.
    uint64_t Width, Height, MaxPixels, Budgets;
    bool Within;
  } Cases[] = {
      {65535, 65535, 0, 1, true},                      // no limit
      {kMax, kMax, 0, 4, true},
      {10, 10, 100, 1, true},                          // on the budget
      {10, 11, 100, 1, false},
      {uint64_t{1} << 32, uint64_t{1} << 32, 100, 1, false},  // 2^64 does not wrap to 0
      {40, 10, 100, 4, true},
      {41, 10, 100, 4, false},
      {1000, 1, (uint64_t{1} << 62) + 1, 4, true},     // 4 x budget is 2^64 + 4, not 4
      {kMax, 1, kMax / 2, 4, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Width << " x " << C.Height << " in " << C.Budgets << " x " << C.MaxPixels);
    EXPECT_EQ(WithinPixelBudget(C.Width, C.Height, TReadOptions{C.MaxPixels}, C.Budgets), C.Within);
  }
  // Four times 2^62 + 1 is 2^64 + 4, which does not fit in 64 bits, so the result stays at the
  // largest value instead of becoming 4.
  EXPECT_EQ(PixelBudget(TReadOptions{(uint64_t{1} << 62) + 1}, 4), kMax);
  EXPECT_EQ(PixelBudget(TReadOptions{100}, 4), 400u);
}

}  // namespace henkan
