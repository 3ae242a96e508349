#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <henkan/platform/dib.h>
#include <henkan/platform/pixel_memory.h>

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

// Every raster's memory comes from the installed allocator and goes back
// to the one it came from, whole, the moment the raster is freed: nothing
// is kept for later.
class TCountingAllocator final : public TPixelAllocator {
 public:
  void* Allocate(size_t Bytes, bool Zeroed) override {
    ++Allocations;
    Held += Bytes;
    LastZeroed = Zeroed;
    return PixelAllocatorBefore->Allocate(Bytes, Zeroed);
  }
  void Free(void* Block, size_t Bytes) override {
    Held -= Bytes;
    PixelAllocatorBefore->Free(Block, Bytes);
  }
  void* Shrink(void* Block, size_t OldBytes, size_t Bytes) override {
    Held -= OldBytes - Bytes;
    return PixelAllocatorBefore->Shrink(Block, OldBytes, Bytes);
  }
  TPixelAllocator* PixelAllocatorBefore = &PixelAllocator();
  int Allocations = 0;
  size_t Held = 0;
  bool LastZeroed = false;
};

TEST(PixelMemory, ComesFromTheInstalledAllocatorAndGoesBackWhole) {
  TCountingAllocator Counting;
  // The system's heap by default: nothing installed.
  EXPECT_EQ(SetPixelAllocator(&Counting), nullptr);
  {
    auto Zeroed = CreateDIBSection(Header(3000, 2000, 32), nullptr, {});
    ASSERT_NE(Zeroed, nullptr);
    EXPECT_TRUE(Counting.LastZeroed);
    EXPECT_EQ(Zeroed->Bits()[Zeroed->BitsSize() - 1], 0);
    auto ToFill = CreateDIBSectionToFill(Header(5, 5, 24), nullptr, {});
    ASSERT_NE(ToFill, nullptr);
    EXPECT_FALSE(Counting.LastZeroed);
    EXPECT_EQ(Counting.Allocations, 2);
    EXPECT_EQ(Counting.Held, Zeroed->BitsSize() + ToFill->BitsSize());
    // Narrowed in place, the block gives back its end.
    ASSERT_TRUE(NarrowTo24BitsInPlace(*Zeroed, Header(3000, 2000, 24)));
    EXPECT_EQ(Counting.Held, Zeroed->BitsSize() + ToFill->BitsSize());
    // A raster made before the allocator changes goes back to its own.
    EXPECT_EQ(SetPixelAllocator(nullptr), &Counting);
    auto System = CreateDIBSection(Header(7, 7, 8), nullptr, {});
    EXPECT_EQ(Counting.Allocations, 2);
  }
  EXPECT_EQ(Counting.Held, 0u);
  EXPECT_EQ(&PixelAllocator(), Counting.PixelAllocatorBefore);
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

// A 32-bit section narrowed to 24 bits in its own memory must be, byte for
// byte and in its description, the section the direct conversion into a
// new 24-bit raster makes; where it cannot be done in place it is refused
// and the raster left as it was.
// Masks that are not the plain blue-green-red bytes: 10 bits of each colour.
constexpr uint32_t kMasks1010[3] = {0x3FF00000, 0x000FFC00, 0x000003FF};

std::unique_ptr<TRaster> Patterned(int32_t Width, int32_t Height, uint32_t Compression = BI_RGB,
                                   const uint32_t* Masks = nullptr) {
  std::unique_ptr<TRaster> R = CreateDIBSection(Header(Width, Height, 32, Compression), Masks, {});
  uint8_t* P = R->Bits();
  for (size_t I = 0; I < R->BitsSize(); ++I) P[I] = static_cast<uint8_t>(I * 131 + (I >> 9));
  return R;
}

std::vector<uint8_t> BytesOf(const TRaster& R) { return {R.Bits(), R.Bits() + R.BitsSize()}; }

struct TSize {
  int32_t Width, Height;
  // Mapped memory that would come from the heap once narrowed (4.4 MB to
  // 3.3 MB) stays where it is; where all memory comes from the heap (under
  // AddressSanitizer) it is narrowed like any other.
  bool MayRefuse = false;
  // Colour masks (a file's BI_BITFIELDS): the plain ones, or 10-bit ones
  // that must be unpacked.
  const uint32_t* Masks = nullptr;
};

class NarrowInPlace : public testing::TestWithParam<TSize> {};

TEST_P(NarrowInPlace, GivesTheDirectConversion) {
  const TSize S = GetParam();
  std::unique_ptr<TRaster> Source = Patterned(S.Width, S.Height, S.Masks ? BI_BITFIELDS : BI_RGB, S.Masks);
  const TBitmapInfoHeader Wanted = Header(S.Width, S.Height, 24);
  std::unique_ptr<TRaster> Converted = CreateDIBSection(Wanted, nullptr, {});
  CopyRaster(*Source, *Converted);

  if (S.MayRefuse) {
    const std::vector<uint8_t> Before = BytesOf(*Source);
    if (!NarrowTo24BitsInPlace(*Source, Wanted)) {
      EXPECT_EQ(Source->BitCount(), 32u);
      EXPECT_EQ(BytesOf(*Source), Before);
      return;
    }
  } else {
    ASSERT_TRUE(NarrowTo24BitsInPlace(*Source, Wanted));
  }
  EXPECT_EQ(BytesOf(*Source), BytesOf(*Converted));  // padding included
  EXPECT_EQ(Source->Stride(), Converted->Stride());
  EXPECT_EQ(std::memcmp(&Source->Header(), &Converted->Header(), sizeof(TBitmapInfoHeader)), 0);
  EXPECT_EQ(Source->BitCount(), 24u);
  EXPECT_EQ(Source->Description().dsBm.bmWidthBytes, Converted->Description().dsBm.bmWidthBytes);
}

// Every padding length, one row and several, and pictures large enough for
// mapped memory (its end given back in whole pages).
INSTANTIATE_TEST_SUITE_P(Sizes, NarrowInPlace,
                         testing::Values(TSize{1, 1}, TSize{2, 3}, TSize{3, 5}, TSize{4, 2}, TSize{5, 7}, TSize{33, 1},
                                         TSize{1500, 1000}, TSize{2049, 1025}, TSize{1100, 1000, true},
                                         TSize{5, 7, false, kMasks888}, TSize{5, 7, false, kMasks1010},
                                         TSize{1500, 1000, false, kMasks1010}),
                         [](const auto& Info) {
                           const char* Masks = Info.param.Masks == nullptr      ? ""
                                               : Info.param.Masks == kMasks888 ? "PlainMasks"
                                                                               : "TenBitMasks";
                           return std::to_string(Info.param.Width) + "x" + std::to_string(Info.param.Height) + Masks;
                         });

TEST(NarrowInPlace, RefusesWhatItCannotDoInPlace) {
  struct TRefusal {
    const char* Why;
    std::unique_ptr<TRaster> Raster;
    TBitmapInfoHeader Wanted;
  };
  TRefusal Cases[] = {
      {"top-down rows would have to turn over", Patterned(4, -3), Header(4, 3, 24)},
      {"another size", Patterned(4, 3), Header(4, 2, 24)},
      {"another depth", Patterned(4, 3), Header(4, 3, 16)},
  };
  for (TRefusal& C : Cases) {
    const std::vector<uint8_t> Before = BytesOf(*C.Raster);
    const unsigned Bits = C.Raster->BitCount();
    EXPECT_FALSE(NarrowTo24BitsInPlace(*C.Raster, C.Wanted)) << C.Why;
    EXPECT_EQ(C.Raster->BitCount(), Bits) << C.Why;
    EXPECT_EQ(BytesOf(*C.Raster), Before) << C.Why;
  }
  std::unique_ptr<TRaster> Twenty4 = CreateDIBSection(Header(4, 3, 24), nullptr, {});
  EXPECT_FALSE(NarrowTo24BitsInPlace(*Twenty4, Header(4, 3, 24))) << "already 24 bits";
  uint8_t Borrowed[4 * 4 * 3] = {};
  std::unique_ptr<TRaster> Over = CreateDIBSectionOver(Header(4, 3, 32), {}, Borrowed);
  EXPECT_FALSE(NarrowTo24BitsInPlace(*Over, Header(4, 3, 24))) << "memory that is not the raster's";
}

}  // namespace
}  // namespace henkan
