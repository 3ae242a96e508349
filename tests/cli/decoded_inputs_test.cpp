// henkan-convert on inputs other than BMP: told apart by their content,
// decoded as libpng and libjpeg decode them and converted as the window
// converts a bitmap, and the inputs a run refuses.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>

#include <henkan/readback/readback.h>
#include "tests/support/bmp_builder.h"
#include "tests/support/reference_encoders.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

// The colours Ours shows are Reference's, premultiplied by its alpha when
// Premultiply says so (the PNG written holds them over black).
void ExpectColoursShown(const readback::TPicture& Reference, const readback::TPicture& Ours, bool Premultiply) {
  ASSERT_TRUE(Reference.Decoded() && Ours.Decoded()) << Reference.Problem << Ours.Problem;
  ASSERT_EQ(Ours.Width, Reference.Width);
  ASSERT_EQ(Ours.Height, Reference.Height);
  for (int32_t Y = 0; Y < Reference.Height; ++Y)
    for (int32_t X = 0; X < Reference.Width; ++X) {
      const uint8_t* I = Reference.Pixel(X, Y);
      const unsigned A = Premultiply ? I[3] : 255;
      auto Shown = [&](uint8_t V) { return static_cast<uint8_t>((V * A + 127) / 255); };
      const uint8_t* O = Ours.Pixel(X, Y);
      ASSERT_EQ((std::array<uint8_t, 3>{O[0], O[1], O[2]}), (std::array<uint8_t, 3>{Shown(I[0]), Shown(I[1]), Shown(I[2])}))
          << X << "," << Y;
    }
}

using Bytes = std::vector<uint8_t>;

std::string Convert() { return test::BinDir() + "/henkan-convert"; }

constexpr uint32_t kW = 9, kH = 7;

// 8-bit RGB or RGBA samples with every kind of alpha: 0, 255 and between.
Bytes PngOf(int Channels) {
  std::mt19937 Random(static_cast<uint32_t>(Channels));
  std::vector<Bytes> Rows(kH, Bytes(kW * static_cast<size_t>(Channels)));
  for (Bytes& Row : Rows)
    for (uint8_t& S : Row) S = static_cast<uint8_t>(Random());
  if (Channels == 4) Rows[0][3] = 0, Rows[0][7] = 255;
  return test::EncodeWithLibpng(kW, kH, 8, Channels == 4 ? 6 : 2, false, Rows);
}

Bytes JpegOf() {
  Bytes Samples;
  for (uint32_t I = 0; I < kW * kH * 3; ++I) Samples.push_back(static_cast<uint8_t>(I * 37));
  return test::EncodeWithLibjpeg(kW, kH, 3, Samples);
}

Bytes BmpOf() {
  return test::BuildBmp(test::TrueColorLayout(kW, kH, 24, [](int32_t X, int32_t Y) { return uint32_t(X * 20 + Y); }));
}

// One opaque image of 2 x 1 pixels, written by giflib.
Bytes GifOf() {
  test::TGifFrameSpec Frame;
  Frame.Width = 2;
  Frame.Height = 1;
  Frame.Indices = {0, 1};
  return test::EncodeWithGiflib(2, 1, {0, 0, 0, 255, 255, 255}, {Frame});
}

// A JPEG with a stray byte after its start-of-image marker, which libjpeg
// steps over with a warning.
Bytes JpegWithBytesBeforeItsFirstMarker() {
  Bytes File = JpegOf();
  File.insert(File.begin() + 2, 0x00);
  return File;
}

// A GIF of a version neither 87a nor 89a, which the reader reads with a
// warning, as giflib reads it.
Bytes GifOfAnUnknownVersion() {
  Bytes File = GifOf();
  File[3] = '9';
  File[4] = '0';
  return File;
}

// ---------------------------------------------------------------------------
// The content decides, not the name.

struct TSniffCase {
  const char* Name;
  const char* FileName;
  std::function<Bytes()> Make;
  const char* InfoTail;  // the --info line's last fields; null: refused
};

class ContentSniffing : public testing::TestWithParam<TSniffCase> {};

TEST_P(ContentSniffing, ReadsByTheSignatureAndRefusesWhatHasNone) {
  const TSniffCase& C = GetParam();
  test::TTempDir Dir, Outputs;
  const std::string Input = Dir.File(C.FileName);
  test::WriteFileBytes(Input, C.Make());
  std::string Out, Err;
  const int Code = test::RunCommand({Convert(), "--info", "-f", "png", "-o", Outputs.Path(), Input}, &Out, &Err);
  if (C.InfoTail == nullptr) {
    EXPECT_EQ(Code, 1);
    EXPECT_EQ(Err, "henkan-convert: " + Input +
                       ": not a BMP, PNG, JPEG or GIF file: its first bytes are none of their signatures\n");
    EXPECT_EQ(Out, "");
    EXPECT_TRUE(std::filesystem::is_empty(Outputs.Path()));
    return;
  }
  EXPECT_EQ(Code, 0) << Err;
  // The sniffer takes what the readers take, and only they warn.
  if (std::string(C.Name) == "GifOfAnUnknownVersion") {
    EXPECT_EQ(Err, "henkan-convert: " + Input + ": warning: サポートされていない GIF バージョンです: 90a\n");
  }
  const std::string Line = Out.substr(0, Out.find('\n'));
  EXPECT_EQ(Line.substr(Line.size() - std::string(C.InfoTail).size()), C.InfoTail) << Line;
}

Bytes Prefix(const Bytes& File, size_t Count) { return Bytes(File.begin(), File.begin() + static_cast<std::ptrdiff_t>(Count)); }

INSTANTIATE_TEST_SUITE_P(
    Files, ContentSniffing,
    testing::Values(
        TSniffCase{"PngNamedBmp", "x.bmp", [] { return PngOf(3); }, "pf24bit\tafDefined\tbmDIB\tpng\t1"},
        TSniffCase{"PngWithAlphaNamedGif", "x.gif", [] { return PngOf(4); }, "pf32bit\tafDefined\tbmDIB\tpng\t1"},
        TSniffCase{"BmpNamedPng", "x.png", BmpOf, "pf24bit\tafDefined\tbmDIB\tbmp\t1"},
        TSniffCase{"JpegNamedPng", "x.png", JpegOf, "pf24bit\tafDefined\tbmDIB\tjpeg\t1"},
        TSniffCase{"JpegWithoutExtension", "photo", JpegOf, "jpeg\t1"},
        TSniffCase{"GifNamedBmp", "x.bmp", GifOf, "pf24bit\tafDefined\tbmDIB\tgif\t1"},
        TSniffCase{"Text", "notes.png", [] { return Bytes{'h', 'e', 'l', 'l', 'o', '\n'}; }, nullptr},
        TSniffCase{"PngSignatureCutShort", "x.png", [] { return Prefix(PngOf(3), 7); }, nullptr},
        TSniffCase{"JpegSignatureCutShort", "x.jpg", [] { return Prefix(JpegOf(), 1); }, nullptr},
        TSniffCase{"JpegWithBytesBeforeItsFirstMarker", "x.bmp", JpegWithBytesBeforeItsFirstMarker,
                   "pf24bit\tafDefined\tbmDIB\tjpeg\t1"},
        TSniffCase{"GifSignatureCutShort", "x.gif", [] { return Bytes{'G', 'I', 'F', '8', '9'}; }, nullptr},
        TSniffCase{"GifOfAnUnknownVersion", "x.bmp", GifOfAnUnknownVersion, "pf24bit\tafDefined\tbmDIB\tgif\t1"},
        TSniffCase{"OneByte", "x.bmp", [] { return Bytes{'B'}; }, nullptr}),
    [](const testing::TestParamInfo<TSniffCase>& I) { return std::string(I.param.Name); });

// ---------------------------------------------------------------------------
// Decoded as libpng and libjpeg decode the input, converted as a bitmap:
// the PNG written holds those colours, premultiplied by alpha unless
// --no-premultiply.

struct TDecodedCase {
  const char* Name;
  std::function<Bytes()> Make;
  readback::TFormat Format;
  bool Premultiply;
};

class DecodedInput : public testing::TestWithParam<TDecodedCase> {};

TEST_P(DecodedInput, ConvertsToThePictureItsDecoderShows) {
  const TDecodedCase& C = GetParam();
  test::TTempDir Dir;
  const Bytes File = C.Make();
  test::WriteFileBytes(Dir.File("in.img"), File);
  std::vector<std::string> Args = {Convert(), "-f", "png", "--report", Dir.File("in.img")};
  if (!C.Premultiply) Args.insert(Args.begin() + 1, "--no-premultiply");
  std::string Out, Err;
  ASSERT_EQ(test::RunCommand(Args, &Out, &Err), 0) << Err;
  EXPECT_EQ(Err, "");
  EXPECT_NE(Out.find("psnr=inf"), std::string::npos) << Out;
  const readback::TPicture Input = readback::Decode(C.Format, File);
  const readback::TPicture Output = readback::DecodeFile(readback::TFormat::Png, Dir.File("Changed_in.png"));
  ExpectColoursShown(Input, Output, C.Premultiply);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DecodedInput,
    testing::Values(TDecodedCase{"Rgb", [] { return PngOf(3); }, readback::TFormat::Png, true},
                    TDecodedCase{"RgbaPremultiplied", [] { return PngOf(4); }, readback::TFormat::Png, true},
                    TDecodedCase{"RgbaStraight", [] { return PngOf(4); }, readback::TFormat::Png, false},
                    TDecodedCase{"Jpeg", JpegOf, readback::TFormat::Jpeg, true}),
    [](const testing::TestParamInfo<TDecodedCase>& I) { return std::string(I.param.Name); });

TEST(DecodedInput, DamagedJpegConvertsWithAWarningNamingIt) {
  test::TTempDir Dir;
  // Large enough that the cut falls in the scan, past every table.
  Bytes Samples(64 * 64 * 3);
  for (size_t I = 0; I < Samples.size(); ++I) Samples[I] = static_cast<uint8_t>(I * I >> 5);
  const Bytes Whole = test::EncodeWithLibjpeg(64, 64, 3, Samples);
  test::WriteFileBytes(Dir.File("cut.jpg"), Prefix(Whole, Whole.size() * 3 / 4));
  std::string Out, Err;
  EXPECT_EQ(test::RunCommand({Convert(), "-f", "png", Dir.File("cut.jpg")}, &Out, &Err), 0);
  EXPECT_EQ(Err.rfind("henkan-convert: " + Dir.File("cut.jpg") + ": warning: the JPEG data is damaged (libjpeg warned ", 0),
            0u)
      << Err;
  EXPECT_TRUE(test::FileExists(Dir.File("Changed_cut.png")));
}

// ---------------------------------------------------------------------------
// GIF inputs: each image composited as ImageMagick's -coalesce shows it,
// converted premultiplied (transparent pixels black in the PNG written).

// Three images of a 24 x 16 screen written by ImageMagick: the first
// leaves a transparent border, the second (disposed to the background)
// and the third are smaller and placed off the origin.
std::string MakeAnimation(const test::TTempDir& Dir) {
  const std::string Path = Dir.File("anim.gif");
  const int Code = test::RunCommand(
      {"/usr/bin/convert", "-size", "24x16", "xc:none", "-fill", "red", "-draw", "rectangle 2,2 20,12", "(", "-size",
       "8x6", "xc:blue", "-repage", "+4+3", ")", "-dispose", "Background", "(", "-size", "6x6", "xc:lime", "-repage",
       "+14+8", ")", "-loop", "0", Path});
  EXPECT_EQ(Code, 0);
  return Path;
}

TEST(GifInput, EveryImageConvertsAsImageMagickCoalescesIt) {
  test::TTempDir Dir;
  const std::string Gif = MakeAnimation(Dir);
  ASSERT_EQ(test::RunCommand({"/usr/bin/convert", Gif, "-coalesce", "PNG32:" + Dir.File("coalesced-%d.png")}), 0);
  std::string Out, Err;
  ASSERT_EQ(test::RunCommand({Convert(), "--info", "-f", "png", "--frame", "all", Gif}, &Out, &Err), 0) << Err;
  EXPECT_EQ(Err, "");
  EXPECT_EQ(Out.substr(0, Out.find('\n')), "anim.gif\t24\t16\tpf32bit\tafDefined\tbmDIB\tgif\t3");
  for (int Frame = 0; Frame < 3; ++Frame) {
    SCOPED_TRACE(Frame);
    const readback::TPicture Im =
        readback::DecodeFile(readback::TFormat::Png, Dir.File("coalesced-" + std::to_string(Frame) + ".png"));
    const readback::TPicture Ours =
        readback::DecodeFile(readback::TFormat::Png, Dir.File("Changed_anim-" + std::to_string(Frame) + ".png"));
    ExpectColoursShown(Im, Ours, true);
  }
  // One image alone is the same picture as in the run of all.
  ASSERT_EQ(test::RunCommand({Convert(), "-f", "png", "--frame", "2", Gif}, &Out, &Err), 0) << Err;
  EXPECT_EQ(test::ReadFileBytes(Dir.File("Changed_anim.png")), test::ReadFileBytes(Dir.File("Changed_anim-2.png")));
  EXPECT_EQ(test::RunCommand({Convert(), "-f", "png", "--frame", "3", Gif}, &Out, &Err), 1);
  EXPECT_EQ(Err, "henkan-convert: " + Gif + ": there is no image 3: the file holds 3\n");
}

// Extensions after the last image (a comment before the trailer, as some
// writers put one) are not an image of their own: the file holds as many
// images as giflib counts.
TEST(GifInput, ACommentAfterTheLastImageIsNoImage) {
  test::TTempDir Dir;
  Bytes File = test::ReadFileBytes(MakeAnimation(Dir));
  ASSERT_EQ(File.back(), 0x3B);
  File.pop_back();
  const Bytes Comment = {0x21, 0xFE, 0x03, 'e', 'n', 'd', 0x00, 0x3B};
  File.insert(File.end(), Comment.begin(), Comment.end());
  test::WriteFileBytes(Dir.File("tail.gif"), File);
  std::string Out, Err;
  ASSERT_EQ(test::RunCommand({Convert(), "--info", "-f", "png", "--frame", "all", Dir.File("tail.gif")}, &Out, &Err), 0)
      << Err;
  EXPECT_EQ(Out.substr(0, Out.find('\n')), "tail.gif\t24\t16\tpf32bit\tafDefined\tbmDIB\tgif\t3");
  EXPECT_TRUE(test::FileExists(Dir.File("Changed_tail-2.png")));
  EXPECT_FALSE(test::FileExists(Dir.File("Changed_tail-3.png")));
}

TEST(GifInput, ADamagedFileConvertsWithWarningsNamingIt) {
  test::TTempDir Dir;
  const Bytes Whole = test::ReadFileBytes(MakeAnimation(Dir));
  test::WriteFileBytes(Dir.File("cut.gif"), Prefix(Whole, Whole.size() - 12));
  std::string Out, Err;
  EXPECT_EQ(test::RunCommand({Convert(), "-f", "png", Dir.File("cut.gif")}, &Out, &Err), 0);
  ASSERT_FALSE(Err.empty());
  const std::string Start = "henkan-convert: " + Dir.File("cut.gif") + ": warning: ";
  std::istringstream Lines(Err);
  for (std::string Line; std::getline(Lines, Line);) EXPECT_EQ(Line.rfind(Start, 0), 0u) << Line;
  EXPECT_TRUE(test::FileExists(Dir.File("Changed_cut.png")));
}

// ---------------------------------------------------------------------------
// What a run refuses, and the names --frame all gives.

TEST(InputErrors, AFrameBeyondTheLastIsRefusedNamingTheFile) {
  test::TTempDir Dir;
  test::WriteFileBytes(Dir.File("x.png"), PngOf(3));
  std::string Out, Err;
  EXPECT_EQ(test::RunCommand({Convert(), "-f", "png", "--frame", "1", Dir.File("x.png")}, &Out, &Err), 1);
  EXPECT_EQ(Err, "henkan-convert: " + Dir.File("x.png") + ": there is no image 1: the file holds 1\n");
  EXPECT_FALSE(test::FileExists(Dir.File("Changed_x.png")));
  for (const char* Bad : {"", "-1", "first", "2x"})
    EXPECT_EQ(test::RunCommand({Convert(), "--frame", Bad, Dir.File("x.png")}, &Out, &Err), 2) << Bad;
}

TEST(InputErrors, FrameAllNamesEachImagesOutput) {
  test::TTempDir Dir;
  test::WriteFileBytes(Dir.File("x.y.png"), PngOf(3));
  std::string Out, Err;
  ASSERT_EQ(test::RunCommand({Convert(), "-f", "jpeg", "-f", "png", "--frame", "all", Dir.File("x.y.png")}, &Out, &Err),
            0)
      << Err;
  EXPECT_TRUE(test::FileExists(Dir.File("Changed_x.y-0.jpg")));
  EXPECT_TRUE(test::FileExists(Dir.File("Changed_x.y-0.png")));
  EXPECT_FALSE(test::FileExists(Dir.File("Changed_x.y.png")));
}

TEST(InputErrors, TwoInputsOfOneOutputNameFailTheSecondNamingBoth) {
  test::TTempDir Dir, Outputs;
  test::WriteFileBytes(Dir.File("x.bmp"), BmpOf());
  test::WriteFileBytes(Dir.File("x.png"), PngOf(4));
  test::WriteFileBytes(Dir.File("y.png"), PngOf(3));
  std::string Out, Err;
  // The folder spelt two ways is still one folder.
  EXPECT_EQ(test::RunCommand({Convert(), "-f", "png", "-f", "gif", "-o", Outputs.Path() + "/.", Dir.File("x.bmp"),
                              Dir.File("x.png"), Dir.File("y.png")},
                             &Out, &Err),
            1);
  EXPECT_EQ(Err, "henkan-convert: " + Dir.File("x.png") + ": its output " + Outputs.Path() +
                     "/./Changed_x.png would overwrite that of " + Dir.File("x.bmp") + "; nothing is written for it\n");
  // The first input's outputs are its own, and the third input is converted.
  const readback::TPicture Written = readback::DecodeFile(readback::TFormat::Png, Outputs.File("Changed_x.png"));
  ASSERT_TRUE(Written.Decoded());
  EXPECT_EQ(Written.Pixel(0, 0)[3], 255);
  EXPECT_EQ(Written.Width, static_cast<int32_t>(kW));
  EXPECT_TRUE(test::FileExists(Outputs.File("Changed_y.gif")));
  EXPECT_EQ(Out.find("Changed_x.gif"), Out.rfind("Changed_x.gif"));
}

}  // namespace
}  // namespace henkan
