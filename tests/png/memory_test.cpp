// The pixel memory of the header: strides, row order, palettes, pixel
// access, resizing and the canvas over it.
#include <gtest/gtest.h>

#include <henkan/png/png_image.h>
#include "png/png_messages.h"

namespace henkan {
namespace {

// A row takes its pixels' bits in memory, rounded up to whole bytes and then to a multiple of
// four. Five pixels of 24 bits are 15 bytes and so 16; 33 pixels of one bit are 5 bytes and so 8.
// The bits in memory can differ from the file's: 16-bit gray is held in 8 bits, 16-bit RGB in 24,
// and 2-bit gray in 4.
TEST(PngMemory, StridesRoundRowsUpToFourBytes) {
  const struct {
    uint32_t ColorType, BitDepth;
    int32_t Width;
    int32_t BytesPerRow;
    unsigned BitsPerPixel;
  } Cases[] = {{2, 8, 1, 4, 24}, {2, 8, 5, 16, 24}, {0, 1, 9, 4, 1},  {0, 1, 33, 8, 1}, {3, 4, 9, 8, 4},
               {0, 16, 3, 4, 8}, {4, 8, 5, 8, 8},   {6, 16, 2, 8, 24}, {0, 2, 3, 4, 4}};
  for (const auto& C : Cases) {
    auto Image = TPngImage::CreateBlank(C.ColorType, C.BitDepth, C.Width, 2);
    const TChunkIHDR* H = Image->Header();
    EXPECT_EQ(H->BytesPerRow, C.BytesPerRow) << C.ColorType << "/" << C.BitDepth << " w" << C.Width;
    EXPECT_EQ(H->BitmapInfo.bmiHeader.biBitCount, C.BitsPerPixel);
    EXPECT_EQ(H->BitmapInfo.bmiHeader.biHeight, 2);  // bottom-up
    EXPECT_EQ(H->ImageAlpha != nullptr, C.ColorType == 4 || C.ColorType == 6);
    EXPECT_EQ(H->ExtraImageData != nullptr, C.BitDepth == 16);
    EXPECT_EQ(H->HasPalette, C.BitsPerPixel <= 8);
  }
}

TEST(PngMemory, TheTopRowIsTheLastInMemory) {
  auto Image = TPngImage::CreateBlank(2, 8, 2, 3);
  const TChunkIHDR* H = Image->Header();
  // With three rows, row Y starts (2 - Y) strides into the buffer, so row 0 lies two strides in
  // and row 2 at its start. Rows outside 0 to 2 give null instead of a pointer beyond the buffer.
  EXPECT_EQ(Image->ImageRow(0), H->ImageData.get() + 2 * H->BytesPerRow);
  EXPECT_EQ(Image->ImageRow(2), H->ImageData.get());
  EXPECT_EQ(Image->ImageRow(3), nullptr);
  EXPECT_EQ(Image->ImageRow(-1), nullptr);
  EXPECT_EQ(Image->AlphaRow(0), nullptr);

  auto Alpha = TPngImage::CreateBlank(6, 8, 5, 3);
  // Row 2 starts at 2 * 5 = 10 because alpha rows are exactly as long as the width; a stride
  // rounded to four bytes would give 16.
  EXPECT_EQ(Alpha->AlphaRow(2), Alpha->Header()->ImageAlpha.get() + 10);  // top-down, no gap
}

TEST(PngMemory, GrayPalettesAreRampsThroughTheGammaTable) {
  const struct {
    uint32_t BitDepth;
    std::vector<uint8_t> First;
    unsigned Count;
  } Cases[] = {{1, {0, 255}, 2}, {4, {0, 17, 34}, 16}, {8, {0, 1, 2}, 256}, {16, {0, 1, 2}, 256}};
  for (const auto& C : Cases) {
    auto Image = TPngImage::CreateBlank(0, C.BitDepth, 3, 1);
    const TChunkIHDR* H = Image->Header();
    EXPECT_EQ(H->BitmapInfo.bmiHeader.biClrUsed, C.Count);
    for (size_t I = 0; I < C.First.size(); ++I) {
      EXPECT_EQ(H->BitmapInfo.bmiColors[I].rgbRed, C.First[I]) << C.BitDepth << " entry " << I;
      EXPECT_EQ(H->BitmapInfo.bmiColors[I].rgbBlue, C.First[I]);
    }
    EXPECT_EQ(H->BitmapInfo.bmiColors[C.Count - 1].rgbGreen, 255);
  }
}

// CreateBlank turns a gray depth of 2 into 4, so the depth is set by hand and the memory prepared
// again. Four levels give steps of 255 / 3 = 85. The palette still has the 16 entries of a 4-bit
// bitmap; those from 4 on are zero, as are the elements Expected leaves out.
TEST(PngMemory, TwoBitGrayIsHeldInFourBitsWithAnExtendedRamp) {
  auto Image = TPngImage::CreateBlank(0, 8, 3, 1);
  TChunkIHDR* H = Image->Header();
  H->SetBitDepth(2);
  H->PrepareImageMemory();
  EXPECT_EQ(H->BitmapInfo.bmiHeader.biBitCount, 4);
  EXPECT_EQ(H->BitmapInfo.bmiHeader.biClrUsed, 16u);
  const uint8_t Expected[16] = {0, 85, 170, 255};
  for (int I = 0; I < 16; ++I) EXPECT_EQ(H->BitmapInfo.bmiColors[I].rgbRed, Expected[I]) << I;
}

// Set and Get differ where the form can't hold the colour: one bit turns 200 into white, and a
// gray form takes only the red byte, so 0x40, 0x99, 0x99 reads back as 0x40 three times.
TEST(PngMemory, PixelsRoundTripInEveryForm) {
  const struct {
    uint32_t ColorType, BitDepth;
    TColor Set, Get;
  } Cases[] = {
      {2, 8, RGB(0x56, 0x34, 0x12), RGB(0x56, 0x34, 0x12)},  {6, 16, RGB(1, 2, 3), RGB(1, 2, 3)},
      {0, 8, RGB(77, 77, 77), RGB(77, 77, 77)},              {0, 1, RGB(200, 200, 200), clWhite},
      {0, 4, RGB(34, 34, 34), RGB(34, 34, 34)},              {0, 16, RGB(9, 9, 9), RGB(9, 9, 9)},
      {4, 8, RGB(0x40, 0x99, 0x99), RGB(0x40, 0x40, 0x40)},  // the gray is the low byte
      {3, 8, RGB(255, 0, 0), RGB(255, 0, 0)},  // the halftone palette holds pure red
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.ColorType << "/" << C.BitDepth);
    auto Image = TPngImage::CreateBlank(C.ColorType, C.BitDepth, 9, 2);
    // Column 8 is the last of nine: at one bit it is the first bit of the second byte, at four
    // bits the high half of the fifth. Row 1 also brings the row order into play.
    Image->SetPixelColor(8, 1, C.Set);
    EXPECT_EQ(Image->GetPixelColor(8, 1), C.Get);
    EXPECT_EQ(Image->GetPixelColor(7, 1), Image->GetPixelColor(0, 0));  // neighbours untouched
    // The canvas reads the same memory.
    EXPECT_EQ(Image->Canvas()->Pixels(8, 1), C.Get);
  }
}

// A TColor has red in its lowest byte, but the row holds blue first. A copy that kept the order of
// the colour's bytes would put 0x56 in Row[0].
TEST(PngMemory, RgbBytesAreBlueGreenRed) {
  auto Image = TPngImage::CreateBlank(2, 8, 2, 2);
  Image->SetPixelColor(0, 0, RGB(0x56, 0x34, 0x12));
  const uint8_t* Row = Image->ImageRow(0);
  EXPECT_EQ(Row[0], 0x12);
  EXPECT_EQ(Row[1], 0x34);
  EXPECT_EQ(Row[2], 0x56);
}

// Pixel X is bit 7 - X % 8 of byte X / 8: pixel 8 gives 0x80 in byte 1, and pixel 1 gives 0x40 in
// byte 0. Setting black afterwards shows that a write clears the old bit and doesn't merely OR the
// new one in.
TEST(PngMemory, PackedPixelsStartAtTheMostSignificantBit) {
  auto Image = TPngImage::CreateBlank(0, 1, 9, 1);
  Image->SetPixelColor(8, 0, clWhite);
  EXPECT_EQ(Image->ImageRow(0)[0], 0);
  EXPECT_EQ(Image->ImageRow(0)[1], 0x80);
  Image->SetPixelColor(1, 0, clWhite);
  EXPECT_EQ(Image->ImageRow(0)[0], 0x40);
  Image->SetPixelColor(1, 0, clBlack);
  EXPECT_EQ(Image->ImageRow(0)[0], 0);
}

TEST(PngMemory, OutsideTheImageNothingIsReadOrWritten) {
  auto Image = TPngImage::CreateBlank(2, 8, 3, 2);
  Image->SetPixelColor(0, 0, clWhite);
  // These are one step past each of the four edges. Reads there give 0 and writes are dropped; the
  // scan afterwards covers the whole image, so a write that wrapped into the next row would show.
  for (auto [X, Y] : {std::pair{3, 0}, {-1, 0}, {0, 2}, {0, -1}}) {
    EXPECT_EQ(Image->GetPixelColor(X, Y), 0);
    Image->SetPixelColor(X, Y, RGB(1, 2, 3));
  }
  for (int32_t Y = 0; Y < 2; ++Y)
    for (int32_t X = 0; X < 3; ++X) EXPECT_EQ(Image->GetPixelColor(X, Y), X == 0 && Y == 0 ? clWhite : 0);
}

// One bit gives two entries, so index 1 is the last valid one and index 2 raises. ADD_FAILURE is
// reached only if the lookup returns.
TEST(PngMemory, PaletteLookupsStopAtTheChunksCount) {
  auto Image = TPngImage::CreateBlank(3, 1, 4, 1);
  const TChunkPLTE* Plte = Image->Chunks().Find<TChunkPLTE>();
  EXPECT_NO_THROW(Plte->EntryColor(1));
  try {
    Plte->EntryColor(2);
    ADD_FAILURE();
  } catch (const EPngError& E) {
    EXPECT_STREQ(E.what(), msg::kPngNoPaletteEntry);
  }
}

// The entries are red, green, blue and flags. In the byte 0x40 the top bit, pixel 0, is 0 and the
// next bit, pixel 1, is 1, so the two pixels show both entries. The canvas must give the new
// colours too, not those of the palette it started with.
TEST(PngMemory, ReplacingThePaletteRecoloursTheCanvas) {
  auto Image = TPngImage::CreateBlank(3, 1, 2, 1);
  const TPaletteEntry Entries[2] = {{10, 20, 30, 0}, {40, 50, 60, 0}};
  Image->SetPalette(CreatePalette(Entries));
  Image->ImageRow(0)[0] = 0x40;  // pixel 1 uses entry 1
  EXPECT_EQ(Image->GetPixelColor(1, 0), RGB(40, 50, 60));
  EXPECT_EQ(Image->Canvas()->Pixels(0, 0), RGB(10, 20, 30));
  EXPECT_EQ(Image->Canvas()->Pixels(1, 0), RGB(40, 50, 60));
  // RGB memory has no palette to replace.
  auto Rgb = TPngImage::CreateBlank(2, 8, 2, 1);
  Rgb->SetPalette(CreatePalette(Entries));
  EXPECT_EQ(Rgb->Palette(), nullptr);
}

// The size shrinks in one direction and grows in the other, so a single call tests both cutting
// and filling. Colour, alpha and extra bytes get different marks, which shows each buffer is moved
// by its own row layout.
TEST(PngMemory, ResizeKeepsTheOverlap) {
  auto Image = TPngImage::CreateBlank(6, 16, 4, 4);
  for (int32_t Y = 0; Y < 4; ++Y)
    for (int32_t X = 0; X < 4; ++X) {
      Image->SetPixelColor(X, Y, RGB(X + 1, Y + 1, 9));
      Image->AlphaRow(Y)[X] = static_cast<uint8_t>(10 * Y + X);
      Image->ExtraRow(Y)[3 * X] = static_cast<uint8_t>(100 + Y);
    }
  // Two pixels of 24 bits are 6 bytes, so the stride becomes 8. Rows 4 and 5 are new: their colour
  // and extra bytes are 0, but their alpha is 255, which makes them opaque.
  Image->Resize(2, 6);
  EXPECT_EQ(Image->Width(), 2);
  EXPECT_EQ(Image->Height(), 6);
  EXPECT_EQ(Image->Header()->BytesPerRow, 8);
  for (int32_t Y = 0; Y < 6; ++Y)
    for (int32_t X = 0; X < 2; ++X) {
      SCOPED_TRACE(testing::Message() << X << "," << Y);
      EXPECT_EQ(Image->GetPixelColor(X, Y), Y < 4 ? RGB(X + 1, Y + 1, 9) : 0);
      EXPECT_EQ(Image->AlphaRow(Y)[X], Y < 4 ? 10 * Y + X : 255);
      EXPECT_EQ(Image->ExtraRow(Y)[3 * X], Y < 4 ? 100 + Y : 0);
      EXPECT_EQ(Image->Canvas()->Pixels(X, Y), Image->GetPixelColor(X, Y));
    }
  // Column 2 held a colour before the cut to two columns; after widening it must read 0.
  Image->SetWidth(3);
  EXPECT_EQ(Image->Width(), 3);
  EXPECT_EQ(Image->GetPixelColor(2, 0), 0);
}

// Pixels 5 to 7 share a byte with the kept pixels 0 to 4, so copying whole bytes would carry them
// along. They must be cleared within the byte, or growing back to nine would show them white
// again.
TEST(PngMemory, PixelsCutOffByAResizeDoNotComeBack) {
  auto Image = TPngImage::CreateBlank(0, 1, 9, 1);
  for (int32_t X = 0; X < 9; ++X) Image->SetPixelColor(X, 0, clWhite);
  Image->Resize(5, 1);
  Image->Resize(9, 1);
  for (int32_t X = 0; X < 9; ++X) EXPECT_EQ(Image->GetPixelColor(X, 0), X < 5 ? clWhite : clBlack) << X;
}

// A size of zero or less in either direction raises, and the old size stays in force. An image
// without a header raises a different class, even though the size asked for is valid.
TEST(PngMemory, ResizeRejectsEmptySizesAndMissingHeaders) {
  auto Image = TPngImage::CreateBlank(2, 8, 4, 4);
  for (auto [CX, CY] : {std::pair{0, 4}, {4, 0}, {-3, 2}}) {
    EXPECT_THROW(Image->Resize(CX, CY), EPNGInvalidNewSize);
    EXPECT_EQ(Image->Width(), 4);
    EXPECT_EQ(Image->Height(), 4);
  }
  TPngImage Empty;
  EXPECT_THROW(Empty.Resize(2, 2), EPNGHeaderNotPresent);
}

// These are the file's sizes, not the memory's: rows round up to whole bytes only, and 16-bit
// samples count in full. Ten RGB pixels of 16 bits are 60 bytes with an offset of 6. The offset is
// the bytes of one pixel and at least 1, so one-bit pixels also give 1.
TEST(PngMemory, RowInfoGivesLineSizeAndPixelOffset) {
  const struct {
    uint32_t ColorType, BitDepth;
    uint32_t LineSize, Offset;
  } Cases[] = {{0, 1, 2, 1}, {0, 4, 5, 1}, {0, 16, 20, 2}, {2, 8, 30, 3}, {2, 16, 60, 6},
               {3, 1, 2, 1}, {4, 8, 20, 2}, {4, 16, 40, 4}, {6, 8, 40, 4}, {6, 16, 80, 8}};
  for (const auto& C : Cases) {
    auto Image = TPngImage::CreateBlank(C.ColorType, C.BitDepth, 10, 1);
    uint32_t LineSize = 0, Offset = 0;
    Image->GetRowInfo(LineSize, Offset);
    EXPECT_EQ(LineSize, C.LineSize) << C.ColorType << "/" << C.BitDepth;
    EXPECT_EQ(Offset, C.Offset) << C.ColorType << "/" << C.BitDepth;
  }
  // Both start at 1 so that the zeros must come from the call, which an image without a header
  // answers without raising.
  uint32_t LineSize = 1, Offset = 1;
  TPngImage().GetRowInfo(LineSize, Offset);
  EXPECT_EQ(LineSize + Offset, 0u);
  EXPECT_EQ(TPngImage::PackedRowBytes(10, 7, 8), 0u);
}

}  // namespace
}  // namespace henkan
