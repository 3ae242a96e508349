// BMP files whose declared pixel memory cannot be held: the size
// arithmetic must not wrap, nothing may be allocated for them, and the load
// ends in EOutOfResources with the bitmap left on its previous raster.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <henkan/platform/format.h>
#include <henkan/platform/platform_messages.h>
#include "raster/raster_messages.h"
#include "allocation_probe.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/expect_failure.h"

namespace henkan::test {
namespace {

struct THugeCase {
  const char* Name;
  uint32_t HeaderSize;
  int32_t Width;
  int32_t Height;
  uint16_t BitCount;
  uint32_t Compression;
};

std::ostream& operator<<(std::ostream& Out, const THugeCase& C) { return Out << C.Name; }

// A header alone, with the colour table its bit count needs and a few
// pixel bytes: a file of at most a kilobyte.
std::vector<uint8_t> HugeFile(const THugeCase& C) {
  TBmpLayout S;
  S.HeaderSize = C.HeaderSize;
  S.Width = C.Width;
  S.Height = C.Height;
  S.BitCount = C.BitCount;
  S.Compression = C.Compression;
  if (C.BitCount <= 8) S.Colors.assign(size_t{1} << C.BitCount, TRGBQuad{10, 20, 30, 0});
  if (C.Compression == BI_BITFIELDS) S.Masks = {0xFF0000, 0xFF00, 0xFF};
  // Run-length files: an end of line and an end of bitmap.
  S.Pixels = C.Compression == BI_RLE8 || C.Compression == BI_RLE4 ? std::vector<uint8_t>{0, 0, 0, 1}
                                                                    : std::vector<uint8_t>(16, 0x55);
  return BuildBmp(S);
}

class HugeBmp : public testing::TestWithParam<THugeCase> {};

TEST_P(HugeBmp, IsRefusedWithoutAllocatingAndKeepsThePreviousRaster) {
  for (bool Preset : {false, true}) {
    SCOPED_TRACE(Preset ? "pf32bit + afDefined preset" : "no preset");
    TBitmap Bitmap;
    LoadBmp(Bitmap, BuildBmp(TrueColorLayout(1, 1, 24, [](int, int) { return 0x123456u; })));
    if (Preset) Bitmap.SetAlphaFormat(TAlphaFormat::afDefined);
    const TBitmapImage* Before = Bitmap.Image();
    const uint64_t LargeBefore = LargeAllocationRequests();

    EXPECT_EQ(FailureOf([&] { LoadBmp(Bitmap, HugeFile(GetParam())); }),
              Failure("EOutOfResources", msg::kOutOfResources));

    EXPECT_EQ(LargeAllocationRequests(), LargeBefore) << "a block of 2 GiB or more was requested";
    EXPECT_EQ(Bitmap.Image(), Before);
    EXPECT_EQ(Bitmap.Width(), 1);
    EXPECT_EQ(PixelAt(Bitmap, 0, 0), 0x123456u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, HugeBmp,
    testing::Values(
        // stride 0x40000004 times 4 rows wraps 32 bits to 16 bytes
        THugeCase{"StrideTimesRowsWraps32Bits", 40, 0x40000001, 4, 8, BI_RGB},
        // width times bit count wraps 32 bits to 0
        THugeCase{"WidthTimesBitsWraps32Bits", 40, 0x20000000, 1, 32, BI_RGB},
        THugeCase{"OneRowJustPastTheLimit", 40, 0x7FFFFFFD, 1, 8, BI_RGB},
        THugeCase{"Square65536At32Bits", 40, 0x10000, 0x10000, 32, BI_RGB},
        // about 2^64 bytes: the largest signed sizes at the largest depth
        THugeCase{"LargestSignedSizesTopDown", 40, 0x7FFFFFFF, -0x7FFFFFFF, 32, BI_RGB},
        THugeCase{"LargestSignedSizesMasks", 124, 0x7FFFFFFF, 0x7FFFFFFF, 32, BI_BITFIELDS},
        THugeCase{"CoreHeader65535Squared", 12, 0xFFFF, 0xFFFF, 24, BI_RGB},
        THugeCase{"OneBitWideAndTall", 40, 0x7FFFFFFF, 0x7FFFFFFF, 1, BI_RGB},
        // the indexed data would fit, the decoded picture (4 bytes a pixel) not
        THugeCase{"RunLength8DecodedTooLarge", 40, 0x8000, 0x8000, 8, BI_RLE8},
        THugeCase{"RunLength4DecodedTooLarge", 40, 0xFFFF, 0x8000, 4, BI_RLE4}),
    [](const testing::TestParamInfo<THugeCase>& Info) { return std::string(Info.param.Name); });

// Memory the process holds in RAM now, in bytes.
uint64_t ResidentBytes() {
  std::ifstream Statm("/proc/self/statm");
  uint64_t Size = 0, Resident = 0;
  Statm >> Size >> Resident;
  return Resident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

// The largest raster the platform makes: one row of 0x7FFFFFFC bytes. A
// short file declaring it loads (the rows it does not supply stay zero),
// and a few bytes of header commit no memory for the rows they do not
// supply: the pixel memory stays untouched until it is written.
TEST(HugeBmpLimit, TheLargestRowThatFitsLoadsWithoutCommittingItsMemory) {
  TBitmap Bitmap;
  const uint64_t LargeBefore = LargeAllocationRequests();
  const uint64_t ResidentBefore = ResidentBytes();
  LoadBmp(Bitmap, HugeFile({"", 40, 0x7FFFFFFC, 1, 8, BI_RGB}));
  EXPECT_LT(ResidentBytes(), ResidentBefore + (uint64_t{256} << 20)) << "a 1 KB file made the process hold its 2 GB";
  EXPECT_EQ(LargeAllocationRequests(), LargeBefore);
  EXPECT_EQ(Bitmap.Width(), 0x7FFFFFFC);
  EXPECT_EQ(Bitmap.PixelFormat(), TPixelFormat::pf8bit);
  const uint8_t* Row = Bitmap.RowAddress(0);
  EXPECT_EQ(Row[0], 0x55);
  EXPECT_EQ(Row[15], 0x55);
  EXPECT_EQ(Row[16], 0);
  EXPECT_EQ(Row[0x7FFFFFFB], 0);
}

// The probe the cases above rely on sees both kinds of large block.
TEST(HugeBmpLimit, TheAllocationProbeSeesLargeHeapAndMappedRequests) {
  if (!LargeAllocationsCounted()) GTEST_SKIP() << "the sanitizer's allocator refuses such requests itself";
  const uint64_t Before = LargeAllocationRequests();
  void* Mapped = ::mmap(nullptr, kLargeBlock, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(Mapped, MAP_FAILED);
  ::munmap(Mapped, kLargeBlock);
  EXPECT_EQ(LargeAllocationRequests(), Before + 1);
  void* volatile Block = std::malloc(kLargeBlock * 2);  // may fail; asked for all the same
  std::free(Block);
  EXPECT_EQ(LargeAllocationRequests(), Before + 2);
}

// ---------------------------------------------------------------------------
// The caller's pixel budget: a declared picture larger than it is refused
// from its header, before the colour table or the pixels are read.

struct TBudgetCase {
  const char* Name;
  THugeCase File;
  uint64_t MaxPixels;
  bool Loads;
};

std::ostream& operator<<(std::ostream& Out, const TBudgetCase& C) { return Out << C.Name; }

class PixelBudget : public testing::TestWithParam<TBudgetCase> {};

TEST_P(PixelBudget, RefusesAPictureAboveItFromTheHeaderAlone) {
  const TBudgetCase& C = GetParam();
  TBitmap Bitmap;
  LoadBmp(Bitmap, BuildBmp(TrueColorLayout(1, 1, 24, [](int, int) { return 0x123456u; })));
  Bitmap.SetReadOptions({C.MaxPixels});
  const TBitmapImage* Before = Bitmap.Image();
  const uint64_t LargeBefore = LargeAllocationRequests();
  std::vector<uint8_t> File = HugeFile(C.File);
  if (!C.Loads) {
    // Cut inside the colour table (or right after the header): the budget
    // must refuse the file before the reader gets that far.
    File.resize(14 + (C.File.HeaderSize == 12 ? 12 : C.File.HeaderSize) + 2);
    const int32_t Rows = C.File.Height < 0 ? -C.File.Height : C.File.Height;
    EXPECT_EQ(FailureOf([&] { LoadBmp(Bitmap, File); }),
              Failure("EOutOfResources", Format(msg::kPixelBudgetExceeded, C.File.Width, Rows,
                                                static_cast<unsigned long long>(C.MaxPixels))));
    EXPECT_EQ(Bitmap.Image(), Before);
  } else {
    LoadBmp(Bitmap, File);
    EXPECT_EQ(Bitmap.Width(), C.File.Width);
  }
  EXPECT_EQ(LargeAllocationRequests(), LargeBefore);
  EXPECT_EQ(Bitmap.ReadOptions().MaxPixels, C.MaxPixels);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, PixelBudget,
    testing::Values(
        TBudgetCase{"ExactlyAtTheBudget", {"", 40, 6, 4, 24, BI_RGB}, 24, true},
        TBudgetCase{"OnePixelOver", {"", 40, 5, 5, 24, BI_RGB}, 24, false},
        TBudgetCase{"TopDownOver", {"", 40, 5, -5, 24, BI_RGB}, 24, false},
        TBudgetCase{"CoreHeaderOver", {"", 12, 5, 5, 8, BI_RGB}, 24, false},
        TBudgetCase{"RunLengthOver", {"", 40, 5, 5, 8, BI_RLE8}, 24, false},
        TBudgetCase{"ZeroIsNoLimit", {"", 40, 300, 300, 8, BI_RGB}, 0, true},
        // the 118-byte file that once cost 3 GB: the command line's default
        TBudgetCase{"A118ByteSquareOf23170At32Bits", {"", 40, 23170, 23170, 32, BI_RGB}, uint64_t{1} << 28, false},
        TBudgetCase{"LargestSignedSizes", {"", 40, 0x7FFFFFFF, -0x7FFFFFFF, 1, BI_RGB}, uint64_t{1} << 28, false}),
    [](const testing::TestParamInfo<TBudgetCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace henkan::test
