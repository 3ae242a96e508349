// Pictures the user opens, drops or pastes: the buttons convert them as
// henkan-convert converts the same file; Ctrl+C puts the preview's picture
// on the clipboard (the toolkit's own, in this process).
#include <gtest/gtest.h>

#include <cerrno>

#include <henkan/cli/input_picture.h>
#include <henkan/gif/gif_image.h>
#include <henkan/jpeg/jpeg.h>
#include <henkan/platform/format.h>
#include <henkan/platform/platform_messages.h>
#include <henkan/png/png_image.h>
#include <henkan/readback/readback.h>
#include "tests/support/reference_encoders.h"
#include "tests/support/reference_pictures.h"
#include "window_fixture.h"

namespace henkan::test {
namespace {

using readback::TFormat;

// Builds a 4 × 3 GIF holding a single image, whose twelve indices pick red (0) or blue (1) from
// the palette. The timer test depends on there being one image only, so that nothing animates.
std::vector<uint8_t> StillGif() {
  return EncodeWithGiflib(4, 3, {255, 0, 0, 0, 0, 255}, {{0, 0, 4, 3, false, {0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 1, 1}, 1, {}}});
}

// Make is a plain function pointer, so a table entry can name a function or a lambda without
// captures, and the bytes are built only when a test calls it.
struct TPictureCase {
  const char* Name;
  std::vector<uint8_t> (*Make)();
  const char* ClassName;  // the preview's graphic
};

const TPictureCase kPictures[] = {
    {"photo.png", RgbPng, "TPngImage"},   {"alpha.png", RgbaPng, "TPngImage"},
    {"photo.jpg", RgbJpeg, "TJPEGImage"}, {"anim.gif", TwoImageGif, "TGIFImage"},
    {"still.gif", StillGif, "TGIFImage"}, {"picture.bmp", [] { return BuildBmp(Small32BitLayout()); }, "TBitmap"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TPictureCase; without it a failing case would be printed as raw bytes.
void PrintTo(const TPictureCase& C, std::ostream* Out) { *Out << C.Name; }

class WindowPictures : public WindowTest {
 protected:
  // henkan-convert's outputs of File, written into a folder of their own.
  std::vector<uint8_t> ConverterOutput(const std::string& File, const std::string& Format, const std::string& Output) {
    // The window saves as Changed_photo.png and the like in its own folder, and the converter uses
    // the same names. A second folder keeps one from overwriting the other, which would compare a
    // file with itself.
    const std::string Folder = FOther.Path();
    std::string Out, Err;
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value; after a failure the read below still runs.
    EXPECT_EQ(RunCommand({BinDir() + "/henkan-convert", "-f", Format, "-o", Folder, File}, &Out, &Err), 0) << Err;
    return ReadFileBytes(Folder + "/" + Output);
  }
  void Open(const std::string& Path) {
    // Runs through the application's Dispatch, so a file that can't be opened shows up as an entry
    // in Boxes(), which the tests inspect, and not as an exception in the test.
    Application->Dispatch([&] { Form().OpenPicture(Path); });
  }
  // Unlike the fixture's Press, this clicks no radio item, since that click would drop the opened
  // picture and convert a test bitmap instead.
  void PressOnly(const std::string& FormatName) {
    ButtonFor(FormatName).PerformClick();
    Application->ProcessMessages();
  }

 private:
  TTempDir FOther;
};

class WindowOpenedPicture : public WindowPictures, public ::testing::WithParamInterface<TPictureCase> {};

TEST_P(WindowOpenedPicture, IsShownByItsClassAndConvertedToHenkanConvertsBytes) {
  const std::string Input = InFolder(GetParam().Name);
  WriteFileBytes(Input, GetParam().Make());
  Open(Input);
  ASSERT_TRUE(Boxes().empty()) << Boxes().front().Text;
  ASSERT_NE(Form().Image1->Picture()->Graphic(), nullptr);
  EXPECT_EQ(Form().Image1->Picture()->Graphic()->ClassName(), GetParam().ClassName);
  const std::string Stem = std::string(GetParam().Name).substr(0, std::string(GetParam().Name).find('.'));
  for (const char* Format : {"jpeg", "gif", "png"}) {
    const std::string Extension = Format == std::string("jpeg") ? ".jpg" : std::string(".") + Format;
    const std::string Output = "Changed_" + Stem + Extension;
    PressOnly(Format);
    ASSERT_TRUE(Boxes().empty()) << Boxes().front().Text;
    EXPECT_EQ(ReadFileBytes(InFolder(Output)), ConverterOutput(Input, Format, Output)) << Output;
  }
  // The preview still shows the picture itself, not a test bitmap.
  EXPECT_EQ(Form().Image1->Picture()->Graphic()->ClassName(), GetParam().ClassName);
}

INSTANTIATE_TEST_SUITE_P(Files, WindowOpenedPicture, ::testing::ValuesIn(kPictures),
                         [](const ::testing::TestParamInfo<TPictureCase>& Info) {
                           std::string Name = Info.param.Name;
                           // Test names may hold only letters, digits and underscores, and must be
                           // unique. Replacing the dot gives photo_png and photo_jpg; cutting the
                           // name there would give photo twice. A name in the table therefore
                           // needs exactly one dot.
                           Name[Name.find('.')] = '_';
                           return Name;
                         });

TEST_F(WindowPictures, ARadioItemClickedAgainMakesTheTestBitmapsTheInputAgain) {
  WriteFileBytes(InFolder("photo.png"), RgbPng());
  Open(InFolder("photo.png"));
  ASSERT_NE(Form().OpenedPicture(), nullptr);
  // The item selected already: clicking it is a choice all the same.
  Form().RadioGroup1->PerformItemClick(0);
  EXPECT_EQ(Form().OpenedPicture(), nullptr);
  PressOnly("png");
  EXPECT_TRUE(FileExists(InFolder("Changed_503_24bit.png")));
  EXPECT_FALSE(FileExists(InFolder("Changed_photo.png")));
  EXPECT_EQ(Form().Image1->Picture()->Graphic()->ClassName(), "TBitmap");
}

TEST_F(WindowPictures, AFileThatCannotBeOpenedIsReportedAndChangesNothing) {
  WriteFileBytes(InFolder("photo.png"), RgbPng());
  Open(InFolder("photo.png"));
  // Kept for comparing addresses only: the failed openings must leave this very graphic in place,
  // not an equal one.
  const TGraphic* Shown = Form().Image1->Picture()->Graphic();
  WriteFileBytes(InFolder("notes.png"), {'h', 'e', 'l', 'l', 'o'});
  const std::vector<uint8_t> Whole = RgbPng();
  // Thirty bytes hold the 8-byte signature, the 8 bytes of IHDR's length and type, its 13 bytes of
  // data and one byte of its checksum. The file thus starts as a PNG but ends inside its first
  // chunk: it tests damage, where notes.png tests an unknown type.
  WriteFileBytes(InFolder("cut.png"), std::vector<uint8_t>(Whole.begin(), Whole.begin() + 30));
  const std::string Missing = InFolder("missing.png");
  Open(Missing);
  Open(InFolder("notes.png"));
  Open(Folder());
  Open(InFolder("cut.png"));
  ASSERT_EQ(Boxes().size(), 4u);
  EXPECT_EQ(Boxes()[0].Text, Format(msg::kFOpenError, Missing.c_str(), SystemErrorText(ENOENT).c_str()));
  // rfind from position 0 that returns 0 means the text starts with this; whatever follows is left
  // open.
  EXPECT_EQ(Boxes()[1].Text.rfind(InFolder("notes.png") + ": not a BMP, PNG, JPEG or GIF file", 0), 0u) << Boxes()[1].Text;
  EXPECT_NE(Boxes()[2].Text.find("a directory"), std::string::npos) << Boxes()[2].Text;
  EXPECT_FALSE(Boxes()[3].Text.empty());
  EXPECT_EQ(Form().Image1->Picture()->Graphic(), Shown);
  EXPECT_EQ(Form().OpenedName(), "photo.png");
}

TEST_F(WindowPictures, ADroppedFileIsOpened) {
  WriteFileBytes(InFolder("photo.jpg"), RgbJpeg());
  ASSERT_TRUE(Form().OnDropFiles());
  Form().OnDropFiles()(&Form(), {InFolder("photo.jpg")});
  EXPECT_EQ(Form().OpenedName(), "photo.jpg");
  EXPECT_EQ(Form().Image1->Picture()->Graphic()->ClassName(), "TJPEGImage");
}

TEST_F(WindowPictures, APastedPngIsTheInputNamedClipboard) {
  const std::vector<uint8_t> Png = RgbPng();
  WriteFileBytes(InFolder("photo.png"), Png);
  // Offered after other formats, as owners often do: the PNG is taken.
  Clipboard().SetAsData({{"text/plain", {'x'}}, {CF_PNG, Png}});
  Application->Dispatch([&] { Form().PastePicture(nullptr); });
  ASSERT_TRUE(Boxes().empty()) << Boxes().front().Text;
  EXPECT_EQ(Form().OpenedName(), "clipboard");
  PressOnly("png");
  // The converter reads a file with the same bytes under another name, so only the output names
  // differ.
  EXPECT_EQ(ReadFileBytes(InFolder("Changed_clipboard.png")),
            ConverterOutput(InFolder("photo.png"), "png", "Changed_photo.png"));
}

TEST_F(WindowPictures, EachPastedFormatIsReadByItsClass) {
  const struct {
    const char* Format;
    std::vector<uint8_t> Bytes;
    const char* ClassName;
  } kCases[] = {{CF_BMP, BuildBmp(Small24BitLayout()), "TBitmap"},
                {CF_JPEG, RgbJpeg(), "TJPEGImage"},
                {CF_GIF, TwoImageGif(), "TGIFImage"}};
  // One window takes all the pastes, and the expected class changes each time, so a JPEG or GIF
  // paste that left the previous graphic standing would fail.
  for (const auto& C : kCases) {
    Clipboard().SetAsData({{C.Format, C.Bytes}});
    Application->Dispatch([&] { Form().PastePicture(nullptr); });
    EXPECT_EQ(Form().Image1->Picture()->Graphic()->ClassName(), C.ClassName) << C.Format;
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(WindowPictures, NoPictureOnTheClipboardIsSaidSo) {
  Clipboard().SetAsData({{"text/plain", {'x'}}});
  Application->Dispatch([&] { Form().PastePicture(nullptr); });
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Text, "クリップボードに画像がありません.");
  EXPECT_EQ(Form().OpenedPicture(), nullptr);
}

// What another program reads: the picture with straight alpha, as libpng
// decodes the PNG put up.
TEST_F(WindowPictures, CopyPutsThePreviewsPictureUpAsPngFirstAndBmp) {
  const std::vector<uint8_t> File = RgbaPng();
  for (const char* Name : {"alpha.png", "picture.bmp", "anim.gif"}) {
    const std::string Path = InFolder(Name);
    const std::string Kind = std::string(Name).substr(std::string(Name).find('.') + 1);
    WriteFileBytes(Path, Kind == "png" ? File : Kind == "gif" ? TwoImageGif() : BuildBmp(Small32BitLayout()));
    Open(Path);
    // Empties the clipboard so that the formats checked below come from this copy and not from the
    // round before.
    Clipboard().Clear();
    Form().CopyPicture(nullptr);
    const std::vector<TClipboardFormat> Formats = Clipboard().Formats();
    ASSERT_FALSE(Formats.empty()) << Name;
    EXPECT_EQ(Formats.front(), CF_PNG) << Name;
    EXPECT_TRUE(Clipboard().HasFormat(CF_BMP)) << Name;
    EXPECT_EQ(Clipboard().HasFormat(CF_GIF), Kind == "gif") << Name;
    const readback::TPicture Put = readback::Decode(TFormat::Png, *Clipboard().AsData(CF_PNG));
    ASSERT_TRUE(Put.Decoded()) << Put.Problem;
    if (Kind == "png") {
      EXPECT_EQ(Put.Rgba, readback::Decode(TFormat::Png, File).Rgba);
    }
    // Premultiplied alpha would give the half-transparent white as 128, 128, 128, 128 instead.
    if (Kind == "bmp") {
      // Small32BitLayout: white at half alpha top left, a clear pixel at
      // the top right, opaque colours elsewhere.
      EXPECT_EQ(std::vector<uint8_t>(Put.Pixel(0, 0), Put.Pixel(0, 0) + 4), (std::vector<uint8_t>{255, 255, 255, 128}));
      // Only the alpha counts here; the layout stores red under this clear pixel, and the test
      // asks nothing of it.
      EXPECT_EQ(Put.Pixel(5, 0)[3], 0);
      // From the layout's formula at X = 1, Y = 1: red 30 × 1, green 40 × 1, blue 0xC8.
      EXPECT_EQ(std::vector<uint8_t>(Put.Pixel(1, 1), Put.Pixel(1, 1) + 4), (std::vector<uint8_t>{30, 40, 0xC8, 255}));
    }
    if (Kind == "gif") {
      // The first image: red all over.
      EXPECT_EQ(std::vector<uint8_t>(Put.Pixel(3, 2), Put.Pixel(3, 2) + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    }
  }
}

TEST_F(WindowPictures, AnAnimationRunsTheTimerAndAStillDoesNot) {
  WriteFileBytes(InFolder("anim.gif"), TwoImageGif());
  WriteFileBytes(InFolder("still.gif"), StillGif());
  Open(InFolder("anim.gif"));
  EXPECT_TRUE(Form().AnimationTimer().Enabled());
  EXPECT_EQ(Form().AnimationTimer().Interval(), 100);
  Open(InFolder("still.gif"));
  EXPECT_FALSE(Form().AnimationTimer().Enabled());
  // Opens the animation again so that the timer has to be stopped by what follows, not by the
  // still GIF.
  Open(InFolder("anim.gif"));
  // A button press on a test bitmap puts a still in the preview.
  Form().RadioGroup1->PerformItemClick(1);
  PressOnly("png");
  EXPECT_FALSE(Form().AnimationTimer().Enabled());
}

// A graphic whose drawing fails, as damaged data may.
class TUndrawable : public TBitmap {
 public:
  // A copy made through NewInstance must fail to draw as well; with the inherited version it would
  // be an ordinary bitmap that draws.
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TUndrawable>(); }
  void Draw(TCanvas&, const TRect&) override { throw EInvalidGraphic("cannot draw"); }
};

TEST_F(WindowPictures, APictureThatCannotBeDrawnLeavesThePreviewBlank) {
  TUndrawable Picture;
  LoadBmp(Picture, BuildBmp(Small24BitLayout()));
  Form().Image1->Picture()->SetGraphic(&Picture);
  const TSnapshot Shot = Form().Image1->Snapshot();
  ASSERT_GT(Shot.Width, 0);
  // Compares two opposite corners, with the mask dropping the top byte so that only the colour
  // bits count.
  EXPECT_EQ(Shot.At(0, 0) & 0xFFFFFF, Form().Image1->Snapshot().At(Shot.Width - 1, Shot.Height - 1) & 0xFFFFFF)
      << "the form's colour all over";
}

// Needs no window, so it uses no fixture. The first filter gathers the patterns of all formats;
// with one each for BMP, PNG, JPEG and GIF that makes five.
TEST(WindowPictureFilter, ListsEveryRegisteredExtensionInBothCases) {
  const std::vector<TFileFilter> Filters = PictureFileFilters();
  ASSERT_FALSE(Filters.empty());
  for (const char* Pattern : {"*.bmp", "*.BMP", "*.png", "*.PNG", "*.jpg", "*.JPG", "*.jpeg", "*.gif", "*.GIF"})
    EXPECT_NE(std::find(Filters[0].Patterns.begin(), Filters[0].Patterns.end(), Pattern), Filters[0].Patterns.end())
        << Pattern;
  // Then one line per format: JPEG's two extensions share theirs.
  EXPECT_EQ(Filters.size(), 5u);
}

}  // namespace
}  // namespace henkan::test
