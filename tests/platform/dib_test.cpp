#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/dib.h"

namespace henkan {
namespace {

TBitmapInfoHeader Header(int32_t Width, int32_t Height, uint16_t Bits, uint32_t Compression = BI_RGB) {
  TBitmapInfoHeader H;
  H.biSize = 40;
  H.biWidth = Width;
  H.biHeight = Height;
  H.biPlanes = 1;
  H.biBitCount = Bits;
  H.biCompression = Compression;
  return H;
}

TEST(DIBSection, RefusesSizesItCannotHoldWithoutAllocating) {
  EXPECT_EQ(CreateDIBSection(Header(0, 1, 24), nullptr, {}), nullptr);
  EXPECT_EQ(CreateDIBSection(Header(1, 0, 24), nullptr, {}), nullptr);
  EXPECT_EQ(CreateDIBSection(Header(100000, 100000, 32), nullptr, {}), nullptr);
  EXPECT_EQ(CreateDIBSection(Header(INT32_MAX, INT32_MAX, 32), nullptr, {}), nullptr);
  EXPECT_EQ(CreateDIBSection(Header(4, 4, 2), nullptr, {}), nullptr);
  EXPECT_EQ(CreateDIBSection(Header(4, 4, 24, BI_BITFIELDS), nullptr, {}), nullptr);
  EXPECT_EQ(DIBStride(-1, 24), 0u);
  EXPECT_EQ(DIBStride(3, 24), 12u);
  EXPECT_EQ(DIBStride(17, 1), 4u);
}

TEST(DIBSection, RowsCountFromTheTopInBothOrientations) {
  for (int32_t Height : {3, -3}) {
    auto Raster = CreateDIBSection(Header(2, Height, 8), nullptr, {});
    ASSERT_NE(Raster, nullptr);
    const ptrdiff_t Step = Raster->Row(1) - Raster->Row(0);
    EXPECT_EQ(Step, Height > 0 ? -4 : 4);
    EXPECT_EQ(Raster->Row(Height > 0 ? 2 : 0), Raster->Bits());
  }
}

// Every pixel format converts to 24 bits with its true colours.
TEST(GetDIBits, ConvertsEachFormatTo24BitsBottomUp) {
  struct TCase {
    uint16_t Bits;
    uint32_t Compression;
    std::vector<uint8_t> Pixel;  // one pixel as stored
    uint32_t Expected;           // 0xRRGGBB
  };
  const TCase Cases[] = {
      {32, BI_RGB, {0x30, 0x20, 0x10, 0x80}, 0x102030},
      {24, BI_RGB, {0x30, 0x20, 0x10}, 0x102030},
      {16, BI_RGB, {0xFF, 0x7F}, 0xFFFFFF},            // 5-5-5 white
      {16, BI_BITFIELDS, {0x00, 0xF8}, 0xFF0000},      // 5-6-5 red
      {8, BI_RGB, {1}, 0x0000FF},                      // table entry 1: blue
  };
  for (const TCase& C : Cases) {
    TRGBQuad Table[2] = {{0, 0, 0, 0}, {255, 0, 0, 0}};
    auto Raster = CreateDIBSection(Header(1, 1, C.Bits, C.Compression), nullptr, Table);
    ASSERT_NE(Raster, nullptr);
    std::memcpy(Raster->Bits(), C.Pixel.data(), C.Pixel.size());
    TBitmapInfo Info;
    Info.bmiHeader = Header(1, 1, 24);
    uint8_t Out[4] = {};
    ASSERT_EQ(GetDIBits(*Raster, 0, 1, Out, Info), 1);
    EXPECT_EQ(Out[0] | (Out[1] << 8) | (Out[2] << 16), static_cast<int>(C.Expected)) << C.Bits;
    EXPECT_EQ(GetPixel(*Raster, 0, 0), RGB(C.Expected >> 16, (C.Expected >> 8) & 0xFF, C.Expected & 0xFF));
  }
}

TEST(GetDIBits, IndexedTargetsKeepASameDepthTableAndIndices) {
  TRGBQuad Table[16];
  for (int I = 0; I < 16; ++I) Table[I] = {static_cast<uint8_t>(I * 16), 7, 9, 0};
  auto Raster = CreateDIBSection(Header(4, 2, 4), nullptr, Table);
  Raster->Bits()[0] = 0x12;
  Raster->Bits()[1] = 0x34;
  TBitmapInfo Info;
  Info.bmiHeader = Header(4, 2, 4);
  uint8_t Out[8] = {};
  ASSERT_EQ(GetDIBits(*Raster, 0, 2, Out, Info), 2);
  EXPECT_EQ(Out[0], 0x12);
  EXPECT_EQ(Out[1], 0x34);
  EXPECT_EQ(Info.bmiColors[15], Table[15]);
}

TEST(SetPixelAndFill, MapColoursIntoTheRastersFormat) {
  TRGBQuad Table[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  auto Mono = CreateDIBSection(Header(9, 1, 1), nullptr, Table);
  SetPixel(*Mono, 8, 0, RGB(250, 250, 250));
  EXPECT_EQ(Mono->Bits()[1], 0x80);
  EXPECT_EQ(GetPixel(*Mono, 8, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(*Mono, 9, 0), static_cast<TColor>(0xFFFFFFFF));

  auto True = CreateDIBSection(Header(3, 2, 24), nullptr, {});
  FillRasterRect(*True, 1, 1, 3, 2, RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(*True, 0, 1), 0);
  EXPECT_EQ(GetPixel(*True, 2, 1), RGB(1, 2, 3));
}

// A fill of part of a row, in every format: pixels inside take the colour
// (indexed ones the nearest table entry, the first of equals), pixels
// outside keep theirs, and the bytes equal those of setting each pixel
// alone.
TEST(SetPixelAndFill, APartialFillAgreesWithSettingEachPixel) {
  const TColor Colour = RGB(200, 90, 17);
  for (const uint16_t Bits : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(Bits);
    std::vector<TRGBQuad> Table(Bits <= 8 ? size_t{1} << Bits : 0);
    for (size_t I = 0; I < Table.size(); ++I)
      Table[I] = {static_cast<uint8_t>(I * 37), static_cast<uint8_t>(I * 11), static_cast<uint8_t>(255 - I * 5), 0};
    auto Filled = CreateDIBSection(Header(13, 5, Bits), nullptr, Table);
    auto Set = CreateDIBSection(Header(13, 5, Bits), nullptr, Table);
    ASSERT_TRUE(Filled && Set);
    for (size_t I = 0; I < Filled->BitsSize(); ++I) Filled->Bits()[I] = Set->Bits()[I] = static_cast<uint8_t>(I * 29 + 3);
    auto Before = CreateDIBSection(Header(13, 5, Bits), nullptr, Table);
    std::memcpy(Before->Bits(), Filled->Bits(), Filled->BitsSize());

    FillRasterRect(*Filled, 3, 1, 10, 4, Colour);
    for (int32_t Y = 1; Y < 4; ++Y)
      for (int32_t X = 3; X < 10; ++X) SetPixel(*Set, X, Y, Colour);
    EXPECT_EQ(std::memcmp(Filled->Bits(), Set->Bits(), Filled->BitsSize()), 0);

    int Nearest = 0, Best = INT32_MAX;
    for (size_t I = 0; I < Table.size(); ++I) {
      const int DR = Table[I].rgbRed - 200, DG = Table[I].rgbGreen - 90, DB = Table[I].rgbBlue - 17;
      if (DR * DR + DG * DG + DB * DB < Best) Best = DR * DR + DG * DG + DB * DB, Nearest = static_cast<int>(I);
    }
    const TColor Expected =
        Bits <= 8 ? RGB(Table[Nearest].rgbRed, Table[Nearest].rgbGreen, Table[Nearest].rgbBlue) : GetPixel(*Set, 3, 1);
    if (Bits >= 24) {
      EXPECT_EQ(Expected, Colour);
    }
    for (int32_t Y = 0; Y < 5; ++Y)
      for (int32_t X = 0; X < 13; ++X) {
        const bool Inside = X >= 3 && X < 10 && Y >= 1 && Y < 4;
        EXPECT_EQ(GetPixel(*Filled, X, Y), Inside ? Expected : GetPixel(*Before, X, Y)) << X << "," << Y;
      }
  }
}

}  // namespace
}  // namespace henkan
