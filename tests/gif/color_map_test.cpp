// The colour table: sizes, search order, limits, conversions, bytes.
#include <gtest/gtest.h>

#include <henkan/gif/gif_image.h>
#include "gif/model/gif_messages.h"
#include "gif_test_support.h"
#include "tests/support/expect_failure.h"

namespace henkan {
namespace {

void Fill(TGIFColorMap& Map, int Count) {
  for (int I = 0; I < Count; ++I) Map.Add(static_cast<TColor>(I * 0x010203));
}

std::vector<uint8_t> TableBytes(const TGIFColorMap& Map) {
  TMemoryStream Stream;
  Map.SaveToStream(Stream);
  return std::vector<uint8_t>(Stream.Memory(), Stream.Memory() + Stream.Size());
}

// Count colours go in; Bits is the expected depth and WrittenEntries the table's length in the
// file, padding included.
struct TSizeCase {
  int Count;
  int Bits;
  int WrittenEntries;
};

class ColorMapSize : public ::testing::TestWithParam<TSizeCase> {};

// With 17 colours the table needs 5 bits and 32 entries, 96 bytes: the first 51 must be the
// colours as red, green, blue, and the last 45 zero.
TEST_P(ColorMapSize, BitsAndPowerOfTwoTable) {
  TGIFImage Image;
  TGIFColorMap& Map = *Image.GlobalColorMap();
  Fill(Map, GetParam().Count);
  EXPECT_EQ(Map.BitsPerPixel(), GetParam().Bits);
  const std::vector<uint8_t> Bytes = TableBytes(Map);
  // Fatal on mismatch, because the loop below indexes Bytes by Count.
  ASSERT_EQ(Bytes.size(), static_cast<size_t>(GetParam().WrittenEntries) * 3);
  for (int I = 0; I < GetParam().Count; ++I) {
    const TGIFColor C = TGIFColorMap::Color2RGB(static_cast<TColor>(I * 0x010203));
    EXPECT_EQ(Bytes[3 * I], C.Red);
    EXPECT_EQ(Bytes[3 * I + 1], C.Green);
    EXPECT_EQ(Bytes[3 * I + 2], C.Blue);
  }
  for (size_t I = 3 * static_cast<size_t>(GetParam().Count); I < Bytes.size(); ++I) EXPECT_EQ(Bytes[I], 0);
}

// The counts sit around the powers of two. An empty map writes nothing, one colour still takes a
// table of two, and 129 is the first count to need 8 bits.
INSTANTIATE_TEST_SUITE_P(Counts, ColorMapSize,
                         ::testing::Values(TSizeCase{0, 0, 0}, TSizeCase{1, 1, 2}, TSizeCase{2, 1, 2},
                                           TSizeCase{3, 2, 4}, TSizeCase{5, 3, 8}, TSizeCase{17, 5, 32},
                                           TSizeCase{129, 8, 256}, TSizeCase{200, 8, 256},
                                           TSizeCase{256, 8, 256}),
                         [](const ::testing::TestParamInfo<TSizeCase>& Info) {
                           return std::to_string(Info.param.Count) + "Colours";
                         });

TEST(ColorMap, FullMapRefusesAddButFindsPresentColours) {
  TGIFImage Image;
  TGIFColorMap& Map = *Image.GlobalColorMap();
  Fill(Map, 256);
  // A colour already present needs no room, so even a full map returns its index.
  EXPECT_EQ(Map.AddUnique(static_cast<TColor>(7 * 0x010203)), 7);
  // The 257th colour fails and must leave the count as it was.
  EXPECT_EQ(test::FailureOf([&] { Map.Add(0x123456); }), test::Failure("GIFException", msg::kColorTableOverflow));
  EXPECT_EQ(Map.Count(), 256);
  EXPECT_LE(Map.Capacity(), 256);
}

TEST(ColorMap, SearchDirectionFollowsSortFlag) {
  TGIFImage Image;
  TGIFColorMap& Map = *Image.GlobalColorMap();
  // The same colour sits at 3 and 7, so the index found reveals the direction: from the end
  // without the flag, from the start with it.
  for (int I = 0; I < 9; ++I) Map.Add(I == 3 || I == 7 ? 0x00FF00 : static_cast<TColor>(I));
  EXPECT_EQ(Map.IndexOf(0x00FF00), 7);
  Map.SetOptimized(true);
  EXPECT_EQ(Map.IndexOf(0x00FF00), 3);
  EXPECT_EQ(Map.IndexOf(0x0000FE), -1);
}

TEST(ColorMap, EditsAndTheSortFlag) {
  TGIFImage Image;
  TGIFColorMap& Map = *Image.GlobalColorMap();
  Fill(Map, 4);
  Map.SetOptimized(true);
  // Replacing a colour keeps the sort flag, while Delete and Add below clear it.
  Map.SetColorAt(1, 0xABCDEF);
  EXPECT_TRUE(Map.Optimized());
  EXPECT_EQ(Map.ColorAt(1), 0xABCDEF);
  Map.Delete(0);
  EXPECT_FALSE(Map.Optimized());
  EXPECT_EQ(Map.Count(), 3);
  // Deleting entry 0 moves the later ones down, so the colour set at 1 is now at 0.
  EXPECT_EQ(Map.ColorAt(0), 0xABCDEF);
  Map.SetOptimized(true);
  Map.Add(1);
  EXPECT_FALSE(Map.Optimized());
  // The map holds four entries again, so -1 and 4 are the nearest indexes outside it.
  for (int Bad : {-1, 4}) {
    EXPECT_THROW(Map.Delete(Bad), GIFException);
    EXPECT_THROW(Map.SetColorAt(Bad, 0), GIFException);
  }
  EXPECT_EQ(Map.Count(), 4);
}

TEST(ColorMap, ColorAtOutsideWarnsThenReadsFirstOrFailsWhenEmpty) {
  TGIFImage Image;
  test::TWarnings Warnings;
  Warnings.Attach(Image);
  TGIFColorMap& Map = *Image.GlobalColorMap();
  // With no first entry to fall back on, the call throws, but the warning still comes before it.
  EXPECT_THROW(Map.ColorAt(0), GIFException);
  ASSERT_EQ(Warnings.Messages.size(), 1u);
  Map.Add(0x112233);
  Map.Add(0x445566);
  // Index 9 of a two-colour map warns and reads entry 0.
  EXPECT_EQ(Map.ColorAt(9), 0x112233);
  ASSERT_EQ(Warnings.Messages.size(), 2u);
  EXPECT_EQ(Warnings.Messages[1], msg::kInvalidColorIndex);
}

TEST(ColorMap, ConversionsUseTheLowThreeBytes) {
  // The lowest byte is red, then green, then blue; the top byte 0x7F is dropped.
  const TGIFColor C = TGIFColorMap::Color2RGB(static_cast<TColor>(0x7F332211));
  EXPECT_EQ(C, (TGIFColor{0x11, 0x22, 0x33}));
  EXPECT_EQ(TGIFColorMap::RGB2Color({0xFF, 0xFF, 0xFF}), 0x00FFFFFF);
}

TEST(ColorMap, PaletteAndColourTableImportsAndExport) {
  TGIFImage Image;
  TGIFColorMap& Map = *Image.GlobalColorMap();

  const TPaletteEntry None[1] = {};
  // An array of length zero is not allowed in C++, so a span of length 0 over one entry makes the
  // empty palette.
  Map.ImportPalette(CreatePalette(std::span<const TPaletteEntry>(None, 0)));
  EXPECT_EQ(Map.Count(), 0);

  const TPaletteEntry Entries[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
  Map.ImportPalette(CreatePalette(Entries));
  ASSERT_EQ(Map.Count(), 3);
  // Palette entries start with red, so {7, 8, 9} becomes 0x090807.
  EXPECT_EQ(Map.ColorAt(2), 0x090807);

  const TRGBQuad Quads[2] = {{10, 20, 30, 0}, {40, 50, 60, 0}};
  Map.ImportColorTable(Quads, 2);
  ASSERT_EQ(Map.Count(), 2);
  // Quads start with blue, so {40, 50, 60} reads back as red 60. The count of 2 shows that an
  // import replaces the earlier three colours.
  EXPECT_EQ(Map.Data()[1], (TGIFColor{60, 50, 40}));

  const HPALETTE Exported = Map.ExportPalette();
  ASSERT_EQ(PaletteEntryCount(Exported), 2u);
  TPaletteEntry Out[2];
  GetPaletteEntries(Exported, 0, Out);
  EXPECT_EQ(Out[0], (TPaletteEntry{30, 20, 10, PC_NOCOLLAPSE}));
  Map.Clear();
  EXPECT_EQ(Map.ExportPalette(), nullptr);
}

TEST(ColorMap, DIBColoursHonourTheColoursUsed) {
  TBitmapInfoHeader H;
  H.biSize = 40;
  H.biWidth = 2;
  H.biHeight = 2;
  H.biPlanes = 1;
  H.biBitCount = 8;
  // Eight bits allow 256 colours and the table below fills them all, so a count of 16 can come
  // just from this field.
  H.biClrUsed = 16;
  TRGBQuadArray Table{};
  // Blue carries the index, so entry 15 can be recognised by its blue of 15.
  for (int I = 0; I < 256; ++I) Table[I] = {static_cast<uint8_t>(I), 0, 0, 0};
  const std::unique_ptr<TRaster> Raster = CreateDIBSection(H, nullptr, Table);
  ASSERT_TRUE(Raster);
  TGIFImage Image;
  Image.GlobalColorMap()->ImportDIBColors(Raster.get());
  ASSERT_EQ(Image.GlobalColorMap()->Count(), 16);
  EXPECT_EQ(Image.GlobalColorMap()->Data()[15].Blue, 15);
}

TEST(ColorMap, AssignCopiesColoursAndFlagAndSelfAssignKeepsThem) {
  TGIFImage Image;
  TGIFColorMap& Global = *Image.GlobalColorMap();
  Fill(Global, 5);
  Global.SetOptimized(true);
  // A map that cleared itself before copying would lose its colours here.
  Global.Assign(&Global);
  EXPECT_EQ(Global.Count(), 5);
  TGIFFrame* Frame = TGIFFrame::Create(&Image);
  Frame->ColorMap()->Assign(&Global);
  EXPECT_EQ(Frame->ColorMap()->Count(), 5);
  EXPECT_TRUE(Frame->ColorMap()->Optimized());
  EXPECT_EQ(Frame->ColorMap()->ColorAt(4), Global.ColorAt(4));
}

}  // namespace
}  // namespace henkan
