// The colour map optimiser: one global colour table of the colours the
// frames really use, each once, ordered by use, with every frame's pixels
// renumbered; and the smaller per-table ordering by use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include <henkan/gif/gif_color_map.h>
#include <henkan/platform/wide_paths.h>

namespace henkan {

// One colour of one table while the optimiser works on it.
struct TOptimizeEntry {
  int32_t Count = 0;  // pixels using the colour; -1 once pruned as unused
  int32_t OldIndex = 0;
  int32_t NewIndex = 256;  // 256 until assigned
  // The colour, red + 256 green + 65536 blue.
  int32_t Value = 0;
  // The entry of the same colour that absorbed this one.
  TOptimizeEntry* SameAs = nullptr;
  TGIFColor Color() const {
    return {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8), static_cast<uint8_t>(Value >> 16)};
  }
};
using POptimizeEntry = TOptimizeEntry*;

// The use of one colour table by the frames that draw with it.
class THistogram {
 public:
  explicit THistogram(TGIFColorMap* AColorMap);

  // Counts the frame's pixels; answers whether any was transparent.
  bool ProcessFrame(TGIFFrame* Image);
  // Sorts by use and cuts the unused colours; answers how many are left.
  int32_t Prune();
  // Renumbers the counted frames' pixels by the entries' new indices.
  void MapImages(bool UseTransparency, uint8_t NewTransparentColorIndex);

  int32_t Count() const { return FCount; }
  TGIFColorMap* ColorMap() const { return FColorMap; }
  const std::vector<POptimizeEntry>& List() const { return FList; }

 private:
#if HENKAN_WIDE_PATHS
  uint8_t* CountBlocks(uint8_t* Pixel, const uint8_t* End, int32_t TransparentIndex);
#endif

  std::unique_ptr<TOptimizeEntry[]> PHistogram;
  int32_t FCount;
  TGIFColorMap* FColorMap;
  std::vector<POptimizeEntry> FList;
  std::vector<TGIFFrame*> FImages;
};

class TColorMapOptimizer {
 public:
  explicit TColorMapOptimizer(TGIFImage* AImage) : FImage(AImage) {}
  void Optimize();

 private:
  void CollectHistograms();
  void MergeDuplicateColors();
  void AssignNewIndexes();
  void InstallGlobalColorMap();

  TGIFImage* FImage;
  std::vector<std::unique_ptr<THistogram>> FHistogramList;
  std::vector<POptimizeEntry> FHistogram;
  std::array<TGIFColor, kMaxColors> FColorMap{};
  int32_t FFinalCount = 0;
  bool FUseTransparency = false;
  uint8_t FNewTransparentColorIndex = 0;
};

// Orders one table by decreasing use and drops its unused tail (no
// merging); false for a table of fewer than 2 colours.
bool OptimizeByUsage(TGIFColorMap& Map);

// The list sort: a quicksort whose exact steps fix the order of items that
// compare equal. Compare(a, b) < 0 puts a first.
template <class T, class TCompare>
void ListSort(std::span<T> Items, TCompare Compare) {
  if (Items.size() < 2) return;
  struct TSorter {
    std::span<T> Items;
    TCompare& Compare;
    void Sort(ptrdiff_t Lo, ptrdiff_t Hi) {
      ptrdiff_t I;
      do {
        I = Lo;
        ptrdiff_t J = Hi;
        const T Pivot = Items[static_cast<size_t>((Lo + Hi) >> 1)];
        do {
          while (Compare(Items[static_cast<size_t>(I)], Pivot) < 0) ++I;
          while (Compare(Items[static_cast<size_t>(J)], Pivot) > 0) --J;
          if (I <= J) {
            if (I != J) std::swap(Items[static_cast<size_t>(I)], Items[static_cast<size_t>(J)]);
            ++I;
            --J;
          }
        } while (I <= J);
        if (Lo < J) Sort(Lo, J);
        Lo = I;
      } while (I < Hi);
    }
  } Sorter{Items, Compare};
  Sorter.Sort(0, static_cast<ptrdiff_t>(Items.size()) - 1);
}

// The comparisons: the sign of b's count (colour value) minus a's.
int ByCountDescending(const TOptimizeEntry* A, const TOptimizeEntry* B);
int ByColorDescending(const TOptimizeEntry* A, const TOptimizeEntry* B);

}  // namespace henkan
