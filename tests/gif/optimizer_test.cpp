// The colour map optimiser: merging, ordering by use, transparency, the
// colour limit, and the per-map ordering.
#include <gtest/gtest.h>

#include "gif/reduction/color_map_optimizer.h"
#include <henkan/gif/gif_image.h>
#include "gif_test_support.h"

namespace henkan {
namespace {

std::vector<uint8_t> Pixels(const TGIFFrame& Frame) {
  return std::vector<uint8_t>(Frame.Data(), Frame.Data() + Frame.DataSize());
}

// Pixels using colour i Uses[i] times, in index order.
std::vector<uint8_t> Runs(const std::vector<std::pair<uint8_t, int>>& Uses) {
  std::vector<uint8_t> Out;
  for (auto [Index, Count] : Uses) Out.insert(Out.end(), static_cast<size_t>(Count), Index);
  return Out;
}

TEST(ListSort, FixedStepsForEqualKeys) {
  // Equal keys come out in the order these exact quicksort steps leave
  // them, not in a stable order.
  std::vector<TOptimizeEntry> Entries(6);
  const int Counts[6] = {1, 5, 1, 5, 1, 5};
  std::vector<POptimizeEntry> List;
  for (int I = 0; I < 6; ++I) {
    Entries[I].Count = Counts[I];
    Entries[I].OldIndex = I;
    List.push_back(&Entries[I]);
  }
  ListSort(std::span<POptimizeEntry>(List), ByCountDescending);
  std::vector<int> Order;
  for (auto* E : List) Order.push_back(E->OldIndex);
  EXPECT_EQ(Order, (std::vector<int>{3, 1, 5, 4, 0, 2}));
}

// Frames are counted in blocks of 65536 pixels while no pixel needs more
// than a count; from a block with an index beyond the map (counted as 0)
// or the transparent index on, pixel by pixel. Frames of several blocks
// and a tail must give the counts of the plain loop either way.
TEST(Histogram, CountsOfLargeFramesAreThePlainLoops) {
  struct TCase {
    const char* Name;
    int BadAt;        // pixel set beyond the map, -1 for none
    int Transparent;  // transparent index, -1 for none
  };
  const TCase Cases[] = {
      {"plain", -1, -1},         {"bad in the second block", 70000, -1}, {"bad in the tail", 139000, -1},
      {"bad first pixel", 0, -1}, {"transparent 3", -1, 3},               {"transparent unused", -1, 4},
  };
  const int Width = 700, Height = 200;  // two blocks and a tail
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<uint8_t> Data(static_cast<size_t>(Width * Height));
    uint32_t Seed = 12345;
    for (uint8_t& P : Data) {
      Seed = Seed * 1103515245u + 12345u;
      P = static_cast<uint8_t>((Seed >> 16) % 4);  // colours 0-3 of 5, 4 stays unused
    }
    if (C.BadAt >= 0) Data[static_cast<size_t>(C.BadAt)] = 7;
    TGIFImage Image;
    TGIFFrame* Frame = test::AddFrame(Image, Width, Height, Data, {0x000001, 0x000002, 0x000003, 0x000004, 0x000005});
    if (C.Transparent >= 0) {
      auto* GCE = TGIFExtension::Create<TGIFGraphicControlExtension>(Frame);
      GCE->SetTransparentColorIndex(static_cast<uint8_t>(C.Transparent));
      GCE->SetTransparent(true);
    }
    int32_t Expected[5] = {};
    bool ExpectedTransparency = false;
    for (uint8_t P : Data) {
      if (P == C.Transparent) {
        ExpectedTransparency = true;
        continue;
      }
      ++Expected[P < 5 ? P : 0];
    }
    THistogram Histogram(Frame->ColorMap());
    EXPECT_EQ(Histogram.ProcessFrame(Frame), ExpectedTransparency);
    ASSERT_EQ(Histogram.List().size(), 5u);
    for (const TOptimizeEntry* Entry : Histogram.List())
      EXPECT_EQ(Entry->Count, Expected[Entry->OldIndex]) << "index " << Entry->OldIndex;
    if (C.BadAt >= 0) {
      EXPECT_EQ(Frame->Data()[C.BadAt], 0) << "the index beyond the map becomes 0";
    }
  }
}

TEST(OptimizeColorMap, UsedColoursOfALocalMapBecomeTheSortedGlobalMap) {
  TGIFImage Image;
  std::vector<TColor> Colors(256);
  for (int I = 0; I < 256; ++I) Colors[I] = 0x010101 * I;
  // A (index 9) by 10 pixels, B (200) by 5, C (30) by 1.
  TGIFFrame* Frame = test::AddFrame(Image, 16, 1, Runs({{30, 1}, {200, 5}, {9, 10}}), Colors);
  Image.OptimizeColorMap();
  TGIFColorMap& Global = *Image.GlobalColorMap();
  ASSERT_EQ(Global.Count(), 3);
  EXPECT_TRUE(Global.Optimized());
  EXPECT_EQ(Global.ColorAt(0), Colors[9]);
  EXPECT_EQ(Global.ColorAt(1), Colors[200]);
  EXPECT_EQ(Global.ColorAt(2), Colors[30]);
  EXPECT_EQ(Frame->ColorMap()->Count(), 0);
  EXPECT_EQ(Pixels(*Frame), Runs({{2, 1}, {1, 5}, {0, 10}}));
  // The file: a sorted global table, no local one.
  const readback::TGifStructure Gif = readback::ReadGifStructure(test::SaveBytes(Image));
  ASSERT_TRUE(Gif.Problem.empty());
  EXPECT_TRUE(Gif.GlobalSorted);
  EXPECT_TRUE(Gif.Frames[0].LocalColours.empty());
}

TEST(OptimizeColorMap, EqualColoursMerge) {
  TGIFImage Image;
  TGIFFrame* Frame = test::AddFrame(Image, 11, 1, Runs({{0, 4}, {1, 1}, {2, 6}}), {0x123456, 0x00FF00, 0x123456});
  Image.OptimizeColorMap();
  ASSERT_EQ(Image.GlobalColorMap()->Count(), 2);
  EXPECT_EQ(Image.GlobalColorMap()->ColorAt(0), 0x123456);
  EXPECT_EQ(Pixels(*Frame), Runs({{0, 4}, {1, 1}, {0, 6}}));
}

TEST(OptimizeColorMap, UsedTransparencyGetsBlackAtTheEnd) {
  TGIFImage Image;
  TGIFFrame* Frame = test::AddFrame(Image, 6, 1, Runs({{0, 3}, {1, 1}, {2, 2}}), {0x0000FF, 0x00FF00, 0xFF0000});
  auto* GCE = TGIFExtension::Create<TGIFGraphicControlExtension>(Frame);
  GCE->SetTransparentColorIndex(1);
  GCE->SetTransparent(true);
  Image.OptimizeColorMap();
  TGIFColorMap& Global = *Image.GlobalColorMap();
  ASSERT_EQ(Global.Count(), 3);
  EXPECT_EQ(Global.ColorAt(0), 0x0000FF);
  EXPECT_EQ(Global.ColorAt(1), 0xFF0000);
  EXPECT_EQ(Global.ColorAt(2), 0);
  EXPECT_TRUE(Frame->Transparent());
  EXPECT_EQ(GCE->TransparentColorIndex(), 2);
  EXPECT_EQ(Pixels(*Frame), Runs({{0, 3}, {2, 1}, {1, 2}}));
}

TEST(OptimizeColorMap, UnusedTransparencyIsDropped) {
  TGIFImage Image;
  TGIFFrame* Frame = test::AddFrame(Image, 3, 1, {0, 0, 1}, {0x0000FF, 0x00FF00, 0xFF0000});
  auto* GCE = TGIFExtension::Create<TGIFGraphicControlExtension>(Frame);
  GCE->SetTransparentColorIndex(2);
  GCE->SetTransparent(true);
  Image.OptimizeColorMap();
  EXPECT_FALSE(Frame->Transparent());
  EXPECT_EQ(GCE->TransparentColorIndex(), 0);
  EXPECT_EQ(Image.GlobalColorMap()->Count(), 2);
}

TEST(OptimizeColorMap, LocalAndGlobalFramesShareOneTable) {
  TGIFImage Image;
  for (TColor C : {0x000001, 0x000002, 0x000003}) Image.GlobalColorMap()->Add(C);
  TGIFFrame* UsesGlobal = test::AddFrame(Image, 3, 1, {1, 1, 0});
  TGIFFrame* UsesLocal = test::AddFrame(Image, 4, 1, {0, 0, 0, 1}, {0x000002, 0x0000AA});
  Image.OptimizeColorMap();
  TGIFColorMap& Global = *Image.GlobalColorMap();
  // 0x000002 is used 2 + 3 times, 0x000001 and 0x0000AA once each; the
  // unused 0x000003 goes.
  ASSERT_EQ(Global.Count(), 3);
  EXPECT_EQ(Global.ColorAt(0), 0x000002);
  EXPECT_EQ(UsesLocal->ColorMap()->Count(), 0);
  for (const TGIFFrame* F : {UsesGlobal, UsesLocal})
    for (int64_t I = 0; I < F->DataSize(); ++I) EXPECT_LT(F->Data()[I], 3);
  EXPECT_EQ(UsesGlobal->Data()[0], 0);
  EXPECT_EQ(Global.ColorAt(UsesGlobal->Data()[2]), 0x000001);
  EXPECT_EQ(Global.ColorAt(UsesLocal->Data()[3]), 0x0000AA);
}

TEST(OptimizeColorMap, MoreThan256ColoursMapToTheNearestKept) {
  TGIFImage Image;
  // Frame 1 uses 150 reds twice each, frame 2 the same reds with green 1
  // once each: 44 of frame 2's colours do not fit, and the nearest kept
  // colour of (r, 1, 0) is (r, 0, 0), which comes before every (r', 1, 0).
  std::vector<TColor> A(150), B(150);
  std::vector<uint8_t> PA, PB;
  for (int I = 0; I < 150; ++I) {
    A[I] = I;
    B[I] = I + 0x000100;
    PA.insert(PA.end(), 2, static_cast<uint8_t>(I));
    PB.push_back(static_cast<uint8_t>(I));
  }
  test::AddFrame(Image, 300, 1, PA, A);
  TGIFFrame* Second = test::AddFrame(Image, 150, 1, PB, B);
  Image.OptimizeColorMap();
  TGIFColorMap& Global = *Image.GlobalColorMap();
  ASSERT_EQ(Global.Count(), 256);
  int Exact = 0;
  for (int I = 0; I < 150; ++I) {
    const TColor Got = Global.ColorAt(Second->Data()[I]);
    if (Got == B[I]) ++Exact;
    else EXPECT_EQ(Got, A[I]) << I;
  }
  EXPECT_EQ(Exact, 106);
}

TEST(OptimizeByUsage, ReordersAndDropsTheUnusedTail) {
  TGIFImage Image;
  TGIFFrame* Frame = test::AddFrame(Image, 7, 1, Runs({{0, 1}, {2, 2}, {4, 4}}), {1, 2, 3, 4, 5});
  EXPECT_TRUE(Frame->ColorMap()->Optimize());
  TGIFColorMap& Map = *Frame->ColorMap();
  ASSERT_EQ(Map.Count(), 3);
  EXPECT_EQ(Map.ColorAt(0), 5);
  EXPECT_EQ(Map.ColorAt(1), 3);
  EXPECT_EQ(Map.ColorAt(2), 1);
  EXPECT_TRUE(Map.Optimized());
  EXPECT_EQ(Pixels(*Frame), Runs({{2, 1}, {1, 2}, {0, 4}}));
}

TEST(OptimizeByUsage, OrderAlreadyByUseKeepsTheMapWhole) {
  TGIFImage Image;
  TGIFFrame* Frame = test::AddFrame(Image, 6, 1, Runs({{0, 3}, {1, 2}, {2, 1}}), {1, 2, 3, 4});
  EXPECT_TRUE(Frame->ColorMap()->Optimize());
  EXPECT_EQ(Frame->ColorMap()->Count(), 4);
  EXPECT_EQ(Frame->ColorMap()->ColorAt(3), 4);
  EXPECT_EQ(Pixels(*Frame), Runs({{0, 3}, {1, 2}, {2, 1}}));
  TGIFImage Empty;
  EXPECT_FALSE(Empty.GlobalColorMap()->Optimize());
}

}  // namespace
}  // namespace henkan
