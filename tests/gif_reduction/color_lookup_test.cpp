// The colour lookups: the arithmetic lookups' thresholds, and the nearest-
// entry lookup checked against the platform's plain scan.
#include "gif/reduction/color_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace henkan {
namespace {

// Asks each lookup for the index and colour of chosen RGB values and checks them against known
// answers. The arithmetic lookups meet hand-worked cases at their rounding limits; the
// nearest-entry lookup runs over generated palettes beside GetNearestPaletteIndex and must give
// the same index. The generators have fixed seeds and are passed on by reference, so each palette
// and probe depends on the draws before it.
struct TAnswer {
  uint8_t Index, R, G, B;
};

// Starts from zeros, so the channels are defined even if the lookup leaves its output arguments
// alone.
TAnswer Ask(TColorLookup& Lookup, uint8_t Red, uint8_t Green, uint8_t Blue) {
  TAnswer A{};
  A.Index = Lookup.Lookup(Red, Green, Blue, A.R, A.G, A.B);
  return A;
}

struct TLookupCase {
  uint8_t Red, Green, Blue;
  uint8_t Index, R, G, B;
};

TEST(NetscapeLookup, LevelsUseOffsetThreeAndIndexIsTheCubeEntry) {
  TNetscapeColorLookup Lookup(nullptr);
  EXPECT_EQ(Lookup.Colors(), 216);
  // A level is (v + 3) div 51: 47 gives 50 div 51 = 0, 48 gives 1, 251 gives 4 and 252 gives 5.
  // The index is 36 r + 6 g + b, so (150, 200, 201) has levels 3, 3 and 4 and index 130.
  const TLookupCase Cases[] = {
      {47, 0, 0, 0, 0, 0, 0},          {48, 0, 0, 36, 51, 0, 0},       {251, 0, 0, 144, 204, 0, 0},
      {252, 0, 0, 180, 255, 0, 0},     {255, 255, 255, 215, 255, 255, 255}, {0, 0, 0, 0, 0, 0, 0},
      {255, 0, 0, 180, 255, 0, 0},     {0, 98, 99, 6 + 2, 0, 51, 102}, {150, 200, 201, 108 + 18 + 4, 153, 153, 204},
  };
  for (const TLookupCase& C : Cases) {
    const TAnswer A = Ask(Lookup, C.Red, C.Green, C.Blue);
    EXPECT_EQ(A.Index, C.Index) << int(C.Red) << "," << int(C.Green) << "," << int(C.Blue);
    EXPECT_EQ(A.R, C.R);
    EXPECT_EQ(A.G, C.G);
    EXPECT_EQ(A.B, C.B);
  }
}

TEST(GrayScaleLookup, WeightsAddUpTo256) {
  TGrayScaleLookup Lookup(nullptr);
  EXPECT_EQ(Lookup.Colors(), 256);
  // With weights 77, 150 and 29, full green gives 38250 div 256 = 149, red 19635 div 256 = 76 and
  // blue 7395 div 256 = 28. White reaches 255 because the weights fill 256 exactly.
  const TLookupCase Cases[] = {
      {255, 255, 255, 255, 255, 255, 255}, {0, 0, 0, 0, 0, 0, 0}, {0, 255, 0, 149, 149, 149, 149},
      {255, 0, 0, 76, 76, 76, 76},         {0, 0, 255, 28, 28, 28, 28},
  };
  for (const TLookupCase& C : Cases) {
    const TAnswer A = Ask(Lookup, C.Red, C.Green, C.Blue);
    EXPECT_EQ(A.Index, C.Index);
    EXPECT_EQ(A.R, C.R);
    EXPECT_EQ(A.G, C.G);
    EXPECT_EQ(A.B, C.B);
  }
}

// Divided by 256, both 32512 and 32516 become 127, so a comparison after the shift could not tell
// grey 127, which stays black, from (0, 216, 4), which turns white.
TEST(MonochromeLookup, ThresholdIsOnTheUnshiftedSum) {
  TMonochromeLookup Lookup(nullptr);
  EXPECT_EQ(Lookup.Colors(), 2);
  // 77 x 128 + 150 x 128 + 29 x 128 = 32768; 127 gives 32512 exactly.
  // (0, 216, 4): 32400 + 116 = 32516 > 32512; (0, 216, 3): 32487.
  const TLookupCase Cases[] = {
      {128, 128, 128, 1, 255, 255, 255}, {127, 127, 127, 0, 0, 0, 0},     {0, 216, 4, 1, 255, 255, 255},
      {0, 216, 3, 0, 0, 0, 0},           {255, 255, 255, 1, 255, 255, 255}, {0, 0, 0, 0, 0, 0, 0},
  };
  for (const TLookupCase& C : Cases) {
    const TAnswer A = Ask(Lookup, C.Red, C.Green, C.Blue);
    EXPECT_EQ(A.Index, C.Index) << int(C.Red) << "," << int(C.Green) << "," << int(C.Blue);
    EXPECT_EQ(A.R, C.R);
    EXPECT_EQ(A.G, C.G);
    EXPECT_EQ(A.B, C.B);
  }
}

TEST(SlowColorLookup, EmptyPaletteHasNoColoursAndNoEntries) {
  for (const HPALETTE& Palette : {HPALETTE{}, CreatePalette({})}) {
    TSlowColorLookup Lookup(Palette);
    EXPECT_EQ(Lookup.Colors(), 0);
    EXPECT_EQ(Lookup.PaletteEntries(), nullptr);
    // Filled by hand instead of through Ask(), whose zeros could not tell an untouched channel
    // from one set to zero.
    TAnswer A{0, 7, 8, 9};
    A.Index = Lookup.Lookup(1, 2, 3, A.R, A.G, A.B);
    EXPECT_EQ(A.Index, 0);
    EXPECT_EQ(A.R, 7);  // left as they were
    EXPECT_EQ(A.G, 8);
    EXPECT_EQ(A.B, 9);
  }
}

TEST(SlowColorLookup, TwoEntryPaletteNeverAnswersAboveOne) {
  const TPaletteEntry Entries[] = {{10, 20, 30, 0}, {200, 100, 50, 0}};
  TSlowColorLookup Lookup(CreatePalette(Entries));
  EXPECT_EQ(Lookup.Colors(), 2);
  for (int V = 0; V < 256; V += 5) {
    const TAnswer A = Ask(Lookup, static_cast<uint8_t>(V), static_cast<uint8_t>(255 - V), static_cast<uint8_t>(V / 2));
    // Stops the test on a bad index, because the next line uses it to read the two-entry array.
    ASSERT_LE(A.Index, 1);
    EXPECT_EQ(A.R, Entries[A.Index].peRed);
  }
}

// Palettes of every kind the reduction meets: random, clustered, with
// duplicate entries (ties must go to the lower index), tiny and full.
std::vector<TPaletteEntry> RandomPalette(std::mt19937& Rng, unsigned Count, bool Clustered) {
  std::uniform_int_distribution<int> Byte(0, 255), Near(-6, 6);
  std::vector<TPaletteEntry> Entries;
  TPaletteEntry Centre{static_cast<uint8_t>(Byte(Rng)), static_cast<uint8_t>(Byte(Rng)),
                       static_cast<uint8_t>(Byte(Rng)), 0};
  // The noise can leave the byte range: 2 - 6 becomes 0 here, where a bare cast would wrap to 252.
  auto Clamp = [](int V) { return static_cast<uint8_t>(std::clamp(V, 0, 255)); };
  while (Entries.size() < Count) {
    // About one draw in eight repeats an earlier entry, which makes the ties. Kind 1 moves the
    // centre to the newest entry, so a clustered palette drifts instead of staying in one spot.
    const int Kind = Byte(Rng) % 8;
    if (Kind == 0 && !Entries.empty()) {
      Entries.push_back(Entries[static_cast<size_t>(Byte(Rng)) % Entries.size()]);  // a duplicate
    } else if (Clustered) {
      Entries.push_back({Clamp(Centre.peRed + Near(Rng)), Clamp(Centre.peGreen + Near(Rng)),
                         Clamp(Centre.peBlue + Near(Rng)), 0});
      if (Kind == 1) Centre = Entries.back();
    } else {
      Entries.push_back({static_cast<uint8_t>(Byte(Rng)), static_cast<uint8_t>(Byte(Rng)),
                         static_cast<uint8_t>(Byte(Rng)), 0});
    }
  }
  return Entries;
}

// Entries must hold 1 to 256 colours: a longer palette is cut by the lookup and fails the count
// check, and an empty one has no entry to compare with.
void ExpectMatchesPlainScan(const std::vector<TPaletteEntry>& Entries, std::mt19937& Rng, int Probes) {
  const HPALETTE Palette = CreatePalette(Entries);
  TSlowColorLookup Lookup(Palette);
  ASSERT_EQ(Lookup.Colors(), static_cast<int32_t>(Entries.size()));
  std::uniform_int_distribution<int> Byte(0, 255);
  // Cell corners and edges (0, 7, 8, 15 ... 255), random colours, then the
  // corners again: the first lookups scan the palette, the later ones go
  // through the cells, and both meet the corners.
  std::vector<std::array<uint8_t, 3>> Corners, Colors;
  // 9 reds x 8 greens x 32 blues make 2304 corners; blue runs 0, 7, 15 and so on up to 247.
  for (int R = 0; R < 256; R += 31)
    for (int G = 0; G < 256; G += 33)
      for (int B = 0; B < 256; B += 8) Corners.push_back({uint8_t(R), uint8_t(G), uint8_t(B == 0 ? 0 : B - 1)});
  Colors = Corners;
  for (int I = 0; I < Probes; ++I)
    Colors.push_back({uint8_t(Byte(Rng)), uint8_t(Byte(Rng)), uint8_t(Byte(Rng))});
  // Checked before the corners are added again, so that their second round lies wholly beyond the
  // scanning lookups and goes through the cells.
  ASSERT_GT(Colors.size(), static_cast<size_t>(TSlowColorLookup::kScanLookups));
  Colors.insert(Colors.end(), Corners.begin(), Corners.end());
  for (const auto& C : Colors) {
    const TAnswer A = Ask(Lookup, C[0], C[1], C[2]);
    const unsigned Expected = GetNearestPaletteIndex(Palette, RGB(C[0], C[1], C[2]));
    ASSERT_EQ(A.Index, Expected) << "colour " << int(C[0]) << "," << int(C[1]) << "," << int(C[2])
                                 << " palette size " << Entries.size();
    ASSERT_EQ(A.R, Entries[Expected].peRed);
    ASSERT_EQ(A.G, Entries[Expected].peGreen);
    ASSERT_EQ(A.B, Entries[Expected].peBlue);
  }
  // Without this the loop could pass with the cells never built, having compared one scan with
  // another.
  EXPECT_TRUE(Lookup.HasCellTables());
}

TEST(SlowColorLookup, AnswersExactlyThePlainScansIndex) {
  std::mt19937 Rng(20240611);
  for (unsigned Count : {1u, 2u, 3u, 16u, 20u, 100u, 216u, 255u, 256u}) {
    for (bool Clustered : {false, true}) {
      SCOPED_TRACE(testing::Message() << Count << (Clustered ? " clustered" : " random"));
      ExpectMatchesPlainScan(RandomPalette(Rng, Count, Clustered), Rng, 20000);
    }
  }
}

// Palettes whose halfway planes pass through many colours: entries on a
// lattice of step Step (neighbours equally far from the colours between
// them), each lattice point twice in a random order of indices.
std::vector<TPaletteEntry> LatticePalette(std::mt19937& Rng, int Step) {
  std::vector<TPaletteEntry> Entries;
  for (int R = 0; R < 256 && Entries.size() < 128; R += Step)
    for (int G = 0; G < 256 && Entries.size() < 128; G += 3 * Step)
      for (int B = 0; B < 256 && Entries.size() < 128; B += 5 * Step)
        Entries.push_back({uint8_t(R), uint8_t(G), uint8_t(B), 0});
  const size_t Half = Entries.size();
  for (size_t I = 0; I < Half; ++I) Entries.push_back(Entries[I]);
  std::shuffle(Entries.begin(), Entries.end(), Rng);
  return Entries;
}

// Every colour of many whole cells (4 levels wide per channel, as the
// lookup's answer blocks are), those of one answer and those split by a
// halfway plane alike, against the plain scan, after the scans are over.
void ExpectCellsMatchPlainScan(const std::vector<TPaletteEntry>& Entries, std::mt19937& Rng, int Cells) {
  const HPALETTE Palette = CreatePalette(Entries);
  TSlowColorLookup Lookup(Palette);
  Lookup.MakeCellTables();
  std::uniform_int_distribution<int> Corner(0, 63);
  for (int Cell = 0; Cell < Cells; ++Cell) {
    // Every 8th cell on the grey diagonal, where lattice ties crowd.
    const bool Grey = Cell % 8 == 0;
    const int R = 4 * Corner(Rng), G = Grey ? R : 4 * Corner(Rng), B = Grey ? R : 4 * Corner(Rng);
    for (int Colour = 0; Colour < 64; ++Colour) {
      const uint8_t Red = uint8_t(R + (Colour >> 4)), Green = uint8_t(G + ((Colour >> 2) & 3)),
                    Blue = uint8_t(B + (Colour & 3));
      const TAnswer A = Ask(Lookup, Red, Green, Blue);
      const unsigned Expected = GetNearestPaletteIndex(Palette, RGB(Red, Green, Blue));
      ASSERT_EQ(A.Index, Expected) << "colour " << int(Red) << "," << int(Green) << "," << int(Blue);
      ASSERT_EQ(A.R, Entries[Expected].peRed);
      ASSERT_EQ(A.G, Entries[Expected].peGreen);
      ASSERT_EQ(A.B, Entries[Expected].peBlue);
    }
  }
}

TEST(SlowColorLookup, EveryColourOfACellIsThePlainScansAnswer) {
  std::mt19937 Rng(20270104);
  for (int Step : {2, 6, 8, 14, 40}) {
    SCOPED_TRACE(testing::Message() << "lattice step " << Step);
    ExpectCellsMatchPlainScan(LatticePalette(Rng, Step), Rng, 1500);
  }
  for (unsigned Count : {2u, 5u, 64u, 200u, 256u}) {
    for (bool Clustered : {false, true}) {
      SCOPED_TRACE(testing::Message() << Count << (Clustered ? " clustered" : " random"));
      ExpectCellsMatchPlainScan(RandomPalette(Rng, Count, Clustered), Rng, 1500);
    }
  }
}

TEST(SlowColorLookup, AllEqualEntriesAnswerTheFirst) {
  std::mt19937 Rng(7);
  ExpectMatchesPlainScan(std::vector<TPaletteEntry>(40, TPaletteEntry{9, 9, 9, 0}), Rng, 2000);
  // Agreement with the plain scan does not say which index both chose, so a fresh lookup is
  // checked for 0 itself.
  TSlowColorLookup Lookup(CreatePalette(std::vector<TPaletteEntry>(40, TPaletteEntry{9, 9, 9, 0})));
  EXPECT_EQ(Ask(Lookup, 200, 1, 90).Index, 0);
}

// (7, 7, 7) is as far from (14, 14, 14) as from black: a tie the lower
// index must win, although entry 0 only touches the colour's cell corner.
// (6, 6, 6) is as far from (4, 4, 4) as from (8, 8, 8), both of which lie
// in the cell of (4..7, 4..7, 4..7); that cell is no cell of one answer.
TEST(SlowColorLookup, TieAtACellCornerGoesToTheLowerIndex) {
  const TPaletteEntry Entries[] = {{14, 14, 14, 0}, {0, 0, 0, 0}};
  for (bool Cells : {false, true}) {
    TSlowColorLookup Lookup(CreatePalette(Entries));
    if (Cells) Lookup.MakeCellTables();
    EXPECT_EQ(Ask(Lookup, 7, 7, 7).Index, 0);
    EXPECT_EQ(Ask(Lookup, 6, 7, 7).Index, 1);
  }
  const TPaletteEntry Inside[] = {{8, 8, 8, 0}, {4, 4, 4, 0}};
  TSlowColorLookup Lookup(CreatePalette(Inside));
  Lookup.MakeCellTables();
  EXPECT_EQ(Ask(Lookup, 6, 6, 6).Index, 0);
  EXPECT_EQ(Ask(Lookup, 5, 6, 6).Index, 1);
  EXPECT_EQ(Ask(Lookup, 7, 6, 6).Index, 0);
}

TEST(SlowColorLookup, LongerPaletteIsReadUpTo256Entries) {
  std::vector<TPaletteEntry> Entries(300, TPaletteEntry{0, 0, 0, 0});
  Entries[299] = {255, 255, 255, 0};  // beyond the entries a lookup can answer with
  TSlowColorLookup Lookup(CreatePalette(Entries));
  EXPECT_EQ(Lookup.Colors(), 256);
  // White itself stands at entry 299, so answering 0 and black shows that it was not used; the 256
  // entries in use all tie.
  const TAnswer A = Ask(Lookup, 255, 255, 255);
  EXPECT_EQ(A.Index, 0);
  EXPECT_EQ(A.R, 0);
}

TEST(PaletteLookupClass, IsTheSlowLookup) {
  const TPaletteEntry Entries[] = {{1, 2, 3, 0}};
  const std::unique_ptr<TColorLookup> Lookup = PaletteLookupClass(CreatePalette(Entries));
  EXPECT_NE(dynamic_cast<TSlowColorLookup*>(Lookup.get()), nullptr);
  EXPECT_EQ(Lookup->Colors(), 1);
}

#if HENKAN_WIDE_PATHS && defined(__SSE2__)
// The search over a cell's candidate list, four candidates per step, against
// the plain loop: lists of every length the cells use, with repeated
// colours under different indices (the lower must win), the list's padding
// (its first candidate again) and colours equally far from two candidates.
TEST(NearestCandidate, SSE2SearchIsThePlainSearch) {
  std::mt19937 Rng(20261221);
  std::uniform_int_distribution<int> Byte(0, 255);
  for (int List = 0; List < 400; ++List) {
    // Lengths run from 4 to 256 in steps of 4, as the SSE2 search takes four candidates at a time;
    // 400 lists use each length at least six times.
    const uint32_t Count = 4 * (1 + static_cast<uint32_t>(List % 64));
    // Each index once, in any order, as the lists hold them.
    std::vector<uint32_t> Indices(256);
    std::iota(Indices.begin(), Indices.end(), 0u);
    std::shuffle(Indices.begin(), Indices.end(), Rng);
    std::vector<uint32_t> Candidates;
    while (Candidates.size() < Count) {
      const uint32_t Index = static_cast<uint32_t>(Candidates.size());
      const int Kind = Byte(Rng) % 8;
      uint32_t Colour = static_cast<uint32_t>(Byte(Rng) | Byte(Rng) << 8 | Byte(Rng) << 16);
      // The mask drops the index held in the top byte, so the colour repeats under an index of its
      // own; the padding below copies the whole value, index included.
      if (Kind == 0 && Index > 0) Colour = Candidates[static_cast<size_t>(Byte(Rng)) % Index] & 0xFFFFFF;
      if (Kind == 1 && Index > 0) {
        Candidates.push_back(Candidates[0]);  // padding
        continue;
      }
      if (List % 2 == 1) Colour &= 0x0F0F0F;  // a crowded corner: many equal distances
      Candidates.push_back(Colour | (Indices[Index] << 24));
    }
    for (int Probe = 0; Probe < 300; ++Probe) {
      uint8_t R = static_cast<uint8_t>(Byte(Rng)), G = static_cast<uint8_t>(Byte(Rng)),
              B = static_cast<uint8_t>(Byte(Rng));
      // Probe channels reach 31 where these candidates stop at 15, so the probes fall both among
      // and beyond them.
      if (List % 2 == 1) R &= 0x1F, G &= 0x1F, B &= 0x1F;
      const uint32_t Plain = NearestCandidatePlain(Candidates.data(), Count, R, G, B);
      ASSERT_EQ(NearestCandidateSSE2(Candidates.data(), Count, R, G, B), Plain)
          << "list " << List << " of " << Count << ", colour " << int(R) << "," << int(G) << "," << int(B);
    }
  }
}
#endif

}  // namespace
}  // namespace henkan
