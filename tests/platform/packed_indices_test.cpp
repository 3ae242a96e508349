// Packed pixels against rows written out by hand: the leftmost pixel in the
// high bits of its byte, as BMP and PNG files store them.
#include <gtest/gtest.h>

#include <vector>

#include <henkan/platform/packed_indices.h>

namespace henkan {
namespace {

using Bytes = std::vector<uint8_t>;

const struct {
  unsigned Bits;
  Bytes Row;
  std::vector<unsigned> Pixels;
} kRows[] = {
    {1, {0b10110000, 0b01000000}, {1, 0, 1, 1, 0, 0, 0, 0, 0, 1}},
    {2, {0b11100100, 0b01000000}, {3, 2, 1, 0, 1}},
    {4, {0xA5, 0x3C, 0x70}, {0xA, 0x5, 0x3, 0xC, 0x7}},
    {8, {7, 200, 0}, {7, 200, 0}},
};

TEST(PackedIndices, ReadThePixelsInTheirBitOrder) {
  for (const auto& C : kRows) {
    SCOPED_TRACE(C.Bits);
    for (size_t X = 0; X < C.Pixels.size(); ++X) EXPECT_EQ(PackedIndexAt(C.Row.data(), X, C.Bits), C.Pixels[X]) << X;
  }
}

TEST(PackedIndices, WrittenPixelsMakeTheSameRowsAndSpareTheirNeighbours) {
  for (const auto& C : kRows) {
    SCOPED_TRACE(C.Bits);
    // Written over ones: every field is set, whatever it held before.
    Bytes Row(C.Row.size(), 0xFF);
    for (size_t X = 0; X < C.Pixels.size(); ++X) SetPackedIndex(Row.data(), X, C.Bits, C.Pixels[X]);
    // The bits behind the last pixel are the ones they were.
    Bytes Expected = C.Row;
    const size_t Used = C.Pixels.size() * C.Bits;
    if (Used % 8 != 0) Expected[Used / 8] |= static_cast<uint8_t>(0xFF >> (Used % 8));
    EXPECT_EQ(Row, Expected);
  }
  // A value wider than the field keeps to its field.
  uint8_t Byte = 0;
  SetPackedIndex(&Byte, 1, 4, 0x1F);
  EXPECT_EQ(Byte, 0x0F);
  SetPackedIndex(&Byte, 3, 2, 0);
  EXPECT_EQ(Byte, 0x0C);
}

// The row-at-a-time form against the pixel-at-a-time one, for every width
// up to a few bytes (whole bytes and a part byte at the end).
template <unsigned Bits>
void ExpectRowsAgree() {
  SCOPED_TRACE(Bits);
  Bytes Row(5);
  uint32_t Seed = 3;
  for (uint8_t& B : Row) B = static_cast<uint8_t>((Seed = Seed * 1103515245 + 12345) >> 16);
  for (size_t Width = 0; Width <= Row.size() * 8 / Bits; ++Width) {
    Bytes Out(64, 0xEE);
    UnpackPackedRow<Bits>(Row.data(), Width, Out.data());
    for (size_t X = 0; X < Width; ++X) ASSERT_EQ(Out[X], PackedIndexAt(Row.data(), X, Bits)) << Width << " " << X;
    EXPECT_EQ(Out[Width], 0xEE) << "written beyond width " << Width;
  }
}

TEST(PackedIndices, WholeRowsUnpackAsPixelByPixel) {
  ExpectRowsAgree<1>();
  ExpectRowsAgree<2>();
  ExpectRowsAgree<4>();
  ExpectRowsAgree<8>();
}

}  // namespace
}  // namespace henkan
