// Transparency: the tRNS chunk by colour type, the image's modes, alpha
// planes added and removed.
#include <gtest/gtest.h>

#include <henkan/png/png_image.h>
#include "png/png_messages.h"
#include "png_test_support.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the part of the tRNS chunk that is in use: DataSize() bytes from the start of
// PaletteValues. An image without the chunk gives an empty vector, which no expected value below
// equals.
Bytes TrnsData(const TPngImage& Image) {
  const TChunktRNS* Trns = Image.Chunks().Find<TChunktRNS>();
  if (Trns == nullptr) return {};
  return Bytes(Trns->PaletteValues.begin(), Trns->PaletteValues.begin() + Trns->DataSize());
}

TEST(PngTransparency, SettingTheColourMakesAnRgbImageTransparent) {
  auto Image = TPngImage::CreateBlank(2, 8, 3, 3);
  EXPECT_FALSE(Image->Transparent());
  Image->SetTransparent(true);
  EXPECT_FALSE(Image->Transparent());  // no chunk yet
  // Two colours in a row: the second call has to overwrite the chunk the first one made. The name
  // count further down would be 2 if it added another.
  Image->SetTransparentColor(RGB(1, 2, 3));
  Image->SetTransparentColor(RGB(10, 20, 30));
  EXPECT_TRUE(Image->Transparent());
  EXPECT_EQ(Image->TransparencyMode(), TPNGTransparencyMode::ptmBit);
  EXPECT_FALSE(Image->SupportsPartialTransparency());
  // Each 8-bit sample is held as a 16-bit value, high byte first, in the order red, green, blue:
  // 10 becomes 0, 10.
  EXPECT_EQ(TrnsData(*Image), (Bytes{0, 10, 0, 20, 0, 30}));
  EXPECT_EQ(Image->TransparentColor(), RGB(10, 20, 30));
  int Count = 0;
  for (uint32_t I = 0; I < Image->Chunks().Count(); ++I) Count += Image->Chunks().Item(I)->Name() == "tRNS";
  EXPECT_EQ(Count, 1);
  // A system colour is resolved when the key is stored, so it reads back as plain RGB and not as
  // clBtnFace.
  Image->SetTransparentColor(clBtnFace);
  EXPECT_EQ(Image->TransparentColor(), ColorToRGB(clBtnFace));
}

TEST(PngTransparency, KeysFollowTheWrittenSamples) {
  // Data is the chunk's expected content at the scale of the image's own samples. At 4 bits a gray
  // level is worth 17, so gray 34 is sample 2; at 1 bit white is sample 1.
  const struct {
    uint32_t ColorType, BitDepth;
    TColor Key;
    Bytes Data;
  } Cases[] = {
      {0, 8, RGB(77, 77, 77), {0, 77}},
      {0, 16, RGB(77, 77, 77), {77, 0}},          // samples are v × 256
      {2, 16, RGB(1, 2, 3), {1, 0, 2, 0, 3, 0}},
      {0, 1, clWhite, {0, 1}},                     // the index of the gray level
      {0, 4, RGB(34, 34, 34), {0, 2}},
  };
  test::TTempDir Dir;
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.ColorType << "/" << C.BitDepth);
    auto Image = TPngImage::CreateBlank(C.ColorType, C.BitDepth, 4, 2);
    // The last pixel of the 4 x 2 image gets the key's colour, so the file holds one pixel that
    // must match the chunk.
    Image->SetPixelColor(3, 1, C.Key);
    Image->SetTransparentColor(C.Key);
    EXPECT_EQ(TrnsData(*Image), C.Data);
    EXPECT_EQ(Image->TransparentColor(), C.Key);
    // libpng sees the key equal to the pixel's samples.
    const Bytes File = test::SaveToBytes(*Image);
    const readback::TPngSamples Png = readback::ReadPngSamples(File);
    ASSERT_TRUE(Png.Problem.empty()) << Png.Problem;
    EXPECT_TRUE(Png.Warnings.empty());
    EXPECT_EQ(Png.Trns, C.Data);
    // The chunk's first two bytes as one number, high byte first: {77, 0} gives 19712, a 16-bit
    // gray sample. For RGB this compares the red sample alone.
    const uint32_t Key = (uint32_t{C.Data[0]} << 8) | C.Data[1];
    EXPECT_EQ(Png.Sample(3, 1, 0), Key);
    test::WriteFileBytes(Dir.File("key.png"), File);
    EXPECT_TRUE(test::PngcheckAccepts(Dir.File("key.png")));
  }
}

// Drawn onto a gray bitmap: a palette entry's alpha byte (here at the low
// nibble of a 4-bit row) hides the pixels stretched from it, and an alpha
// plane's 128 blends each channel as (S x 128 + 200 x 127 + 127) div 255.
TEST(PngTransparency, DrawingBlendsByThePalettesAlphaAndTheAlphaPlane) {
  const TColor Gray = RGB(200, 200, 200);
  const auto GrayTarget = [&](int32_t Width, int32_t Height) {
    auto Target = std::make_unique<TBitmap>();
    Target->SetPixelFormat(TPixelFormat::pf24bit);
    Target->SetSize(Width, Height);
    Target->Canvas()->Brush().Color = Gray;
    Target->Canvas()->FillRect({0, 0, Width, Height});
    return Target;
  };
  auto Palette = TPngImage::CreateBlank(3, 4, 2, 1);
  const TRGBQuad* Colors = Palette->Header()->BitmapInfo.bmiColors.data();
  const TColor Hidden = RGB(Colors[5].rgbRed, Colors[5].rgbGreen, Colors[5].rgbBlue);
  // Pixel 1 of a 4-bit row sits in the low nibble. Pixel 0 keeps entry 0 and stays opaque, so one
  // draw shows both cases.
  Palette->SetPixelColor(1, 0, Hidden);
  Palette->SetTransparentColor(Hidden);
  ASSERT_EQ(TrnsData(*Palette), (Bytes{255, 255, 255, 255, 255, 0}));
  // The draw rectangle is 4 wide from -1 and the source 2 wide, so target column X reads (X + 1) x
  // 2 div 4. Column -1 is clipped away, and both target rows come from the single source row.
  auto Target = GrayTarget(3, 2);
  // Target columns 0, 1, 2 take source columns 0, 1, 1.
  Target->Canvas()->StretchDraw({-1, 0, 3, 2}, Palette.get());
  const TColor Entry0 = RGB(Colors[0].rgbRed, Colors[0].rgbGreen, Colors[0].rgbBlue);
  for (int32_t Y = 0; Y < 2; ++Y) {
    EXPECT_EQ(Target->Canvas()->Pixels(0, Y), Entry0);
    EXPECT_EQ(Target->Canvas()->Pixels(1, Y), Gray);
    EXPECT_EQ(Target->Canvas()->Pixels(2, Y), Gray);
  }

  auto Alpha = TPngImage::CreateBlank(6, 8, 1, 1);
  Alpha->SetPixelColor(0, 0, RGB(100, 0, 250));
  Alpha->AlphaRow(0)[0] = 128;
  Target = GrayTarget(1, 1);
  Target->Canvas()->Draw(0, 0, Alpha.get());
  // Red is (12800 + 25400 + 127) div 255 = 150, green (0 + 25400 + 127) div 255 = 100, blue (32000
  // + 25400 + 127) div 255 = 225.
  EXPECT_EQ(Target->Canvas()->Pixels(0, 0), RGB(150, 100, 225));
}

TEST(PngTransparency, APaletteEntryBecomesTransparent) {
  auto Image = TPngImage::CreateBlank(3, 8, 2, 2);
  const TRGBQuad Entry5 = Image->Header()->BitmapInfo.bmiColors[5];
  const TColor Colour = RGB(Entry5.rgbRed, Entry5.rgbGreen, Entry5.rgbBlue);
  // The halftone palette keeps its colours apart, so entry 5 is found first.
  Image->SetTransparentColor(Colour);
  // The chunk stops at the marked entry: five opaque bytes, then 0 for entry 5. PNG treats palette
  // entries past the chunk's end as opaque, so the other 250 need no byte.
  EXPECT_EQ(TrnsData(*Image), (Bytes{255, 255, 255, 255, 255, 0}));
  EXPECT_EQ(Image->TransparentColor(), Colour);
  // One fully transparent entry among opaque ones still counts as on-or-off transparency, not
  // partial.
  EXPECT_EQ(Image->TransparencyMode(), TPNGTransparencyMode::ptmBit);
}

// The key names entry 5 of a palette that was cut to 4 entries: the palette
// lookup's own failure, not some colour.
TEST(PngTransparency, AKeyBeyondThePaletteRaisesTheLookupFailure) {
  auto Image = TPngImage::CreateBlank(3, 8, 2, 2);
  const TRGBQuad Entry5 = Image->Header()->BitmapInfo.bmiColors[5];
  Image->SetTransparentColor(RGB(Entry5.rgbRed, Entry5.rgbGreen, Entry5.rgbBlue));
  // Cut after the key is set, so the chunk still marks entry 5 while the palette ends at entry 3.
  Image->Chunks().Find<TChunkPLTE>()->SetCount(4);
  try {
    (void)Image->TransparentColor();
    ADD_FAILURE() << "no failure";
  } catch (const EPngError& E) {
    EXPECT_STREQ(E.what(), msg::kPngNoPaletteEntry);
  }
}

// A colour the palette lacks must not make some other entry transparent.
TEST(PngTransparency, AColourMissingFromThePaletteMarksNothing) {
  auto Image = TPngImage::CreateBlank(3, 1, 2, 2);
  // Only black and white, so the green asked for below has no exact match. Taking the nearest
  // entry instead would make one of the two transparent.
  const TPaletteEntry Entries[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  Image->SetPalette(CreatePalette(Entries));
  Image->SetTransparentColor(RGB(10, 200, 30));
  // The chunk is made all the same, with both entries opaque.
  EXPECT_EQ(TrnsData(*Image), (Bytes{255, 255}));
  // With no entry marked the answer is 0. Black has the same value, so 0 alone does not tell a
  // caller that black is transparent.
  EXPECT_EQ(Image->TransparentColor(), 0);
  test::TTempDir Dir;
  test::WriteFileBytes(Dir.File("p.png"), test::SaveToBytes(*Image));
  EXPECT_TRUE(test::PngcheckAccepts(Dir.File("p.png")));
}

TEST(PngTransparency, AlphaImagesRefuseAKeyAndEmptyImagesIgnoreIt) {
  for (uint32_t Type : {4u, 6u}) {
    auto Image = TPngImage::CreateBlank(Type, 8, 2, 2);
    // Taken before the refused call, to show that the exception leaves no half-added chunk behind.
    const uint32_t Count = Image->Chunks().Count();
    try {
      Image->SetTransparentColor(clWhite);
      ADD_FAILURE();
    } catch (const EPNGCannotChangeTransparent& E) {
      EXPECT_STREQ(E.what(), msg::kPngCannotChangeTransparent);
    }
    EXPECT_EQ(Image->Chunks().Count(), Count);
    EXPECT_EQ(Image->TransparencyMode(), TPNGTransparencyMode::ptmPartial);
    EXPECT_TRUE(Image->SupportsPartialTransparency());
  }
  TPngImage Empty;
  // Without a header the key is silently ignored, whereas adding or removing alpha raises.
  EXPECT_NO_THROW(Empty.SetTransparentColor(clWhite));
  EXPECT_TRUE(Empty.Empty());
  EXPECT_THROW(Empty.CreateAlpha(), EPNGHeaderNotPresent);
  EXPECT_THROW(Empty.RemoveTransparency(), EPNGHeaderNotPresent);
}

TEST(PngTransparency, AlphaComesAndGoes) {
  for (auto [Plain, WithAlpha] : {std::pair{2u, 6u}, {0u, 4u}}) {
    auto Image = TPngImage::CreateBlank(Plain, 8, 3, 2);
    // A key is set first so that CreateAlpha has a tRNS chunk to get rid of.
    Image->SetTransparentColor(clBlack);
    Image->CreateAlpha();
    EXPECT_EQ(Image->Header()->ColorType(), WithAlpha);
    EXPECT_EQ(Image->TransparencyMode(), TPNGTransparencyMode::ptmPartial);
    ASSERT_NE(Image->AlphaRow(1), nullptr);
    // A new alpha plane starts opaque; this is the last pixel of the last row.
    EXPECT_EQ(Image->AlphaRow(1)[2], 255);
    // PNG allows no tRNS beside an alpha channel.
    EXPECT_EQ(Image->Chunks().Find<TChunktRNS>(), nullptr);
    test::TTempDir Dir;
    test::WriteFileBytes(Dir.File("a.png"), test::SaveToBytes(*Image));
    EXPECT_TRUE(test::PngcheckAccepts(Dir.File("a.png")));

    Image->RemoveTransparency();
    EXPECT_EQ(Image->Header()->ColorType(), Plain);
    EXPECT_EQ(Image->Header()->ImageAlpha, nullptr);
    // The key set before CreateAlpha does not come back with the old colour type.
    EXPECT_EQ(Image->TransparencyMode(), TPNGTransparencyMode::ptmNone);
  }
  // PNG allows gray with alpha at 8 and 16 bits only, so a 4-bit image is refused and must keep
  // its colour type.
  auto Packed = TPngImage::CreateBlank(0, 4, 3, 2);
  EXPECT_THROW(Packed->CreateAlpha(), EPNGInvalidSpec);
  EXPECT_EQ(Packed->Header()->ColorType(), 0);
}

TEST(PngTransparency, PalettesGetOneAlphaPerEntry) {
  auto Image = TPngImage::CreateBlank(3, 4, 3, 2);
  Image->CreateAlpha();
  // Parentheses matter here: sixteen bytes of 255, one for each entry of a 4-bit palette. Braces
  // would make the two bytes 16 and 255.
  EXPECT_EQ(TrnsData(*Image), Bytes(16, 255));
  // The mode is partial although every entry is still opaque, unlike the chunk ending in a single
  // 0 that a key makes.
  EXPECT_EQ(Image->TransparencyMode(), TPNGTransparencyMode::ptmPartial);
  Image->RemoveTransparency();
  EXPECT_EQ(Image->Chunks().Find<TChunktRNS>(), nullptr);
  EXPECT_FALSE(Image->Transparent());
}

// Removing transparency removes the key of gray and RGB images too.
TEST(PngTransparency, RemoveTransparencyDropsEveryKey) {
  for (uint32_t Type : {0u, 2u, 3u}) {
    auto Image = TPngImage::CreateBlank(Type, 8, 2, 2);
    Image->SetTransparentColor(clBlack);
    // Stops the test if no key was set, since the checks after the removal would then pass without
    // proving anything.
    ASSERT_TRUE(Image->Transparent());
    Image->RemoveTransparency();
    EXPECT_EQ(Image->Chunks().Find<TChunktRNS>(), nullptr) << Type;
    EXPECT_FALSE(Image->Transparent());
  }
}

}  // namespace
}  // namespace henkan
