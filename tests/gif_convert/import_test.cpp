// Frame import from bitmaps and other graphics, and the image's assignment:
// indexed rows, the 24-bit import and its colour cache, transparency from
// the colour and from the mask, progress, failures that leave the image
// empty.
#include <gtest/gtest.h>

#include <map>

#include <henkan/gif/gif_image.h>
#include "gif/model/gif_messages.h"
#include "gif/reduction/reduction_messages.h"
#include "tests/gif/gif_test_support.h"
#include "convert_support.h"
#include "tests/support/expect_failure.h"

namespace henkan {
namespace {

// Copies the frame's indices, one byte per pixel, into a vector so that a failed comparison prints
// both sides.
std::vector<uint8_t> FramePixels(const TGIFFrame& Frame) {
  return std::vector<uint8_t>(Frame.Data(), Frame.Data() + Frame.DataSize());
}

// The entries are not grey: TRGBQuad starts with blue, so blue rises from 0 to 255, green falls
// from 255 and red is the index itself. Red alone keeps up to 256 entries distinct, so a wrong
// index cannot pass for the right colour. Entry 2 of 4 has L = 2 * 255 / 3 = 170, which makes red
// 2, green 85, blue 170. The max avoids a division by zero for a table of one entry.
std::vector<TRGBQuad> Gray(int Count) {
  std::vector<TRGBQuad> Colors;
  for (int I = 0; I < Count; ++I) {
    const auto L = static_cast<uint8_t>(I * 255 / std::max(1, Count - 1));
    Colors.push_back({L, static_cast<uint8_t>(255 - L), static_cast<uint8_t>(I), 0});
  }
  return Colors;
}

// One indexed bitmap and what its import must give: the unpacked indices, the size of the frame's
// colour map and the number of warnings.
struct TIndexedCase {
  const char* Name;
  int32_t Width, Height;
  uint16_t BitCount;
  int TableSize;
  std::vector<uint8_t> Rows;      // packed, top row first
  std::vector<uint8_t> Expected;  // frame pixels
  int MapCount;
  int Warnings;
};

// GoogleTest finds this by the argument's type and prints the case name instead of the raw bytes
// of the struct.
void PrintTo(const TIndexedCase& C, std::ostream* Out) { *Out << C.Name; }

class IndexedImport : public testing::TestWithParam<TIndexedCase> {};

TEST_P(IndexedImport, KeepsTheIndicesAndTheBitmapsColours) {
  const TIndexedCase& C = GetParam();
  const std::vector<TRGBQuad> Table = Gray(C.TableSize);
  auto Bitmap = test::IndexedBitmap(C.Width, C.Height, C.BitCount, Table, C.Rows);
  TGIFImage Image;
  test::TWarnings Warnings;
  Warnings.Attach(Image);
  // The handler for warnings is attached before this call, because the import raises them while it
  // runs.
  Image.Assign(Bitmap.get());
  ASSERT_EQ(Image.Images()->Count(), 1);
  const TGIFFrame* Frame = Image.Images()->FrameAt(0);
  EXPECT_EQ(Frame->Width(), C.Width);
  EXPECT_EQ(Frame->Height(), C.Height);
  EXPECT_EQ(FramePixels(*Frame), C.Expected);
  ASSERT_EQ(Frame->ColorMap()->Count(), C.MapCount);
  // The bound is the smaller of the two counts, so neither table is read past its end. TGIFColor
  // is filled red first, the reverse of TRGBQuad, hence the fields by name.
  for (int I = 0; I < std::min(C.MapCount, C.TableSize); ++I)
    EXPECT_EQ(Frame->ColorMap()->Data()[I], (TGIFColor{Table[I].rgbRed, Table[I].rgbGreen, Table[I].rgbBlue}));
  // The count is per import, not per pixel: the case with indices 200, 16 and 255 against 16
  // colours has three bad pixels and expects one warning, with those pixels set to 0.
  EXPECT_EQ(Warnings.Messages.size(), static_cast<size_t>(C.Warnings));
  for (const std::string& M : Warnings.Messages) EXPECT_EQ(M, msg::kInvalidBitmap);
  EXPECT_FALSE(Frame->Transparent());
  // The import must read the source without converting it, so the bitmap still has the depth it
  // was built with.
  EXPECT_EQ(Bitmap->PixelFormat(), C.BitCount == 1   ? TPixelFormat::pf1bit
                                   : C.BitCount == 4 ? TPixelFormat::pf4bit
                                                     : TPixelFormat::pf8bit);
}

// The packed cases show the bit order. 0x12 0x34 unpacks to 1, 2, 3, 4. At width 3 a row takes two
// bytes and the low nibble of the second is unused, so 0xAB 0xC0 gives 10, 11, 12. 0xA0 is
// 10100000, which sets pixels 0 and 2. At width 10, 0x01 sets pixel 7 and the top two bits of 0xC0
// set pixels 8 and 9.
INSTANTIATE_TEST_SUITE_P(
    Rows, IndexedImport,
    testing::Values(
        TIndexedCase{"eight_bit_sixteen_colours", 4, 4, 8, 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 16, 0},
        TIndexedCase{"eight_bit_index_beyond_table", 4, 2, 8, 16, {0, 15, 200, 3, 16, 5, 255, 7},
                     {0, 15, 0, 3, 0, 5, 0, 7}, 16, 1},
        TIndexedCase{"four_bit_high_nibble_first", 4, 1, 4, 16, {0x12, 0x34}, {1, 2, 3, 4}, 16, 0},
        TIndexedCase{"four_bit_odd_width", 3, 2, 4, 16, {0xAB, 0xC0, 0x0F, 0xE0}, {10, 11, 12, 0, 15, 14}, 16, 0},
        TIndexedCase{"one_bit_msb_first", 8, 1, 1, 2, {0xA0}, {1, 0, 1, 0, 0, 0, 0, 0}, 2, 0},
        TIndexedCase{"one_bit_past_a_byte", 10, 1, 1, 2, {0x01, 0xC0}, {0, 0, 0, 0, 0, 0, 0, 1, 1, 1}, 2, 0}),
    [](const testing::TestParamInfo<TIndexedCase>& I) { return std::string(I.param.Name); });

TEST(TrueColorImport, ListsColoursInOrderOfFirstAppearance) {
  const uint32_t Colors[] = {0x102030, 0xFF0000, 0x00FF00};
  // Row 0 shows colours 0, 1, 2 and row 1 shows 1, 2, 0. The first row thus fixes the table order
  // and the second must find the entries again.
  auto Bitmap = test::TrueColorBitmap(3, 2, [&](int X, int Y) { return Colors[(X + Y) % 3]; });
  TGIFImage Image;
  Image.SetColorReduction(TColorReduction::rmNone);
  Image.Assign(Bitmap.get());
  const TGIFFrame* Frame = Image.Images()->FrameAt(0);
  ASSERT_EQ(Frame->ColorMap()->Count(), 3);
  EXPECT_EQ(Frame->ColorMap()->Data()[0], (TGIFColor{0x10, 0x20, 0x30}));
  EXPECT_EQ(Frame->ColorMap()->Data()[1], (TGIFColor{0xFF, 0, 0}));
  EXPECT_EQ(FramePixels(*Frame), (std::vector<uint8_t>{0, 1, 2, 1, 2, 0}));
  // rmNone leaves the source as it was.
  EXPECT_EQ(Bitmap->PixelFormat(), TPixelFormat::pf24bit);
}

TEST(TrueColorImport, TheColourCacheNeverChangesAnIndex) {
  // Runs through more colours than the cache holds, revisiting old ones at
  // every distance, so hits, misses and the wrap of the cache all occur.
  constexpr int kColors = 23, kWidth = 97, kHeight = 13;
  // The square of X makes the distance between two uses of a colour uneven. The 23 colours are
  // distinct, since the multiplication carries nothing between channels: the largest is 0x010305 *
  // 23 = 0x174573.
  const auto ColorOf = [](int X, int Y) {
    const int I = (X * X + 3 * Y + X / 5) % kColors;
    return static_cast<uint32_t>(0x010305 * (I + 1));
  };
  auto Bitmap = test::TrueColorBitmap(kWidth, kHeight, ColorOf);
  TGIFImage Image;
  Image.SetColorReduction(TColorReduction::rmNone);
  Image.Assign(Bitmap.get());
  const TGIFFrame* Frame = Image.Images()->FrameAt(0);
  // A plain model of the import without a cache: each colour mapped to the number of colours seen
  // before it.
  std::map<uint32_t, int> First;
  for (int Y = 0; Y < kHeight; ++Y)
    for (int X = 0; X < kWidth; ++X) {
      const uint32_t C = ColorOf(X, Y);
      // The size is read before the insertion, so a new colour gets the next free index. For a
      // known colour emplace changes nothing and returns the entry with its old index.
      const int Expected = First.emplace(C, static_cast<int>(First.size())).first->second;
      ASSERT_EQ(Frame->Data()[Y * kWidth + X], Expected) << X << "," << Y;
    }
  // Compared with the colours met in the picture rather than with kColors, so the check does not
  // depend on the formula reaching all of them.
  EXPECT_EQ(Frame->ColorMap()->Count(), static_cast<int>(First.size()));
}

TEST(TrueColorImport, The257thColourOverflowsAndLeavesTheImageEmpty) {
  // The values 0, 7, 14 up to 1792 are all different, so the last pixel is the first whose colour
  // finds no room in a table of 256.
  auto Bitmap = test::TrueColorBitmap(257, 1, [](int X, int) { return static_cast<uint32_t>(X * 7); });
  TGIFImage Image;
  Image.SetColorReduction(TColorReduction::rmNone);
  test::TProgressLog Log;
  Log.Attach(Image);
  EXPECT_EQ(test::FailureOf([&] { Image.Assign(Bitmap.get()); }),
            test::Failure("GIFException", msg::kColorTableOverflow));
  EXPECT_TRUE(Image.Empty());
  // The import had started: its end report follows, at 0 percent.
  ASSERT_GE(Log.Reports.size(), 2u);
  EXPECT_EQ(Log.Reports.front().Stage, TProgressStage::psStarting);
  EXPECT_EQ(Log.Reports.back().Stage, TProgressStage::psEnding);
  EXPECT_EQ(Log.Reports.back().Percent, 0);
  EXPECT_EQ(Log.Reports.back().Msg, msg::kProgressConverting);
}

// ---------------------------------------------------------------------------

TEST(ImportProgress, StartsRunsEveryThirtyTwoRowsAndEnds) {
  // The picture has 290 different colours, as 60 of its 350 pixels repeat the value of another (3
  // columns to the right equals 40 rows down). That is more than a GIF table holds, so the default
  // mode has to reduce them for this import to succeed.
  auto Bitmap = test::TrueColorBitmap(5, 70, [](int X, int Y) { return static_cast<uint32_t>(X * 40 + Y * 3); });
  TGIFImage Image;
  test::TProgressLog Log;
  Log.Attach(Image);
  Image.Assign(Bitmap.get());
  std::vector<std::pair<TProgressStage, int>> Seen;
  for (const auto& R : Log.Reports) {
    EXPECT_EQ(R.Msg, msg::kProgressConverting);
    // The frame sends the reports, although the handler was set on the image.
    EXPECT_EQ(R.Sender, Image.Images()->FrameAt(0));
    Seen.emplace_back(R.Stage, R.Percent);
  }
  using S = TProgressStage;
  // Running reports come at rows 0, 32 and 64 of 70, rounded to the nearest percent: 3200 / 70 =
  // 45.7 gives 46 and 6400 / 70 = 91.4 gives 91.
  EXPECT_EQ(Seen, (std::vector<std::pair<S, int>>{
                      {S::psStarting, 0}, {S::psRunning, 0}, {S::psRunning, 46}, {S::psRunning, 91}, {S::psEnding, 100}}));
}

TEST(ImportProgress, AnEmptyBitmapGivesAnEmptyFrameWithoutReports) {
  TBitmap Empty;
  TGIFImage Image;
  test::TProgressLog Log;
  Log.Attach(Image);
  // An empty source is no error: a frame is still added, without pixels or colours.
  Image.Assign(&Empty);
  ASSERT_EQ(Image.Images()->Count(), 1);
  EXPECT_TRUE(Image.Images()->FrameAt(0)->Empty());
  EXPECT_EQ(Image.Images()->FrameAt(0)->ColorMap()->Count(), 0);
  EXPECT_TRUE(Log.Reports.empty());
}

// ---------------------------------------------------------------------------
// Transparency

TEST(ImportTransparency, AReducedBitmapIsTransparentOnlyWhenItsColourSurvives) {
  const auto TwoColours = [](int X, int) { return X < 2 ? 0x204060u : 0xC08000u; };
  // The second key differs from the left half's colour by one step of red, so a match that allowed
  // any tolerance would fail here.
  for (const auto& [Key, Marked] : std::vector<std::pair<TColor, bool>>{{RGB(0x20, 0x40, 0x60), true},
                                                                         {RGB(0x21, 0x40, 0x60), false}}) {
    auto Bitmap = test::TrueColorBitmap(4, 3, TwoColours);
    Bitmap->SetTransparent(true);
    Bitmap->SetTransparentColor(Key);
    TGIFImage Image;
    Image.Assign(Bitmap.get());
    const TGIFFrame* Frame = Image.Images()->FrameAt(0);
    // An assertion, because the lines below dereference the control extension, which an opaque
    // frame does not have.
    ASSERT_EQ(Frame->Transparent(), Marked);
    if (!Marked) {
      EXPECT_EQ(Frame->GraphicControlExtension(), nullptr);
      continue;
    }
    const uint8_t Index = Frame->GraphicControlExtension()->TransparentColorIndex();
    EXPECT_EQ(Frame->ColorMap()->Data()[Index], (TGIFColor{0x20, 0x40, 0x60}));
    // Pixel 0 lies in the left half, which is painted in the key colour.
    EXPECT_EQ(Frame->Data()[0], Index);
    EXPECT_EQ(Frame->Extensions()->Count(), 1);
  }
}

TEST(ImportTransparency, AnIndexedBitmapsKeyMustBeInItsTable) {
  // Entry 2 of the table is red 2, green 85, blue 170.
  for (const auto& [Key, Marked] : std::vector<std::pair<TColor, bool>>{{RGB(2, 85, 170), true}, {RGB(1, 2, 3), false}}) {
    auto Bitmap = test::IndexedBitmap(2, 1, 8, Gray(4), {1, 2});
    Bitmap->SetTransparent(true);
    Bitmap->SetTransparentColor(Key);
    TGIFImage Image;
    Image.Assign(Bitmap.get());
    const TGIFFrame* Frame = Image.Images()->FrameAt(0);
    EXPECT_EQ(Frame->Transparent(), Marked);
    if (Marked) {
      // The expected index is the position in the table, which the second pixel also uses.
      EXPECT_EQ(Frame->GraphicControlExtension()->TransparentColorIndex(), 2);
    }
  }
}

TEST(ImportTransparency, AnUnreducedBitmapTakesItsMaskAsANewColour) {
  // Three colours; the key colour's pixels become a colour of their own at
  // the end of the table, sorted by use before it.
  const auto Pixel = [](int X, int Y) { return (X + Y) % 4 == 0 ? 0x00FF00u : (X < 3 ? 0x112233u : 0x445566u); };
  // Six of the 24 pixels have the key colour, among them (0, 0). By first appearance green would
  // therefore be entry 0, so finding it last shows that the mask gave it a new place.
  auto Bitmap = test::TrueColorBitmap(6, 4, Pixel);
  Bitmap->SetTransparent(true);
  Bitmap->SetTransparentColor(RGB(0, 0xFF, 0));
  TGIFImage Image;
  Image.SetColorReduction(TColorReduction::rmNone);
  Image.Assign(Bitmap.get());
  TGIFFrame* Frame = Image.Images()->FrameAt(0);
  ASSERT_TRUE(Frame->Transparent());
  const uint8_t T = Frame->GraphicControlExtension()->TransparentColorIndex();
  EXPECT_EQ(T, Frame->ColorMap()->Count() - 1);
  EXPECT_EQ(Frame->ColorMap()->Data()[T], (TGIFColor{0, 0xFF, 0}));
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 6; ++X) {
      const uint8_t P = Frame->Data()[Y * 6 + X];
      if ((X + Y) % 4 == 0) {
        EXPECT_EQ(P, T);
      } else {
        ASSERT_NE(P, T);
        const TGIFColor C = Frame->ColorMap()->Data()[P];
        // The test compares colours, not indices, because the order of the other two entries is
        // not its concern. It fails if the table is sorted without renumbering the pixels. Pixel
        // gives 0xRRGGBB while a TColor has red in its low byte, so the channels are split and
        // passed to RGB.
        EXPECT_EQ(TGIFColorMap::RGB2Color(C), RGB(Pixel(X, Y) >> 16, (Pixel(X, Y) >> 8) & 0xFF, Pixel(X, Y) & 0xFF));
      }
    }
}

TEST(ImportTransparency, AFullTableTakesNoMask) {
  // The values 0, 3 up to 765 are 256 different colours, which fill the table. A mask would need
  // one entry more; the frame then stays opaque and the import does not throw.
  auto Bitmap = test::TrueColorBitmap(16, 16, [](int X, int Y) { return static_cast<uint32_t>((Y * 16 + X) * 3); });
  Bitmap->SetTransparent(true);
  TGIFImage Image;
  Image.SetColorReduction(TColorReduction::rmNone);
  Image.Assign(Bitmap.get());
  EXPECT_FALSE(Image.Images()->FrameAt(0)->Transparent());
  EXPECT_EQ(Image.Images()->FrameAt(0)->ColorMap()->Count(), 256);
}

// ---------------------------------------------------------------------------
// Sources and the image's assignment

TEST(ImportSources, AThirtyTwoBitBitmapIsLeftAtThirtyTwoBitsInEveryMode) {
  for (TColorReduction Mode : {TColorReduction::rmQuantize, TColorReduction::rmNetscape, TColorReduction::rmNone}) {
    // Alpha is 255, green is X * 80 and blue is Y * 90, so pixel (2, 1) is 0xFF00A05A.
    auto Bitmap = test::TrueColorBitmap(3, 3, [](int X, int Y) { return 0xFF000000u | (X * 80 << 8) | Y * 90; }, 32);
    // Without 32 bits at the start, the comparison after the import would prove nothing.
    ASSERT_EQ(Bitmap->PixelFormat(), TPixelFormat::pf32bit);
    TGIFImage Image;
    Image.SetColorReduction(Mode);
    Image.Assign(Bitmap.get());
    EXPECT_EQ(Bitmap->PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(Image.Images()->FrameAt(0)->Width(), 3);
  }
}

TEST(ImportSources, ASmallBitmapGivesOneFrameAndTheScreenItsSize) {
  auto Bitmap = test::TrueColorBitmap(2, 2, [](int X, int Y) { return X == Y ? 0xFFFFFFu : 0u; });
  TGIFImage Image;
  test::TWarnings Warnings;
  Warnings.Attach(Image);
  // Only a count above zero is required below, so the number of notifications per import stays
  // open.
  int Changes = 0;
  Image.SetOnChange([&](TObject*) { ++Changes; });
  Image.Assign(Bitmap.get());
  ASSERT_EQ(Image.Images()->Count(), 1);
  const TGIFFrame* Frame = Image.Images()->FrameAt(0);
  EXPECT_EQ(Frame->BoundsRect(), (TRect{0, 0, 2, 2}));
  EXPECT_EQ(Image.Width(), 2);
  EXPECT_EQ(Image.Height(), 2);
  EXPECT_TRUE(Warnings.Messages.empty());
  EXPECT_GT(Changes, 0);
  // The reduced bitmap is the frame's rendering until something drops it.
  ASSERT_TRUE(Image.Images()->FrameAt(0)->HasBitmap());
  EXPECT_EQ(Image.Images()->FrameAt(0)->Bitmap()->PixelFormat(), TPixelFormat::pf8bit);
}

TEST(ImportSources, AFrameAssignedToItselfAndAPictureHolder) {
  auto Bitmap = test::IndexedBitmap(2, 1, 8, Gray(2), {1, 0});
  TGIFImage Image;
  Image.Assign(Bitmap.get());
  TGIFFrame* Frame = Image.Images()->FrameAt(0);
  // Self-assignment must not clear the pixels or the colour map before they are copied.
  Frame->Assign(Frame);
  EXPECT_EQ(FramePixels(*Frame), (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(Frame->ColorMap()->Count(), 2);

  // A frame of another image: a copy with its colours.
  TGIFImage FromFrame;
  FromFrame.Assign(Frame);
  ASSERT_EQ(FromFrame.Images()->Count(), 1);
  EXPECT_EQ(FramePixels(*FromFrame.Images()->FrameAt(0)), (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(FromFrame.Images()->FrameAt(0)->ColorMap()->Count(), 2);
  EXPECT_EQ(FromFrame.Width(), 2);

  TPicture Picture;
  // The holder is given an indexed bitmap, so the same indices must come out as from the bitmap
  // itself.
  Picture.SetGraphic(Bitmap.get());
  TGIFImage FromPicture;
  FromPicture.Assign(&Picture);
  ASSERT_EQ(FromPicture.Images()->Count(), 1);
  EXPECT_EQ(FramePixels(*FromPicture.Images()->FrameAt(0)), (std::vector<uint8_t>{1, 0}));
}

// A graphic of another class: it draws a fixed picture, and can give itself
// to a bitmap only when asked to.
class TTestGraphic : public TGraphic {
 public:
  explicit TTestGraphic(bool AssignsItself) : FAssignsItself(AssignsItself) {}
  // The flag is passed on so that a new instance takes the same path through AssignTo.
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TTestGraphic>(FAssignsItself); }
  bool Empty() const override { return false; }
  int32_t Width() const override { return 3; }
  int32_t Height() const override { return 2; }
  void SetWidth(int32_t) override {}
  void SetHeight(int32_t) override {}
  // Paints 3 by 2 pixels from the corner of Rect and ignores its extent, so the picture is not
  // stretched.
  void Draw(TCanvas& ACanvas, const TRect& Rect) override {
    for (int Y = 0; Y < 2; ++Y)
      for (int X = 0; X < 3; ++X) SetPixel(*ACanvas.Target(), Rect.Left + X, Rect.Top + Y, ColorAt(X, Y));
  }
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}
  // Gives six different colours, (2, 1) being RGB(200, 200, 7). The fixed blue of 7 means none is
  // pure black or white.
  static TColor ColorAt(int X, int Y) { return RGB(static_cast<uint8_t>(X * 100), static_cast<uint8_t>(Y * 200), 7); }

 protected:
  void AssignTo(TPersistent* Dest) const override {
    auto* Bitmap = dynamic_cast<TBitmap*>(Dest);
    // With the flag off, or for a target that is no bitmap, the base class handles the request.
    if (!FAssignsItself || Bitmap == nullptr) return TGraphic::AssignTo(Dest);
    Bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    // The size must be set before drawing, or there would be no pixels to write to.
    Bitmap->SetSize(3, 2);
    // Draw is not const in TGraphic, but this one changes no member, so the cast is harmless.
    const_cast<TTestGraphic*>(this)->Draw(*Bitmap->Canvas(), {0, 0, 3, 2});
  }

 private:
  bool FAssignsItself;
};

TEST(ImportSources, OtherGraphicsComeThroughABitmapEitherWay) {
  // With true the graphic fills the bitmap in its own AssignTo; with false its picture can be had
  // only through Draw. Both must give the same six colours, which rmNone keeps exact.
  for (bool AssignsItself : {true, false}) {
    SCOPED_TRACE(AssignsItself);
    TTestGraphic Graphic(AssignsItself);
    TGIFImage Image;
    Image.SetColorReduction(TColorReduction::rmNone);
    Image.Assign(&Graphic);
    ASSERT_EQ(Image.Images()->Count(), 1);
    const TGIFFrame* Frame = Image.Images()->FrameAt(0);
    ASSERT_EQ(Frame->Width(), 3);
    ASSERT_EQ(Frame->Height(), 2);
    for (int Y = 0; Y < 2; ++Y)
      for (int X = 0; X < 3; ++X)
        EXPECT_EQ(TGIFColorMap::RGB2Color(Frame->ColorMap()->Data()[Frame->Data()[Y * 3 + X]]),
                  TTestGraphic::ColorAt(X, Y));
  }
}

TEST(ImageAssign, FailuresLeaveTheImageEmpty) {
  // A reduction error, after an earlier successful assignment.
  auto Good = test::TrueColorBitmap(4, 4, [](int X, int) { return X * 0x111111u; });
  // Same pixels as Good, so the failure below comes from the reduction mode and not from the
  // picture.
  auto Bad = test::TrueColorBitmap(4, 4, [](int X, int) { return X * 0x111111u; });
  TGIFImage Image;
  Image.Assign(Good.get());
  ASSERT_EQ(Image.Images()->Count(), 1);
  Image.SetColorReduction(TColorReduction::rmPalette);
  EXPECT_THROW(Image.Assign(Bad.get()), GIFException);
  // The frame of the earlier assignment is gone too: a failed Assign does not bring back the
  // former content.
  EXPECT_EQ(Image.Images()->Count(), 0);
  EXPECT_EQ(Image.Width(), 0);
  EXPECT_EQ(Image.Bitmap(), nullptr);
  EXPECT_THROW(test::SaveBytes(Image), GIFException);

  // A source nothing can convert: the platform's conversion error.
  TGIFImage Other;
  // Filled first, so that Empty below shows that the failed assignment cleared it.
  Other.Assign(Good.get());
  EXPECT_THROW(Other.Assign(Image.GlobalColorMap()), EConvertError);
  EXPECT_TRUE(Other.Empty());
}

}  // namespace
}  // namespace henkan
