// henkan-convert --html naming a file the run reads or writes: refused as
// bad usage before anything is written, under any spelling of the name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "tests/support/bmp_builder.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

namespace fs = std::filesystem;

struct TPageCase {
  const char* Name;
  // Returns the --html path, given the folder holding in.bmp and the output
  // folder out/ (with a link outlink -> out beside it).
  std::function<std::string(const test::TTempDir&)> Page;
  const char* Conflict;  // "the input" or "the output"
};

std::ostream& operator<<(std::ostream& Out, const TPageCase& C) { return Out << C.Name; }

class PageNamingAFileOfTheRun : public testing::TestWithParam<TPageCase> {};

// The folder's names and bytes, to show that nothing was written.
std::string Listing(const std::string& Folder) {
  std::string Text;
  for (const auto& Entry : fs::recursive_directory_iterator(Folder)) {
    Text += Entry.path().string();
    if (fs::is_regular_file(fs::symlink_status(Entry.path()))) {
      Text += ' ';
      Text += std::to_string(test::ReadFileBytes(Entry.path()).size());
    }
    Text += '\n';
  }
  return Text;
}

TEST_P(PageNamingAFileOfTheRun, IsBadUsageAndWritesNothing) {
  test::TTempDir Dir;
  const std::vector<uint8_t> Input =
      test::BuildBmp(test::TrueColorLayout(5, 4, 24, [](int32_t X, int32_t Y) { return 0x30201u * (X + 2 * Y); }));
  test::WriteFileBytes(Dir.File("in.bmp"), Input);
  fs::create_directory(Dir.File("out"));
  fs::create_directory_symlink("out", Dir.File("outlink"));
  const std::string Page = GetParam().Page(Dir);
  const std::string Before = Listing(Dir.Path());
  std::string Out, Err;
  EXPECT_EQ(test::RunCommand({test::BinDir() + "/henkan-convert", "--html", Page, "-f", "all", "-o", Dir.File("out"),
                              Dir.File("in.bmp")},
                             &Out, &Err),
            2);
  EXPECT_NE(Err.find("--html " + Page + " would replace " + GetParam().Conflict), std::string::npos) << Err;
  EXPECT_EQ(Out, "");
  EXPECT_EQ(Listing(Dir.Path()), Before);
  EXPECT_EQ(test::ReadFileBytes(Dir.File("in.bmp")), Input);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageNamingAFileOfTheRun,
    testing::Values(
        TPageCase{"TheInput", [](const test::TTempDir& D) { return D.File("in.bmp"); }, "the input"},
        TPageCase{"TheInputSpelledOtherwise", [](const test::TTempDir& D) { return D.File("out/../././in.bmp"); },
                  "the input"},
        TPageCase{"AHardLinkToTheInput",
                  [](const test::TTempDir& D) {
                    ::link(D.File("in.bmp").c_str(), D.File("page.html").c_str());
                    return D.File("page.html");
                  },
                  "the input"},
        TPageCase{"AnOutputStillToBeWritten", [](const test::TTempDir& D) { return D.File("out/Changed_in.jpg"); },
                  "the output"},
        TPageCase{"AnOutputThroughALinkedFolder",
                  [](const test::TTempDir& D) { return D.File("outlink/Changed_in.png"); }, "the output"}),
    [](const testing::TestParamInfo<TPageCase>& Info) { return std::string(Info.param.Name); });

// A page beside them under a name of its own is written.
TEST(PageNamingAFileOfTheRun, APageOfItsOwnNameIsWritten) {
  test::TTempDir Dir;
  test::WriteFileBytes(Dir.File("in.bmp"), test::BuildBmp(test::TrueColorLayout(3, 3, 24, [](int32_t, int32_t) {
                         return 0x808080u;
                       })));
  std::string Out, Err;
  EXPECT_EQ(test::RunCommand({test::BinDir() + "/henkan-convert", "--html", Dir.File("Changed_in.html"), "-f", "all",
                              Dir.File("in.bmp")},
                             &Out, &Err),
            0)
      << Err;
  EXPECT_TRUE(test::FileExists(Dir.File("Changed_in.html")));
}

}  // namespace
}  // namespace henkan
