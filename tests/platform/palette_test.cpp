/*
 * Checks nearest-colour search, entry queries, resizing, the fixed colour tables and copying of
 * palettes. The shared stock palette is only read here; the palette that gets resized is created
 * inside its own test.
 */
#include <gtest/gtest.h>

#include <set>

#include <henkan/platform/palette.h>

namespace henkan {
namespace {

TEST(Palette, NearestEntryIsTheSmallestSquaredDistanceWithTiesToTheLowerIndex) {
  const TPaletteEntry Entries[] = {{10, 10, 10, 0}, {0, 0, 0, 0}, {20, 20, 20, 0}, {0, 0, 0, 0}};
  const HPALETTE Palette = CreatePalette(Entries);
  EXPECT_EQ(GetNearestPaletteIndex(Palette, RGB(0, 0, 0)), 1u);   // duplicate: the first
  // Entries 0 and 2 both differ by 5 in each channel, a squared distance of 75.
  EXPECT_EQ(GetNearestPaletteIndex(Palette, RGB(15, 15, 15)), 0u); // equidistant: the lower
  // Entry 2 wins with 235² + 20² + 20² = 56025, against 60225 for entry 0 and 65025 for black.
  EXPECT_EQ(GetNearestPaletteIndex(Palette, RGB(255, 0, 0)), 2u);
  EXPECT_EQ(GetNearestPaletteIndex(nullptr, RGB(1, 2, 3)), 0u);
}

TEST(Palette, EntryQueryCountsWithoutABufferAndCopiesARange) {
  const HPALETTE Palette = CreateHalftonePalette();
  EXPECT_EQ(GetPaletteEntries(Palette, 0, {}), 256u);
  TPaletteEntry Out[4];
  // Four slots are offered, but only entries 254 and 255 remain.
  EXPECT_EQ(GetPaletteEntries(Palette, 254, Out), 2u);
  EXPECT_EQ(Out[1], (TPaletteEntry{255, 255, 255, 0}));
  // Growing keeps the same handle, and the last added entry reads as zero.
  ResizePalette(Palette, 300);
  EXPECT_EQ(PaletteEntryCount(Palette), 300u);
  EXPECT_EQ(Palette->Entries[299], TPaletteEntry{});
}

TEST(Palette, FixedTablesHoldDistinctColoursWithBlackFirstAndWhiteLast) {
  for (auto Table : {DefaultPalette20(), SystemPalette16(), HalftonePalette256()}) {
    std::set<uint32_t> Seen;
    // Each colour packs into one 24-bit key, so a repeated colour would leave the set smaller than
    // the table.
    for (const TPaletteEntry& E : Table) Seen.insert(E.peRed | (E.peGreen << 8) | (E.peBlue << 16));
    EXPECT_EQ(Seen.size(), Table.size());
    EXPECT_EQ(Table.front(), (TPaletteEntry{0, 0, 0, 0}));
    EXPECT_EQ(Table.back(), (TPaletteEntry{255, 255, 255, 0}));
  }
  // The halftone table keeps the system colours in their usual places.
  for (size_t I = 0; I < 10; ++I) EXPECT_EQ(HalftonePalette256()[I], DefaultPalette20()[I]);
  // The last ten system colours, 10 to 19, sit at 246 to 255.
  for (size_t I = 0; I < 10; ++I) EXPECT_EQ(HalftonePalette256()[246 + I], DefaultPalette20()[10 + I]);
}

TEST(Palette, TheStockPaletteIsSharedAndCopiesAreNot) {
  EXPECT_EQ(GetStockDefaultPalette(), GetStockDefaultPalette());
  const HPALETTE Copy = CopyPalette(GetStockDefaultPalette());
  EXPECT_NE(Copy, GetStockDefaultPalette());
  EXPECT_EQ(Copy->Entries, GetStockDefaultPalette()->Entries);
}

}  // namespace
}  // namespace henkan
