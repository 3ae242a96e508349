#include "huge_pages.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>

namespace henkan {

namespace {

// Free huge pages left over for everyone else, beyond twice the request.
constexpr size_t kReserve = 32;

// A + B, or SIZE_MAX where that does not fit.
size_t SaturatingAdd(size_t A, size_t B) { return SIZE_MAX - A < B ? SIZE_MAX : A + B; }

std::string_view NextField(std::string_view& Line) {
  const size_t Start = Line.find_first_not_of(" \t");
  if (Start == std::string_view::npos) return Line = {}, std::string_view{};
  Line.remove_prefix(Start);
  const size_t End = std::min(Line.find_first_of(" \t"), Line.size());
  std::string_view Field = Line.substr(0, End);
  Line.remove_prefix(End);
  return Field;
}

size_t HugePagesOfZone(std::string_view Line, unsigned HugeOrder) {
  if (NextField(Line) != "Node") return 0;
  NextField(Line);  // the node's number and its comma
  if (NextField(Line) != "zone") return 0;
  if (NextField(Line) == "DMA") return 0;
  size_t Pages = 0;
  for (unsigned Order = 0; !Line.empty(); ++Order) {
    const std::string_view Field = NextField(Line);
    if (Field.empty()) break;
    size_t Count = 0;
    const auto [End, Error] = std::from_chars(Field.data(), Field.data() + Field.size(), Count);
    if (Error != std::errc{} || End != Field.data() + Field.size()) return 0;
    if (Order < HugeOrder) continue;
    const unsigned Shift = Order - HugeOrder;
    // A count that large is no count the kernel writes; take it as enough.
    if (Shift >= 32 || Count > (SIZE_MAX >> Shift)) return SIZE_MAX;
    Pages = SaturatingAdd(Pages, Count << Shift);
  }
  return Pages;
}

// The whole of a small file of the kernel's, or nothing.
std::string ReadSystemFile(const char* Path) {
  std::string Text;
  const int Fd = ::open(Path, O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return Text;
  std::array<char, 4096> Block;
  for (;;) {
    const ssize_t Got = ::read(Fd, Block.data(), Block.size());
    if (Got <= 0 || Text.size() > 65536) break;
    Text.append(Block.data(), static_cast<size_t>(Got));
  }
  ::close(Fd);
  return Text;
}

// Whether a block that asks (MADV_HUGEPAGE) gets huge pages at all: the
// setting reads "always [madvise] never" with the choice in brackets.
bool HugePagesOnRequest() {
  static const bool On = [] {
    const std::string Setting = ReadSystemFile("/sys/kernel/mm/transparent_hugepage/enabled");
    return Setting.find("[always]") != std::string::npos || Setting.find("[madvise]") != std::string::npos;
  }();
  return On;
}

}  // namespace

size_t FreeHugePages(std::string_view BuddyInfo, unsigned HugeOrder) {
  size_t Pages = 0;
  while (!BuddyInfo.empty()) {
    const size_t End = std::min(BuddyInfo.find('\n'), BuddyInfo.size());
    Pages = SaturatingAdd(Pages, HugePagesOfZone(BuddyInfo.substr(0, End), HugeOrder));
    BuddyInfo.remove_prefix(std::min(End + 1, BuddyInfo.size()));
  }
  return Pages;
}

bool HugePagesAtHand(size_t Bytes) {
  if (::sysconf(_SC_PAGESIZE) != static_cast<long>(kSmallPageBytes) || !HugePagesOnRequest()) return false;
  const size_t Wanted = Bytes / kHugePageBytes;
  if (Wanted == 0) return false;
  const size_t Free = FreeHugePages(ReadSystemFile("/proc/buddyinfo"), kHugeOrder);
  return Free >= 2 * Wanted + kReserve;
}

}  // namespace henkan
