/*
 * Checks the count of free huge pages read from the kernel's buddy lists, and then that a large
 * raster really lies in such pages. The counting tests feed FreeHugePages fixed text, so they do
 * not depend on the machine. The raster test asks HugePagesAtHand, allocates, fills and only then
 * reads the process's smaps; it skips under AddressSanitizer or when no huge pages are at hand.
 */
#include "platform/huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include <henkan/platform/dib.h>
#include "tests/support/sanitizers.h"

namespace henkan {
namespace {

struct TBuddyCase {
  const char* Name;
  const char* Text;
  // A block of order 10 counts as two: 331 of order 9 and 173 of order 10 give 331 + 346 = 677.
  size_t Pages;  // free huge pages of order 9
};

// The free lists as the kernel lists them, eleven orders a zone.
const TBuddyCase kBuddyCases[] = {
    {"AZoneCountsItsOrdersOfNineAndTen",
     "Node 0, zone   Normal   5717  10688   3987   3486   4839   4631   3191   1930    878    331    173 \n", 331 + 2 * 173},
    {"ZonesAndNodesAddUp",
     "Node 0, zone    DMA32      6      2      2      3      4      5      1      3      2      2    751 \n"
     "Node 0, zone   Normal      0      0      0      0      0      0      0      0      0      4      1 \n"
     "Node 1, zone   Normal      0      0      0      0      0      0      0      0      0      1      0 \n",
     2 + 2 * 751 + 4 + 2 + 1},
    {"TheDMAZoneIsLeftOut", "Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      1      3 \n", 0},
    {"SmallBlocksMakeNoHugePage", "Node 0, zone   Normal 9999 9999 9999 9999 9999 9999 9999 9999 9999 0 0\n", 0},
    {"AKernelWithFewerOrdersHasNone", "Node 0, zone   Normal 1 2 3 4 5 6 7 8 9\n", 0},
    {"ALineOfAnotherFormCountsNothing", "Node 0, zone   Normal 1 2 3 4 5 6 7 8 9 x 1\nzone Normal 0 0 0 0 0 0 0 0 0 7 7\n", 0},
    {"NoLastNewline", "Node 0, zone Normal 0 0 0 0 0 0 0 0 0 3 0", 3},
    {"Nothing", "", 0},
};

class FreeHugePagesOf : public testing::TestWithParam<TBuddyCase> {};

TEST_P(FreeHugePagesOf, CountsTheFreeBlocksOfAHugePageOrMore) {
  EXPECT_EQ(FreeHugePages(GetParam().Text, 9), GetParam().Pages);
}

// The case names become test names, so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(BuddyInfo, FreeHugePagesOf, testing::ValuesIn(kBuddyCases),
                         [](const testing::TestParamInfo<TBuddyCase>& Info) { return std::string(Info.param.Name); });

// Doubling the order-10 count overflows by itself, and so does adding it to the order-9 count; the
// result must stay at SIZE_MAX.
TEST(FreeHugePages, ACountTooLargeToAddIsEnoughNotAWrap) {
  const std::string Huge = "Node 0, zone Normal 0 0 0 0 0 0 0 0 0 " + std::to_string(SIZE_MAX) + " " +
                           std::to_string(SIZE_MAX) + "\n";
  EXPECT_EQ(FreeHugePages(Huge, 9), SIZE_MAX);
}

#if !defined(HENKAN_ASAN)
// The huge pages (in kB) of the mapping that holds Address, from the
// process's own smaps.
size_t AnonHugeKBAt(const void* Address) {
  std::ifstream Smaps("/proc/self/smaps");
  const auto Where = reinterpret_cast<uintptr_t>(Address);
  bool Inside = false;
  for (std::string Line; std::getline(Smaps, Line);) {
    uintptr_t Start = 0, End = 0;
    char Dash = 0;
    std::istringstream Range(Line);
    // Field names can start with hex digits too: "AnonHugePages:" yields Start 0xA and Dash 'n',
    // then fails at End. Only a full "start-end" pair opens a new mapping.
    if (Range >> std::hex >> Start >> Dash >> End && Dash == '-') {
      Inside = Start <= Where && Where < End;
    } else if (Inside && Line.rfind("AnonHugePages:", 0) == 0) {
      // The prefix is 14 characters long; stoul skips the blanks after it and stops before the
      // unit.
      return std::stoul(Line.substr(14));
    }
  }
  return 0;
}
#endif

TEST(HugePages, ALargeRasterLiesInThemWhenTheyAreAtHand) {
#if defined(HENKAN_ASAN)
  GTEST_SKIP() << "under AddressSanitizer every block comes from the heap";
#else
  // Another size first, so that this raster is freshly mapped rather than
  // a block kept from an earlier one.
  TBitmapInfoHeader Header;
  Header.biWidth = 1500;
  Header.biHeight = 1000;
  Header.biBitCount = 24;
  ASSERT_NE(CreateDIBSection(Header, nullptr, {}), nullptr);
  Header.biWidth = 2560;
  Header.biHeight = 1600;
  Header.biBitCount = 24;  // 12,288,000 bytes: five huge pages and 86% of a sixth
  // Asked before allocating, because the raster itself uses up free pages. Rows of 2560 * 3 = 7680
  // bytes need no padding, so this is the full size.
  const bool AtHand = HugePagesAtHand(size_t{2560} * 1600 * 3);
  const auto Raster = CreateDIBSectionToFill(Header, nullptr, {});
  ASSERT_NE(Raster, nullptr);
  // Anonymous memory gets its pages when touched, so the fill must precede the look at smaps.
  std::fill_n(Raster->Bits(), Raster->BitsSize(), uint8_t{0x5a});
  EXPECT_EQ(Raster->Bits()[Raster->BitsSize() - 1], 0x5a);
  if (!AtHand) GTEST_SKIP() << "this system has no huge pages to hand";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(Raster->Bits()) % (size_t{2} << 20), 0u);
  // The partly used sixth page must be huge as well: 12,288 kB in all, for 12,000 kB of pixels.
  EXPECT_EQ(AnonHugeKBAt(Raster->Bits()), 6u * 2048);
#endif
}

}  // namespace
}  // namespace henkan
