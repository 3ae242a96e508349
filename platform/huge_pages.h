// Whether a large block of pixel memory may ask for huge pages. A fault on a
// huge page clears 2 MB at once where small pages take a fault for every
// 4 KB: on this kind of machine a fresh 12 MB raster costs 4-5 ms in small
// pages and under half a millisecond in huge ones, which for a 2560 x 1600
// JPEG is a fifth of its whole decoding. But when the kernel has no free
// block of that size, the fault waits for it to compact memory, which on a
// busy machine can cost more than the whole conversion; so huge pages are
// asked for only while the kernel's free lists hold plenty of them.
#pragma once

#include <cstddef>
#include <string_view>

namespace henkan {

// The pages the pixel memory is made of where the system has huge pages:
// small ones of 4 KB and huge ones of 2 MB (2^9 small ones).
inline constexpr size_t kSmallPageBytes = 4096;
inline constexpr size_t kHugePageBytes = size_t{2} << 20;
inline constexpr unsigned kHugeOrder = 9;

// The huge pages of 2^HugeOrder small pages that the free lists of
// /proc/buddyinfo's text hold: per zone the count of free blocks of each
// order ("Node 0, zone Normal 5717 10688 ... 173"), a block of order
// HugeOrder or more making one huge page or more. The small DMA zone, which
// ordinary memory is not taken from, is left out; a line not of that form
// counts nothing.
size_t FreeHugePages(std::string_view BuddyInfo, unsigned HugeOrder);

// Whether a block of Bytes may ask for huge pages now: the system has them
// switched on for blocks that ask, and its free lists hold twice as many as
// the block would take and a reserve beyond, so that other threads and
// programs asking at the same moment still find them free.
bool HugePagesAtHand(size_t Bytes);

}  // namespace henkan
