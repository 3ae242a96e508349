// The octree colour quantizer: builds a palette of at most MaxColors
// colours from a picture. Every colour descends a tree of depth ColorBits
// by the bits of its red, green and blue; leaves sum the colours reaching
// them; whenever there are more leaves than wanted, the deepest, most
// recently created branching node is folded into one leaf. The palette is
// the leaves' average colours in depth-first order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "dib_access.h"
#include <henkan/platform/dib.h>
#include <henkan/platform/zeroed_array.h>

namespace henkan {

class TOctreeNode;

// The heads of the lists of unfolded branching nodes, one per level (the
// nodes stay owned by their parents).
using TReducibleNodes = std::array<TOctreeNode*, 8>;

class TOctreeNode {
 public:
  // A node at ALevel is a leaf when ALevel = ColorBits; a leaf is counted in
  // LeafCount, any other node joins the front of ReducibleNodes[ALevel].
  TOctreeNode(int32_t ALevel, int32_t ColorBits, int32_t& LeafCount, TReducibleNodes& ReducibleNodes);
  // Frees the children from index 7 down to 0.
  ~TOctreeNode();
  TOctreeNode(const TOctreeNode&) = delete;
  TOctreeNode& operator=(const TOctreeNode&) = delete;

  bool IsLeaf;
  // 64-bit, so that a big picture of one colour does not overflow the sums.
  int64_t PixelCount = 0;
  int64_t RedSum = 0;
  int64_t GreenSum = 0;
  int64_t BlueSum = 0;
  TOctreeNode* Next = nullptr;  // next unfolded branching node of the level
  // The node's place: its level and the child indices from the root (3 bits
  // per level), which name the colour cells beneath it.
  int32_t Level = 0;
  uint32_t Path = 0;
  // Child index = 4 x (red bit) + 2 x (green bit) + (blue bit).
  std::array<std::unique_ptr<TOctreeNode>, 8> Child;
};

class TColorQuantizer {
 public:
  // MaxColors is kept within 1 to 256 (the colour table's room), ColorBits
  // within 1 to 8 (the bits of a channel).
  TColorQuantizer(int32_t MaxColors, int32_t ColorBits);
  virtual ~TColorQuantizer();
  TColorQuantizer(const TColorQuantizer&) = delete;
  TColorQuantizer& operator=(const TColorQuantizer&) = delete;

  // The number of colours GetColorTable writes.
  int32_t ColorCount() const { return FLeafCount; }
  // Writes the leaf colours from entry 0 on (blue, green, red, 0; the sums
  // divided by the pixel count, truncating), ColorCount entries.
  void GetColorTable(TRGBQuadArray& Table) const;

  // Adds one pixel and folds until there are no more than MaxColors leaves.
  void AddPixel(uint8_t Red, uint8_t Green, uint8_t Blue);

  // The pixels after which AddPixel builds the cell table (below), for
  // depths up to 6. A smaller picture descends the tree for each pixel:
  // clearing and faulting in the table's megabytes costs it more than the
  // descents the table saves.
  static constexpr int64_t kCellTablePixels = 4096;
  // Builds the cell table now from the leaves there are (nothing for depths
  // beyond 6 or when it is built already). Either way every pixel ends in
  // the same leaf: the table only skips the descent.
  void BuildCellTable();
  bool HasCellTable() const { return !FCellLeaves.empty(); }

 private:
  TOctreeNode* InsertColor(uint8_t Red, uint8_t Green, uint8_t Blue);
  uint32_t CellCode(uint8_t Red, uint8_t Green, uint8_t Blue) const {
    return (FSpread[Red] << 2) | (FSpread[Green] << 1) | FSpread[Blue];
  }
  bool ReduceOneNode();
  void PointCellsAt(TOctreeNode& Node);
  void PointLeafCells(TOctreeNode& Node);
  void FreeSubtree(std::unique_ptr<TOctreeNode>& Node);
  static void CollectLeafColors(const TOctreeNode& Node, TRGBQuadArray& Table, size_t& Index);

  std::unique_ptr<TOctreeNode> FTree;
  int32_t FLeafCount = 0;
  TReducibleNodes FReducibleNodes{};
  int32_t FMaxColors;
  int32_t FColorBits;

  // The leaf each colour cell ends in, indexed by the cell's path code, so
  // that a pixel of a cell already seen needs no descent. The cells beneath
  // a node are one contiguous run of codes; a fold points its run at the
  // folded node. Built once kCellTablePixels pixels have come, for depths
  // up to 6 (2 MB).
  TZeroedArray<TOctreeNode*> FCellLeaves;
  int64_t FPixelsBeforeTable = kCellTablePixels;
  std::array<uint32_t, 256> FSpread{};  // a channel's bits, 3 apart
};

class TDIBQuantizer final : public TColorQuantizer {
 public:
  using TColorQuantizer::TColorQuantizer;
  // Adds every pixel of a pf24bit reader's bitmap, rows from the top,
  // pixels from the left. False (nothing added) for a reader of another
  // format.
  bool ProcessImage(const TDIBReader& DIB);
};

}  // namespace henkan
