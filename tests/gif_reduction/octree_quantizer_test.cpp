// The octree quantizer: leaf sharing, folding order and the depth-first
// palette order.
#include "gif/reduction/octree_quantizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "tests/support/bmp_builder.h"

namespace henkan {
namespace {

struct TRgb {
  uint8_t R, G, B;
  friend bool operator==(const TRgb&, const TRgb&) = default;
};

std::vector<TRgb> Table(const TColorQuantizer& Q) {
  TRGBQuadArray Quads{};
  Q.GetColorTable(Quads);
  std::vector<TRgb> Out;
  for (int32_t I = 0; I < Q.ColorCount(); ++I) Out.push_back({Quads[I].rgbRed, Quads[I].rgbGreen, Quads[I].rgbBlue});
  return Out;
}

std::vector<TRgb> Quantize(const std::vector<TRgb>& Pixels, int32_t MaxColors, int32_t ColorBits = 6) {
  TColorQuantizer Q(MaxColors, ColorBits);
  for (const TRgb& P : Pixels) Q.AddPixel(P.R, P.G, P.B);
  return Table(Q);
}

TEST(OctreeQuantizer, OneColourGivesOneEntry) {
  EXPECT_EQ(Quantize(std::vector<TRgb>(50, {12, 200, 77}), 256), (std::vector<TRgb>{{12, 200, 77}}));
}

TEST(OctreeQuantizer, ColoursDifferingInTheLowBitsShareALeaf) {
  // Depth 6: 255 and 254 share the leaf; 509 div 2 = 254.
  EXPECT_EQ(Quantize({{255, 0, 0}, {254, 0, 0}}, 256), (std::vector<TRgb>{{254, 0, 0}}));
  EXPECT_EQ(Quantize({{0, 0, 0}, {3, 3, 3}, {3, 3, 3}}, 256), (std::vector<TRgb>{{2, 2, 2}}));
}

TEST(OctreeQuantizer, BlackComesBeforeWhiteInEitherOrder) {
  const std::vector<TRgb> Expected = {{0, 0, 0}, {255, 255, 255}};
  EXPECT_EQ(Quantize({{0, 0, 0}, {255, 255, 255}}, 256), Expected);
  EXPECT_EQ(Quantize({{255, 255, 255}, {0, 0, 0}}, 256), Expected);
}

// Four level-5 nodes with two leaves each (colours differing in bit 2 of
// red), then a ninth colour under a fifth level-5 node. The newest level-5
// node folds first (one child: no leaf gained back), then the newest of
// the others, the pair 24/28.
TEST(OctreeQuantizer, FoldsTheMostRecentlyCreatedDeepestNode) {
  const std::vector<TRgb> Pixels = {{0, 0, 0},  {4, 0, 0},  {8, 0, 0},  {12, 0, 0}, {16, 0, 0},
                                    {20, 0, 0}, {24, 0, 0}, {28, 0, 0}, {32, 0, 0}};
  const std::vector<TRgb> Expected = {{0, 0, 0},   {4, 0, 0},  {8, 0, 0},  {12, 0, 0},
                                      {16, 0, 0},  {20, 0, 0}, {26, 0, 0}, {32, 0, 0}};
  EXPECT_EQ(Quantize(Pixels, 8), Expected);
  // Later colours stop at the folded node: 25 joins the 24/28 leaf.
  std::vector<TRgb> More = Pixels;
  More.push_back({25, 0, 0});
  More.push_back({25, 0, 0});
  const std::vector<TRgb> Table = Quantize(More, 8);
  ASSERT_EQ(Table.size(), 8u);
  EXPECT_EQ(Table[6], (TRgb{25, 0, 0}));  // (24 + 28 + 25 + 25) div 4
}

// The key that orders leaves depth first: per level the red, green and
// blue bit, most significant level first.
uint32_t DepthFirstKey(TRgb C) {
  uint32_t Key = 0;
  for (int Bit = 7; Bit >= 2; --Bit)
    Key = (Key << 3) | (((C.R >> Bit) & 1u) << 2) | (((C.G >> Bit) & 1u) << 1) | ((C.B >> Bit) & 1u);
  return Key;
}

TEST(OctreeQuantizer, WithoutFoldingEveryCellIsOneEntryInDepthFirstOrder) {
  std::mt19937 Rng(3);
  std::uniform_int_distribution<int> Byte(0, 255);
  std::vector<TRgb> Pixels;
  std::map<uint32_t, std::array<int64_t, 4>> Cells;  // key -> sums and count
  while (Cells.size() < 256) {
    const TRgb C{uint8_t(Byte(Rng)), uint8_t(Byte(Rng)), uint8_t(Byte(Rng))};
    for (int Repeat = Byte(Rng) % 3; Repeat >= 0; --Repeat) {
      Pixels.push_back(C);
      auto& S = Cells[DepthFirstKey(C)];
      S[0] += C.R, S[1] += C.G, S[2] += C.B, S[3] += 1;
    }
  }
  std::vector<TRgb> Expected;
  for (const auto& [Key, S] : Cells)
    Expected.push_back({uint8_t(S[0] / S[3]), uint8_t(S[1] / S[3]), uint8_t(S[2] / S[3])});
  EXPECT_EQ(Quantize(Pixels, 256), Expected);
}

TEST(OctreeQuantizer, NeverHoldsMoreThanMaxColours) {
  std::mt19937 Rng(11);
  std::uniform_int_distribution<int> Byte(0, 255);
  for (int32_t MaxColors : {1, 2, 8, 16, 100, 236, 256}) {
    TColorQuantizer Q(MaxColors, 6);
    for (int I = 0; I < 20000; ++I) {
      Q.AddPixel(uint8_t(Byte(Rng)), uint8_t(Byte(Rng)), uint8_t(Byte(Rng)));
      ASSERT_LE(Q.ColorCount(), MaxColors);
    }
    // One fold removes at most 7 leaves.
    EXPECT_GE(Q.ColorCount(), std::max(1, MaxColors - 6)) << MaxColors;
    EXPECT_EQ(Table(Q).size(), static_cast<size_t>(Q.ColorCount()));
  }
}

// The cell table only skips the descent: built before the first pixel,
// part way through or never, it gives the same palette. A picture below
// kCellTablePixels never builds it by itself; a larger one does at that
// pixel. The pixels are drawn from a set of colours so that cells are met
// again after the table is built: neighbouring cells that stay leaves (a
// grid of 6 x 6 x 6 cells), and random colours folded to 256 and to 7.
TEST(OctreeQuantizer, CellTableGivesTheDescentsPalette) {
  std::mt19937 Rng(5);
  std::uniform_int_distribution<int> Byte(0, 255);
  std::vector<TRgb> Grid, Random(3000);
  for (int R = 0; R < 24; R += 4)
    for (int G = 0; G < 24; G += 4)
      for (int B = 0; B < 24; B += 4) Grid.push_back({uint8_t(R + 1), uint8_t(G), uint8_t(B + 3)});
  for (TRgb& C : Random) C = {uint8_t(Byte(Rng)), uint8_t(Byte(Rng)), uint8_t(Byte(Rng))};
  const size_t Small = static_cast<size_t>(TColorQuantizer::kCellTablePixels) - 1;
  const struct {
    const std::vector<TRgb>& Colours;
    int32_t MaxColors;
  } Cases[] = {{Grid, 256}, {Random, 256}, {Random, 7}};
  for (const auto& Case : Cases) {
    std::vector<TRgb> Pixels(Small * 3);
    std::uniform_int_distribution<size_t> Pick(0, Case.Colours.size() - 1);
    for (TRgb& P : Pixels) P = Case.Colours[Pick(Rng)];
    for (size_t Count : {Small, Pixels.size()}) {
      SCOPED_TRACE(testing::Message() << Case.Colours.size() << " colours to " << Case.MaxColors << ", " << Count
                                      << " pixels");
      TColorQuantizer ByItself(Case.MaxColors, 6), AtOnce(Case.MaxColors, 6), PartWay(Case.MaxColors, 6);
      AtOnce.BuildCellTable();
      for (size_t I = 0; I < Count; ++I) {
        const TRgb& P = Pixels[I];
        if (I == Count / 3) PartWay.BuildCellTable();
        ByItself.AddPixel(P.R, P.G, P.B);
        AtOnce.AddPixel(P.R, P.G, P.B);
        PartWay.AddPixel(P.R, P.G, P.B);
      }
      EXPECT_EQ(ByItself.HasCellTable(), Count > Small);
      EXPECT_EQ(Table(AtOnce), Table(ByItself));
      EXPECT_EQ(Table(PartWay), Table(ByItself));
    }
  }
  TColorQuantizer Deep(256, 7);  // beyond depth 6 there is no table
  Deep.BuildCellTable();
  EXPECT_FALSE(Deep.HasCellTable());
}

TEST(OctreeQuantizer, OutOfRangeSettingsStayWithinTheTable) {
  TColorQuantizer Q(100000, 12);  // held at 256 colours and 8 bits
  for (int I = 0; I < 4096; ++I) Q.AddPixel(uint8_t(I), uint8_t(I >> 4), uint8_t(I * 7));
  EXPECT_LE(Q.ColorCount(), 256);
  TColorQuantizer Empty(8, 6);
  TRGBQuadArray Quads{};
  Empty.GetColorTable(Quads);  // no tree: nothing written
  EXPECT_EQ(Empty.ColorCount(), 0);
}

TEST(DIBQuantizer, ReadsRowsFromTheTopAndPixelsFromTheLeft) {
  // The order of first appearance decides nothing in the palette; the
  // averages must come from the right channels.
  TBitmap Bitmap;
  test::LoadBmp(Bitmap, test::BuildBmp(test::TrueColorLayout(3, 2, 24, [](int32_t X, int32_t Y) {
                  return Y == 0 ? 0x0000FF00u * (X == 1) : 0x00FF0000u;
                })));
  TDIBReader Reader(&Bitmap, TPixelFormat::pf24bit);
  TDIBQuantizer Q(256, 6);
  EXPECT_TRUE(Q.ProcessImage(Reader));
  EXPECT_EQ(Table(Q), (std::vector<TRgb>{{0, 0, 0}, {0, 255, 0}, {255, 0, 0}}));
}

}  // namespace
}  // namespace henkan
