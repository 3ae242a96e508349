#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "cli/progress.h"
#include "cli/report.h"
#include "front_end/actions.h"
#include "tests/report/reference_decoders.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

using TFields = std::map<std::string, std::string>;

std::string Convert() { return test::BinDir() + "/henkan-convert"; }

std::vector<std::string> Split(const std::string& Text, char Separator) {
  std::vector<std::string> Parts;
  std::stringstream In(Text);
  for (std::string Part; std::getline(In, Part, Separator);) Parts.push_back(Part);
  return Parts;
}

TFields ParseReport(const std::string& Line) {
  TFields Fields;
  for (const std::string& Field : Split(Line, '\t')) {
    const auto Equals = Field.find('=');
    EXPECT_NE(Equals, std::string::npos) << "not key=value: " << Field;
    if (Equals != std::string::npos) Fields[Field.substr(0, Equals)] = Field.substr(Equals + 1);
  }
  return Fields;
}

std::string Hex(uint32_t Colour) {
  char Text[8];
  std::snprintf(Text, sizeof Text, "#%02X%02X%02X", Colour & 0xFF, (Colour >> 8) & 0xFF, (Colour >> 16) & 0xFF);
  return Text;
}

std::string Fixed(double Value, int Digits) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.*f", Digits, Value);
  return Text;
}

test::TDecodedPicture DecodeReference(const std::string& Format, const std::string& Path) {
  if (Format == "jpeg") return test::DecodeWithLibjpeg(Path);
  if (Format == "gif") return test::DecodeWithGiflib(Path);
  return test::DecodeWithLibpng(Path);
}

bool Built(const std::string& Format) { return FindActionFormat(Format) != nullptr; }

// ---------------------------------------------------------------------------

struct TReportCase {
  const char* Bitmap;
  const char* Format;
  bool Premultiply;
  const char* Reference;
};

std::ostream& operator<<(std::ostream& Out, const TReportCase& C) {
  return Out << C.Bitmap << " " << C.Format << (C.Premultiply ? "" : " --no-premultiply");
}

class ReportFields : public ::testing::TestWithParam<TReportCase> {};

// Every field of the report line, recomputed from the file by an
// independent decoder and from the raster as the converter loads it.
TEST_P(ReportFields, AgreeWithTheFileAndTheLoadedRaster) {
  const TReportCase& C = GetParam();
  if (!Built(C.Format)) GTEST_SKIP() << C.Format << " is not built yet";
  test::TTempDir Dir;
  const std::string Input = test::BinDir() + "/" + C.Bitmap;
  std::vector<std::string> Args = {Convert(), "-f", C.Format, "--report", "-o", Dir.Path(), Input};
  if (!C.Premultiply) Args.insert(Args.begin() + 1, "--no-premultiply");
  std::string Out, Err;
  ASSERT_EQ(test::RunCommand(Args, &Out, &Err), 0) << Err;

  const std::vector<std::string> Lines = Split(Out, '\n');
  ASSERT_EQ(Lines.size(), 2u) << Out;
  const std::vector<std::string> Output = Split(Lines[0], '\t');
  ASSERT_EQ(Output.size(), 4u) << Lines[0];
  TFields Report = ParseReport(Lines[1]);
  const std::string Path = Output[0];

  std::unique_ptr<TBitmap> Loaded = LoadActionBitmap(Input, C.Premultiply);
  const test::TDecodedPicture Decoded = DecodeReference(C.Format, Path);
  ASSERT_TRUE(Decoded.Ok) << Path;
  const auto Bytes = std::filesystem::file_size(Path);

  EXPECT_EQ(Report["format"], C.Format);
  EXPECT_EQ(Report["dimensions"], std::to_string(Decoded.Width) + "x" + std::to_string(Decoded.Height));
  EXPECT_EQ(Decoded.Width, Loaded->Width());
  EXPECT_EQ(Decoded.Height, Loaded->Height());
  EXPECT_EQ(Report["bytes"], std::to_string(Bytes));
  EXPECT_EQ(Report["bytes"], Output[2]);
  EXPECT_EQ(Report["bpp"], Fixed(double(Bytes) * 8 / (double(Decoded.Width) * Decoded.Height), 3));
  EXPECT_EQ(Report["ms"], Output[3]);
  EXPECT_EQ(Report["reference"], C.Reference);
  EXPECT_EQ(Report.count("problem"), 0u) << Report["problem"];

  const double Psnr = test::PsnrAgainst(*Loaded, Decoded);
  if (std::isinf(Psnr)) {
    EXPECT_EQ(Report["psnr"], "inf");
  } else {
    EXPECT_NEAR(std::stod(Report["psnr"]), Psnr, 0.006);
  }

  const std::string Format = C.Format;
  if (Format == "png") {
    EXPECT_EQ(Report["psnr"], "inf") << "PNG keeps the raster's colours exactly";
  }
  if (Format == "jpeg") {
    EXPECT_EQ(Report.count("transparent"), 0u);
    EXPECT_EQ(Report.count("colours"), 0u);
  } else {
    ASSERT_TRUE(Decoded.Transparent.has_value());
    EXPECT_EQ(Report["transparent"], Hex(*Decoded.Transparent));
  }
  if (Format == "gif") {
    EXPECT_EQ(Report["colours"], std::to_string(test::CountColours(Decoded)));
    EXPECT_EQ(Report["table"], std::to_string(Decoded.TableEntries));
    EXPECT_EQ(Report["transparent_index"], std::to_string(Decoded.TransparentIndex.value_or(-1)));
  } else {
    EXPECT_EQ(Report.count("table"), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    TestBitmaps, ReportFields,
    ::testing::Values(TReportCase{"503_24bit.bmp", "jpeg", true, "loaded"},
                      TReportCase{"503_24bit.bmp", "gif", true, "loaded"},
                      TReportCase{"503_24bit.bmp", "png", true, "loaded"},
                      TReportCase{"502_32bit.bmp", "jpeg", true, "premultiplied"},
                      TReportCase{"502_32bit.bmp", "gif", true, "premultiplied"},
                      TReportCase{"502_32bit.bmp", "png", true, "premultiplied"},
                      TReportCase{"502_32bit.bmp", "jpeg", false, "loaded"},
                      TReportCase{"502_32bit.bmp", "png", false, "loaded"}));

// One run converts one loaded raster into every format in turn; each
// report still compares with the raster as it was loaded.
TEST(ReportOfEveryFormat, KeepsTheLoadedReferenceAcrossTheFormats) {
  test::TTempDir Dir;
  std::string Out, Err;
  ASSERT_EQ(test::RunCommand({Convert(), "-f", "all", "--report", "-o", Dir.Path(),
                              test::BinDir() + "/502_32bit.bmp"}, &Out, &Err), 0) << Err;
  const std::vector<std::string> Lines = Split(Out, '\n');
  ASSERT_EQ(Lines.size(), 2 * ActionFormats().size());
  for (size_t I = 1; I < Lines.size(); I += 2) {
    TFields Report = ParseReport(Lines[I]);
    EXPECT_EQ(Report["reference"], "premultiplied") << Lines[I];
    if (Report["format"] == "png") {
      EXPECT_EQ(Report["psnr"], "inf") << Lines[I];
    }
  }
}

// ---------------------------------------------------------------------------

// --progress builds each encoder itself; the file must be the action's.
TEST(ConvertProgress, WritesTheSameFilesAsTheActionsAndNothingOffATerminal) {
  for (const char* Bitmap : {"503_24bit.bmp", "502_32bit.bmp"}) {
    for (const TActionFormat& Format : ActionFormats()) {
      SCOPED_TRACE(std::string(Bitmap) + " " + Format.Name);
      test::TTempDir Plain, WithBar;
      const std::string Input = test::BinDir() + "/" + Bitmap;
      std::string Out, Err;
      ASSERT_EQ(test::RunCommand({Convert(), "-f", Format.Name, "-o", Plain.Path(), Input}, &Out, &Err), 0);
      ASSERT_EQ(test::RunCommand({Convert(), "-f", Format.Name, "--progress", "-o", WithBar.Path(), Input}, &Out, &Err),
                0);
      EXPECT_EQ(Err, "");
      const std::string Name = ActionOutputPath("", Bitmap, Format.Extension);
      EXPECT_EQ(test::ReadFileBytes(WithBar.File(Name)), test::ReadFileBytes(Plain.File(Name)));
    }
  }
}

TEST(ProgressBar, ShowsThePercentageAndTheStagesMessage) {
  EXPECT_EQ(TProgressBar::Line("gif", 0, ""), "gif [------------------------------]   0%");
  EXPECT_EQ(TProgressBar::Line("gif", 50, "保存中"), "gif [###############---------------]  50% 保存中");
  EXPECT_EQ(TProgressBar::Line("png", 130, ""), "png [##############################] 100%");
}

TEST(ConvertHelp, DescribesTheReportAndProgressOptions) {
  std::string Out;
  ASSERT_EQ(test::RunCommand({Convert(), "--help"}, &Out), 0);
  for (const char* Word : {"--report", "--progress", "terminal", "dimensions=", "bytes=", "bpp=", "ms=", "colours=",
                           "table=", "transparent=", "transparent_index=", "psnr=", "reference=", "problem="})
    EXPECT_NE(Out.find(Word), std::string::npos) << Word;
}

// ---------------------------------------------------------------------------

// The readers follow what other writers do and henkan's never does: every
// PNG filter, interlaced GIF rows.
TEST(ReportReaders, DecodeEveryPngFilterAndInterlacedGifExactly) {
  TBitmap Bitmap;
  Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  Bitmap.SetSize(37, 23);
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
    uint8_t* Row = Bitmap.RowAddress(Y);
    for (int32_t X = 0; X < Bitmap.Width(); ++X) {
      // A gradient for the filters' predictions, with few enough colours
      // for one GIF table.
      Row[3 * X] = static_cast<uint8_t>((X / 5) * 36);
      Row[3 * X + 1] = static_cast<uint8_t>((Y / 3) * 40);
      Row[3 * X + 2] = static_cast<uint8_t>(((X + Y) % 3) * 120);
    }
  }
  test::TTempDir Dir;
  test::WritePngAllFilters(Dir.File("all.png"), Bitmap);
  test::WriteInterlacedGif(Dir.File("interlaced.gif"), Bitmap);

  const TConversionReport Png = BuildReport(Bitmap, "loaded", "png", Dir.File("all.png"), 0, 0);
  EXPECT_EQ(Png.Problem, "");
  ASSERT_TRUE(Png.Psnr.has_value());
  EXPECT_TRUE(std::isinf(*Png.Psnr));
  EXPECT_FALSE(Png.Transparent.has_value());

  const TConversionReport Gif = BuildReport(Bitmap, "loaded", "gif", Dir.File("interlaced.gif"), 0, 0);
  EXPECT_EQ(Gif.Problem, "");
  ASSERT_TRUE(Gif.Psnr.has_value());
  EXPECT_TRUE(std::isinf(*Gif.Psnr));
  EXPECT_EQ(Gif.Colours, test::CountColours(test::DecodeWithGiflib(Dir.File("interlaced.gif"))));
  EXPECT_EQ(Gif.TableEntries, 256);
  EXPECT_FALSE(Gif.Transparent.has_value());
}

struct TDamageCase {
  const char* Format;
  const char* Damage;  // "truncate" or "flip"
};

std::ostream& operator<<(std::ostream& Out, const TDamageCase& C) { return Out << C.Format << " " << C.Damage; }

class ReportOfDamagedFile : public ::testing::TestWithParam<TDamageCase> {};

// A damaged file is reported, not measured: psnr=n/a and the reason.
TEST_P(ReportOfDamagedFile, NamesTheProblemInsteadOfAPsnr) {
  const TDamageCase& C = GetParam();
  if (!Built(C.Format)) GTEST_SKIP() << C.Format << " is not built yet";
  test::TTempDir Dir;
  std::unique_ptr<TBitmap> Loaded = LoadActionBitmap(test::BinDir() + "/503_24bit.bmp", true);
  const TActionFormat* Format = FindActionFormat(C.Format);
  const std::string Path = Dir.File(std::string("out") + Format->Extension);
  Format->Encode(*Loaded, Path);
  std::vector<uint8_t> Bytes = test::ReadFileBytes(Path);
  if (std::string(C.Damage) == "truncate") Bytes.resize(Bytes.size() / 2);
  else Bytes[Bytes.size() / 2] ^= 0x5A;
  test::WriteFileBytes(Path, Bytes);

  const TConversionReport Report = BuildReport(*Loaded, "loaded", C.Format, Path, Bytes.size(), 1.5);
  EXPECT_NE(Report.Problem, "");
  const TFields Fields = ParseReport(FormatReport(Report));
  EXPECT_EQ(Fields.at("psnr"), "n/a");
  EXPECT_EQ(Fields.at("problem"), Report.Problem);
}

INSTANTIATE_TEST_SUITE_P(Files, ReportOfDamagedFile,
                         ::testing::Values(TDamageCase{"jpeg", "truncate"}, TDamageCase{"gif", "truncate"},
                                           TDamageCase{"png", "truncate"}, TDamageCase{"png", "flip"}));

TEST(ReportPsnr, IsInfiniteForNoErrorAndFollowsTheMeanSquare) {
  EXPECT_TRUE(std::isinf(PsnrFromSquaredError(0, 300)));
  // A mean square error of 1 gives 20 log10(255).
  EXPECT_NEAR(PsnrFromSquaredError(300, 300), 48.1308, 1e-4);
  EXPECT_NEAR(PsnrFromSquaredError(300 * 65025ull, 300), 0.0, 1e-9);
}

}  // namespace
}  // namespace henkan
