// henkan-convert on a user's own pictures: inputs never replaced, outputs
// named and tuned as asked, usage errors of one line. Outputs are checked
// through cjpeg, zlib, libpng and giflib, never through our own readers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include <henkan/readback/readback.h>
#include "tests/support/bmp_builder.h"
#include "tests/support/reference_encoders.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The program and its sample pictures are found under BinDir, not through PATH, so the shell
// recipes below can be handed the very same path as $0.
std::string Convert() { return test::BinDir() + "/henkan-convert"; }
std::string Bitmap24() { return test::BinDir() + "/503_24bit.bmp"; }

// Args is taken by value, so putting the program in front leaves the caller's list as it was. The
// result is what RunCommand gives; the tests read it as the exit status: 0 for done, 1 for an
// input that failed, 2 for a usage error.
int RunConvert(std::vector<std::string> Args, std::string* Out = nullptr, std::string* Err = nullptr) {
  Args.insert(Args.begin(), Convert());
  return test::RunCommand(Args, Out, Err);
}

// ---------------------------------------------------------------------------
// An output that names an input of the same run.

class InputNeverReplaced : public testing::TestWithParam<const char*> {};

// GetParam() is the value of -j. The same exit status, message and files are expected from one job
// and from eight, so the clash may not depend on which input is worked on first.
TEST_P(InputNeverReplaced, TheInputWhoseOutputItIsFailsNamingBoth) {
  test::TTempDir Dir;
  fs::copy_file(Bitmap24(), Dir.File("a.bmp"));
  // A picture of another run, now an input of this one.
  ASSERT_EQ(RunConvert({"-f", "png", "-o", Dir.Path(), test::BinDir() + "/502_32bit.bmp"}), 0);
  // Under the default names a.bmp with -f png is written to Changed_a.png, so this rename puts an
  // input exactly where that output would go. Its picture comes from the 32-bit sample, so a
  // replacement made from a.bmp would show in the bytes compared below.
  fs::rename(Dir.File("Changed_502_32bit.png"), Dir.File("Changed_a.png"));
  const Bytes Before = test::ReadFileBytes(Dir.File("Changed_a.png"));
  std::string Out, Err;
  // The run ends with 1 although one of its two inputs converts: a single refused input is enough
  // to fail the whole call.
  EXPECT_EQ(RunConvert({"-j", GetParam(), "-f", "png", Dir.File("a.bmp"), Dir.File("Changed_a.png")}, &Out, &Err), 1);
  EXPECT_EQ(test::ReadFileBytes(Dir.File("Changed_a.png")), Before);
  EXPECT_EQ(Err, "henkan-convert: " + Dir.File("a.bmp") + ": its output " + Dir.File("Changed_a.png") +
                     " would replace the input " + Dir.File("Changed_a.png") +
                     " of this run; nothing is written for it\n");
  // The other input converts, from the bytes it had.
  EXPECT_EQ(Out.rfind(Dir.File("Changed_Changed_a.png") + "\tpng\t", 0), 0u) << Out;
}

INSTANTIATE_TEST_SUITE_P(Jobs, InputNeverReplaced, testing::Values("1", "8"));

TEST(InputNeverReplaced, UnderAnotherSpellingOrByItsOwnPattern) {
  test::TTempDir Dir;
  // The file is called .png but holds BMP bytes. For the clash only the name counts: {name} is a
  // and {ext} is png, which gives a.png again.
  fs::copy_file(Bitmap24(), Dir.File("a.png"));
  // The folder has to exist, since the system resolves "sub/.." only through a real directory. The
  // path then leads back to Dir while its text differs from the input's, so comparing the two
  // spellings as strings would miss the clash.
  fs::create_directory(Dir.File("sub"));
  const Bytes Before = test::ReadFileBytes(Dir.File("a.png"));
  std::string Err;
  // Its own output by --name, through a folder spelt with "..".
  EXPECT_EQ(RunConvert({"-f", "png", "--name", "{name}.{ext}", "-o", Dir.File("sub/.."), Dir.File("a.png")}, nullptr, &Err),
            1);
  EXPECT_NE(Err.find("would replace the input " + Dir.File("a.png")), std::string::npos) << Err;
  EXPECT_EQ(test::ReadFileBytes(Dir.File("a.png")), Before);
}

// Under --frame all an input may be a later image's output, under the
// default names or a pattern's.
TEST(InputNeverReplaced, ByAnImageOfAnotherInput) {
  // Two images of 2x2 pixels, the first filled with palette index 0 (red) and the second with
  // index 1 (blue). Two are needed so that --frame all has a later image whose output can clash.
  const test::TGifFrameSpec Red{0, 0, 2, 2, false, {0, 0, 0, 0}, std::nullopt, {}};
  const test::TGifFrameSpec Blue{0, 0, 2, 2, false, {1, 1, 1, 1}, std::nullopt, {}};
  const Bytes Gif = test::EncodeWithGiflib(2, 2, {255, 0, 0, 0, 0, 255}, {Red, Blue});
  // Each pair holds a --name pattern and the file that the image numbered 1 would be written to.
  // For the second pair {name} is anim, {frame} is 1 and {ext} is png, hence anim_1.png. The first
  // pair has no pattern and stands for the default names.
  for (const auto& [Pattern, Taken] : {std::pair{"", "Changed_anim-1.png"}, {"{name}_{frame}.{ext}", "anim_1.png"}}) {
    test::TTempDir Dir;
    test::WriteFileBytes(Dir.File("anim.gif"), Gif);
    fs::copy_file(Bitmap24(), Dir.File(Taken));
    const Bytes Before = test::ReadFileBytes(Dir.File(Taken));
    std::vector<std::string> Args = {"-j", "1", "-f", "png", "--frame", "all", Dir.File("anim.gif"), Dir.File(Taken)};
    // An empty pattern means that the option is left out. Passing --name with an empty value would
    // be another case than the default names.
    if (*Pattern) Args.insert(Args.begin(), {"--name", Pattern});
    std::string Err;
    EXPECT_EQ(RunConvert(Args, nullptr, &Err), 1) << Pattern;
    EXPECT_NE(Err.find(Dir.File("anim.gif") + ": its output " + Dir.File(Taken) + " would replace the input"),
              std::string::npos)
        << Err;
    EXPECT_EQ(test::ReadFileBytes(Dir.File(Taken)), Before) << Pattern;
  }
}

TEST(NoClobber, LeavesAnExistingOutputAndSaysSo) {
  test::TTempDir Dir;
  fs::copy_file(Bitmap24(), Dir.File("a.bmp"));
  // Five bytes that are no PNG, so that a write of whatever picture to this name shows in the
  // comparison.
  const Bytes Earlier = {'e', 'a', 'r', 'l', 'y'};
  test::WriteFileBytes(Dir.File("Changed_a.png"), Earlier);
  std::string Out, Err;
  // An output left alone is no failure: the call still ends with 0, the notice goes to standard
  // error, and the GIF asked for in the same call is written and listed on standard output.
  EXPECT_EQ(RunConvert({"-n", "-f", "png", "-f", "gif", Dir.File("a.bmp")}, &Out, &Err), 0);
  EXPECT_EQ(test::ReadFileBytes(Dir.File("Changed_a.png")), Earlier);
  EXPECT_EQ(Err, "henkan-convert: " + Dir.File("a.bmp") + ": " + Dir.File("Changed_a.png") +
                     " exists and is left as it is (--no-clobber)\n");
  // rfind with position 0 tries only the start of the string, so this is a prefix test: the GIF's
  // line has to come first, with no line for the PNG before it.
  EXPECT_EQ(Out.rfind(Dir.File("Changed_a.gif") + "\tgif\t", 0), 0u) << Out;
}

// ---------------------------------------------------------------------------
// Names and formats.

struct TNamingCase {
  // Also becomes the end of the test's name through the lambda given to INSTANTIATE_TEST_SUITE_P,
  // so it must be unique and hold only letters, digits and underscores, as googletest demands.
  const char* Name;
  // Placed after -o and its folder and before the input, so a case lists neither of them.
  std::vector<std::string> Options;
  std::vector<std::string> Written;  // in the output folder, sorted
};

// googletest prints a parameter through this operator in its messages; without it a struct like
// this one is shown as raw bytes.
std::ostream& operator<<(std::ostream& Out, const TNamingCase& C) { return Out << C.Name; }

class OutputNaming : public testing::TestWithParam<TNamingCase> {};

TEST_P(OutputNaming, WritesTheNamesAsked) {
  // Separate folders, so that the listing of Out holds outputs alone and can be compared whole: a
  // missing file fails the case, and so does one too many.
  test::TTempDir In, Out;
  fs::copy_file(Bitmap24(), In.File("pic.bmp"));
  std::vector<std::string> Args = {"-o", Out.Path()};
  Args.insert(Args.end(), GetParam().Options.begin(), GetParam().Options.end());
  Args.push_back(In.File("pic.bmp"));
  std::string Stdout, Err;
  EXPECT_EQ(RunConvert(Args, &Stdout, &Err), 0) << Err;
  EXPECT_EQ(test::FolderEntries(Out.Path()), GetParam().Written);
}

// TwiceWrittenOnce asks for JPEG three times, as jpeg, as jpg and within all, and still expects
// one .jpg beside the other two. PatternWithFrame shows that images are numbered from 0, since a
// picture with a single image gives pic_0.gif.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputNaming,
    testing::Values(TNamingCase{"Default", {"-f", "png"}, {"Changed_pic.png"}},
                    TNamingCase{"AnyCaseAndJpg", {"-f", "JPG", "-f", "Png"}, {"Changed_pic.jpg", "Changed_pic.png"}},
                    TNamingCase{"TwiceWrittenOnce", {"-f", "jpeg", "-f", "jpg", "-f", "all"},
                                {"Changed_pic.gif", "Changed_pic.jpg", "Changed_pic.png"}},
                    TNamingCase{"Pattern", {"-f", "gif", "--name", "small-{name}.{ext}"}, {"small-pic.gif"}},
                    TNamingCase{"PatternWithFrame", {"-f", "gif", "--frame", "all", "--name", "{name}_{frame}.{ext}"},
                                {"pic_0.gif"}}),
    [](const testing::TestParamInfo<TNamingCase>& I) { return std::string(I.param.Name); });

// The pattern has no {name}, so both inputs lead to same.png. The first in the list keeps the name
// and is written; the second is refused with a message naming both. This ends with 1, not with the
// 2 of a usage error.
TEST(OutputNaming, TwoInputsOnePatternNameIsTheCollisionError) {
  test::TTempDir Dir;
  fs::copy_file(Bitmap24(), Dir.File("a.bmp"));
  fs::copy_file(Bitmap24(), Dir.File("b.bmp"));
  std::string Err;
  EXPECT_EQ(RunConvert({"-f", "png", "--name", "same.{ext}", Dir.File("a.bmp"), Dir.File("b.bmp")}, nullptr, &Err), 1);
  EXPECT_NE(Err.find(Dir.File("b.bmp") + ": its output " + Dir.File("same.png") + " would overwrite that of " +
                     Dir.File("a.bmp")),
            std::string::npos)
      << Err;
  EXPECT_TRUE(test::FileExists(Dir.File("same.png")));
}

TEST(OutputFile, TakesItsFormatFromItsExtensionAndStdinToStdoutMatchesTheFileRoute) {
  test::TTempDir Dir;
  // No -f is given, so PNG can only come from the extension, which is matched whatever its case.
  // The file keeps the spelling x.PNG.
  ASSERT_EQ(RunConvert({"-O", Dir.File("x.PNG"), Bitmap24()}), 0);
  ASSERT_EQ(RunConvert({"-f", "png", "-o", Dir.Path(), Bitmap24()}), 0);
  const Bytes FileRoute = test::ReadFileBytes(Dir.File("Changed_503_24bit.png"));
  EXPECT_EQ(test::ReadFileBytes(Dir.File("x.PNG")), FileRoute);
  for (const char* Format : {"png", "gif", "jpeg"}) {
    ASSERT_EQ(RunConvert({"-f", Format, "-o", Dir.Path(), Bitmap24()}), 0);
    // The format is asked for as jpeg but its file ends in .jpg; the other two names serve as
    // their own extensions.
    const std::string Ext = std::string(Format) == "jpeg" ? "jpg" : Format;
    std::string Out, Err;
    // After the script, sh takes its arguments as $0, $1 and $2, so the paths never become part of
    // the script's text and need no escaping. Of the two dashes, the one after -O means standard
    // output and the last one standard input.
    ASSERT_EQ(test::RunCommand({"sh", "-c", "\"$0\" -f \"$1\" -O - - < \"$2\"", Convert(), Format, Bitmap24()}, &Out,
                               &Err),
              0)
        << Err;
    EXPECT_EQ(Err, "");
    // All of standard output is compared with the file, so a single report line mixed into the
    // picture would fail here.
    EXPECT_EQ(Bytes(Out.begin(), Out.end()), test::ReadFileBytes(Dir.File("Changed_503_24bit." + Ext))) << Format;
  }
}

// Standard input is named stdin: its outputs Changed_stdin.<ext>, its lines.
TEST(OutputFile, StdinIsNamedStdin) {
  test::TTempDir Dir;
  std::string Out, Err;
  ASSERT_EQ(test::RunCommand({"sh", "-c", "\"$0\" -f gif -o \"$1\" - < \"$2\"", Convert(), Dir.Path(), Bitmap24()}, &Out,
                             &Err),
            0)
      << Err;
  EXPECT_EQ(test::FolderEntries(Dir.Path()), std::vector<std::string>{"Changed_stdin.gif"});
  // /dev/null gives an input of zero bytes. That is a failed input and ends with 1, not a usage
  // error with 2, and the message calls it stdin just as an output name would.
  EXPECT_EQ(test::RunCommand({"sh", "-c", "\"$0\" --info - < /dev/null", Convert()}, &Out, &Err), 1);
  EXPECT_EQ(Err, "henkan-convert: stdin: the file is empty (0 bytes): there is no picture to convert\n");
}

// ---------------------------------------------------------------------------
// Usage errors: one line, a pointer to --help, exit 2, nothing written.

class UsageError : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UsageError, IsOneLineAndExitTwo) {
  test::TTempDir Dir;
  fs::copy_file(Bitmap24(), Dir.File("a.bmp"));
  fs::copy_file(Bitmap24(), Dir.File("b.bmp"));
  std::vector<std::string> Args;
  // The temporary folder isn't known yet when the cases are listed, so a leading @ stands for it:
  // "@a.bmp" becomes the path of a.bmp in Dir. Other arguments pass unchanged.
  for (const std::string& A : GetParam()) Args.push_back(A.starts_with("@") ? Dir.File(A.substr(1)) : A);
  std::string Out, Err;
  EXPECT_EQ(RunConvert(Args, &Out, &Err), 2) << Err;
  EXPECT_EQ(Out, "");
  // Has to stop the test when the text is empty, because the next check takes one from its size.
  ASSERT_FALSE(Err.empty());
  // The first newline is also the last byte, so the message is exactly one line.
  EXPECT_EQ(Err.find('\n'), Err.size() - 1) << Err;
  const std::string Tail = "; try 'henkan-convert --help'\n";
  EXPECT_TRUE(Err.starts_with("henkan-convert: ") && Err.ends_with(Tail)) << Err;
  // Without -o outputs land beside their inputs, so a folder still holding just the two copies
  // shows that nothing was converted before the refusal.
  EXPECT_EQ(test::FolderEntries(Dir.Path()), (std::vector<std::string>{"a.bmp", "b.bmp"}));
}

// The numbers sit just outside the accepted ranges: quality 0 and 101, where JpegQuality below
// runs 1 and 100; colour bits 2 and 9; PNG level 10, where PngLevel runs 9. Others contradict
// themselves: a pattern without {frame} under --frame all, a pattern without {ext} for two
// formats, -O with two inputs, --report while the picture takes standard output, and standard
// input named twice.
INSTANTIATE_TEST_SUITE_P(
    Lines, UsageError,
    testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--bogus", "@a.bmp"},
                    std::vector<std::string>{"-f", "tiff", "@a.bmp"}, std::vector<std::string>{"-o"},
                    std::vector<std::string>{"--quality", "0", "-f", "jpeg", "@a.bmp"},
                    std::vector<std::string>{"--quality", "101", "@a.bmp"},
                    std::vector<std::string>{"--colour-bits", "2", "@a.bmp"},
                    std::vector<std::string>{"--colour-bits", "9", "@a.bmp"},
                    std::vector<std::string>{"--png-level", "10", "@a.bmp"},
                    std::vector<std::string>{"--png-filters", "sub,best", "@a.bmp"},
                    std::vector<std::string>{"--dither", "ordered", "@a.bmp"},
                    std::vector<std::string>{"--reduction", "palette", "@a.bmp"},
                    std::vector<std::string>{"--transparent", "top-left", "@a.bmp"},
                    std::vector<std::string>{"--name", "{stem}.{ext}", "@a.bmp"},
                    std::vector<std::string>{"--frame", "all", "--name", "{name}.{ext}", "-f", "png", "@a.bmp"},
                    std::vector<std::string>{"--name", "{name}.out", "-f", "png", "-f", "gif", "@a.bmp"},
                    std::vector<std::string>{"-O", "@x.png", "@a.bmp", "@b.bmp"},
                    std::vector<std::string>{"-O", "@x.tiff", "@a.bmp"},
                    std::vector<std::string>{"-O", "-", "--report", "-f", "png", "@a.bmp"},
                    std::vector<std::string>{"-f", "png", "-", "-"},
                    std::vector<std::string>{"--html", "@missing/page.html", "-f", "png", "@a.bmp"},
                    std::vector<std::string>{"--quiet=yes", "@a.bmp"}));

TEST(UsageError, AnUnwritablePageFolderIsRefusedBeforeAnythingConverts) {
  // Permission bits don't stop root, so the folder would be writable after all and the refusal
  // would never come.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  test::TTempDir Dir;
  // Mode 0500 lets the owner list and enter the folder but create nothing in it. The write bit is
  // given back at the end of the test.
  fs::create_directory(Dir.File("locked"));
  ::chmod(Dir.File("locked").c_str(), 0500);
  std::string Err;
  // The pictures go to Dir, which is writable, so only the page can be the reason for the refusal.
  // The missing PNG then shows that the page's folder is checked before the first conversion.
  EXPECT_EQ(RunConvert({"--html", Dir.File("locked/p.html"), "-f", "png", "-o", Dir.Path(), Bitmap24()}, nullptr, &Err), 2);
  EXPECT_NE(Err.find("is not writable"), std::string::npos) << Err;
  EXPECT_FALSE(test::FileExists(Dir.File("Changed_503_24bit.png")));
  ::chmod(Dir.File("locked").c_str(), 0700);
}

TEST(Messages, VersionAndQuiet) {
  std::string Out;
  EXPECT_EQ(RunConvert({"--version"}, &Out), 0);
  // "henkan-convert " is 15 characters and the newline makes 16, so a size above 17 asks for at
  // least two characters of version text.
  EXPECT_TRUE(Out.starts_with("henkan-convert ") && Out.ends_with("\n") && Out.size() > 17) << Out;
  test::TTempDir Dir;
  std::string Err;
  // -q wins over --report: the table is asked for and still neither stream gets a byte, while all
  // three formats are written.
  EXPECT_EQ(RunConvert({"-q", "-f", "all", "--report", "-o", Dir.Path(), Bitmap24()}, &Out, &Err), 0);
  EXPECT_EQ(Out, "");
  EXPECT_EQ(Err, "");
  EXPECT_EQ(test::FolderEntries(Dir.Path()).size(), 3u);
}

// A full disk: a small file system of its own, mounted in a namespace of
// this user's (no root needed where the system allows such namespaces).
TEST(Messages, AFullDiskNamesTheOutputAndTheCauseOncePerOutput) {
  test::TTempDir Dir;
  fs::create_directory(Dir.File("disk"));
  // $0 is the converter, $1 the mount point and $2 the picture. A failed mount leaves with 77.
  // Otherwise echo is the last command, so the script itself ends with 0 and the converter's own
  // status travels in the text as rc=.
  const std::string Script =
      "mount -t tmpfs -o size=16k tmpfs \"$1\" || exit 77; \"$0\" -f png -f gif -o \"$1\" \"$2\"; echo \"rc=$?\"";
  std::string Out, Err;
  const int Code = test::RunCommand(
      {"unshare", "-rm", "sh", "-c", Script, Convert(), Dir.File("disk"), Bitmap24()}, &Out, &Err);
  // The status is nonzero if unshare can't create the namespaces or the mount is refused, never
  // because of the converter's result, so skipping here hides no failed conversion.
  if (Code != 0) GTEST_SKIP() << "no mount namespace here: " << Err;
  EXPECT_NE(Out.find("rc=1"), std::string::npos) << Out;
  const std::string Line = "henkan-convert: " + Bitmap24() + ": " + Dir.File("disk") + "/Changed_503_24bit.png: " +
                           "ストリームへの書き込みエラー. (" + std::strerror(ENOSPC) + ")\n";
  EXPECT_NE(Err.find(Line), std::string::npos) << Err;
  // The first and the last match are at the same place, so the line occurs once. Without the check
  // before it this would also pass for no match at all, as both searches would then return npos.
  EXPECT_EQ(Err.find(Line), Err.rfind(Line)) << Err;
}

// ---------------------------------------------------------------------------
// Encoder settings against the reference libraries.

class JpegQuality : public testing::TestWithParam<int> {};

// The files are compared byte for byte, so cjpeg has to be run with the same choices: the
// floating-point DCT, the same quality and -baseline. The last one matters at low qualities: at
// quality 1 a table entry of 16 is scaled by 50 to 800, and -baseline caps it at 255 to fit 8
// bits.
TEST_P(JpegQuality, EqualsCjpegAtThatQuality) {
  test::TTempDir Dir;
  const std::string Quality = std::to_string(GetParam());
  ASSERT_EQ(RunConvert({"-f", "jpeg", "--quality", Quality, "-o", Dir.Path(), Bitmap24()}), 0);
  ASSERT_EQ(test::RunCommand({"cjpeg", "-dct", "float", "-quality", Quality, "-baseline", "-outfile",
                              Dir.File("cjpeg.jpg"), Bitmap24()}),
            0);
  EXPECT_EQ(test::ReadFileBytes(Dir.File("Changed_503_24bit.jpg")), test::ReadFileBytes(Dir.File("cjpeg.jpg")));
}

INSTANTIATE_TEST_SUITE_P(Qualities, JpegQuality, testing::Values(1, 75, 90, 100));

TEST(JpegSettings, ProgressiveAndGrayscaleAreWhatLibjpegReads) {
  test::TTempDir Dir;
  ASSERT_EQ(RunConvert({"-f", "jpeg", "--progressive", "--grayscale", "-o", Dir.Path(), Bitmap24()}), 0);
  const auto Structure = readback::ReadJpegStructure(test::ReadFileBytes(Dir.File("Changed_503_24bit.jpg")));
  EXPECT_EQ(Structure.Problem, "");
  EXPECT_TRUE(Structure.Progressive);
  // One component is luminance alone; a colour JPEG would normally have three.
  EXPECT_EQ(Structure.Components, 1);
}

// The IDAT stream of a PNG file, its chunks joined.
Bytes IdatOf(const Bytes& Png) {
  Bytes Idat;
  // A PNG starts with an 8-byte signature. Every chunk then takes 12 bytes besides its data:
  // length, type and CRC, 4 each. IHDR with its 13 data bytes starts at 8, so the next chunk
  // starts at 8 + 12 + 13 = 33.
  for (size_t At = 8; At + 12 <= Png.size();) {
    // The length is stored with its high byte first. The casts to uint32_t keep a high byte of 128
    // or more from being shifted into the sign of an int.
    const uint32_t Length = uint32_t(Png[At]) << 24 | uint32_t(Png[At + 1]) << 16 | uint32_t(Png[At + 2]) << 8 | Png[At + 3];
    // One zlib stream may be cut into several IDAT chunks at arbitrary places, so it can be
    // inflated only after the pieces are joined in file order.
    if (std::memcmp(&Png[At + 4], "IDAT", 4) == 0) Idat.insert(Idat.end(), &Png[At + 8], &Png[At + 8 + Length]);
    At += 12 + Length;
  }
  return Idat;
}

class PngLevel : public testing::TestWithParam<int> {};

// The rows, each with its filter byte, are inflated from the file and compressed again with zlib
// at the level asked for. Equal streams show that the level reached zlib, and also that the
// converter keeps the other settings compress2 uses, such as window size and strategy.
TEST_P(PngLevel, EqualsZlibAtThatLevelOverTheSameRows) {
  test::TTempDir Dir;
  ASSERT_EQ(RunConvert({"-f", "png", "--png-level", std::to_string(GetParam()), "-o", Dir.Path(), Bitmap24()}), 0);
  const Bytes Idat = IdatOf(test::ReadFileBytes(Dir.File("Changed_503_24bit.png")));
  // Room for 1 MiB of rows. A larger sample picture would make uncompress return Z_BUF_ERROR and
  // stop the test at the next check.
  Bytes Rows(1 << 20);
  uLongf RowsSize = Rows.size();
  ASSERT_EQ(uncompress(Rows.data(), &RowsSize, Idat.data(), Idat.size()), Z_OK);
  // compressBound gives the most that compress2 can need for this many bytes, so the output can't
  // run out of room.
  Bytes Again(compressBound(RowsSize));
  uLongf AgainSize = Again.size();
  ASSERT_EQ(compress2(Again.data(), &AgainSize, Rows.data(), RowsSize, GetParam()), Z_OK);
  // compress2 has set AgainSize to the bytes really written; the unused rest has to go, since
  // comparing vectors compares their sizes too.
  Again.resize(AgainSize);
  EXPECT_EQ(Idat, Again);
}

// Level 0's stored blocks follow how the rows were handed to zlib, not
// only the rows; every compressing level depends on the rows alone.
INSTANTIATE_TEST_SUITE_P(Levels, PngLevel, testing::Values(1, 6, 7, 9));

TEST(PngSettings, FiltersAndInterlaceAreWhatTheFileHolds) {
  test::TTempDir Dir;
  ASSERT_EQ(RunConvert({"-f", "png", "--png-filters", "none", "--interlace", "-o", Dir.Path(), Bitmap24()}), 0);
  const Bytes Png = test::ReadFileBytes(Dir.File("Changed_503_24bit.png"));
  ASSERT_GT(Png.size(), 29u);
  // The signature takes 8 bytes, and the length and type of IHDR 8 more. Width, height, depth,
  // colour type, compression and filter method fill the next 12, so the interlace method is at 16
  // + 12 = 28; 1 means Adam7.
  EXPECT_EQ(Png[28], 1) << "IHDR interlace method";
  const auto Picture = readback::Decode(readback::TFormat::Png, Png);
  EXPECT_EQ(Picture.Problem, "");
  std::string Pngcheck;
  EXPECT_EQ(test::RunCommand({"pngcheck", Dir.File("Changed_503_24bit.png")}, &Pngcheck), 0) << Pngcheck;
}

TEST(GifSettings, TheReductionAndBitsShowInTheTable) {
  test::TTempDir Dir;
  std::string Out;
  ASSERT_EQ(RunConvert({"-f", "gif", "--reduction", "monochrome", "--dither", "nearest", "--report", "-o", Dir.Path(),
                 Bitmap24()},
                &Out),
            0);
  // colour_bits=8 wasn't asked for in this call: it is the default, and it stands in the report
  // even though monochrome leaves two colours at most.
  EXPECT_NE(Out.find("dither=nearest\treduction=monochrome\tcolour_bits=8"), std::string::npos) << Out;
  const auto Picture = readback::DecodeFile(readback::TFormat::Gif, Dir.File("Changed_503_24bit.gif"));
  EXPECT_LE(Picture.Colours(), 2);
  ASSERT_EQ(RunConvert({"-f", "gif", "--colour-bits", "3", "--reduction", "quantize", "-o", Dir.Path(), Bitmap24()}), 0);
  // Three bits allow 2^3 = 8 colours.
  EXPECT_LE(readback::DecodeFile(readback::TFormat::Gif, Dir.File("Changed_503_24bit.gif")).Colours(), 8);
}

// ---------------------------------------------------------------------------
// Transparency and alpha.

class TransparentNone : public testing::TestWithParam<const char*> {};

TEST_P(TransparentNone, WritesAnOpaqueFileEveryReaderShowsOpaque) {
  test::TTempDir Dir;
  ASSERT_EQ(RunConvert({"-f", GetParam(), "--transparent", "none", "-o", Dir.Path(), Bitmap24(),
                 test::BinDir() + "/502_32bit.bmp"}),
            0);
  // The names end in a dot so that the parameter can be added as the extension. This works because
  // gif and png are both format names and extensions.
  for (const char* Name : {"Changed_503_24bit.", "Changed_502_32bit."}) {
    const auto Format = *readback::FormatNamed(GetParam());
    const auto Picture = readback::DecodeFile(Format, Dir.File(Name + std::string(GetParam())));
    ASSERT_EQ(Picture.Problem, "");
    EXPECT_FALSE(Picture.TransparentColour) << Name;
    EXPECT_FALSE(Picture.TransparentIndex) << Name;
    // Alpha is the fourth byte of each RGBA pixel, hence the start at 3 and the step of 4; P / 4
    // prints the pixel's number.
    for (size_t P = 3; P < Picture.Rgba.size(); P += 4) ASSERT_EQ(Picture.Rgba[P], 255) << Name << P / 4;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, TransparentNone, testing::Values("gif", "png"));

// A PNG with an alpha ramp written by libpng: alpha = x * 255 / (W - 1).
std::string AlphaRampPng(const test::TTempDir& Dir) {
  // With 64 columns alpha runs from 0 to 255, and the threshold of 128 falls between two of them:
  // x = 31 gives 125 and x = 32 gives 129. The colours stay within a byte too, X * 4 reaching 252
  // and Y * 30 reaching 210.
  constexpr uint32_t W = 64, H = 8;
  std::vector<Bytes> Rows;
  for (uint32_t Y = 0; Y < H; ++Y) {
    Bytes Row;
    for (uint32_t X = 0; X < W; ++X) {
      Row.insert(Row.end(), {uint8_t(X * 4), uint8_t(Y * 30), uint8_t(200), uint8_t(X * 255 / (W - 1))});
    }
    Rows.push_back(Row);
  }
  // 8 is the bit depth and 6 the PNG colour type for RGB with alpha, which fits the four bytes
  // pushed per pixel.
  test::WriteFileBytes(Dir.File("ramp.png"), test::EncodeWithLibpng(W, H, 8, 6, false, Rows));
  return Dir.File("ramp.png");
}

TEST(KeepAlpha, PngAndGifHoldTheInputsAlphaAsLibpngAndGiflibRead) {
  test::TTempDir Dir;
  const std::string Input = AlphaRampPng(Dir);
  const auto Source = readback::DecodeFile(readback::TFormat::Png, Input);
  ASSERT_EQ(Source.Problem, "");
  ASSERT_EQ(RunConvert({"-f", "all", "--keep-alpha", "-o", Dir.Path(), Input}), 0);
  const auto Png = readback::DecodeFile(readback::TFormat::Png, Dir.File("Changed_ramp.png"));
  const auto Gif = readback::DecodeFile(readback::TFormat::Gif, Dir.File("Changed_ramp.gif"));
  ASSERT_EQ(Png.Problem, "");
  ASSERT_EQ(Gif.Problem, "");
  for (size_t P = 0; P < Source.Rgba.size(); P += 4) {
    const uint8_t Alpha = Source.Rgba[P + 3];
    ASSERT_EQ(Png.Rgba[P + 3], Alpha) << P / 4;
    // A GIF pixel is either shown or not, so alpha is cut at 128: on the ramp 125 becomes 0 and
    // 129 becomes 255.
    ASSERT_EQ(Gif.Rgba[P + 3], Alpha >= 128 ? 255 : 0) << P / 4;
    // Straight colours, within the rounding the premultiplied load costs.
    if (Alpha < 128) continue;
    // At alpha 129 a colour of 200 is held as about 101, and dividing back gives 199 or 200. The
    // fainter the pixel, the coarser this gets: at alpha 4 one step is worth about 64, which is
    // why fainter pixels are left out of the colour check.
    for (int C = 0; C < 3; ++C) ASSERT_NEAR(Png.Rgba[P + C], Source.Rgba[P + C], 2) << P / 4;
  }
  // The report measures the kept alpha over black, as the premultiplied
  // picture it was loaded as: the PNG holds it exactly.
  std::string Out;
  ASSERT_EQ(RunConvert({"-f", "png", "--keep-alpha", "--report", "-o", Dir.Path(), test::BinDir() + "/502_32bit.bmp"},
                       &Out),
            0);
  EXPECT_NE(Out.find("psnr=inf\treference=premultiplied"), std::string::npos) << Out;
  EXPECT_NE(Out.find("alpha=kept"), std::string::npos) << Out;
  // Without it the PNG is today's: opaque rows with the bottom-left key.
  ASSERT_EQ(RunConvert({"-f", "png", "-o", Dir.Path(), Input}), 0);
  EXPECT_TRUE(readback::DecodeFile(readback::TFormat::Png, Dir.File("Changed_ramp.png")).TransparentColour);
}

// ---------------------------------------------------------------------------
// The README's recipe: GNU parallel hands the files to henkan-convert over
// its logins (here the local one, ":"), and -n lets it resume.

TEST(SeveralMachines, ParallelOverTheLocalLoginWritesWhatOneCallWrites) {
  if (test::RunCommand({"sh", "-c", "command -v parallel >/dev/null"}) != 0) GTEST_SKIP() << "no GNU parallel";
  test::TTempDir One, Spread;
  std::vector<std::string> Names = {"a.bmp", "b.bmp", "c.bmp", "d.bmp"};
  for (const std::string& Name : Names) {
    // a.bmp and b.bmp get the 24-bit sample, c.bmp and d.bmp the 32-bit one. Both folders start
    // with equal inputs, so their outputs can be compared name by name.
    fs::copy_file(Name < "c" ? Bitmap24() : test::BinDir() + "/502_32bit.bmp", One.File(Name));
    fs::copy_file(One.File(Name), Spread.File(Name));
  }
  std::vector<std::string> Local = {"-q", "-f", "all"};
  for (const std::string& Name : Names) Local.push_back(One.File(Name));
  ASSERT_EQ(RunConvert(Local), 0);
  // One output already there, as a stopped run leaves it: kept, not redone.
  ASSERT_EQ(RunConvert({"-f", "png", Spread.File("a.bmp")}), 0);
  // Two calls at once through the one login, so that the files are split.
  const std::string Recipe =
      "cd \"$1\" && find . -name '*.bmp' | parallel -S : --workdir . -X -j2 \"$0\" -n -q -f all";
  std::string Out, Err;
  // $0 is the converter and $1 the folder. find lists relative names and only .bmp files, so
  // outputs already there aren't taken as inputs. --workdir . keeps the job in that folder, which
  // the relative names need, and -X puts several files into one call.
  ASSERT_EQ(test::RunCommand({"sh", "-c", Recipe, Convert(), Spread.Path()}, &Out, &Err), 0) << Err;
  // The notice about a kept output comes through although -q is given. Only the PNG of a.bmp is
  // kept; its GIF and JPEG are still missing and get written.
  EXPECT_NE(Err.find("Changed_a.png exists and is left as it is (--no-clobber)"), std::string::npos) << Err;
  std::vector<std::string> Written = test::FolderEntries(One.Path());
  EXPECT_EQ(test::FolderEntries(Spread.Path()), Written);
  for (const std::string& Name : Written)
    EXPECT_EQ(test::ReadFileBytes(Spread.File(Name)), test::ReadFileBytes(One.File(Name))) << Name;
}

}  // namespace
}  // namespace henkan
