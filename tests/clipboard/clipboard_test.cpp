// Each image class's SaveToClipboardFormat and LoadFromClipboardFormat: what
// a class offers reads back, through libpng and giflib, as the picture it
// holds, and what it reads from clipboard data is what it reads from a file.
#include <gtest/gtest.h>

#include <cstring>

#include <henkan/formats/picture_registry.h>
#include <henkan/front_end/actions.h>
#include <henkan/gif/gif_image.h>
#include <henkan/gif/gif_renderer.h>
#include <henkan/jpeg/jpeg.h>
#include <henkan/png/png_image.h>
#include <henkan/readback/readback.h>
#include "tests/support/bmp_builder.h"
#include "tests/support/reference_pictures.h"

namespace henkan::test {
namespace {

using readback::TFormat;

// Compared in full in the refusal test, so a change to the library's wording has to be made here
// as well.
constexpr const char kUnknownFormat[] = "サポートされていないクリップボードの形式です";

// Keeps the order of the items, because the tests check it too: a class that offers its own format
// puts it before the bitmap.
std::vector<TClipboardFormat> FormatsOf(const TClipboardItems& Items) {
  std::vector<TClipboardFormat> Formats;
  for (const TClipboardItem& Item : Items) Formats.push_back(Item.Format);
  return Formats;
}

// The bytes are copied into the returned vector, since the stream and its memory end with this
// function.
template <class G>
std::vector<uint8_t> StreamBytes(G& Graphic) {
  TMemoryStream Stream;
  Graphic.SaveToStream(Stream);
  return {Stream.Memory(), Stream.Memory() + Stream.Size()};
}

template <class G>
void LoadBytes(G& Graphic, const std::vector<uint8_t>& Bytes) {
  TMemoryStream Stream;
  Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  // Writing leaves the position at the end of the data; without going back to 0 the load would
  // find nothing to read.
  Stream.SetPosition(0);
  Graphic.LoadFromStream(Stream);
}

// 6x4 pixels, no two alike: red is 40 * X, up to 200, green is 60 * Y, up to 180, and blue is
// fixed. Pixel (2, 1) is 0xFF503C21. Swapped rows, columns or channels therefore show in a
// comparison. The budget test below relies on the count of 24 pixels.
void LoadBitmap24(TBitmap& Bitmap) {
  LoadBmp(Bitmap, BuildBmp(TrueColorLayout(6, 4, 24, [](int32_t X, int32_t Y) {
            return 0xFF000000u | uint32_t(40 * X) << 16 | uint32_t(60 * Y) << 8 | 0x21u;
          })));
}

// An empty fixture that gives the suite its name. Within the tests that name hides the function
// henkan::Clipboard(), which is why calls to it are written with the namespace.
class Clipboard : public ::testing::Test {};

TEST_F(Clipboard, TheRegistryKnowsTheFormatEachClassReads) {
  const struct {
    const char* Format;
    const char* ClassName;
  } kCases[] = {{CF_BMP, "TBitmap"}, {CF_PNG, "TPngImage"}, {CF_JPEG, "TJPEGImage"}, {CF_GIF, "TGIFImage"}};
  for (const auto& C : kCases) {
    const std::optional<TClipboardFormatClass> Found = FindClipboardFormat(C.Format);
    ASSERT_TRUE(Found) << C.Format;
    EXPECT_EQ(Found->ClassName, C.ClassName);
    // Checks the object Create makes and not only the entry's text, so an entry that names one
    // class and creates another fails.
    EXPECT_EQ(Found->Create()->ClassName(), C.ClassName);
  }
  EXPECT_FALSE(FindClipboardFormat("image/tiff"));
}

TEST_F(Clipboard, TheProcessClipboardKeepsWhatWasSetInItsOrder) {
  // One or two bytes make no PNG or BMP, so this passes only if the clipboard stores data without
  // parsing it. PNG is set before BMP, and Formats() must give that order back.
  henkan::Clipboard().SetAsData({{CF_PNG, {1, 2}}, {CF_BMP, {3}}});
  EXPECT_EQ(henkan::Clipboard().Formats(), (std::vector<TClipboardFormat>{CF_PNG, CF_BMP}));
  EXPECT_EQ(henkan::Clipboard().AsData(CF_BMP), (std::vector<uint8_t>{3}));
  EXPECT_FALSE(henkan::Clipboard().AsData(CF_GIF));
  // The clipboard is shared by the whole process, so it is left empty for the tests that run after
  // this one.
  henkan::Clipboard().Clear();
  EXPECT_FALSE(henkan::Clipboard().HasFormat(CF_PNG));
}

TEST_F(Clipboard, ABitmapGoesUpAsItsBmpFileAndComesBackWithItsPixels) {
  TBitmap Source;
  LoadBitmap24(Source);
  TClipboardItems Items;
  Source.SaveToClipboardFormat(Items);
  ASSERT_EQ(FormatsOf(Items), std::vector<TClipboardFormat>{CF_BMP});
  // What goes up is the complete BMP file, headers included, the same bytes that SaveToStream
  // writes.
  EXPECT_EQ(Items[0].Data, StreamBytes(Source));
  TBitmap Back;
  Back.LoadFromClipboardFormat(CF_BMP, Items[0].Data);
  ASSERT_EQ(Back.Width(), 6);
  for (int32_t Y = 0; Y < 4; ++Y)
    for (int32_t X = 0; X < 6; ++X) EXPECT_EQ(PixelAt(Back, X, Y), PixelAt(Source, X, Y)) << X << "," << Y;
}

// Other programs read a BMP's fourth byte as straight alpha; in memory the
// colours are premultiplied, so they go up divided back.
TEST_F(Clipboard, ABitmapWithAlphaGoesUpStraightAndComesBackPremultiplied) {
  TBitmap Source;
  Source.SetPixelFormat(TPixelFormat::pf32bit);
  // Set before the load, because it is the load that premultiplies. The white pixel of alpha 0x80
  // becomes 255 * 128 / 255 = 128 in each channel, which is the 0x80808080 checked below.
  Source.SetAlphaFormat(TAlphaFormat::afDefined);
  LoadBmp(Source, BuildBmp(TrueColorLayout(2, 1, 32, [](int32_t X, int32_t) {
            return X == 0 ? 0x80FFFFFFu : 0xFF336699u;
          })));
  ASSERT_EQ(PixelAt(Source, 0, 0), 0x80808080u);
  TClipboardItems Items;
  Source.SaveToClipboardFormat(Items);
  ASSERT_EQ(FormatsOf(Items), std::vector<TClipboardFormat>{CF_BMP});
  const std::vector<uint8_t>& File = Items[0].Data;
  // The file's own header: 32 bits, pixels bottom-up from the offset.
  uint32_t Offset = 0;
  uint16_t Bits = 0;
  // In a BMP file the offset of the pixels is at byte 10 and the bit count at byte 28, which is 14
  // bytes into the info header. memcpy reads them whatever their alignment and takes the host to
  // be little-endian, as the file is.
  std::memcpy(&Offset, &File[10], 4);
  std::memcpy(&Bits, &File[28], 2);
  ASSERT_EQ(Bits, 32);
  // One row of two pixels, each stored as blue, green, red, alpha. The first has its colours
  // divided back from 0x80 to 0xFF; the second is opaque, so 0xFF336699 is just written low byte
  // first.
  EXPECT_EQ(std::vector<uint8_t>(File.begin() + Offset, File.begin() + Offset + 8),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x80, 0x99, 0x66, 0x33, 0xFF}));
  TBitmap Back;
  Back.SetPixelFormat(TPixelFormat::pf32bit);
  Back.SetAlphaFormat(TAlphaFormat::afDefined);
  Back.LoadFromClipboardFormat(CF_BMP, File);
  EXPECT_EQ(PixelAt(Back, 0, 0), 0x80808080u);
  EXPECT_EQ(PixelAt(Back, 1, 0), 0xFF336699u);
  EXPECT_EQ(PixelAt(Source, 0, 0), 0x80808080u) << "the source keeps its own pixels";
}

TEST_F(Clipboard, APngGoesUpAsItselfAndAsTheBitmapItShows) {
  const std::vector<uint8_t> File = RgbPng();
  TPngImage Png;
  LoadBytes(Png, File);
  TClipboardItems Items;
  Png.SaveToClipboardFormat(Items);
  ASSERT_EQ(FormatsOf(Items), (std::vector<TClipboardFormat>{CF_PNG, CF_BMP}));
  // The original file read by libpng is the yardstick for both items, so an error shared by
  // TPngImage's load and save can't cancel itself out.
  const readback::TPicture Expected = readback::Decode(TFormat::Png, File);
  const readback::TPicture Put = readback::Decode(TFormat::Png, Items[0].Data);
  ASSERT_TRUE(Put.Decoded()) << Put.Problem;
  EXPECT_EQ(Put.Rgba, Expected.Rgba);
  TBitmap Shown;
  Shown.LoadFromClipboardFormat(CF_BMP, Items[1].Data);
  ASSERT_EQ(Shown.Width(), 7);
  for (int32_t Y = 0; Y < 5; ++Y)
    for (int32_t X = 0; X < 7; ++X) {
      const uint8_t* P = Expected.Pixel(X, Y);
      // The mask drops the bitmap's alpha byte. The decoded pixel comes as red, green, blue and is
      // packed into the same 0xRRGGBB order.
      EXPECT_EQ(PixelAt(Shown, X, Y) & 0xFFFFFF, uint32_t(P[0]) << 16 | uint32_t(P[1]) << 8 | P[2]) << X << "," << Y;
    }
}

TEST_F(Clipboard, APngReadsPngDataAsAFileAndBmpDataAsABitmap) {
  const std::vector<uint8_t> File = RgbPng();
  TPngImage FromFile;
  LoadBytes(FromFile, File);
  TPngImage FromClipboard;
  FromClipboard.LoadFromClipboardFormat(CF_PNG, File);
  // The images are compared by what they save, so everything that reaches the file counts and not
  // only the pixels.
  EXPECT_EQ(StreamBytes(FromClipboard), StreamBytes(FromFile));

  TBitmap Source;
  LoadBitmap24(Source);
  TClipboardItems Items;
  Source.SaveToClipboardFormat(Items);
  TPngImage FromBitmap;
  FromBitmap.LoadFromClipboardFormat(CF_BMP, Items[0].Data);
  // A picture that came as a bitmap has no transparent colour of its own, and the load must not
  // choose one for it.
  EXPECT_FALSE(FromBitmap.Transparent());
  const readback::TPicture Written = readback::Decode(TFormat::Png, StreamBytes(FromBitmap));
  ASSERT_TRUE(Written.Decoded()) << Written.Problem;
  ASSERT_EQ(Written.Width, 6);
  for (int32_t Y = 0; Y < 4; ++Y)
    for (int32_t X = 0; X < 6; ++X) {
      const uint8_t* P = Written.Pixel(X, Y);
      EXPECT_EQ(uint32_t(P[0]) << 16 | uint32_t(P[1]) << 8 | P[2], PixelAt(Source, X, Y) & 0xFFFFFF);
    }
}

TEST_F(Clipboard, AJpegGoesUpDecodedAndReadsJpegDataAsAFile) {
  const std::vector<uint8_t> File = RgbJpeg();
  TJPEGImage FromFile;
  LoadBytes(FromFile, File);
  TJPEGImage FromClipboard;
  FromClipboard.LoadFromClipboardFormat(CF_JPEG, File);
  TBitmap A, B;
  A.Assign(&FromFile);
  B.Assign(&FromClipboard);
  ASSERT_EQ(B.Width(), 16);

  TClipboardItems Items;
  FromClipboard.SaveToClipboardFormat(Items);
  // Unlike PNG and GIF, a JPEG does not offer its own format, only the decoded picture, although
  // it reads CF_JPEG data.
  ASSERT_EQ(FormatsOf(Items), std::vector<TClipboardFormat>{CF_BMP});
  TBitmap Put;
  Put.LoadFromClipboardFormat(CF_BMP, Items[0].Data);
  for (int32_t Y = 0; Y < 8; ++Y)
    for (int32_t X = 0; X < 16; ++X) {
      // JPEG is lossy, yet equality is exact here: both images decode the same compressed bytes,
      // so they must agree to the last bit.
      EXPECT_EQ(PixelAt(B, X, Y), PixelAt(A, X, Y));
      EXPECT_EQ(PixelAt(Put, X, Y) & 0xFFFFFF, PixelAt(A, X, Y) & 0xFFFFFF);
    }

  TJPEGImage FromBitmap;
  FromBitmap.LoadFromClipboardFormat(CF_BMP, Items[0].Data);
  // Going from bitmap to JPEG encodes anew and may change colours, so only the size and a readable
  // result are asked for.
  EXPECT_EQ(FromBitmap.Width(), 16);
  EXPECT_TRUE(readback::Decode(TFormat::Jpeg, StreamBytes(FromBitmap)).Decoded());
}

TEST_F(Clipboard, AGifGoesUpAsItselfAndAsItsFirstImageShown) {
  const std::vector<uint8_t> File = TwoImageGif();
  TGIFImage Gif;
  LoadBytes(Gif, File);
  TClipboardItems Items;
  Gif.SaveToClipboardFormat(Items);
  ASSERT_EQ(FormatsOf(Items), (std::vector<TClipboardFormat>{CF_GIF, CF_BMP}));
  // The GIF as giflib reads it: both images, the first all red.
  const readback::TPicture Put = readback::Decode(TFormat::Gif, Items[0].Data);
  ASSERT_TRUE(Put.Decoded()) << Put.Problem;
  EXPECT_EQ(Put.Rgba, readback::Decode(TFormat::Gif, File).Rgba);
  TBitmap First;
  First.LoadFromClipboardFormat(CF_BMP, Items[1].Data);
  ASSERT_EQ(First.Width(), 4);
  // The bitmap item holds only the first image, 4x3 and wholly red; the second image travels in
  // the GIF item alone.
  for (int32_t Y = 0; Y < 3; ++Y)
    for (int32_t X = 0; X < 4; ++X) EXPECT_EQ(PixelAt(First, X, Y), 0xFFFF0000u) << X << "," << Y;

  TGIFImage Back;
  Back.LoadFromClipboardFormat(CF_GIF, Items[0].Data);
  EXPECT_EQ(Back.Images()->Count(), 2);
  EXPECT_EQ(StreamBytes(Back), StreamBytes(Gif));
}

TEST_F(Clipboard, AGifReadsBmpDataAsABitmapToReduce) {
  TBitmap Source;
  LoadBitmap24(Source);
  TClipboardItems Items;
  Source.SaveToClipboardFormat(Items);
  TGIFImage Gif;
  Gif.LoadFromClipboardFormat(CF_BMP, Items[0].Data);
  EXPECT_EQ(Gif.Images()->Count(), 1);
  const readback::TPicture Written = readback::Decode(TFormat::Gif, StreamBytes(Gif));
  ASSERT_TRUE(Written.Decoded()) << Written.Problem;
  EXPECT_EQ(Written.Width, 6);
  EXPECT_EQ(Written.Height, 4);
}

TEST_F(Clipboard, AFormatAClassDoesNotReadIsRefusedAndLeavesTheImage) {
  TBitmap Bitmap;
  LoadBitmap24(Bitmap);
  TPngImage Png;
  LoadBytes(Png, RgbPng());
  TJPEGImage Jpeg;
  TGIFImage Gif;
  LoadBytes(Gif, TwoImageGif());
  const struct {
    TGraphic* Graphic;
    const char* Format;
  } kCases[] = {{&Bitmap, CF_PNG}, {&Png, CF_GIF}, {&Jpeg, CF_PNG}, {&Gif, CF_JPEG}, {&Bitmap, "text/plain"}};
  // Three of the graphics hold a picture and Jpeg is empty, so comparing widths covers both
  // states. The bitmap is tried twice, once with another class's format and once with text.
  for (const auto& C : kCases) {
    const int32_t Width = C.Graphic->Width();
    try {
      // Three bytes are no valid picture either, but the message checked below is the one about
      // the format, so the refusal must not come from parsing the data. The test catches the
      // exception itself to look at its text; one of another type escapes and fails the test.
      C.Graphic->LoadFromClipboardFormat(C.Format, {1, 2, 3});
      ADD_FAILURE() << C.Graphic->ClassName() << " read " << C.Format;
    } catch (const EInvalidGraphic& E) {
      EXPECT_EQ(E.Message(), kUnknownFormat);
    }
    EXPECT_EQ(C.Graphic->Width(), Width);
  }
}

// The bitmap a class reads image/bmp into is held to the class's own pixel
// budget, as a file of its own format is.
TEST_F(Clipboard, BmpDataReadByAnotherClassKeepsThatClasssPixelBudget) {
  TBitmap Source;
  LoadBitmap24(Source);
  TClipboardItems Items;
  Source.SaveToClipboardFormat(Items);
  TPngImage Png;
  TJPEGImage Jpeg;
  TGIFImage Gif;
  for (TGraphic* Graphic : std::initializer_list<TGraphic*>{&Png, &Jpeg, &Gif}) {
    // The bitmap has 6 * 4 = 24 pixels, so a budget of 23 is one too few and 24 just enough: the
    // limit itself is still allowed. After the refusal the image is empty, and the same object can
    // be loaded once its budget is raised.
    Graphic->SetReadOptions(TReadOptions{23});
    EXPECT_THROW(Graphic->LoadFromClipboardFormat(CF_BMP, Items[0].Data), EOutOfResources) << Graphic->ClassName();
    EXPECT_TRUE(Graphic->Empty()) << Graphic->ClassName();
    Graphic->SetReadOptions(TReadOptions{24});
    Graphic->LoadFromClipboardFormat(CF_BMP, Items[0].Data);
    EXPECT_EQ(Graphic->Width(), 6) << Graphic->ClassName();
  }
}

TEST_F(Clipboard, AnEmptyImageOffersNothing) {
  TBitmap Bitmap;
  TPngImage Png;
  TJPEGImage Jpeg;
  TGIFImage Gif;
  for (TGraphic* Graphic : std::initializer_list<TGraphic*>{&Bitmap, &Png, &Jpeg, &Gif}) {
    TClipboardItems Items;
    // Saving an empty image adds no item and throws nothing, so a caller can tell from the empty
    // list that there is nothing to put up.
    Graphic->SaveToClipboardFormat(Items);
    EXPECT_TRUE(Items.empty()) << Graphic->ClassName();
  }
}

}  // namespace
}  // namespace henkan::test
