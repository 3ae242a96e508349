// Running out of memory at any allocation of a conversion, for each format:
// the failure leaves the window's encoder step as one of the system's
// exceptions with an out-of-memory message of its tables (never as
// std::bad_alloc, which would end henkan-convert), and the next conversion
// still works.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <jpeglib.h>
#include <jerror.h>

#include <henkan/front_end/actions.h>
#include <henkan/platform/format.h>
#include <henkan/platform/platform_messages.h>
#include "gif/reduction/reduction_messages.h"
#include "jpeg/jpeg_messages.h"
#include "png/png_messages.h"
#include "allocation_probe.h"
#include "encoders.h"
#include "tests/support/bmp_builder.h"

namespace henkan::test {
namespace {

class AllocationFailure : public testing::TestWithParam<TEncoder> {};

// What one action's encoder step (as the window's button runs it) ends in
// when the Nth allocation fails (0: none): "" for success, else the
// exception's class and message; Allocations counts the requests made.
std::string EncodeFailingAt(const TActionFormat& Format, const std::vector<uint8_t>& File, uint64_t N,
                            uint64_t* Allocations = nullptr) {
  TBitmap Bitmap;
  Bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  Bitmap.SetAlphaFormat(TAlphaFormat::afDefined);
  LoadBmp(Bitmap, File);
  TMemoryStream Output;
  std::string Outcome;
  FailAllocationAfter(N);
  try {
    Format.Prepare(Bitmap, {})->SaveToStream(Output);
  } catch (const Exception& E) {
    Outcome = std::string(E.ClassName()) + ": " + E.Message();
  } catch (const std::bad_alloc&) {
    Outcome = "std::bad_alloc";
  }
  if (Allocations) *Allocations = AllocationsSinceArmed();
  FailAllocationAfter(0);
  return Outcome;
}

TEST_P(AllocationFailure, EachFailingAllocationEndsInAnOutOfMemoryMessage) {
  if (!LargeAllocationsCounted()) GTEST_SKIP() << "the sanitizer owns the heap";
  const TActionFormat* Format = FindActionFormat(GetParam().Name);
  ASSERT_NE(Format, nullptr);
  const std::vector<uint8_t> File = BuildBmp(TrueColorLayout(23, 11, 32, [](int32_t X, int32_t Y) {
    return static_cast<uint32_t>((X * 11) | (Y * 23) << 8 | ((X ^ Y) * 9 & 0xFF) << 16 | (40 + X * 9) << 24);
  }));
  uint64_t Total = 0;
  ASSERT_EQ(EncodeFailingAt(*Format, File, 0, &Total), "");
  ASSERT_GT(Total, 0u);
  const std::set<std::string> Allowed = {
      "EOutOfResources: " + std::string(msg::kOutOfResources),
      "EPNGOutMemory: " + std::string(msg::kPngOutMemory),
      "EJPEG: " + henkan::Format(msg::kJPEGError, JERR_OUT_OF_MEMORY),
      // The colour reduction's own out-of-memory message.
      "EOutOfMemory: " + std::string(reduction_msg::kDIBAllocFailed),
  };
  int Failures = 0;
  // Every one of the first 200 requests, then about 300 spread over the rest.
  const uint64_t Step = Total > 200 ? std::max<uint64_t>(1, (Total - 200) / 300) : 1;
  for (uint64_t N = 1; N <= Total; N += N < 200 ? 1 : Step) {
    const std::string Outcome = EncodeFailingAt(*Format, File, N);
    if (Outcome.empty() || Allowed.count(Outcome)) continue;
    if (++Failures <= 5) ADD_FAILURE() << "allocation " << N << " of " << Total << ": " << Outcome;
  }
  EXPECT_EQ(Failures, 0);
  EXPECT_EQ(EncodeFailingAt(*Format, File, 0), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, AllocationFailure, testing::ValuesIn(Encoders()),
                         [](const testing::TestParamInfo<TEncoder>& Info) { return EncoderName(Info.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AllocationFailure);

}  // namespace
}  // namespace henkan::test
