// A 32-bit section narrowed to 24 bits in its own memory must be, byte for
// byte and in its description, the section the direct conversion into a
// new 24-bit raster makes; where it cannot be done in place it is refused
// and the raster left as it was.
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

std::unique_ptr<TRaster> Patterned(int32_t Width, int32_t Height, uint32_t Compression = BI_RGB) {
  std::unique_ptr<TRaster> R = CreateDIBSection(Header(Width, Height, 32, Compression), nullptr, {});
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
};

class NarrowInPlace : public testing::TestWithParam<TSize> {};

TEST_P(NarrowInPlace, GivesTheDirectConversion) {
  const TSize S = GetParam();
  std::unique_ptr<TRaster> Source = Patterned(S.Width, S.Height);
  const TBitmapInfoHeader Wanted = Header(S.Width, S.Height, 24);
  std::unique_ptr<TRaster> Converted = CreateDIBSection(Wanted, nullptr, {});
  ConvertRaster(*Source, *Converted);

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
                                         TSize{1500, 1000}, TSize{2049, 1025}, TSize{1100, 1000, true}),
                         [](const auto& Info) {
                           return std::to_string(Info.param.Width) + "x" + std::to_string(Info.param.Height);
                         });

TEST(NarrowInPlace, RefusesWhatItCannotDoInPlace) {
  struct TRefusal {
    const char* Why;
    std::unique_ptr<TRaster> Raster;
    TBitmapInfoHeader Wanted;
  };
  TRefusal Cases[] = {
      {"top-down rows would have to turn over", Patterned(4, -3), Header(4, 3, 24)},
      {"masks", Patterned(4, 3, BI_BITFIELDS), Header(4, 3, 24)},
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
