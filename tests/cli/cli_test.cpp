#include <gtest/gtest.h>

#include "front_end/actions.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/test_files.h"

namespace henkan {
namespace {

std::string Convert() { return test::BinDir() + "/henkan-convert"; }

TEST(ConvertInfo, PrintsOneLinePerFileAsTheWindowLoadsIt) {
  const std::string Bin = test::BinDir();
  std::string Out;
  ASSERT_EQ(test::RunCommand({Convert(), "--info", Bin + "/503_24bit.bmp", Bin + "/502_32bit.bmp"}, &Out), 0);
  EXPECT_EQ(Out,
            "503_24bit.bmp\t128\t128\tpf24bit\tafDefined\tbmDIB\n"
            "502_32bit.bmp\t128\t128\tpf32bit\tafDefined\tbmDIB\n");
  ASSERT_EQ(test::RunCommand({Convert(), "--info", "--no-premultiply", Bin + "/502_32bit.bmp"}, &Out), 0);
  EXPECT_EQ(Out, "502_32bit.bmp\t128\t128\tpf32bit\tafIgnored\tbmDIB\n");
}

TEST(ConvertUsage, BadUsageExitsWithTwoAndHelpExplains) {
  std::string Out, Err;
  EXPECT_EQ(test::RunCommand({Convert()}, &Out, &Err), 2);
  EXPECT_EQ(test::RunCommand({Convert(), "-f", "tiff", "x.bmp"}, &Out, &Err), 2);
  EXPECT_NE(Err.find("unknown format: tiff"), std::string::npos);
  EXPECT_EQ(test::RunCommand({Convert(), "--bogus", "x.bmp"}, &Out, &Err), 2);
  EXPECT_EQ(test::RunCommand({Convert(), "-o"}, &Out, &Err), 2);
  EXPECT_EQ(test::RunCommand({Convert(), "--help"}, &Out, &Err), 0);
  for (const char* Word : {"-f FORMAT", "-o DIR", "--no-premultiply", "--info", "Changed_"})
    EXPECT_NE(Out.find(Word), std::string::npos) << Word;
}

TEST(ConvertFailures, ReportTheWindowsMessageAndGoOnWithTheNextFile) {
  test::TTempDir Dir;
  test::WriteFileBytes(Dir.File("bad.bmp"), {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
  std::string Out, Err;
  const int Code = test::RunCommand(
      {Convert(), "--info", Dir.File("missing.bmp"), Dir.File("bad.bmp"), test::BinDir() + "/503_24bit.bmp"}, &Out,
      &Err);
  EXPECT_EQ(Code, 1);
  EXPECT_NE(Err.find("ファイル " + Dir.File("missing.bmp") + " は開けません。 No such file or directory \n"),
            std::string::npos);
  EXPECT_NE(Err.find("ビットマップイメージが不正です.\n"), std::string::npos);
  EXPECT_EQ(Out, "503_24bit.bmp\t128\t128\tpf24bit\tafDefined\tbmDIB\n");
}

TEST(ActionNames, ReplaceOnlyTheExtensionOfTheFileName) {
  EXPECT_EQ(ActionOutputPath("/a.b/c.d/", "503_24bit.bmp", ".jpg"), "/a.b/c.d/Changed_503_24bit.jpg");
  EXPECT_EQ(ActionOutputPath("", "x.y.bmp", ".png"), "Changed_x.y.png");
  EXPECT_EQ(ActionOutputPath("/v1.0/", "noext", ".gif"), "/v1.0/Changed_noext.gif");
}

TEST(ActionMessages, AppendAPeriodAfterCharactersBeyondIt) {
  EXPECT_EQ(DisplayMessage("ビットマップイメージが不正です"), "ビットマップイメージが不正です.");
  EXPECT_EQ(DisplayMessage("ends in a space "), "ends in a space ");
  EXPECT_EQ(DisplayMessage("done."), "done.");
  EXPECT_EQ(DisplayMessage("JPEG エラー #41"), "JPEG エラー #41.");
}

}  // namespace
}  // namespace henkan
