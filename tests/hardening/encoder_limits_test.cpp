// The largest pictures each format holds: JPEG 65500 pixels a side, GIF
// 65535. One pixel more ends in the format's own error and leaves an
// earlier output of that name as it was, whether the failure comes while
// saving (JPEG compresses when it is saved) or while the GIF is set up. PNG
// has no such limit here. No size asks for a block beyond one raster's.
#include <gtest/gtest.h>

#include <henkan/front_end/actions.h>
#include "gif/model/gif_messages.h"
#include "jpeg/jpeg_messages.h"
#include <henkan/platform/format.h>
#include <henkan/readback/readback.h>
#include "allocation_probe.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/expect_failure.h"
#include "tests/support/test_files.h"

namespace henkan::test {
namespace {

enum class TFileAfter { Written, Untouched };

struct TLimitCase {
  const char* Name;
  const char* Format;
  int32_t Width;
  int32_t Height;
  std::string Error;  // "" when the picture is written
  TFileAfter After;
};

std::ostream& operator<<(std::ostream& Out, const TLimitCase& C) { return Out << C.Name; }

class FormatLimit : public testing::TestWithParam<TLimitCase> {};

TEST_P(FormatLimit, IsWrittenUpToTheLimitAndRefusedPastIt) {
  const TLimitCase& C = GetParam();
  const TActionFormat* Format = FindActionFormat(C.Format);
  ASSERT_NE(Format, nullptr);
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(TrueColorLayout(C.Width, C.Height, 24, [](int X, int Y) {
    return static_cast<uint32_t>(((X >> 4) & 0xFF) | ((Y >> 4) & 0xFF) << 8 | ((X + Y) & 0xFF) << 16);
  })));
  TTempDir Dir;
  const std::string Path = ActionOutputPath(Dir.Path() + "/", "503_24bit.bmp", Format->Extension);
  const std::vector<uint8_t> Earlier(64, 'e');
  WriteFileBytes(Path, Earlier);
  const uint64_t LargeBefore = LargeAllocationRequests();

  EXPECT_EQ(FailureOf([&] { Format->Encode(Bitmap, Path); }), C.Error);

  EXPECT_EQ(LargeAllocationRequests(), LargeBefore);
  const std::vector<uint8_t> After = ReadFileBytes(Path);
  switch (C.After) {
    case TFileAfter::Written: {
      const readback::TFacts D = readback::Decode(*readback::FormatNamed(C.Format), After);
      EXPECT_EQ(D.Problem, "");
      EXPECT_EQ(D.Width, C.Width);
      EXPECT_EQ(D.Height, C.Height);
      break;
    }
    case TFileAfter::Untouched: EXPECT_EQ(After, Earlier); break;
  }
}

const std::string kJpeg41 = Failure("EJPEG", Format(msg::kJPEGError, 41));
const std::string kGifSize = Failure("GIFException", msg::kBadImageSize);

INSTANTIATE_TEST_SUITE_P(
    Sizes, FormatLimit,
    testing::Values(TLimitCase{"Jpeg65500Wide", "jpeg", 65500, 1, "", TFileAfter::Written},
                    TLimitCase{"Jpeg65500High", "jpeg", 1, 65500, "", TFileAfter::Written},
                    TLimitCase{"Jpeg65501Wide", "jpeg", 65501, 1, kJpeg41, TFileAfter::Untouched},
                    TLimitCase{"Jpeg65501High", "jpeg", 2, 65501, kJpeg41, TFileAfter::Untouched},
                    TLimitCase{"Gif65535Wide", "gif", 65535, 1, "", TFileAfter::Written},
                    TLimitCase{"Gif65535High", "gif", 1, 65535, "", TFileAfter::Written},
                    TLimitCase{"Gif65536Wide", "gif", 65536, 1, kGifSize, TFileAfter::Untouched},
                    TLimitCase{"Gif65536High", "gif", 2, 65536, kGifSize, TFileAfter::Untouched},
                    TLimitCase{"Png65536Wide", "png", 65536, 1, "", TFileAfter::Written},
                    TLimitCase{"Png65536High", "png", 1, 65536, "", TFileAfter::Written}),
    [](const testing::TestParamInfo<TLimitCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace henkan::test
