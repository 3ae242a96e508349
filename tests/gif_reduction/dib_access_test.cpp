// The DIB reader and writer: formats, errors and the assembled bitmap.
#include "gif/reduction/dib_access.h"

#include <gtest/gtest.h>

#include <vector>

#include <henkan/gif/gif_exception.h>
#include "tests/support/bmp_builder.h"

namespace henkan {
namespace {

// Checks a DIB writer that builds a bitmap row by row and a DIB reader that presents one as 24-bit
// rows. The writer tests fill rows through ScanLine, then inspect the target once UpdateBitmap or
// the writer's destruction has handed the picture over. The reader tests load a BMP built in
// memory, read rows back and check that the source keeps its format and raster. Failures go
// through one helper, which runs a callable and compares the message of an exception of type E or
// derived from it; other types pass through to the test framework.
template <class E, class F>
void ExpectRaises(F&& Action, const char* Message) {
  try {
    Action();
    ADD_FAILURE() << "no exception, expected " << Message;
  } catch (const E& Error) {
    EXPECT_STREQ(Error.what(), Message);
  }
}

TEST(DIBWriter, RejectsFormatsAndSizesItCannotAssemble) {
  TBitmap Target;
  for (TPixelFormat Format : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf15bit,
                              TPixelFormat::pf16bit, TPixelFormat::pf32bit, TPixelFormat::pfDevice})
    ExpectRaises<GIFException>([&] { TDIBWriter W(&Target, Format, 2, 2, nullptr); },
                               "PixelFormat がサポートされていません");
  // The format is an accepted one here, so the size alone raises: zero width, zero height, then a
  // negative width.
  for (const auto& Size : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-3, 4}})
    ExpectRaises<GIFException>([&] { TDIBWriter Writer(&Target, TPixelFormat::pf8bit, Size.first, Size.second, nullptr); },
                               "画像サイズが正しくありません");
}

TEST(DIBWriter, RowsOutsideThePictureAreRefused) {
  TBitmap Target;
  TDIBWriter Writer(&Target, TPixelFormat::pf8bit, 3, 2, nullptr);
  // With a height of 2 the valid rows are 0 and 1, so these are the nearest indexes on either
  // side.
  for (int32_t Row : {-1, 2})
    ExpectRaises<EInvalidGraphicOperation>([&] { Writer.ScanLine(Row); },
                                           "スキャンラインのインデックスが範囲を超えました");
}

TEST(DIBWriter, TooLargeAPictureIsAnAllocationFailure) {
  TBitmap Target;
  // A row takes 300,000 bytes and the picture 30,000,000,000, more than 32 bits can count.
  // Construction stands outside the expectation because it must succeed: memory is first requested
  // by ScanLine.
  TDIBWriter Writer(&Target, TPixelFormat::pf24bit, 100000, 100000, nullptr);
  ExpectRaises<EOutOfMemory>([&] { Writer.ScanLine(0); }, "GIF DIB のメモリ割り当てに失敗しました");
  Writer.UpdateBitmap();  // nothing assembled, nothing handed over
  EXPECT_TRUE(Target.Empty());
}

TEST(DIBWriter, AssemblesAnEightBitPictureWithA256EntryTable) {
  const TPaletteEntry Entries[] = {{10, 20, 30, 4}, {40, 50, 60, 0}, {70, 80, 90, 0}};
  TBitmap Target;
  {
    // The inner scope matters: the writer's destructor hands the picture over, so the checks on
    // Target must follow the closing brace.
    TDIBWriter Writer(&Target, TPixelFormat::pf8bit, 3, 2, CreatePalette(Entries));
    // Row * 3 drops out of the remainder, so both rows hold the indexes 0, 1, 2.
    for (int32_t Row = 0; Row < 2; ++Row)
      for (int32_t X = 0; X < 3; ++X) Writer.ScanLine(Row)[X] = static_cast<uint8_t>((Row * 3 + X) % 3);
    EXPECT_TRUE(Target.Empty());  // handed over only at the end
  }
  ASSERT_EQ(Target.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(Target.Width(), 3);
  EXPECT_EQ(Target.Height(), 2);
  // The table is padded to 256 entries, while biClrImportant keeps the palette's real count of 3.
  EXPECT_EQ(Target.Description().dsBmih.biClrUsed, 256u);
  EXPECT_EQ(Target.Description().dsBmih.biClrImportant, 3u);
  const auto Table = Target.Handle()->ColorTable();
  ASSERT_EQ(Table.size(), 256u);
  // Palette entries run red, green, blue, flags and the table runs blue, green, red, reserved, so
  // {10, 20, 30, 4} becomes {30, 20, 10, 0} and the flag 4 is dropped.
  EXPECT_EQ(Table[0], (TRGBQuad{30, 20, 10, 0}));
  EXPECT_EQ(Table[2], (TRGBQuad{90, 80, 70, 0}));
  EXPECT_EQ(Table[3], (TRGBQuad{0, 0, 0, 0}));
  EXPECT_EQ(Table[255], (TRGBQuad{0, 0, 0, 0}));
  EXPECT_EQ(Target.RowAddress(0)[1], 1);  // row 0 is the top row
  EXPECT_EQ(Target.RowAddress(1)[0], 0);
  EXPECT_EQ(Target.RowAddress(1)[2], 2);
}

TEST(DIBWriter, AssemblesATwentyFourBitPicture) {
  TBitmap Target;
  TDIBWriter Writer(&Target, TPixelFormat::pf24bit, 2, 3, nullptr);
  for (int32_t Row = 0; Row < 3; ++Row) {
    uint8_t* P = Writer.ScanLine(Row);
    P[0] = 1, P[1] = 2, P[2] = static_cast<uint8_t>(Row), P[3] = P[4] = P[5] = 9;
  }
  // The writer is still alive during the checks, so the handover has to be asked for explicitly.
  Writer.UpdateBitmap();
  ASSERT_EQ(Target.PixelFormat(), TPixelFormat::pf24bit);
  // Red carries the row number, so row 2 gives 0x020201 where row 0 would give 0x000201; a flipped
  // picture fails here.
  EXPECT_EQ(test::PixelAt(Target, 0, 2), 0x020201u);
  EXPECT_EQ(test::PixelAt(Target, 1, 0), 0x090909u);
}

TEST(DIBReader, ReadsTheBitmapConvertedFromTheTopAndLeavesItAsItWas) {
  TBitmap Source;
  Source.SetAlphaFormat(TAlphaFormat::afIgnored);
  test::LoadBmp(Source, test::BuildBmp(test::TrueColorLayout(2, 2, 32, [](int32_t X, int32_t Y) {
                  return 0xFF000000u | static_cast<uint32_t>(Y * 0x100000 + X);
                })));
  ASSERT_EQ(Source.PixelFormat(), TPixelFormat::pf32bit);
  TBitmap Shared;
  Shared.Assign(&Source);
  const TBitmapImage* Record = Source.Image();
  TDIBReader Reader(&Source, TPixelFormat::pf24bit);
  EXPECT_EQ(Source.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_EQ(Source.Image(), Record) << "read where it lies, not copied";
  EXPECT_EQ(Shared.PixelFormat(), TPixelFormat::pf32bit);
  const uint8_t* Bottom = Reader.ScanLine(1);
  // Byte 3 is the second pixel's blue only at three bytes a pixel; in the 32-bit source it is the
  // first pixel's alpha, 0xFF.
  EXPECT_EQ(Bottom[3], 1);    // blue of (1, 1)
  EXPECT_EQ(Bottom[2], 0x10); // red of (0, 1)
  ExpectRaises<EInvalidGraphicOperation>([&] { Reader.ScanLine(2); },
                                         "スキャンラインのインデックスが範囲を超えました");
}

// 32 bits with colour masks, read as 24 bits row by row through the
// masks: the same rows as the copy converted whole, and no such copy.
TEST(DIBReader, MaskedThirtyTwoBitsAreTheWholeConversionRowByRow) {
  struct TCase {
    const char* Name;
    uint32_t HeaderSize;
    std::vector<uint32_t> Masks;
    // A negative height stores the rows top-down; the picture still has rows 0 to 2.
    int32_t Height;
  };
  const TCase Cases[] = {
      {"the usual masks with alpha, 124-byte header", 124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 3},
      {"the usual masks, top-down", 124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, -3},
      {"red and blue swapped, 40-byte header", 40, {0xFF, 0xFF00, 0xFF0000}, 3},
      {"ten bits a channel", 40, {0x3FF00000, 0xFFC00, 0x3FF}, -3},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Pixel (1, 0) is 0x803F1E07: red is 0x3F under the usual masks, 7 with red and blue swapped,
    // and 3 of 1023 with ten bits a channel.
    test::TBmpLayout Layout = test::TrueColorLayout(5, C.Height, 32, [](int32_t X, int32_t Y) {
      return 0x80000000u | static_cast<uint32_t>(X * 0x3F1E07 + Y * 0x0A5C3B);
    });
    Layout.Compression = BI_BITFIELDS;
    Layout.HeaderSize = C.HeaderSize;
    Layout.Masks = C.Masks;
    TBitmap Source;
    Source.SetAlphaFormat(TAlphaFormat::afIgnored);
    test::LoadBmp(Source, test::BuildBmp(Layout));
    ASSERT_EQ(Source.PixelFormat(), TPixelFormat::pfCustom);
    TBitmap Whole;
    Whole.Assign(&Source);
    Whole.SetPixelFormat(TPixelFormat::pf24bit);
    const TDIBReader Reader(&Source, TPixelFormat::pf24bit);
    EXPECT_EQ(Reader.Bitmap()->PixelFormat(), TPixelFormat::pfCustom) << "the copy converted whole";
    EXPECT_EQ(Reader.Bitmap()->Image(), Source.Image()) << "the copy shares the raster";
    for (int32_t Row = 0; Row < 3; ++Row) {
      const uint8_t* Read = Reader.ScanLine(Row);
      // Five pixels of three bytes make 15; the padding byte that aligns the row to 16 is left out
      // of the comparison.
      const std::vector<uint8_t> Got(Read, Read + 15);
      const std::vector<uint8_t> Expected(Whole.RowAddress(Row), Whole.RowAddress(Row) + 15);
      EXPECT_EQ(Got, Expected) << "row " << Row;
    }
    ExpectRaises<EInvalidGraphicOperation>([&] { Reader.ScanLine(3); },
                                           "スキャンラインのインデックスが範囲を超えました");
  }
}

}  // namespace
}  // namespace henkan
