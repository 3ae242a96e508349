/*
 * Builds a palette by sorting pixel colours into an octree, where each level consumes one bit of
 * red, green and blue, and averaging the colours gathered in each leaf. When an added pixel pushes
 * the leaf count over the limit, branching nodes are folded into leaves, deepest level first.
 * After a set number of pixels, a table from colour cell to leaf can replace the descent. Tree and
 * table must therefore change together: every fold repoints the cells of the nodes it frees.
 */
#include "octree_quantizer.h"

#include <algorithm>

namespace henkan {

TOctreeNode::TOctreeNode(int32_t ALevel, int32_t ColorBits, int32_t& LeafCount, TReducibleNodes& ReducibleNodes)
    : IsLeaf(ALevel == ColorBits) {
  if (IsLeaf) {
    ++LeafCount;
    return;
  }
  Next = ReducibleNodes[static_cast<size_t>(ALevel)];
  ReducibleNodes[static_cast<size_t>(ALevel)] = this;
}

TOctreeNode::~TOctreeNode() {
  for (size_t I = Child.size(); I-- > 0;) Child[I].reset();
}

// ---------------------------------------------------------------------------

namespace {

// The table has 2^(3 x bits) cells: 262,144 at 6 bits, but 16,777,216 at 8.
constexpr int32_t kMaxTableBits = 6;

}  // namespace

// At most 8 bits keeps the shift 7 - Level in InsertColor from going negative.
TColorQuantizer::TColorQuantizer(int32_t MaxColors, int32_t ColorBits)
    : FMaxColors(std::clamp(MaxColors, 1, 256)), FColorBits(std::clamp(ColorBits, 1, 8)) {}

TColorQuantizer::~TColorQuantizer() { FreeSubtree(FTree); }

void TColorQuantizer::FreeSubtree(std::unique_ptr<TOctreeNode>& Node) { Node.reset(); }

void TColorQuantizer::AddPixel(uint8_t Red, uint8_t Green, uint8_t Blue) {
  if (FCellLeaves.empty()) {
    InsertColor(Red, Green, Blue);
    // With too many colour bits the table stays empty, and pixels keep descending the tree.
    if (--FPixelsBeforeTable == 0) BuildCellTable();
  } else {
    TOctreeNode*& Leaf = FCellLeaves[CellCode(Red, Green, Blue)];
    if (Leaf != nullptr) {
      ++Leaf->PixelCount;
      Leaf->RedSum += Red;
      Leaf->GreenSum += Green;
      Leaf->BlueSum += Blue;
      return;  // no new leaf, nothing to fold
    }
    // A null cell means no leaf covers this colour, so the new leaf is at full depth and owns just
    // this cell. Store it before folding, which may free the leaf and repoint the cell.
    Leaf = InsertColor(Red, Green, Blue);
  }
  // Folding a node with a single child leaves the count unchanged, so one new leaf can take
  // several folds.
  while (FLeafCount > FMaxColors)
    if (!ReduceOneNode()) break;
}

// Descends from the root, creating the missing nodes, and adds the colour
// to the leaf it ends in (a folded node collects like a leaf).
TOctreeNode* TColorQuantizer::InsertColor(uint8_t Red, uint8_t Green, uint8_t Blue) {
  std::unique_ptr<TOctreeNode>* Slot = &FTree;
  uint32_t Path = 0;
  for (int32_t Level = 0;; ++Level) {
    if (!*Slot) {
      *Slot = std::make_unique<TOctreeNode>(Level, FColorBits, FLeafCount, FReducibleNodes);
      (*Slot)->Level = Level;
      (*Slot)->Path = Path;
    }
    TOctreeNode& Node = **Slot;
    if (Node.IsLeaf) {
      ++Node.PixelCount;
      Node.RedSum += Red;
      Node.GreenSum += Green;
      Node.BlueSum += Blue;
      return &Node;
    }
    const unsigned Shift = static_cast<unsigned>(7 - Level);
    // Red 200, green 100, blue 50 give index 4 at level 0 and 6 at level 1, making Path 4 x 8 + 6
    // = 38.
    const unsigned Index = (((Red >> Shift) & 1u) << 2) | (((Green >> Shift) & 1u) << 1) | ((Blue >> Shift) & 1u);
    Slot = &Node.Child[Index];
    Path = (Path << 3) | Index;
  }
}

// Folds the most recently created unfolded node of the deepest level that
// has one. Deeper levels then hold no branching nodes, so its children are
// all leaves.
bool TColorQuantizer::ReduceOneNode() {
  int32_t Level = FColorBits - 1;
  while (Level > 0 && FReducibleNodes[static_cast<size_t>(Level)] == nullptr) --Level;
  TOctreeNode* Node = FReducibleNodes[static_cast<size_t>(Level)];
  if (Node == nullptr) return false;
  FReducibleNodes[static_cast<size_t>(Level)] = Node->Next;
  Node->Next = nullptr;

  int64_t Red = 0, Green = 0, Blue = 0;
  int32_t Children = 0;
  for (std::unique_ptr<TOctreeNode>& Child : Node->Child) {
    if (!Child) continue;
    Red += Child->RedSum;
    Green += Child->GreenSum;
    Blue += Child->BlueSum;
    Node->PixelCount += Child->PixelCount;
    FreeSubtree(Child);
    ++Children;
  }
  Node->IsLeaf = true;
  Node->RedSum = Red;
  Node->GreenSum = Green;
  Node->BlueSum = Blue;
  // The children go and the node itself becomes a leaf: four children lower the count by 3.
  FLeafCount -= Children - 1;
  // Without this, cells would still point at the freed children.
  if (!FCellLeaves.empty()) PointCellsAt(*Node);
  return true;
}

void TColorQuantizer::BuildCellTable() {
  if (FColorBits > kMaxTableBits || !FCellLeaves.empty()) return;
  // Spaces the top FColorBits bits of V three apart, in the bit order of Path. With 2 bits, V =
  // 200 (binary 11001000) gives 8 + 1 = 9.
  for (uint32_t V = 0; V < 256; ++V)
    for (int32_t Level = 0; Level < FColorBits; ++Level)
      FSpread[V] |= ((V >> (7 - Level)) & 1u) << (3 * (FColorBits - 1 - Level));
  FCellLeaves.Reset(size_t{1} << (3 * FColorBits));
  if (FTree) PointLeafCells(*FTree);
}

// Points the run of cells beneath the node, a leaf, at it.
void TColorQuantizer::PointCellsAt(TOctreeNode& Node) {
  // With 5 colour bits, a leaf at level 3 with Path 10 covers 64 cells, 640 to 703.
  const unsigned Below = static_cast<unsigned>(3 * (FColorBits - Node.Level));
  const auto First = FCellLeaves.begin() + (static_cast<ptrdiff_t>(Node.Path) << Below);
  std::fill(First, First + (ptrdiff_t{1} << Below), &Node);
}

void TColorQuantizer::PointLeafCells(TOctreeNode& Node) {
  if (Node.IsLeaf) {
    PointCellsAt(Node);
    return;
  }
  for (std::unique_ptr<TOctreeNode>& Child : Node.Child)
    if (Child) PointLeafCells(*Child);
}

void TColorQuantizer::GetColorTable(TRGBQuadArray& Table) const {
  size_t Index = 0;
  if (FTree) CollectLeafColors(*FTree, Table, Index);
}

void TColorQuantizer::CollectLeafColors(const TOctreeNode& Node, TRGBQuadArray& Table, size_t& Index) {
  if (Node.IsLeaf) {
    // Leaves beyond the table's size are dropped; entries beyond the last leaf keep their old
    // contents.
    if (Index >= Table.size()) return;
    TRGBQuad& Entry = Table[Index++];
    Entry = TRGBQuad{};
    if (Node.PixelCount > 0) {
      Entry.rgbBlue = static_cast<uint8_t>(Node.BlueSum / Node.PixelCount);
      Entry.rgbGreen = static_cast<uint8_t>(Node.GreenSum / Node.PixelCount);
      Entry.rgbRed = static_cast<uint8_t>(Node.RedSum / Node.PixelCount);
    }
    return;
  }
  for (const std::unique_ptr<TOctreeNode>& Child : Node.Child)
    if (Child) CollectLeafColors(*Child, Table, Index);
}

// ---------------------------------------------------------------------------

bool TDIBQuantizer::ProcessImage(const TDIBReader& DIB) {
  // Other formats are refused before any pixel is added. Successive images accumulate in the same
  // tree.
  if (DIB.PixelFormat() != TPixelFormat::pf24bit) return false;
  TBitmap* Bitmap = DIB.Bitmap();
  const int32_t Height = Bitmap->Height(), Width = Bitmap->Width();
  for (int32_t Row = 0; Row < Height; ++Row) {
    const uint8_t* Pixel = DIB.ScanLine(Row);
    for (int32_t X = 0; X < Width; ++X, Pixel += 3) AddPixel(Pixel[2], Pixel[1], Pixel[0]);
  }
  return true;
}

}  // namespace henkan
