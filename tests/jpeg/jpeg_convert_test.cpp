// henkan-convert -f jpeg: the window's JPEG action end to end.
#include <gtest/gtest.h>

#include "jpeg_test_util.h"
#include "tests/support/test_files.h"

namespace henkan::test {
namespace {

TEST(HenkanConvertJpeg, WritesChangedFilesAsTheWindowDoes) {
  TTempDir Dir;
  std::string Out, Err;
  const std::string Bin = BinDir();
  ASSERT_EQ(RunCommand({Bin + "/henkan-convert", "-f", "jpeg", "-o", Dir.Path(), Bin + "/503_24bit.bmp",
                        Bin + "/502_32bit.bmp"},
                       &Out, &Err),
            0)
      << Err;
  // The tool's standard output names each written file as full path, tab, "jpeg", tab. Only that
  // start is matched, so whatever follows the second tab is free to change.
  EXPECT_NE(Out.find(Dir.File("Changed_503_24bit.jpg") + "\tjpeg\t"), std::string::npos) << Out;
  // Quality 75, the 24-bit file exactly as cjpeg writes it.
  EXPECT_EQ(ReadFileBytes(Dir.File("Changed_503_24bit.jpg")), CjpegOf(Bin + "/503_24bit.bmp"));
  const TDecodedJpeg Jpeg32 = DecodeJpeg(ReadFileBytes(Dir.File("Changed_502_32bit.jpg")));
  EXPECT_GT(Jpeg32.Width, 0);
  // This entry shows the quality used: libjpeg's standard luminance table starts with 16, quality
  // 75 scales it by 200 - 2 * 75 = 50 %, and (16 * 50 + 50) / 100 is 8.
  EXPECT_EQ(Jpeg32.LuminanceQuant0, 8);
}

TEST(HenkanConvertJpeg, ReportsAnUnwritableFolder) {
  TTempDir Dir;
  std::string Err;
  const std::string Bin = BinDir();
  // The folder is never created beforehand, so the tool has to exit with 1 rather than make it.
  EXPECT_EQ(RunCommand({Bin + "/henkan-convert", "-f", "jpeg", "-o", Dir.File("missing"), Bin + "/503_24bit.bmp"},
                       nullptr, &Err),
            1);
  EXPECT_NE(Err.find("を作成できません。"), std::string::npos) << Err;
  EXPECT_FALSE(FileExists(Dir.File("missing/Changed_503_24bit.jpg")));
}

}  // namespace
}  // namespace henkan::test
