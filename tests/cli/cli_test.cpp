/*
 * Runs the built henkan-convert as a child process on small bitmaps made in temporary folders, and
 * checks its exit code, stdout, stderr and the files it leaves. Exit 0 covers success and
 * warnings, 1 a file that failed, 2 wrong usage. The parameterised suites share one pattern: a
 * case holds a maker or a size, the test body writes the input and runs the program, and a
 * generator turns the case into a test name. Where the picture itself matters, the PNG is decoded
 * again and compared pixel by pixel with the formula that made the input. The last two tests call
 * the naming and message functions directly, without a process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <henkan/front_end/actions.h>
#include <henkan/readback/readback.h>
#include "tests/support/bmp_builder.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

std::string Convert() { return test::BinDir() + "/henkan-convert"; }

// Inputs are given with their folder but listed by bare name, in the order of the arguments. The
// expected text is the whole of stdout, so an extra line or a changed field fails.
TEST(ConvertInfo, PrintsOneLinePerFileAsTheWindowLoadsIt) {
  const std::string Bin = test::BinDir();
  std::string Out;
  ASSERT_EQ(test::RunCommand({Convert(), "--info", Bin + "/503_24bit.bmp", Bin + "/502_32bit.bmp"}, &Out), 0);
  EXPECT_EQ(Out,
            "503_24bit.bmp\t128\t128\tpf24bit\tafDefined\tbmDIB\tbmp\t1\n"
            "502_32bit.bmp\t128\t128\tpf32bit\tafDefined\tbmDIB\tbmp\t1\n");
  // Out must hold this run's text alone for the comparison below to pass. The option changes only
  // the fifth field, from afDefined to afIgnored.
  ASSERT_EQ(test::RunCommand({Convert(), "--info", "--no-premultiply", Bin + "/502_32bit.bmp"}, &Out), 0);
  EXPECT_EQ(Out, "502_32bit.bmp\t128\t128\tpf32bit\tafIgnored\tbmDIB\tbmp\t1\n");
}

// The test makes no x.bmp. Exit 2 rather than 1 shows that the options are refused as usage, not
// reported as a failure of that input.
TEST(ConvertUsage, BadUsageExitsWithTwoAndHelpExplains) {
  std::string Out, Err;
  EXPECT_EQ(test::RunCommand({Convert()}, &Out, &Err), 2);
  EXPECT_EQ(test::RunCommand({Convert(), "-f", "tiff", "x.bmp"}, &Out, &Err), 2);
  EXPECT_NE(Err.find("unknown format: tiff"), std::string::npos);
  EXPECT_EQ(test::RunCommand({Convert(), "--bogus", "x.bmp"}, &Out, &Err), 2);
  EXPECT_EQ(test::RunCommand({Convert(), "-o"}, &Out, &Err), 2);
  EXPECT_EQ(test::RunCommand({Convert(), "--help"}, &Out, &Err), 0);
  for (const char* Word : {"-f FORMAT", "-o DIR", "--no-premultiply", "--max-pixels N", "--info", "Changed_"})
    EXPECT_NE(Out.find(Word), std::string::npos) << Word;
}

// The two bad inputs come first, so the line for the last file proves the run went on. The exit
// code stays 1 although that last file succeeded.
TEST(ConvertFailures, ReportTheWindowsMessageAndGoOnWithTheNextFile) {
  test::TTempDir Dir;
  // 20 bytes with a correct BM signature: enough to be taken for a bitmap, too short for one,
  // since the 14-byte file header and even the smallest info header of 12 bytes need 26.
  test::WriteFileBytes(Dir.File("bad.bmp"), {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
  std::string Out, Err;
  const int Code = test::RunCommand(
      {Convert(), "--info", Dir.File("missing.bmp"), Dir.File("bad.bmp"), test::BinDir() + "/503_24bit.bmp"}, &Out,
      &Err);
  EXPECT_EQ(Code, 1);
  // The first message ends in a space and gets no period, the second ends in a kana and gets one:
  // the same rule that ActionMessages checks below.
  EXPECT_EQ(Err, "henkan-convert: " + Dir.File("missing.bmp") + ": ファイル " + Dir.File("missing.bmp") +
                     " は開けません。 No such file or directory \n"
                     "henkan-convert: " + Dir.File("bad.bmp") + ": ビットマップイメージが不正です.\n");
  EXPECT_EQ(Out, "503_24bit.bmp\t128\t128\tpf24bit\tafDefined\tbmDIB\tbmp\t1\n");
}

// ---------------------------------------------------------------------------
// Inputs checked before they are opened and refused with one line naming
// them; nothing is written for them.

using test::BuildBmp;
using test::TBmpLayout;

// Each channel runs from 0 to 0x70 (7 × 0x10), so the multiplication never carries from one
// channel into the next.
TBmpLayout Grey24(int32_t Width, int32_t Height) {
  return test::TrueColorLayout(Width, Height, 24, [](int32_t X, int32_t Y) { return 0x101010u * ((X + Y) % 8); });
}

// The header of a picture of Width x Height at 32 bits and 16 pixel bytes.
std::vector<uint8_t> Declaring(int32_t Width, int32_t Height) {
  TBmpLayout S;
  S.Width = Width;
  S.Height = Height;
  S.BitCount = 32;
  // Four pixels' worth of data, whatever size the header declares. A huge picture can thus be
  // declared without writing gigabytes, and a refusal by size has to come from the header.
  S.Pixels.assign(16, 0x55);
  return BuildBmp(S);
}

struct TRefusedInput {
  const char* Name;
  // Makes the input in the folder and returns its path.
  std::function<std::string(const test::TTempDir&)> Make;
  std::vector<std::string> Options;
  // The text after the file name, without the prefix or the newline, which the test adds.
  const char* Message;
};

// GoogleTest prints a failing case through this operator; without it the parameter would show as
// raw bytes.
std::ostream& operator<<(std::ostream& Out, const TRefusedInput& C) { return Out << C.Name; }

class RefusedInput : public testing::TestWithParam<TRefusedInput> {};

TEST_P(RefusedInput, FailsAtOnceWithOneLineNamingItAndWritesNothing) {
  // Inputs and outputs get separate folders, so the check that nothing was written can simply ask
  // whether the output folder is empty.
  test::TTempDir Dir, Outputs;
  const std::string Input = GetParam().Make(Dir);
  // A FIFO nobody writes to would block an open for ever: the timeout
  // turns that into a failure (exit 124) instead of a hung test.
  std::vector<std::string> Args = {"timeout", "20", Convert(), "-f", "all", "-o", Outputs.Path()};
  Args.insert(Args.end(), GetParam().Options.begin(), GetParam().Options.end());
  Args.push_back(Input);
  std::string Out, Err;
  EXPECT_EQ(test::RunCommand(Args, &Out, &Err), 1);
  // Comparing the whole of stderr also proves there is only one line.
  EXPECT_EQ(Err, "henkan-convert: " + Input + ": " + GetParam().Message + "\n");
  EXPECT_EQ(Out, "");
  EXPECT_TRUE(std::filesystem::is_empty(Outputs.Path()));
}

std::string Written(const test::TTempDir& Dir, const std::vector<uint8_t>& Bytes) {
  test::WriteFileBytes(Dir.File("in.bmp"), Bytes);
  return Dir.File("in.bmp");
}

// The names become part of the test names, so they must be unique and made of letters and digits.
// 23170 × 23170 is 536848900 pixels, about twice the limit of 268435456. The 5 × 5 picture is
// complete and has 25 pixels, one above the 24 given, so only the budget can refuse it.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RefusedInput,
    testing::Values(
        TRefusedInput{"Directory", [](const test::TTempDir& D) { return D.Path(); }, {},
                      "not a regular file (a directory); only regular files are read"},
        TRefusedInput{"FifoWithoutWriter",
                      [](const test::TTempDir& D) {
                        ::mkfifo(D.File("pipe.bmp").c_str(), 0600);
                        return D.File("pipe.bmp");
                      },
                      {}, "not a regular file (a FIFO); only regular files are read"},
        TRefusedInput{"DevNull", [](const test::TTempDir&) { return std::string("/dev/null"); }, {},
                      "not a regular file (a character device); only regular files are read"},
        TRefusedInput{"EmptyFile", [](const test::TTempDir& D) { return Written(D, {}); }, {},
                      "the file is empty (0 bytes): there is no picture to convert"},
        TRefusedInput{"AboveTheDefaultBudget", [](const test::TTempDir& D) { return Written(D, Declaring(23170, 23170)); },
                      {}, "ビットマップイメージが大きすぎます (23170 × 23170 ピクセル、上限 268435456 ピクセル)"},
        TRefusedInput{"OnePixelAboveTheBudgetGiven",
                      [](const test::TTempDir& D) { return Written(D, BuildBmp(Grey24(5, 5))); },
                      {"--max-pixels", "24"}, "ビットマップイメージが大きすぎます (5 × 5 ピクセル、上限 24 ピクセル)"}),
    [](const testing::TestParamInfo<TRefusedInput>& Info) { return std::string(Info.param.Name); });

// 6 × 4 is 24 pixels, so a budget of 24 shows that the limit itself is allowed, and 0 shows that
// it switches the check off.
TEST(ConvertPixelBudget, LetsThroughAPictureAtItAndNoneWithZero) {
  test::TTempDir Dir;
  test::WriteFileBytes(Dir.File("six.bmp"), BuildBmp(Grey24(6, 4)));
  for (const char* Budget : {"24", "0"}) {
    std::string Out, Err;
    EXPECT_EQ(test::RunCommand({Convert(), "--max-pixels", Budget, "--info", Dir.File("six.bmp")}, &Out, &Err), 0)
        << Budget;
    EXPECT_EQ(Err, "");
    EXPECT_EQ(Out, "six.bmp\t6\t4\tpf24bit\tafDefined\tbmDIB\tbmp\t1\n");
  }
  std::string Out, Err;
  // A value that is negative, has trailing letters or exceeds 64 bits is wrong usage and exits
  // with 2. It is neither clamped nor read up to the first bad character.
  for (const char* Bad : {"", "-1", "12x", "99999999999999999999999"})
    EXPECT_EQ(test::RunCommand({Convert(), "--max-pixels", Bad, Dir.File("six.bmp")}, &Out, &Err), 2) << Bad;
}

TEST(ConvertEncodeFailures, NameTheInput) {
  std::string Out, Err;
  const std::string Input = test::BinDir() + "/503_24bit.bmp";
  EXPECT_EQ(test::RunCommand({Convert(), "-f", "png", "-o", "/nonexistent/folder", Input}, &Out, &Err), 1);
  // rfind with position 0 tests for a prefix. The line names the input, then the output, then the
  // message; whatever follows the message is left open.
  EXPECT_EQ(Err.rfind("henkan-convert: " + Input +
                          ": /nonexistent/folder/Changed_503_24bit.png: ファイル \"/nonexistent/folder/Changed_503_24bit.png\" を作成できません。",
                      0),
            0u)
      << Err;
}

// ---------------------------------------------------------------------------
// Run-length files as ImageMagick and GraphicsMagick write them (rows
// encoded out to a multiple of four pixels) convert to the picture their
// rows hold, as libpng reads it back from the PNG written.

struct TRunLengthInput {
  uint16_t BitCount;
  int32_t Width;
};

class RunLengthInput : public testing::TestWithParam<TRunLengthInput> {};

TEST_P(RunLengthInput, ConvertsToThePictureItsRowsHold) {
  const int32_t Bits = GetParam().BitCount, Width = GetParam().Width;
  const int32_t Height = 5;
  // Integer division makes the index rise by 2, 2, 3 along a row (0, 2, 4, 7) and by 3 per row, so
  // a picture shifted by one pixel or one row does not match. The modulus keeps it within 256 or
  // 16 colours.
  auto Index = [&](int32_t X, int32_t Y) { return static_cast<uint8_t>((X * 7 / 3 + Y * 3) % (1 << Bits)); };
  test::TTempDir Dir;
  test::WriteFileBytes(Dir.File("rle.bmp"), BuildBmp(test::RunLengthLayout(Width, Height, Bits, 4, false, Index, 1)));
  std::string Out, Err;
  ASSERT_EQ(test::RunCommand({Convert(), "-f", "png", Dir.File("rle.bmp")}, &Out, &Err), 0) << Err;
  EXPECT_EQ(Err, "");
  const readback::TPicture Png = readback::DecodeFile(readback::TFormat::Png, Dir.File("Changed_rle.png"));
  // Decoding and size are asserted before the loop, because Pixel is then called for every
  // position of the expected size.
  ASSERT_TRUE(Png.Decoded()) << Png.Problem;
  ASSERT_EQ(Png.Width, Width);
  ASSERT_EQ(Png.Height, Height);
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X) {
      const uint8_t* P = Png.Pixel(X, Y);
      ASSERT_EQ(RGB(P[0], P[1], P[2]), test::RunLengthColor(Index(X, Y))) << X << ", " << Y;
    }
}

// None of the widths is a multiple of four, so every case has padding pixels: 1 and 3 go out to 4,
// 5 to 8 and 97 to 100. They must neither appear in the picture nor push the next row along.
INSTANTIATE_TEST_SUITE_P(Widths, RunLengthInput,
                         testing::Values(TRunLengthInput{8, 1}, TRunLengthInput{8, 3}, TRunLengthInput{8, 5},
                                         TRunLengthInput{8, 97}, TRunLengthInput{4, 97}),
                         [](const testing::TestParamInfo<TRunLengthInput>& Info) {
                           return "Rle" + std::to_string(Info.param.BitCount) + "Width" + std::to_string(Info.param.Width);
                         });

// ---------------------------------------------------------------------------
// Pictures that load with damage, or that the default preset turns black,
// convert as loaded with a warning naming the file.

struct TWarnedInput {
  const char* Name;
  std::function<std::vector<uint8_t>()> Make;
  std::vector<std::string> Options;
  std::vector<std::string> Warnings;  // without the "henkan-convert: <file>: " prefix
};

std::ostream& operator<<(std::ostream& Out, const TWarnedInput& C) { return Out << C.Name; }

class WarnedInput : public testing::TestWithParam<TWarnedInput> {};

// A warning does not change the exit code, and the output is still written. With an empty list
// Expected stays empty, so those cases assert that stderr is silent.
TEST_P(WarnedInput, ConvertsWithItsWarnings) {
  test::TTempDir Dir;
  test::WriteFileBytes(Dir.File("in.bmp"), GetParam().Make());
  std::vector<std::string> Args = {Convert(), "-f", "png"};
  Args.insert(Args.end(), GetParam().Options.begin(), GetParam().Options.end());
  Args.push_back(Dir.File("in.bmp"));
  std::string Out, Err, Expected;
  for (const std::string& W : GetParam().Warnings) Expected += "henkan-convert: " + Dir.File("in.bmp") + ": " + W + "\n";
  EXPECT_EQ(test::RunCommand(Args, &Out, &Err), 0);
  EXPECT_EQ(Err, Expected);
  EXPECT_TRUE(test::FileExists(Dir.File("Changed_in.png")));
}

std::vector<uint8_t> CutShort() {
  // Four 24-bit pixels take 12 bytes, which needs no row padding, so the picture has 48 bytes.
  // Taking 20 off the end gives the "20 of 48" in the expected warning.
  std::vector<uint8_t> File = BuildBmp(Grey24(4, 4));
  File.resize(File.size() - 20);
  return File;
}

std::vector<uint8_t> RunLengthCutShort() {
  TBmpLayout S = test::RunLengthLayout(5, 3, 8, 4, true, [](int32_t X, int32_t Y) { return static_cast<uint8_t>(X * Y); });
  // The data is shortened in the layout, before the file is built, whereas CutShort truncates the
  // finished file. What ends early here is the run-length stream.
  S.Pixels.resize(8);
  return BuildBmp(S);
}

std::vector<uint8_t> IndicesPastTable() {
  TBmpLayout S;
  S.Width = 3;
  S.BitCount = 8;
  S.ColorsUsed = 2;
  S.Colors = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  // Two rows of three indices, each padded to four bytes: 0, 1, 2 and 5, 1, 0. With two colours
  // only 0 and 1 are valid, so 2 and 5 are the two pixels the warning counts.
  S.Pixels = {0, 1, 2, 0, 5, 1, 0, 0};
  return BuildBmp(S);
}

std::vector<uint8_t> AlphaZero() {
  // The colour is not black, yet multiplying it by alpha 0 gives black. That loss is what the
  // warning reports.
  return BuildBmp(test::TrueColorLayout(2, 2, 32, [](int32_t, int32_t) { return 0x00C08040u; }));
}

constexpr const char kAlphaWarning[] =
    "warning: every alpha byte is 0, so the picture is fully transparent and its premultiplied output is black; "
    "--no-premultiply keeps its colours";

// Whole is the control without damage. In SomeAlphaAboveZero only the right column has alpha, and
// just 1, which is enough to suppress the warning. AlphaZero runs with and without
// --no-premultiply, so the warning is tied to the premultiplication and not to the file alone.
INSTANTIATE_TEST_SUITE_P(
    Inputs, WarnedInput,
    testing::Values(
        TWarnedInput{"Whole", [] { return BuildBmp(Grey24(4, 4)); }, {}, {}},
        TWarnedInput{"PixelDataCutShort", CutShort, {},
                     {"warning: pixel data ends early: 20 of 48 bytes are missing and load as 0"}},
        TWarnedInput{"RunLengthCutShort", RunLengthCutShort, {},
                     {"warning: run-length data ends before the last row; the rest loads as colour index 0"}},
        TWarnedInput{"IndicesBeyondTheTable", IndicesPastTable, {},
                     {"warning: 2 pixels use colour indices beyond the 2-entry colour table and load as black"}},
        TWarnedInput{"AlphaAllZeroPremultiplied", AlphaZero, {}, {kAlphaWarning}},
        TWarnedInput{"AlphaAllZeroKeptAsItIs", AlphaZero, {"--no-premultiply"}, {}},
        TWarnedInput{"SomeAlphaAboveZero",
                     [] { return BuildBmp(test::TrueColorLayout(2, 2, 32, [](int32_t X, int32_t) { return X ? 0x01000000u : 0u; })); },
                     {}, {}}),
    [](const testing::TestParamInfo<TWarnedInput>& Info) { return std::string(Info.param.Name); });

// A newline or tab in a name would split a record of the tab-separated
// lines on stdout: there they are escaped as ls --quoting-style=escape
// does, while stderr names the file as it is.
TEST(ConvertOutputLines, EscapeControlCharactersInNames) {
  test::TTempDir Dir;
  // The space after \x01 is needed: a hex escape takes in every hex digit that follows, and e is
  // one. In the shown form that byte becomes octal \001, the backslash is doubled and the space
  // stays.
  const std::string Name = "a\nb\tc\\d\x01 e.bmp", Shown = "a\\nb\\tc\\\\d\\001 e";
  test::WriteFileBytes(Dir.File(Name), AlphaZero());
  std::string Out, Err;
  ASSERT_EQ(test::RunCommand({Convert(), "--info", "-f", "png", "--report", Dir.File(Name)}, &Out, &Err), 0) << Err;
  EXPECT_EQ(Err, "henkan-convert: " + Dir.File(Name) + ": " + kAlphaWarning + "\n");
  const std::string Info = Shown + ".bmp\t2\t2\tpf32bit\tafDefined\tbmDIB\tbmp\t1\n";
  const std::string Output = Dir.Path() + "/Changed_" + Shown + ".png\tpng\t";
  // Asserted first, because the next comparison starts at the offset where this line ends.
  ASSERT_EQ(Out.substr(0, Info.size()), Info);
  EXPECT_EQ(Out.substr(Info.size(), Output.size()), Output);
  EXPECT_EQ(std::count(Out.begin(), Out.end(), '\n'), 3) << Out;  // --info, the output, its report
  // Escaping applies to the printed lines only; the file on disk keeps the raw characters.
  EXPECT_TRUE(test::FileExists(Dir.File("Changed_a\nb\tc\\d\x01 e.png")));
}

// A 32-bit file whose colour masks declare no alpha (a 40-byte header has
// room for none; GIMP's RGBX export says 0 in a longer one) is opaque: it
// converts to its own colours, exactly as without the 32-bit preset, with
// no warning. One whose masks declare alpha keeps the premultiplication.
TEST(ConvertColourMasks, WithoutAnAlphaMaskTheFileIsOpaque) {
  struct TCase {
    const char* Name;
    uint32_t HeaderSize;
    std::vector<uint32_t> Masks;
    bool Opaque;
  };
  // Within 6 × 5 pixels the sum stays below 0x01000000, so the fourth byte is 0 throughout. Blue
  // can pass 255 and carry into green (192 + 4 × 17 = 260), which does not matter because the
  // check below splits the same sum.
  const auto Colour = [](int32_t X, int32_t Y) { return static_cast<uint32_t>(0x2080C0 + X * 0x0B0503 + Y * 0x030911); };
  for (const TCase& C : {TCase{"header of 40 bytes", 40, {0xFF0000, 0xFF00, 0xFF}, true},
                         TCase{"header of 124 bytes, alpha mask 0", 124, {0xFF0000, 0xFF00, 0xFF, 0}, true},
                         TCase{"header of 124 bytes, alpha mask set", 124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, false}}) {
    SCOPED_TRACE(C.Name);
    test::TTempDir Dir;
    TBmpLayout S = test::TrueColorLayout(6, 5, 32, Colour);  // every fourth byte 0
    S.Compression = BI_BITFIELDS;
    S.HeaderSize = C.HeaderSize;
    S.Masks = C.Masks;
    test::WriteFileBytes(Dir.File("in.bmp"), BuildBmp(S));
    // Both runs produce the same file names, so the second needs a folder of its own.
    std::filesystem::create_directory(Dir.File("plain"));
    std::string Out, Err, PlainErr;
    EXPECT_EQ(test::RunCommand({Convert(), "-f", "all", Dir.File("in.bmp")}, &Out, &Err), 0);
    EXPECT_EQ(test::RunCommand({Convert(), "--no-premultiply", "-f", "all", "-o", Dir.File("plain"), Dir.File("in.bmp")},
                               &Out, &PlainErr),
              0);
    EXPECT_EQ(PlainErr, "");
    // With alpha declared and 0 everywhere, the first run is premultiplied to black and differs
    // from the plain one, so only its warning is checked.
    if (!C.Opaque) {
      EXPECT_EQ(Err, "henkan-convert: " + Dir.File("in.bmp") + ": " + kAlphaWarning + "\n");
      continue;
    }
    EXPECT_EQ(Err, "");
    for (const char* Name : {"Changed_in.jpg", "Changed_in.gif", "Changed_in.png"})
      EXPECT_EQ(test::ReadFileBytes(Dir.File(Name)), test::ReadFileBytes(Dir.File(std::string("plain/") + Name))) << Name;
    // Equal files alone would also pass if both runs were wrong in the same way, so the PNG is
    // compared with the source colours too.
    const readback::TPicture Png = readback::DecodeFile(readback::TFormat::Png, Dir.File("Changed_in.png"));
    ASSERT_TRUE(Png.Decoded()) << Png.Problem;
    for (int32_t Y = 0; Y < 5; ++Y)
      for (int32_t X = 0; X < 6; ++X) {
        const uint8_t* P = Png.Pixel(X, Y);
        const uint32_t Want = Colour(X, Y);
        // Want holds red in its high byte while RGB puts red in the low one, so the channels are
        // taken apart before the comparison.
        EXPECT_EQ(RGB(P[0], P[1], P[2]), RGB(Want >> 16 & 0xFF, Want >> 8 & 0xFF, Want & 0xFF)) << X << ", " << Y;
      }
  }
}

// A JPEG failure keeps the window's message, and the line adds libjpeg's
// own words for it.
TEST(ConvertEncodeFailures, AJpegFailureAddsLibjpegsText) {
  test::TTempDir Dir;
  // One pixel wider than the 65500 libjpeg allows. A height of 1 keeps the file under 200 KB.
  test::WriteFileBytes(Dir.File("wide.bmp"), BuildBmp(Grey24(65501, 1)));
  std::string Out, Err;
  EXPECT_EQ(test::RunCommand({Convert(), "-f", "jpeg", Dir.File("wide.bmp")}, &Out, &Err), 1);
  const std::string Prefix = "henkan-convert: " + Dir.File("wide.bmp") + ": " + Dir.File("Changed_wide.jpg") + ": JPEG エラー #";
  EXPECT_EQ(Err.rfind(Prefix, 0), 0u) << Err;
  const std::string Tail = " : Maximum supported image dimension is 65500 pixels.\n";
  // The size test must come first: with a shorter Err the subtraction would wrap and compare would
  // throw. The error number between prefix and tail is not compared.
  EXPECT_TRUE(Err.size() > Tail.size() && Err.compare(Err.size() - Tail.size(), Tail.size(), Tail) == 0) << Err;
  EXPECT_FALSE(test::FileExists(Dir.File("Changed_wide.jpg")));
}

// The folder is taken as given, with its closing slash, and dots in it do not count. Only the part
// after the last dot of the name is replaced, so x.y.bmp keeps x.y, and a name without a dot gets
// the extension added.
TEST(ActionNames, ReplaceOnlyTheExtensionOfTheFileName) {
  EXPECT_EQ(ActionOutputPath("/a.b/c.d/", "503_24bit.bmp", ".jpg"), "/a.b/c.d/Changed_503_24bit.jpg");
  EXPECT_EQ(ActionOutputPath("", "x.y.bmp", ".png"), "Changed_x.y.png");
  EXPECT_EQ(ActionOutputPath("/v1.0/", "noext", ".gif"), "/v1.0/Changed_noext.gif");
}

// A period is added when the last character sorts after '.' (0x2E): '1' is 0x31 and gets one, a
// space is 0x20 and does not, and a final period is not doubled. Japanese text ends in a UTF-8
// byte of 0x80 or more, which would count as negative in a comparison of signed chars.
TEST(ActionMessages, AppendAPeriodAfterCharactersBeyondIt) {
  EXPECT_EQ(DisplayMessage("ビットマップイメージが不正です"), "ビットマップイメージが不正です.");
  EXPECT_EQ(DisplayMessage("ends in a space "), "ends in a space ");
  EXPECT_EQ(DisplayMessage("done."), "done.");
  EXPECT_EQ(DisplayMessage("JPEG エラー #41"), "JPEG エラー #41.");
}

}  // namespace
}  // namespace henkan
