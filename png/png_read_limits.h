// The reader's bounds on work that a small file could make large: how far
// the compressed ancillary chunks (zTXt, iTXt, iCCP) may inflate. Real
// files stay far below them (ICC profiles are kilobytes, texts rarely more);
// a chunk beyond them is dropped with a warning rather than held.
#pragma once

#include <cstdint>

namespace henkan {

// The most one compressed chunk may inflate to.
inline constexpr uint64_t kMaxInflatedChunkBytes = uint64_t{8} << 20;
// The most all compressed chunks of a file may inflate to together,
// counting the bytes inflated for chunks that were then dropped.
inline constexpr uint64_t kMaxInflatedChunksTotal = uint64_t{64} << 20;

}  // namespace henkan
