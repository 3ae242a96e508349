/*
 * Checks the figures that the converter prints about its output. Most tests run the converter as a
 * child process, split its tab-separated lines into fields and recompute them from two sources:
 * the written file, decoded by readback, and the raster, loaded with the same premultiply setting.
 * Others call the report builder directly on files from reference encoders or on damaged ones. The
 * progress tests compare output files byte for byte, with and without a bar, and read the bar from
 * a captured terminal.
 */
#include <gtest/gtest.h>

#include <set>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "cli/progress.h"
#include <henkan/cli/report.h>
#include <henkan/front_end/actions.h>
#include <henkan/readback/readback.h>
#include "tests/support/bmp_builder.h"
#include "tests/support/reference_encoders.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

using TFields = std::map<std::string, std::string>;

std::string Convert() { return test::BinDir() + "/henkan-convert"; }

// An empty part in the middle is kept, but a separator at the very end adds none: "a\nb\n" gives
// two parts, so the size of the result counts lines.
std::vector<std::string> Split(const std::string& Text, char Separator) {
  std::vector<std::string> Parts;
  std::stringstream In(Text);
  for (std::string Part; std::getline(In, Part, Separator);) Parts.push_back(Part);
  return Parts;
}

// Turns key=value fields into a map. Each field is cut at its first '=', so a value may hold more
// of them; a repeated key keeps its last value.
TFields ParseReport(const std::string& Line) {
  TFields Fields;
  for (const std::string& Field : Split(Line, '\t')) {
    const auto Equals = Field.find('=');
    EXPECT_NE(Equals, std::string::npos) << "not key=value: " << Field;
    // A malformed field has already failed the test; skipping it lets the others still be checked.
    if (Equals != std::string::npos) Fields[Field.substr(0, Equals)] = Field.substr(Equals + 1);
  }
  return Fields;
}

// Takes 0x00BBGGRR and writes red first: 0x003264C8 gives "#C86432". Masking each part to a byte
// keeps the text at seven characters, which with the end mark just fill the buffer.
std::string Hex(uint32_t Colour) {
  char Text[8];
  std::snprintf(Text, sizeof Text, "#%02X%02X%02X", Colour & 0xFF, (Colour >> 8) & 0xFF, (Colour >> 16) & 0xFF);
  return Text;
}

// Rounds to a set number of decimals, so 12.3456 with 3 digits gives "12.346".
std::string Fixed(double Value, int Digits) {
  char Text[64];
  std::snprintf(Text, sizeof Text, "%.*f", Digits, Value);
  return Text;
}

// Format must be a name that readback knows, as the lookup's result is used without a check.
readback::TPicture DecodeReference(const std::string& Format, const std::string& Path) {
  return readback::DecodeFile(*readback::FormatNamed(Format), Path);
}

// Red goes into the low byte, the order Hex expects.
uint32_t Bgr(readback::TRgb C) { return uint32_t(C.R) | uint32_t(C.G) << 8 | uint32_t(C.B) << 16; }

// Pixels of a 24-bit or 32-bit bitmap as blue, green, red (, alpha).
int StepOf(TBitmap& Bitmap) {
  // The step also tells where the next pixel starts; the fourth byte of a 32-bit pixel is skipped
  // and never compared.
  if (Bitmap.PixelFormat() == TPixelFormat::pf32bit) return 4;
  EXPECT_EQ(Bitmap.PixelFormat(), TPixelFormat::pf24bit) << "the reference compares 24-bit and 32-bit bitmaps";
  return 3;
}

// The PSNR of the picture's red, green and blue against the bitmap's,
// worked out in floating point apart from the report's integer sums.
double PsnrAgainst(TBitmap& Bitmap, const readback::TPicture& Picture) {
  const int Step = StepOf(Bitmap);
  double Sum = 0;
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
    // Both rows are fetched anew for each Y, so padding or the order of rows in memory plays no
    // part.
    const uint8_t* Bgr = Bitmap.RowAddress(Y);
    const uint8_t* Rgba = Picture.Row(Y);
    for (int32_t X = 0; X < Bitmap.Width(); ++X, Bgr += Step, Rgba += 4)
      for (int C = 0; C < 3; ++C) Sum += std::pow(double(Rgba[C]) - double(Bgr[2 - C]), 2);
  }
  // Equal pictures would divide by zero below, so they are answered first.
  if (Sum == 0) return INFINITY;
  // Sum / (3 * W * H) is the mean squared error over the colour samples. An error of 1 in each
  // sample gives about 48.13 dB.
  return 10 * std::log10(255.0 * 255.0 / (Sum / (3.0 * Bitmap.Width() * Bitmap.Height())));
}

// ---------------------------------------------------------------------------

struct TReportCase {
  // File name in the binaries' directory. It starts with the three digits that the test name uses.
  const char* Bitmap;
  const char* Format;
  bool Premultiply;
  // The expected reference= field: "premultiplied" if loading changed the colours by alpha,
  // otherwise "loaded".
  const char* Reference;
};

// Lets gtest print the case on failure as readable text instead of raw bytes.
std::ostream& operator<<(std::ostream& Out, const TReportCase& C) {
  return Out << C.Bitmap << " " << C.Format << (C.Premultiply ? "" : " --no-premultiply");
}

class ReportFields : public ::testing::TestWithParam<TReportCase> {};

// Every field of the report line, recomputed from the file by an
// independent decoder and from the raster as the converter loads it.
TEST_P(ReportFields, AgreeWithTheFileAndTheLoadedRaster) {
  const TReportCase& C = GetParam();
  test::TTempDir Dir;
  const std::string Input = test::BinDir() + "/" + C.Bitmap;
  std::vector<std::string> Args = {Convert(), "-f", C.Format, "--report", "-o", Dir.Path(), Input};
  // Goes in at position 1, right after the program name, which must remain first.
  if (!C.Premultiply) Args.insert(Args.begin() + 1, "--no-premultiply");
  std::string Out, Err;
  ASSERT_EQ(test::RunCommand(Args, &Out, &Err), 0) << Err;

  const std::vector<std::string> Lines = Split(Out, '\n');
  // One output gives two lines: the tab-separated output line, then the report.
  ASSERT_EQ(Lines.size(), 2u) << Out;
  const std::vector<std::string> Output = Split(Lines[0], '\t');
  ASSERT_EQ(Output.size(), 4u) << Lines[0];
  // Reading a missing key with [] adds it with an empty value. The checks for an absent key
  // therefore use count, and do so before anything reads that key.
  TFields Report = ParseReport(Lines[1]);
  const std::string Path = Output[0];

  // Uses the converter's own loader with the same setting, so the comparison measures what
  // encoding changed and not what loading did.
  std::unique_ptr<TBitmap> Loaded = LoadActionBitmap(Input, C.Premultiply);
  const readback::TPicture Decoded = DecodeReference(C.Format, Path);
  ASSERT_TRUE(Decoded.Decoded()) << Path << ": " << Decoded.Problem;
  EXPECT_TRUE(Decoded.Warnings.empty());
  const auto Bytes = std::filesystem::file_size(Path);

  EXPECT_EQ(Report["format"], C.Format);
  EXPECT_EQ(Report["dimensions"], std::to_string(Decoded.Width) + "x" + std::to_string(Decoded.Height));
  EXPECT_EQ(Decoded.Width, Loaded->Width());
  EXPECT_EQ(Decoded.Height, Loaded->Height());
  EXPECT_EQ(Report["bytes"], std::to_string(Bytes));
  // The size appears in both lines and must agree; so must the time below, which cannot be
  // recomputed and is just compared.
  EXPECT_EQ(Report["bytes"], Output[2]);
  // File bits per pixel, headers included: 1000 bytes for 100 by 100 pixels give 0.800.
  EXPECT_EQ(Report["bpp"], Fixed(double(Bytes) * 8 / (double(Decoded.Width) * Decoded.Height), 3));
  EXPECT_EQ(Report["ms"], Output[3]);
  EXPECT_EQ(Report["reference"], C.Reference);
  EXPECT_EQ(Report.count("problem"), 0u) << Report["problem"];

  const double Psnr = PsnrAgainst(*Loaded, Decoded);
  // An exact match is compared as a word, since a tolerance has no meaning for infinity.
  if (std::isinf(Psnr)) {
    EXPECT_EQ(Report["psnr"], "inf");
  } else {
    // Leaves room for a printed figure rounded to two decimals, which is at most 0.005 off.
    EXPECT_NEAR(std::stod(Report["psnr"]), Psnr, 0.006);
  }

  const std::string Format = C.Format;
  if (Format == "png") {
    EXPECT_EQ(Report["psnr"], "inf") << "PNG keeps the raster's colours exactly";
  }
  if (Format == "jpeg") {
    // JPEG has neither transparency nor a colour table, so these keys must be absent rather than
    // empty.
    EXPECT_EQ(Report.count("transparent"), 0u);
    EXPECT_EQ(Report.count("colours"), 0u);
  } else {
    ASSERT_TRUE(Decoded.TransparentColour.has_value());
    EXPECT_EQ(Report["transparent"], Hex(Bgr(*Decoded.TransparentColour)));
  }
  if (Format == "gif") {
    EXPECT_EQ(Report["colours"], std::to_string(Decoded.Colours()));
    // If the decoder found no table, -1 makes the comparison fail instead of reading an empty
    // optional.
    EXPECT_EQ(Report["table"], std::to_string(Decoded.TableEntries().value_or(-1)));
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
                      TReportCase{"502_32bit.bmp", "png", false, "loaded"}),
    [](const ::testing::TestParamInfo<TReportCase>& Info) {
      // gtest names may not hold the dot of the file name, so its first three digits stand for it:
      // "Bitmap502_png_NotPremultiplied".
      const TReportCase& C = Info.param;
      return "Bitmap" + std::string(C.Bitmap).substr(0, 3) + "_" + C.Format + (C.Premultiply ? "" : "_NotPremultiplied");
    });

// One run converts one loaded raster into every format in turn; each
// report still compares with the raster as it was loaded.
TEST(ReportOfEveryFormat, KeepsTheLoadedReferenceAcrossTheFormats) {
  test::TTempDir Dir;
  std::string Out, Err;
  ASSERT_EQ(test::RunCommand({Convert(), "-f", "all", "--report", "-o", Dir.Path(),
                              test::BinDir() + "/502_32bit.bmp"}, &Out, &Err), 0) << Err;
  const std::vector<std::string> Lines = Split(Out, '\n');
  // Two lines per format, so the reports are at the odd positions that the loop visits.
  ASSERT_EQ(Lines.size(), 2 * ActionFormats().size());
  for (size_t I = 1; I < Lines.size(); I += 2) {
    TFields Report = ParseReport(Lines[I]);
    EXPECT_EQ(Report["reference"], "premultiplied") << Lines[I];
    if (Report["format"] == "png") {
      // PNG loses nothing, so a finite value would mean that the raster encoded here no longer
      // matched the reference kept from loading.
      EXPECT_EQ(Report["psnr"], "inf") << Lines[I];
    }
  }
}

// A 32-bit file with colour masks and an alpha mask (V4 and V5 headers)
// loads into a pfCustom raster, premultiplied all the same with the 32-bit
// preset: reference= says
// what the output was compared with, and the PNG, which keeps the raster's
// colours, holds exactly the premultiplied ones.
TEST(ReportReference, SaysPremultipliedForA32BitFileWithColourMasks) {
  // Alpha varies with the position and reaches at most 4 * 60 + 2 = 242, so it fits the top byte.
  // The colour is the same everywhere: red 200, green 100, blue 50.
  const auto Pixel = [](int32_t X, int32_t Y) { return uint32_t(X * 60 + Y) << 24 | 0x00C86432u; };
  // The sizes of the V4 and V5 headers, both of which have room for the alpha mask.
  for (const uint32_t HeaderSize : {108u, 124u}) {
    for (const bool Premultiply : {true, false}) {
      SCOPED_TRACE(std::to_string(HeaderSize) + (Premultiply ? " preset" : " --no-premultiply"));
      test::TBmpLayout Layout = test::TrueColorLayout(5, 3, 32, Pixel);
      Layout.HeaderSize = HeaderSize;
      Layout.Compression = BI_BITFIELDS;
      // In the order red, green, blue, alpha, matching the layout of Pixel.
      Layout.Masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
      test::TTempDir Dir;
      const std::string Input = Dir.File("masks.bmp");
      test::WriteFileBytes(Input, test::BuildBmp(Layout));
      std::vector<std::string> Args = {Convert(), "-f", "png", "--report", "-o", Dir.Path(), Input};
      if (!Premultiply) Args.insert(Args.begin() + 1, "--no-premultiply");
      std::string Out, Err;
      ASSERT_EQ(test::RunCommand(Args, &Out, &Err), 0) << Err;
      const std::vector<std::string> Lines = Split(Out, '\n');
      ASSERT_EQ(Lines.size(), 2u) << Out;
      TFields Report = ParseReport(Lines[1]);
      EXPECT_EQ(Report["reference"], Premultiply ? "premultiplied" : "loaded");
      EXPECT_EQ(Report["psnr"], "inf");

      const readback::TPicture Png = readback::DecodeFile(readback::TFormat::Png, Dir.File("Changed_masks.png"));
      ASSERT_TRUE(Png.Decoded()) << Png.Problem;
      for (int32_t Y = 0; Y < 3; ++Y)
        for (int32_t X = 0; X < 5; ++X) {
          const uint32_t Alpha = Pixel(X, Y) >> 24;
          // Adding 127 before dividing by 255 rounds to nearest. Pixel (2, 1) has alpha 121, so
          // red is (200 * 121 + 127) / 255 = 95.
          const auto Shown = [&](uint32_t V) { return Premultiply ? (V * Alpha + 127) / 255 : V; };
          const uint8_t* P = Png.Pixel(X, Y);
          EXPECT_EQ(P[0], Shown(0xC8)) << X << "," << Y;
          EXPECT_EQ(P[1], Shown(0x64)) << X << "," << Y;
          EXPECT_EQ(P[2], Shown(0x32)) << X << "," << Y;
        }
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
      // The output is captured, so there is no terminal, and --progress must then leave the error
      // stream empty.
      EXPECT_EQ(Err, "");
      // With an empty directory this gives the bare file name, which is then looked up in both
      // directories.
      const std::string Name = ActionOutputPath("", Bitmap, Format.Extension);
      EXPECT_EQ(test::ReadFileBytes(WithBar.File(Name)), test::ReadFileBytes(Plain.File(Name)));
    }
  }
}

// On a terminal (script(1) gives the run one) the PNG output draws its bar
// as deflate takes the rows: many steps up to 100%, and the same file.
TEST(ConvertProgress, DrawsThePngBarOnATerminalAsDeflateGoes) {
  if (test::RunCommand({"sh", "-c", "command -v script >/dev/null"}) != 0) GTEST_SKIP() << "no script(1)";
  test::TTempDir Dir;
  test::WriteFileBytes(Dir.File("in.bmp"), test::BuildBmp(test::TrueColorLayout(640, 480, 24, [](int32_t X, int32_t Y) {
                         // Scrambles the coordinates into noise that deflate can hardly shrink, so
                         // the work is spread over many rows and the bar has steps to show.
                         const uint32_t H = (static_cast<uint32_t>(X) * 2654435761u) ^ (static_cast<uint32_t>(Y) * 40503u);
                         return (H ^ (H >> 15)) & 0xFFFFFF;
                       })));
  // Made without a bar, as the file to compare with at the end.
  ASSERT_EQ(test::RunCommand({Convert(), "-f", "png", "-O", Dir.File("plain.png"), Dir.File("in.bmp")}), 0);
  std::string Line;
  // script takes the command as one shell line, so each word is wrapped in single quotes; the
  // words themselves must hold none.
  for (const std::string& Word : {Convert(), std::string("--progress"), std::string("-f"), std::string("png"),
                                  std::string("-O"), Dir.File("bar.png"), Dir.File("in.bmp")})
    Line.append(" '").append(Word).append("'");
  std::string Terminal;
  // -q drops script's own messages, -e passes on the command's exit status and -c gives the
  // command. The transcript goes to /dev/null, and what the terminal showed arrives in Terminal.
  ASSERT_EQ(test::RunCommand({"script", "-qec", Line, "/dev/null"}, &Terminal), 0) << Terminal;
  // A set, so a bar redrawn at the same percentage counts once.
  std::set<int> Percents;
  for (size_t At = Terminal.find("png ["); At != std::string::npos; At = Terminal.find("png [", At + 1)) {
    const size_t Close = Terminal.find(']', At);
    // In "png [###---]  50%" the number follows the bracket, and atoi skips the spaces before it.
    // A bar without a closing bracket is passed over.
    if (Close != std::string::npos) Percents.insert(std::atoi(Terminal.c_str() + Close + 1));
  }
  EXPECT_GE(Percents.size(), 20u) << Terminal.substr(0, 400);
  EXPECT_EQ(Percents.count(100), 1u);
  EXPECT_EQ(test::ReadFileBytes(Dir.File("bar.png")), test::ReadFileBytes(Dir.File("plain.png")));
}

TEST(ProgressBar, ShowsThePercentageAndTheStagesMessage) {
  // Thirty cells, and the number is padded to three places so that the text does not shift as it
  // grows. 50% fills 15 cells, and values above 100 are held at 100.
  EXPECT_EQ(TProgressBar::Line("gif", 0, ""), "gif [------------------------------]   0%");
  EXPECT_EQ(TProgressBar::Line("gif", 50, "保存中"), "gif [###############---------------]  50% 保存中");
  EXPECT_EQ(TProgressBar::Line("png", 130, ""), "png [##############################] 100%");
}

TEST(ConvertHelp, DescribesTheReportAndProgressOptions) {
  std::string Out;
  ASSERT_EQ(test::RunCommand({Convert(), "--help"}, &Out), 0);
  // Looks for the names alone, so the help may be reworded as long as they stay.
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
      // Blue and green take 8 values each and red takes 3, so there are 8 * 8 * 3 = 192 colours.
      // The last green step, 280, wraps to 24, which is still a value of its own.
      Row[3 * X + 1] = static_cast<uint8_t>((Y / 3) * 40);
      Row[3 * X + 2] = static_cast<uint8_t>(((X + Y) % 3) * 120);
    }
  }
  // The same picture as libpng rows of red, green, blue and as giflib
  // indices into a table of its colours.
  std::vector<std::vector<uint8_t>> Rows;
  // Maps each colour to its table index, numbered in order of first appearance.
  std::map<uint32_t, uint8_t> Index;
  std::vector<uint8_t> Table, Indices;
  for (int32_t Y = 0; Y < Bitmap.Height(); ++Y) {
    const uint8_t* Row = Bitmap.RowAddress(Y);
    Rows.emplace_back();
    for (int32_t X = 0; X < Bitmap.Width(); ++X) {
      const uint8_t* P = Row + 3 * X;
      Rows.back().insert(Rows.back().end(), {P[2], P[1], P[0]});
      // The index is computed before the insertion, so a new colour gets the next free number; a
      // known one keeps the number it has. With 192 colours the byte cannot wrap.
      const auto [At, New] = Index.emplace(uint32_t(P[2]) << 16 | P[1] << 8 | P[0], uint8_t(Index.size()));
      // The table grows together with the map, so index N always has its colour at Table[3 * N].
      if (New) Table.insert(Table.end(), {P[2], P[1], P[0]});
      Indices.push_back(At->second);
    }
  }
  // Fills up with black to 256 entries. This separates the table's size from the number of colours
  // shown, which are checked apart below.
  Table.resize(3 * 256);
  test::TTempDir Dir;
  test::WriteFileBytes(Dir.File("all.png"), test::EncodeWithLibpng(37, 23, 8, 2, false, Rows));
  test::WriteFileBytes(Dir.File("interlaced.gif"),
                       test::EncodeWithGiflib(37, 23, Table, {{0, 0, 37, 23, true, Indices, std::nullopt, {}}}));

  // The last two arguments are 0 because none of the checks here looks at the size or the time.
  const TConversionReport Png = BuildReport(Bitmap, "loaded", "png", Dir.File("all.png"), 0, 0);
  EXPECT_EQ(Png.Problem, "");
  ASSERT_TRUE(Png.Psnr.has_value());
  EXPECT_TRUE(std::isinf(*Png.Psnr));
  // The file has no tRNS chunk, so no transparent colour may be reported.
  EXPECT_FALSE(Png.Transparent.has_value());

  const TConversionReport Gif = BuildReport(Bitmap, "loaded", "gif", Dir.File("interlaced.gif"), 0, 0);
  EXPECT_EQ(Gif.Problem, "");
  ASSERT_TRUE(Gif.Psnr.has_value());
  EXPECT_TRUE(std::isinf(*Gif.Psnr));
  // Counts the colours that pixels show; the black padding must not add to it.
  EXPECT_EQ(Gif.Colours, static_cast<int>(Index.size()));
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
  test::TTempDir Dir;
  // Kept unchanged as the reference; just the written file is damaged.
  std::unique_ptr<TBitmap> Loaded = LoadActionBitmap(test::BinDir() + "/503_24bit.bmp", true);
  const TActionFormat* Format = FindActionFormat(C.Format);
  ASSERT_NE(Format, nullptr) << C.Format;
  const std::string Path = Dir.File(std::string("out") + Format->Extension);
  Format->Encode(*Loaded, Path);
  std::vector<uint8_t> Bytes = test::ReadFileBytes(Path);
  // Either the second half is lost or the middle byte has four of its bits flipped; the size stays
  // the same in the second case.
  if (std::string(C.Damage) == "truncate") Bytes.resize(Bytes.size() / 2);
  else Bytes[Bytes.size() / 2] ^= 0x5A;
  test::WriteFileBytes(Path, Bytes);

  const TConversionReport Report = BuildReport(*Loaded, "loaded", C.Format, Path, Bytes.size(), 1.5);
  // A cut JPEG still decodes in readback, with a warning, yet its report must name a problem.
  EXPECT_NE(Report.Problem, "");
  const TFields Fields = ParseReport(FormatReport(Report));
  // Goes through the printed line, so this also shows that the problem text survives formatting.
  // at() throws if the key is missing, instead of adding an empty one.
  EXPECT_EQ(Fields.at("psnr"), "n/a");
  EXPECT_EQ(Fields.at("problem"), Report.Problem);
}

// Only PNG gets the flipped byte, because its chunks carry checksums; in GIF or JPEG such a change
// may just decode to other pixels.
INSTANTIATE_TEST_SUITE_P(Files, ReportOfDamagedFile,
                         ::testing::Values(TDamageCase{"jpeg", "truncate"}, TDamageCase{"gif", "truncate"},
                                           TDamageCase{"png", "truncate"}, TDamageCase{"png", "flip"}),
                         [](const ::testing::TestParamInfo<TDamageCase>& Info) {
                           return std::string(Info.param.Format) + "_" + Info.param.Damage;
                         });

TEST(ReportPsnr, IsInfiniteForNoErrorAndFollowsTheMeanSquare) {
  // The first argument is the sum of squared errors, the second the number of samples.
  EXPECT_TRUE(std::isinf(PsnrFromSquaredError(0, 300)));
  // A mean square error of 1 gives 20 log10(255).
  EXPECT_NEAR(PsnrFromSquaredError(300, 300), 48.1308, 1e-4);
  // A mean of 65025 = 255 * 255 is the largest possible error, black against white, and gives 0
  // dB.
  EXPECT_NEAR(PsnrFromSquaredError(300 * 65025ull, 300), 0.0, 1e-9);
}

}  // namespace
}  // namespace henkan
