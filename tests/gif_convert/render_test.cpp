// Renderings of frames and of the whole image: indexed and dithered
// bitmaps, masks, the background behind transparent or smaller frames, the
// frame drawing operation.
#include <gtest/gtest.h>

#include <set>

#include "gif/reduction/color_lookup.h"
#include <henkan/gif/color_reduction.h>
#include "gif/reduction/ditherers.h"
#include <henkan/gif/gif_image.h>
#include "gif/model/gif_messages.h"
#include "tests/gif/gif_test_support.h"
#include "convert_support.h"
#include "tests/support/bmp_builder.h"

namespace henkan {
namespace {

// Four distinct colours, used as tables for pixels with the indices 0 to 3.
const std::vector<TColor> kColors = {RGB(10, 20, 30), RGB(200, 100, 50), RGB(0, 255, 0), RGB(90, 90, 250)};

// Index is a position in the colour table the frame uses; pixels with that index become the hidden
// ones.
TGIFGraphicControlExtension* MakeTransparent(TGIFFrame* Frame, int Index) {
  auto* GCE = TGIFExtension::Create<TGIFGraphicControlExtension>(Frame);
  GCE->SetTransparent(true);
  GCE->SetTransparentColorIndex(Index);
  return GCE;
}

// True for a transparent pixel. The leftmost pixel is the top bit of its byte: X = 10 is in byte
// 1, shifted right by 7 - 2 = 5.
bool MaskBit(HBITMAP Mask, int X, int Y) { return (Mask->Row(Y)[X >> 3] >> (7 - (X & 7))) & 1; }

TEST(ImageBitmap, NoFramesNoBitmap) {
  TGIFImage Image;
  EXPECT_EQ(Image.Bitmap(), nullptr);
}

TEST(ImageBitmap, AnOpaqueFullFrameIsCopiedWithItsColours) {
  for (bool Global : {false, true}) {
    SCOPED_TRACE(Global);
    TGIFImage Image;
    const std::vector<uint8_t> Pixels = {0, 1, 2, 3, 3, 1};
    test::AddFrame(Image, 3, 2, Pixels, kColors);
    if (Global) {
      // Moves the colours to the global table and leaves the frame's own map empty. The comparison
      // below goes through ActiveColorMap, which serves both passes.
      Image.OptimizeColorMap();
      ASSERT_EQ(Image.Images()->FrameAt(0)->ColorMap()->Count(), 0);
    }
    // Attached after the optimisation, so that the log holds the reports of the rendering.
    test::TProgressLog Log;
    Log.Attach(Image);
    TBitmap* Bitmap = Image.Bitmap();
    ASSERT_NE(Bitmap, nullptr);
    EXPECT_EQ(Bitmap->Width(), 3);
    EXPECT_EQ(Bitmap->Height(), 2);
    EXPECT_EQ(Bitmap->PixelFormat(), TPixelFormat::pf8bit);
    const TGIFFrame* Frame = Image.Images()->FrameAt(0);
    for (int Y = 0; Y < 2; ++Y)
      for (int X = 0; X < 3; ++X)
        EXPECT_EQ(Bitmap->Canvas()->Pixels(X, Y),
                  TGIFColorMap::RGB2Color(Frame->ActiveColorMap()->Data()[Frame->Data()[Y * 3 + X]]));
    // Three reports mean at least one between the start and the end.
    ASSERT_GE(Log.Reports.size(), 3u);
    EXPECT_EQ(Log.Reports.front().Stage, TProgressStage::psStarting);
    EXPECT_EQ(Log.Reports.back().Stage, TProgressStage::psEnding);
    EXPECT_EQ(Log.Reports.back().Percent, 100);
    EXPECT_EQ(Log.Reports.back().Msg, msg::kProgressRendering);

    // A second request answers the same object, so the rendering is kept and not made again.
    EXPECT_EQ(Image.Bitmap(), Bitmap);
    Image.Dormant();
    // The bitmap is asked for anew, as the old pointer may not be used after Dormant. Pixel (2, 1)
    // is the last of the six and has index 1.
    EXPECT_EQ(Image.Bitmap()->Canvas()->Pixels(2, 1), kColors[1]);
  }
}

TEST(ImageBitmap, TransparentPixelsShowTheBackgroundAndGetTheMask) {
  TGIFImage Image;
  TGIFFrame* Frame = test::AddFrame(Image, 3, 2, {0, 1, 2, 1, 1, 3}, kColors);
  MakeTransparent(Frame, 1);
  // A colour outside kColors, so that a background pixel cannot be mistaken for a painted one.
  Image.SetDrawBackgroundColor(RGB(9, 8, 7));
  TBitmap* Bitmap = Image.Bitmap();
  ASSERT_NE(Bitmap, nullptr);
  HBITMAP Mask = Frame->Mask();
  ASSERT_NE(Mask, nullptr);
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 3; ++X) {
      const uint8_t Index = Frame->Data()[Y * 3 + X];
      EXPECT_EQ(MaskBit(Mask, X, Y), Index == 1) << X << "," << Y;
      EXPECT_EQ(Bitmap->Canvas()->Pixels(X, Y), Index == 1 ? RGB(9, 8, 7) : kColors[Index]) << X << "," << Y;
    }
}

// The mask is a platform monochrome bitmap: rows of ((Width + 15) div 16)
// x 2 bytes, bits most significant first, both for the plain and the
// dithered rendering.
TEST(FrameRendering, MaskRowsAreWordAligned) {
  for (const bool Dithered : {false, true}) {
    // The expected row sizes are 2, 2, 2, 4 and 6 bytes. Width 1 would take 1 byte if rows were
    // byte aligned, and width 40 would take 8 if they were aligned to four bytes, so the list
    // tells these layouts apart.
    for (const int W : {1, 9, 16, 17, 40}) {
      SCOPED_TRACE(testing::Message() << (Dithered ? "dithered, " : "plain, ") << "width " << W);
      TGIFImage Image;
      if (Dithered) Image.SetDithering(TGIFDithering::gdEnabled);
      std::vector<uint8_t> Pixels(static_cast<size_t>(W) * 3);
      for (size_t I = 0; I < Pixels.size(); ++I) Pixels[I] = static_cast<uint8_t>(I % 3 == 0);
      TGIFFrame* Frame = test::AddFrame(Image, W, 3, Pixels, kColors);
      MakeTransparent(Frame, 1);
      // The rendering is requested first and the mask is read from the same frame afterwards.
      ASSERT_NE(Frame->Bitmap(), nullptr);
      const HBITMAP Mask = Frame->Mask();
      ASSERT_NE(Mask, nullptr);
      const size_t RowBytes = static_cast<size_t>((W + 15) / 16 * 2);
      EXPECT_EQ(Mask->Stride(), RowBytes);
      EXPECT_EQ(Mask->Description().dsBm.bmWidthBytes, static_cast<int32_t>(RowBytes));
      EXPECT_EQ(Mask->BitCount(), 1u);
      for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < W; ++X) EXPECT_EQ(MaskBit(Mask, X, Y), Pixels[static_cast<size_t>(Y * W + X)] == 1);
    }
  }
}

TEST(ImageBitmap, ASmallerFrameIsDrawnAtItsPlace) {
  for (bool Transparent : {false, true}) {
    SCOPED_TRACE(Transparent);
    TGIFImage Image;
    TGIFFrame* Frame = TGIFFrame::Create(&Image);
    Frame->ColorMap()->ImportColorMap(nullptr, 0);
    for (TColor C : kColors) Frame->ColorMap()->Add(C);
    // The bounds come before the copy, because Data must have room for the 2 x 2 pixels written
    // next.
    Frame->SetBounds(2, 1, 2, 2);
    const uint8_t Pixels[] = {0, 1, 2, 3};
    std::copy(std::begin(Pixels), std::end(Pixels), Frame->Data());
    // The screen is made larger than the frame, which covers columns 2 and 3 of rows 1 and 2.
    Image.SetWidth(5);
    Image.SetHeight(4);
    if (Transparent) MakeTransparent(Frame, 2);
    Image.SetDrawBackgroundColor(RGB(1, 2, 3));
    TBitmap* Bitmap = Image.Bitmap();
    ASSERT_EQ(Bitmap->Width(), 5);
    ASSERT_EQ(Bitmap->Height(), 4);
    for (int Y = 0; Y < 4; ++Y)
      for (int X = 0; X < 5; ++X) {
        const bool Inside = X >= 2 && X < 4 && Y >= 1 && Y < 3;
        const TColor Got = Bitmap->Canvas()->Pixels(X, Y);
        // The frame's index is found by taking off its offset: (3, 1) is pixel 1. In the
        // transparent pass index 2 stands at (2, 2), which must show the background like the area
        // around the frame.
        if (Inside && !(Transparent && Pixels[(Y - 1) * 2 + X - 2] == 2)) {
          EXPECT_EQ(Got, kColors[Pixels[(Y - 1) * 2 + X - 2]]) << X << "," << Y;
        } else if (Transparent) {
          EXPECT_EQ(Got, RGB(1, 2, 3)) << X << "," << Y;
        } else {
          // Not filled: whatever a new bitmap holds, but not the
          // background colour painted on purpose.
          EXPECT_NE(Got, RGB(1, 2, 3)) << X << "," << Y;
        }
      }
  }
}

TEST(ImageBitmap, EffectiveBackgroundColor) {
  TGIFImage Image;
  // No global map: the window colour.
  EXPECT_EQ(Image.EffectiveBackgroundColor(), ColorToRGB(clWindow));
  test::AddFrame(Image, 2, 1, {0, 1}, kColors);
  Image.OptimizeColorMap();
  // The next call selects entry 1, so the global table needs at least two colours.
  ASSERT_GT(Image.GlobalColorMap()->Count(), 1);
  Image.SetBackgroundColorIndex(1);
  EXPECT_EQ(Image.EffectiveBackgroundColor(), Image.GlobalColorMap()->ColorAt(1));
  // An explicit drawing colour takes precedence over the background index set above.
  Image.SetDrawBackgroundColor(RGB(130, 20, 240));
  EXPECT_EQ(Image.EffectiveBackgroundColor(), RGB(130, 20, 240));
  // The channels become (130 + 3) / 51 = 2, (20 + 3) / 51 = 0 and (240 + 3) / 51 = 4, times 51.
  // The division rounds down, so 240 goes to 204 and not to the nearer 255.
  Image.SetDithering(TGIFDithering::gdEnabled);
  // Dithering: the colour-cube colour, levels (v + 3) div 51.
  EXPECT_EQ(Image.EffectiveBackgroundColor(), RGB(102, 0, 204));
}

// ---------------------------------------------------------------------------

TEST(FrameRendering, DitheredRenderingsUseTheColourCube) {
  constexpr int W = 37, H = 23;
  const std::vector<TColor> Colors = {RGB(100, 125, 175), RGB(250, 10, 60), RGB(30, 200, 90), RGB(128, 128, 128)};
  std::vector<uint8_t> Pixels(W * H);
  // Runs of seven pixels move along from row to row, as 37 is no multiple of 7. Different colours
  // thus meet in both directions, where the diffused error crosses from one to the other.
  for (int I = 0; I < W * H; ++I) Pixels[I] = static_cast<uint8_t>((I / 7 + I / W) % 4);
  TGIFImage Image;
  Image.SetDithering(TGIFDithering::gdEnabled);
  TGIFFrame* Frame = test::AddFrame(Image, W, H, Pixels, Colors);
  TBitmap* Bitmap = Frame->Bitmap();
  ASSERT_NE(Bitmap, nullptr);
  EXPECT_EQ(Bitmap->PixelFormat(), TPixelFormat::pf8bit);
  // The cube has six levels per channel, 6 * 6 * 6 = 216 entries.
  EXPECT_GE(PaletteEntryCount(Frame->Palette()), 216u);

  // The same picture in 24 bits through the cube lookup and the
  // Floyd-Steinberg ditherer's own row walk.
  TNetscapeColorLookup Cube{HPALETTE{}};
  // The ditherer holds a pointer to Cube, which is declared first and so outlives it.
  TFloydSteinbergDitherer Reference(W, &Cube);
  Reference.Reset();
  std::vector<uint8_t> Source(3 * W), Expected(W);
  std::set<TColor> Mixed;
  for (int Y = 0; Y < H; ++Y) {
    for (int X = 0; X < W; ++X) {
      const TColor C = Colors[Pixels[Y * W + X]];
      // The ditherer's input is 24-bit rows in bitmap order, blue first.
      Source[3 * X] = GetBValue(C);
      Source[3 * X + 1] = GetGValue(C);
      Source[3 * X + 2] = GetRValue(C);
    }
    // Error passes from one row to the next, so the rows must go in from the top, with one
    // NextLine after each.
    Reference.DitherRow(Source.data(), Expected.data());
    Reference.NextLine();
    for (int X = 0; X < W; ++X) {
      ASSERT_EQ(Bitmap->RowAddress(Y)[X], Expected[X]) << X << "," << Y;
      const TColor Shown = Bitmap->Canvas()->Pixels(X, Y);
      // The index is 36 * red + 6 * green + blue in levels of 51: index 86 is 2, 2, 2 and shows
      // RGB(102, 102, 102).
      EXPECT_EQ(Shown, RGB(Expected[X] / 36 * 51, Expected[X] / 6 % 6 * 51, Expected[X] % 6 * 51));
      Mixed.insert(Shown);
    }
  }
  // Without diffusion four source colours could give at most four shown ones.
  EXPECT_GT(Mixed.size(), 8u);

  // A pure cube colour needs no dithering at all.
  TGIFImage Flat;
  Flat.SetDithering(TGIFDithering::gdEnabled);
  TGIFFrame* Plain = test::AddFrame(Flat, 5, 5, std::vector<uint8_t>(25, 0), {RGB(51, 102, 153)});
  std::set<TColor> Seen;
  for (int Y = 0; Y < 5; ++Y)
    for (int X = 0; X < 5; ++X) Seen.insert(Plain->Bitmap()->Canvas()->Pixels(X, Y));
  EXPECT_EQ(Seen, std::set<TColor>{RGB(51, 102, 153)});
}

TEST(FrameRendering, DitheredTransparentPixelsTakeTheFillAndPassNoError) {
  constexpr int W = 9, H = 6;
  std::vector<uint8_t> Pixels(W * H, 0);
  // Every fourth pixel is hidden. As the width is 9, the hidden columns shift from row to row: 0,
  // 4, 8 and then 3, 7.
  for (int I = 0; I < W * H; I += 4) Pixels[I] = 1;
  // The same frame twice, its transparent colour once black, once white: a
  // transparent pixel that took part in the diffusion would change the
  // neighbours' indices.
  std::vector<uint8_t> Rendered[2];
  for (int Pass = 0; Pass < 2; ++Pass) {
    TGIFImage Image;
    Image.SetDithering(TGIFDithering::gdEnabled);
    const TColor Key = Pass == 0 ? RGB(0, 0, 0) : RGB(255, 255, 255);
    TGIFFrame* Frame = test::AddFrame(Image, W, H, Pixels, {RGB(120, 60, 200), Key});
    MakeTransparent(Frame, 1);
    TBitmap* Bitmap = Frame->Bitmap();
    ASSERT_NE(Frame->Mask(), nullptr);
    // The fill is the cube index of the transparent colour plus one: black gives 0 + 1 = 1, white
    // gives 180 + 30 + 5 + 1 = 216.
    const uint8_t Fill = Pass == 0 ? 1 : static_cast<uint8_t>((180 + 30 + 5 + 1) % 256);
    for (int Y = 0; Y < H; ++Y) {
      const uint8_t* Row = Bitmap->RowAddress(Y);
      for (int X = 0; X < W; ++X) {
        const bool Hidden = Pixels[Y * W + X] == 1;
        EXPECT_EQ(MaskBit(Frame->Mask(), X, Y), Hidden);
        if (Hidden) {
          EXPECT_EQ(Row[X], Fill) << X << "," << Y;
        } else {
          // The visible pixels are gathered in the same order in both passes, so the two lists can
          // be compared directly.
          Rendered[Pass].push_back(Row[X]);
        }
      }
    }
  }
  EXPECT_EQ(Rendered[0], Rendered[1]);
}

TEST(FrameRendering, ALargeFrameRendersAtEightBits) {
  // Beyond the large-bitmap threshold the empty result starts at 1 bit.
  constexpr int W = 1000, H = 501;
  std::vector<uint8_t> Pixels(static_cast<size_t>(W) * H);
  for (size_t I = 0; I < Pixels.size(); ++I) Pixels[I] = static_cast<uint8_t>(I % 3);
  TGIFImage Image;
  TGIFFrame* Frame = test::AddFrame(Image, W, H, Pixels, {kColors[0], kColors[1], kColors[2]});
  TBitmap* Bitmap = Frame->Bitmap();
  ASSERT_NE(Bitmap, nullptr);
  EXPECT_EQ(Bitmap->PixelFormat(), TPixelFormat::pf8bit);
  // These rows begin with the indices 0, 1 and 2, since 250000 % 3 = 1 and 500000 % 3 = 2, so a
  // mixed-up row would show. Column 999 checks the end of the row.
  for (int Y : {0, 250, 500})
    for (int X : {0, 1, 2, 999}) EXPECT_EQ(Bitmap->RowAddress(Y)[X], Pixels[static_cast<size_t>(Y) * W + X]);
}

TEST(FrameDrawing, DrawsClippedAndLeavesTransparentPixels) {
  TGIFImage Image;
  TGIFFrame* Frame = test::AddFrame(Image, 3, 3, {0, 1, 2, 3, 0, 1, 2, 3, 0}, kColors);
  MakeTransparent(Frame, 0);
  auto Target = test::TrueColorBitmap(4, 4, [](int, int) { return 0x777777u; });
  // The offset pushes the frame's first row above the target and its last column past the right
  // edge.
  Frame->Draw(*Target->Canvas(), 2, -1, true);
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 4; ++X) {
      // Target (2, 0) is frame pixel (0, 1) with index 3, so 0x5A5AFA is expected. FY is at least
      // 1 here and needs no lower check.
      const int FX = X - 2, FY = Y + 1;
      const bool Covered = FX >= 0 && FX < 3 && FY < 3;
      const uint8_t Index = Covered ? Frame->Data()[FY * 3 + FX] : 0;
      const uint32_t Want = Covered && Index != 0 ? static_cast<uint32_t>((GetRValue(kColors[Index]) << 16) |
                                                                          (GetGValue(kColors[Index]) << 8) |
                                                                          GetBValue(kColors[Index]))
                                                  : 0x777777u;
      EXPECT_EQ(test::PixelAt(*Target, X, Y), Want) << X << "," << Y;
    }
  // Without transparency every covered pixel is painted.
  Frame->Draw(*Target->Canvas(), 0, 0, false);
  // The pixel has index 0, which the first drawing left out; now its colour RGB(10, 20, 30)
  // appears.
  EXPECT_EQ(test::PixelAt(*Target, 0, 0), 0x0A141Eu);
}

}  // namespace
}  // namespace henkan
