/*
 * Gives a GIF image one global colour table built from the colours its frames use, and renumbers
 * the pixels to match. Optimize counts pixel use per table, cuts the unused colours, merges equal
 * ones across tables, hands out new indices by use, installs the new table and lastly rewrites the
 * pixels. The histograms own the colour entries, while the per-table lists and the merged list
 * only point at them, so an index assigned through the merged list is the one the pixel rewrite
 * reads. The steps therefore depend on their order. OptimizeByUsage is separate and reorders a
 * single table together with its pixels.
 */
#include "color_map_optimizer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <new>

#include <henkan/gif/gif_image.h>
#include "model/gif_messages.h"
#include <henkan/platform/exceptions.h>
#include <henkan/platform/wide_paths.h>

namespace henkan {

namespace {

#if HENKAN_WIDE_PATHS
// The largest of Count bytes. The compiler makes this loop wide itself: it
// runs as fast as SSE2's byte maximum written out.
uint8_t LargestByte(const uint8_t* Bytes, int64_t Count) {
  uint8_t Largest = 0;
  for (int64_t I = 0; I < Count; ++I) Largest = std::max(Largest, Bytes[I]);
  return Largest;
}
#endif

// Distances start above any real one, 3 x 255^2, with kept colour 0 as the
// answer when nothing is nearer.
constexpr int32_t kFarthest = 3 * 255 * 255;

// Works on the 64-bit difference because a plain cast to int could flip the sign: 3,000,000,000
// would come out negative.
int Sign(int64_t Value) { return Value < 0 ? -1 : (Value > 0 ? 1 : 0); }

// Stops at INT32_MAX, since a wrapped sum would turn negative and sort a much used colour last:
// 2,000,000,000 + 2,000,000,000 gives 2,147,483,647.
int32_t SaturatedSum(int32_t A, int32_t B) {
  const int64_t Sum = int64_t{A} + B;
  return Sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(Sum);
}

// Different colours get different numbers, so comparing two values compares the colours: red 1,
// green 2, blue 3 gives 1 + 512 + 196608 = 197121, which TOptimizeEntry::Color splits up again by
// shifts.
int32_t ColorValue(const TGIFColor& C) { return C.Red + 256 * C.Green + 65536 * C.Blue; }

// The squared distance; no root is needed because distances are only compared with one another.
// (10, 20, 30) and (13, 16, 30) are 9 + 16 + 0 = 25 apart.
int32_t Distance(const TGIFColor& A, const TGIFColor& B) {
  const int32_t R = A.Red - B.Red, G = A.Green - B.Green, Bl = A.Blue - B.Blue;
  return R * R + G * G + Bl * Bl;
}

}  // namespace

// Computed wide: counts near the 32-bit limit must not wrap the answer.
int ByCountDescending(const TOptimizeEntry* A, const TOptimizeEntry* B) {
  return Sign(int64_t{B->Count} - A->Count);
}

// The order itself does not matter to the merging, only that equal colours end up next to each
// other.
int ByColorDescending(const TOptimizeEntry* A, const TOptimizeEntry* B) {
  return Sign(int64_t{B->Value} - A->Value);
}

// ---------------------------------------------------------------------------

THistogram::THistogram(TGIFColorMap* AColorMap)
    : PHistogram(std::make_unique<TOptimizeEntry[]>(static_cast<size_t>(AColorMap->Count()))),
      FCount(AColorMap->Count()),
      FColorMap(AColorMap) {
  FList.reserve(static_cast<size_t>(FCount));
  for (int32_t I = 0; I < FCount; ++I) {
    // The entry array is allocated once at its full size, so the pointers put in FList stay valid
    // as long as the histogram lives. The colour is copied into the entry, which lets the tables
    // be cleared later without losing it.
    TOptimizeEntry& Entry = PHistogram[static_cast<size_t>(I)];
    Entry.OldIndex = I;
    Entry.Value = ColorValue(AColorMap->Data()[I]);
    FList.push_back(&Entry);
  }
}

#if HENKAN_WIDE_PATHS
// Blocks holding only counted indices, with no count near its limit, are
// counted in four local tables (so that runs of one index do not wait on
// their own increments) and added up afterwards. Answers the first pixel
// of the first other block: from there on the plain loop of ProcessFrame
// counts pixel by pixel (bench/wide_paths_bench measures it against the
// plain loop).
uint8_t* THistogram::CountBlocks(uint8_t* Pixel, const uint8_t* End, int32_t TransparentIndex) {
  // A multiple of four, so the counting loop below, which takes four pixels a step, lands exactly
  // on the end of the block.
  constexpr int64_t kBlock = 1 << 16;
  std::array<std::array<uint32_t, 256>, 4> Counts;
  while (End - Pixel >= kBlock) {
    // Transparent pixels must not be counted and indices beyond the table must be corrected one at
    // a time, so a block with either is left to the plain loop.
    const bool Clean = LargestByte(Pixel, kBlock) < FCount &&
                       (TransparentIndex < 0 || std::memchr(Pixel, TransparentIndex, kBlock) == nullptr);
    int32_t Largest = 0;
    for (int32_t I = 0; I < FCount; ++I) Largest = std::max(Largest, PHistogram[static_cast<size_t>(I)].Count);
    // A block adds at most 65,536 to one entry. With each count below 2,147,418,111 no sum can
    // reach INT32_MAX here.
    if (!Clean || Largest >= INT32_MAX - kBlock) break;
    for (auto& Table : Counts) Table.fill(0);
    for (const uint8_t* P = Pixel; P != Pixel + kBlock; P += 4) {
      ++Counts[0][P[0]];
      ++Counts[1][P[1]];
      ++Counts[2][P[2]];
      ++Counts[3][P[3]];
    }
    for (int32_t I = 0; I < FCount; ++I) {
      const size_t Index = static_cast<size_t>(I);
      PHistogram[Index].Count +=
          static_cast<int32_t>(Counts[0][Index] + Counts[1][Index] + Counts[2][Index] + Counts[3][Index]);
    }
    Pixel += kBlock;
  }
  return Pixel;
}
#endif

// Remembers the frame for MapImages and adds its opaque pixels to the counts. An empty frame is
// neither remembered nor counted. Call it before Prune, which shortens FCount, the bound that
// pixel indices are checked against here.
bool THistogram::ProcessFrame(TGIFFrame* Image) {
  if (Image->Empty()) return false;
  FImages.push_back(Image);
  TGIFGraphicControlExtension* GCE = Image->GraphicControlExtension();
  const bool Transparent = Image->Transparent();
  // No byte equals -1, so a frame without transparency has each pixel counted.
  const int32_t TransparentIndex = Transparent ? GCE->TransparentColorIndex() : -1;
  bool UsedTransparency = false;

  uint8_t* Pixel = Image->Data();
  uint8_t* const End = Pixel + Image->DataSize();
#if HENKAN_WIDE_PATHS
  Pixel = CountBlocks(Pixel, End, TransparentIndex);
#endif
  for (; Pixel != End; ++Pixel) {
    // Tested before the range check, so a transparent index beyond the table is accepted and left
    // as it is.
    if (*Pixel == TransparentIndex) {
      UsedTransparency = true;
      continue;
    }
    // The frame's data is changed as well as the count: the pixel now means colour 0, and the
    // later renumbering finds an index that has an entry.
    if (*Pixel >= FCount) {
      *Pixel = 0;
      FColorMap->Warning(TGIFSeverity::gsWarning, msg::kColorNotInTable);
    }
    if (++PHistogram[*Pixel].Count == INT32_MAX) break;
  }

  // A frame that declares transparency but has no such pixel loses the flag, so MapImages treats
  // it as opaque and it does not cost the new table a slot.
  if (Transparent && !UsedTransparency) {
    GCE->SetTransparentColorIndex(0);
    GCE->SetTransparent(false);
  }
  return UsedTransparency;
}

// After the sort the first zero count starts the unused tail. Counts 0, 7, 0, 3 become 7, 3, 0, 0,
// so two entries stay and 2 is returned. Entries cut here remain in PHistogram but no longer take
// part in merging or index assignment.
int32_t THistogram::Prune() {
  ListSort(std::span<POptimizeEntry>(FList), ByCountDescending);
  for (size_t I = 0; I < FList.size(); ++I) {
    if (FList[I]->Count != 0) continue;
    for (size_t J = I; J < FList.size(); ++J) FList[J]->Count = -1;
    FList.resize(I);
    FCount = static_cast<int32_t>(I);
    break;
  }
  return FCount;
}

// Needs the new indices from AssignNewIndexes and may run only once per frame, because a second
// pass would read the new indices as old ones. Slots of pruned colours stay 0 in the table, as no
// counted pixel refers to them.
void THistogram::MapImages(bool UseTransparency, uint8_t NewTransparentColorIndex) {
  TColorRemap Table{};
  for (const TOptimizeEntry* Entry : FList) Table[static_cast<size_t>(Entry->OldIndex)] = static_cast<uint8_t>(Entry->NewIndex);

  for (TGIFFrame* Frame : FImages) {
    int32_t OldTransparentIndex = -1;
    if (Frame->Transparent() && UseTransparency) {
      TGIFGraphicControlExtension* GCE = Frame->GraphicControlExtension();
      OldTransparentIndex = GCE->TransparentColorIndex();
      GCE->SetTransparentColorIndex(NewTransparentColorIndex);
    }
    // The transparent index's entry of the frame's own copy of the table
    // is the new transparent index, so that every pixel is one table read.
    TColorRemap FrameTable = Table;
    // The size test keeps the write inside the table, whatever index the extension holds.
    if (OldTransparentIndex >= 0 && static_cast<size_t>(OldTransparentIndex) < FrameTable.size())
      FrameTable[static_cast<size_t>(OldTransparentIndex)] = NewTransparentColorIndex;
    uint8_t* Pixel = Frame->Data();
    for (uint8_t* End = Pixel + Frame->DataSize(); Pixel != End; ++Pixel) *Pixel = FrameTable[*Pixel];
  }
}

// ---------------------------------------------------------------------------

void TColorMapOptimizer::Optimize() {
  FImage->SuspendDraw();
  FImage->StopDraw();
  // Drawing resumes from a destructor, so it also does when one of the steps below throws.
  struct TResume {
    TGIFImage* Image;
    ~TResume() { Image->ResumeDraw(); }
  } Resume{FImage};

  CollectHistograms();
  size_t Total = 0;
  // Pruning runs over the whole list first, which gives the exact size to reserve for the merged
  // list.
  for (const auto& Histogram : FHistogramList) Total += static_cast<size_t>(Histogram->Prune());
  FHistogram.clear();
  FHistogram.reserve(Total);
  for (const auto& Histogram : FHistogramList)
    FHistogram.insert(FHistogram.end(), Histogram->List().begin(), Histogram->List().end());

  MergeDuplicateColors();
  AssignNewIndexes();
  InstallGlobalColorMap();
  // Until this has run, the pixels still hold indices into the old tables although the new one is
  // already installed.
  for (const auto& Histogram : FHistogramList) Histogram->MapImages(FUseTransparency, FNewTransparentColorIndex);

  TGIFImageList& Frames = *FImage->Images();
  for (int I = 0; I < Frames.Count(); ++I) {
    // Pixels and colour tables have just changed, so a bitmap or palette kept from before would no
    // longer match them.
    Frames.FrameAt(I)->SetHasBitmap(false);
    Frames.FrameAt(I)->SetPalette(nullptr);
  }
}

// Frames without a table of their own share one histogram over the global table; each other
// non-empty frame gets its own. No frame lands in two histograms, which MapImages relies on.
void TColorMapOptimizer::CollectHistograms() {
  FUseTransparency = false;
  TGIFImageList& Frames = *FImage->Images();
  if (FImage->GlobalColorMap()->Count() > 0) {
    auto Histogram = std::make_unique<THistogram>(FImage->GlobalColorMap());
    bool Processed = false;
    for (int I = 0; I < Frames.Count(); ++I) {
      TGIFFrame* Frame = Frames.FrameAt(I);
      if (Frame->ColorMap()->Count() != 0 || Frame->Empty()) continue;
      // ProcessFrame stands left of the || on purpose: the other way round, the first transparent
      // frame would keep later frames from being counted.
      FUseTransparency = Histogram->ProcessFrame(Frame) || FUseTransparency;
      Processed = true;
    }
    // A global table that no frame draws with is dropped, so its colours do not enter the new
    // table.
    if (Processed) FHistogramList.push_back(std::move(Histogram));
  }
  for (int I = 0; I < Frames.Count(); ++I) {
    TGIFFrame* Frame = Frames.FrameAt(I);
    if (Frame->ColorMap()->Count() == 0 || Frame->Empty()) continue;
    FHistogramList.push_back(std::make_unique<THistogram>(Frame->ColorMap()));
    FUseTransparency = FHistogramList.back()->ProcessFrame(Frame) || FUseTransparency;
  }
}

// Within a run of equal colours the first entry takes over the counts: 5, 9 and 2 become 16, 0 and
// 0, the last two pointing to the first through SameAs. Pruning has removed the unused entries, so
// a zero count from here on means merged.
void TColorMapOptimizer::MergeDuplicateColors() {
  if (FHistogram.empty()) return;
  ListSort(std::span<POptimizeEntry>(FHistogram), ByColorDescending);
  TOptimizeEntry* Head = FHistogram[0];
  for (size_t I = 1; I < FHistogram.size(); ++I) {
    TOptimizeEntry* Entry = FHistogram[I];
    if (Entry->Value == Head->Value) {
      Head->Count = SaturatedSum(Head->Count, Entry->Count);
      Entry->Count = 0;
      Entry->SameAs = Head;
    } else {
      Head = Entry;
    }
  }
}

void TColorMapOptimizer::AssignNewIndexes() {
  ListSort(std::span<POptimizeEntry>(FHistogram), ByCountDescending);
  // One slot is held back for the transparent colour when a frame uses transparency.
  const int32_t Limit = FUseTransparency ? kMaxColors - 1 : kMaxColors;
  const auto Size = static_cast<int32_t>(FHistogram.size());
  FFinalCount = Size;
  for (int32_t I = 0; I < Size; ++I)
    if (I >= Limit || FHistogram[static_cast<size_t>(I)]->Count == 0) {
      FFinalCount = I;
      break;
    }

  for (int32_t I = 0; I < FFinalCount; ++I) {
    FHistogram[static_cast<size_t>(I)]->NewIndex = I;
    FColorMap[static_cast<size_t>(I)] = FHistogram[static_cast<size_t>(I)]->Color();
  }
  for (int32_t I = FFinalCount; I < Size; ++I) {
    TOptimizeEntry* Entry = FHistogram[static_cast<size_t>(I)];
    // The absorbing entry has a count above zero and so was sorted ahead of this one; its new
    // index is already set, whether it was kept or matched to a near colour.
    if (Entry->Count == 0) {
      Entry->NewIndex = Entry->SameAs->NewIndex;
      continue;
    }
    // A colour that did not fit takes the nearest kept one; on ties the
    // more used colour (the lower index) stays.
    const TGIFColor Wanted = Entry->Color();
    int32_t Best = kFarthest;
    int32_t BestIndex = 0;
    for (int32_t K = 0; K < FFinalCount; ++K) {
      const int32_t D = Distance(Wanted, FColorMap[static_cast<size_t>(K)]);
      if (D < Best) {
        Best = D;
        BestIndex = K;
      }
    }
    Entry->NewIndex = BestIndex;
  }

  // Transparency takes the index just after the kept colours: with 10 of them it becomes index 10
  // and the table has 11 entries. The limit above guarantees the room.
  if (FUseTransparency) {
    FNewTransparentColorIndex = static_cast<uint8_t>(FFinalCount);
    FColorMap[static_cast<size_t>(FFinalCount)] = TGIFColorMap::Color2RGB(kGIFDefaultTransparentColor);
    ++FFinalCount;
  }
}

void TColorMapOptimizer::InstallGlobalColorMap() {
  TGIFImageList& Frames = *FImage->Images();
  // A frame whose own table is empty draws with the global one, the same test CollectHistograms
  // makes.
  for (int I = 0; I < Frames.Count(); ++I) Frames.FrameAt(I)->ColorMap()->Clear();
  FImage->GlobalColorMap()->ImportColorMap(FColorMap.data(), FFinalCount);
  FImage->GlobalColorMap()->SetOptimized(true);
}

// ---------------------------------------------------------------------------

bool OptimizeByUsage(TGIFColorMap& Map) {
  const int32_t Count = Map.Count();
  if (Count < 2) return false;
  Map.SetOptimized(true);
  TColorUsageArray Usage;
  Map.CountColorUsage(Usage);
  ListSort(std::span<TColorUsage>(Usage.data(), static_cast<size_t>(Count)),
           [](const TColorUsage& A, const TColorUsage& B) { return Sign(int64_t{B.Count} - A.Count); });

  bool InOrder = true;
  for (int32_t P = 0; P < Count && InOrder; ++P) InOrder = Usage[static_cast<size_t>(P)].Index == P;
  if (InOrder) return true;

  // Usage lists old indices by new position; this table is the inverse. Counts 2, 9, 0 give the
  // order 1, 0, 2, so old index 1 becomes 0, 0 becomes 1 and 2 stays.
  TColorRemap Table{};
  for (int32_t P = 0; P < Count; ++P) Table[static_cast<size_t>(Usage[static_cast<size_t>(P)].Index)] = static_cast<uint8_t>(P);
  Map.RemapPixels(Table);

  // The reordered colours are gathered in a separate array because the import replaces the table
  // they are read from.
  std::array<TGIFColor, kMaxColors> Moved{};
  int32_t NewCount = Count;
  for (int32_t P = 0; P < Count; ++P) {
    Moved[static_cast<size_t>(P)] = Map.Data()[Usage[static_cast<size_t>(P)].Index];
    // NewCount still equal to Count means that no unused colour has been met, so only the first
    // one sets the cut. With counts 9, 2, 0 that is position 2.
    if (NewCount == Count && Usage[static_cast<size_t>(P)].Count == 0) NewCount = P;
  }
  // The import signals the change; the order by use is what it now has.
  Map.ImportColorMap(Moved.data(), NewCount);
  Map.SetOptimized(true);
  return true;
}

}  // namespace henkan

// ---------------------------------------------------------------------------

namespace henkan {

}  // namespace henkan
