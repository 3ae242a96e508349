// The picture registry knows the four formats before anything registers
// one (no start-up runs first) and opens files by their extension, without
// case: the image class registered for it loads the file and hands out its
// bitmap; an extension nobody registered raises the registry's message.
#include <gtest/gtest.h>

#include <filesystem>

#include <henkan/front_end/actions.h>
#include <henkan/jpeg/jpeg.h>
#include <henkan/platform/format.h>
#include "formats/formats_messages.h"
#include <henkan/formats/picture_registry.h>
#include "tests/support/bmp_builder.h"
#include "tests/support/expect_failure.h"
#include "tests/support/reference_encoders.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

using Bytes = std::vector<uint8_t>;

// Two rows of 9 bytes each: 3 pixels times 3 channels of 8 bits, so a new width needs new row
// lengths too.
Bytes Png() {
  return test::EncodeWithLibpng(3, 2, 8, 2, false, {Bytes(9, 200), Bytes(9, 100)});
}
// 18 sample bytes are 3 by 2 pixels times 3 components.
Bytes Jpeg() { return test::EncodeWithLibjpeg(3, 2, 3, Bytes(18, 128)); }
// One index per pixel, row after row, into a table of two colours, black and white.
Bytes Gif() {
  test::TGifFrameSpec Frame;
  Frame.Width = 3;
  Frame.Height = 2;
  Frame.Indices = {0, 1, 0, 1, 0, 1};
  return test::EncodeWithGiflib(3, 2, {0, 0, 0, 255, 255, 255}, {Frame});
}
Bytes Bmp() { return test::BuildBmp(test::TrueColorLayout(3, 2, 24, [](int32_t, int32_t) { return 0x123456u; })); }

// FileName also carries the spelling of the extension under test, and ClassName is what the loaded
// graphic must report about itself.
struct TRegistryCase {
  const char* FileName;
  Bytes (*Make)();
  const char* ClassName;
};

class PictureRegistry : public testing::TestWithParam<TRegistryCase> {};

TEST_P(PictureRegistry, OpensTheFileByItsExtensionWithoutCase) {
  test::TTempDir Dir;
  const std::string Path = Dir.File(GetParam().FileName);
  test::WriteFileBytes(Path, GetParam().Make());
  TPicture Picture;
  Picture.LoadFromFile(Path);
  ASSERT_NE(Picture.Graphic(), nullptr);
  EXPECT_EQ(Picture.Graphic()->ClassName(), GetParam().ClassName);
  const std::unique_ptr<TBitmap> Bitmap = LoadPictureBitmap(Path);
  EXPECT_EQ(Bitmap->Width(), 3);
  EXPECT_EQ(Bitmap->Height(), 2);
  EXPECT_FALSE(Bitmap->Empty());
}

// In a.b.BMP only the part after the last dot counts.
INSTANTIATE_TEST_SUITE_P(Extensions, PictureRegistry,
                         testing::Values(TRegistryCase{"a.png", Png, "TPngImage"}, TRegistryCase{"a.PNG", Png, "TPngImage"},
                                         TRegistryCase{"a.jpg", Jpeg, "TJPEGImage"},
                                         TRegistryCase{"a.JPEG", Jpeg, "TJPEGImage"},
                                         TRegistryCase{"a.Gif", Gif, "TGIFImage"}, TRegistryCase{"a.bmp", Bmp, "TBitmap"},
                                         TRegistryCase{"a.b.BMP", Bmp, "TBitmap"}),
                         [](const testing::TestParamInfo<TRegistryCase>& I) { return "Case" + std::to_string(I.index); });

TEST(PictureRegistry, AnUnknownExtensionRaisesAndLeavesThePictureAsItWas) {
  test::TTempDir Dir;
  test::WriteFileBytes(Dir.File("a.png"), Png());
  TPicture Picture;
  Picture.LoadFromFile(Dir.File("a.png"));
  for (const auto& [Name, Extension] : {std::pair{"a.tiff", "tiff"}, {"noextension", ""}, {"dir.png/a", ""}}) {
    SCOPED_TRACE(Name);
    try {
      Picture.LoadFromFile(Dir.File(Name));
      ADD_FAILURE() << "opened";
    } catch (const EInvalidGraphic& E) {
      EXPECT_EQ(E.Message(), Format(msg::kUnknownExtension, Extension));
    }
    EXPECT_EQ(Picture.Graphic()->ClassName(), "TPngImage");
  }
  EXPECT_EQ(Format(msg::kUnknownExtension, "tiff"), "不明な画像ファイルの拡張子です (.tiff)");
}

// The extension decides, not the content (henkan-convert sniffs; the
// registry does not): PNG bytes named .jpg go to libjpeg, which refuses them.
TEST(PictureRegistry, TheExtensionNotTheContentPicksTheClass) {
  test::TTempDir Dir;
  test::WriteFileBytes(Dir.File("a.jpg"), Png());
  EXPECT_THROW(LoadPictureBitmap(Dir.File("a.jpg")), EJPEG);
}

// One route for damage and one set of options, whatever the class: a file
// cut short loads with at least one warning through OnReadWarning, the
// whole file with none, and FrameBitmap hands out the picture under the
// alpha preset.
struct TDamageCase {
  const char* Extension;
  Bytes (*Make)();
  size_t Dropped;  // bytes the cut file lacks at its end
};

class ReadWarnings : public testing::TestWithParam<TDamageCase> {};

TEST_P(ReadWarnings, ComeThroughOneRouteWhateverTheClass) {
  const TDamageCase& C = GetParam();
  const std::optional<TFileFormat> Format = FindFileFormat(C.Extension);
  ASSERT_TRUE(Format.has_value());
  const Bytes Whole = C.Make();
  for (const bool Cut : {false, true}) {
    SCOPED_TRACE(Cut ? "cut" : "whole");
    Bytes File = Whole;
    if (Cut) File.resize(File.size() - C.Dropped);
    std::unique_ptr<TGraphic> Graphic = Format->Create();
    std::vector<std::string> Warnings;
    Graphic->SetOnReadWarning([&](const TGraphic& Sender, const std::string& Message) {
      EXPECT_EQ(&Sender, Graphic.get());
      Warnings.push_back(Message);
    });
    Graphic->SetReadOptions({.MaxPixels = uint64_t{1} << 20, .AlphaPreset = TAlphaFormat::afDefined});
    TMemoryStream Stream;
    Stream.WriteBuffer(File.data(), static_cast<int64_t>(File.size()));
    Stream.SetPosition(0);
    Graphic->LoadFromStream(Stream);
    ASSERT_EQ(Graphic->FrameCount(), 1);
    const std::unique_ptr<TBitmap> Bitmap = Graphic->FrameBitmap(0);
    EXPECT_EQ(Bitmap->Width(), 3);
    EXPECT_EQ(Bitmap->AlphaFormat(), TAlphaFormat::afDefined);
    EXPECT_EQ(Warnings.empty(), !Cut) << (Warnings.empty() ? "" : Warnings.front());
    EXPECT_THROW(Graphic->FrameBitmap(1), EInvalidGraphicOperation);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadWarnings,
                         testing::Values(TDamageCase{"bmp", Bmp, 6}, TDamageCase{"jpg", Jpeg, 8},
                                         TDamageCase{"gif", Gif, 1}),
                         [](const testing::TestParamInfo<TDamageCase>& I) { return std::string(I.param.Extension); });

// An empty image of any class makes no file: its save raises the class's
// own error, and neither creates the target nor replaces an earlier file.
TEST(EmptyImages, RaiseTheirClassesErrorAndWriteNothing) {
  const struct {
    const char* Extension;
    const char* Error;
  } Cases[] = {{"bmp", "EInvalidGraphic"}, {"jpg", "EJPEG"}, {"gif", "GIFException"}, {"png", "EPNGNoImageData"}};
  test::TTempDir Dir;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Extension);
    const std::unique_ptr<TGraphic> Image = FindFileFormat(C.Extension)->Create();
    ASSERT_TRUE(Image->Empty());
    const std::string Fresh = Dir.File(std::string("fresh.") + C.Extension);
    EXPECT_EQ(test::FailureOf([&] { Image->SaveToFile(Fresh); }).rfind(std::string(C.Error) + ": ", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(Fresh));
    const std::string Earlier = Dir.File(std::string("earlier.") + C.Extension);
    test::WriteFileBytes(Earlier, Bmp());
    EXPECT_ANY_THROW(Image->SaveToFile(Earlier));
    EXPECT_EQ(test::ReadFileBytes(Earlier), Bmp());
    TMemoryStream Stream;
    EXPECT_ANY_THROW(Image->SaveToStream(Stream));
    EXPECT_EQ(Stream.Size(), 0);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()), {}), 4);
}

}  // namespace
}  // namespace henkan
